#include "platform/memory_disk.h"

#include <windows.h>

namespace platform {
namespace {

static_assert(sizeof(MEMORYSTATUSEX) == 64, "GlobalMemoryStatusEx expects the 64-byte record");

class WindowsMemoryDisk final : public MemoryDiskServices
{
public:
    std::optional<MemoryStatus> memoryStatus() override
    {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof(status);
        if (!GlobalMemoryStatusEx(&status))
            return std::nullopt;
        MemoryStatus out;
        out.totalPhys = status.ullTotalPhys;
        out.availPhys = status.ullAvailPhys;
        out.memoryLoad = status.dwMemoryLoad;
        return out;
    }

    std::optional<DiskSpace> systemDiskSpace() override
    {
        ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
        if (!GetDiskFreeSpaceExW(L"C:\\", &freeToCaller, &total, &totalFree))
            return std::nullopt;
        DiskSpace out;
        out.freeToCaller = freeToCaller.QuadPart;
        out.totalBytes = total.QuadPart;
        out.totalFree = totalFree.QuadPart;
        return out;
    }
};

} // namespace

template <>
MemoryDiskServices &nativeService<MemoryDiskServices>()
{
    static WindowsMemoryDisk instance;
    return instance;
}

} // namespace platform
