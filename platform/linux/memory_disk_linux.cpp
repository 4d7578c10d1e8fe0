#include "memory_disk_linux.h"

#include "fd.h"
#include "proc_parse.h"

#include <sys/statvfs.h>

namespace platform {

namespace linux_backend {

LinuxMemoryDisk::LinuxMemoryDisk(std::string procRoot, std::string systemVolume)
    : m_procRoot(std::move(procRoot))
    , m_systemVolume(std::move(systemVolume))
{
}

std::optional<MemoryStatus> LinuxMemoryDisk::memoryStatus()
{
    char buffer[8192];
    auto text = readSmallFile(AT_FDCWD, (m_procRoot + "/meminfo").c_str(), buffer, sizeof buffer);
    if (!text)
        return std::nullopt;
    return parseMeminfo(*text);
}

std::optional<DiskSpace> LinuxMemoryDisk::systemDiskSpace()
{
    struct statvfs info {};
    int rc;
    do
        rc = ::statvfs(m_systemVolume.c_str(), &info);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return std::nullopt;
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    DiskSpace space;
    space.freeToCaller = static_cast<std::uint64_t>(info.f_bavail) * unit;
    space.totalBytes = static_cast<std::uint64_t>(info.f_blocks) * unit;
    space.totalFree = static_cast<std::uint64_t>(info.f_bfree) * unit;
    return space;
}

} // namespace linux_backend

template <>
MemoryDiskServices &nativeService<MemoryDiskServices>()
{
    static linux_backend::LinuxMemoryDisk instance;
    return instance;
}

} // namespace platform
