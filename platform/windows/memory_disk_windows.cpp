/*
 * Reports physical memory and the space on drive C: from two Win32 calls, each asked anew on every
 * request. A call that fails gives no value rather than zeros.
 */
#include "memory_disk_windows.h"

#include <windows.h>

namespace platform {

namespace win {

DiskSpace diskSpaceFromFreeSpace(std::uint64_t freeToCaller, std::uint64_t totalBytes, std::uint64_t totalFree)
{
    DiskSpace out;
    out.freeToCaller = freeToCaller;
    out.totalBytes = totalBytes;
    out.totalFree = totalFree;
    // Free space above the total would wrap around in unsigned arithmetic, so it counts as nothing
    // used.
    const std::uint64_t used = totalFree < totalBytes ? totalBytes - totalFree : 0;
    // With 1000 bytes in all and 333 free, 667 * 100 / 1000 gives 66. Multiplying first matters,
    // as 667 / 1000 would already be 0; a volume of size zero reports 0.
    out.usedPercent = totalBytes ? static_cast<std::uint32_t>(used * 100 / totalBytes) : 0;
    return out;
}

} // namespace win

namespace {

static_assert(sizeof(MEMORYSTATUSEX) == 64, "GlobalMemoryStatusEx expects the 64-byte record");

class WindowsMemoryDisk final : public MemoryDiskServices
{
public:
    std::optional<MemoryStatus> memoryStatus() override
    {
        MEMORYSTATUSEX status{};
        // The call fails unless the record's size is set beforehand.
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
        return win::diskSpaceFromFreeSpace(freeToCaller.QuadPart, total.QuadPart, totalFree.QuadPart);
    }

    // Per-disk totals sit behind performance counters and device queries; the
    // processes' own transfer counters stand in for them.
    std::optional<std::uint64_t> diskTransferBytes() override { return std::nullopt; }
};

} // namespace

template <>
MemoryDiskServices &nativeService<MemoryDiskServices>()
{
    static WindowsMemoryDisk instance;
    return instance;
}

} // namespace platform
