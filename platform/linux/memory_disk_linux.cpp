/*
 * Answers how much memory is in use, how full the system volume is and how many bytes the disks
 * have moved. Memory and transfer figures are read below the proc and sys roots given to the
 * constructor, and the volume's figures come from statvfs(). A source that can't be read gives
 * nullopt.
 */
#include "memory_disk_linux.h"

#include "diskstats_linux.h"
#include "fd.h"
#include "proc_parse.h"

#include <sys/statvfs.h>

#include <algorithm>

namespace platform {

namespace linux_backend {

// Blocks that are free but not available to the caller count neither as used nor as available.
// With 100 blocks, 30 free and 20 available, 70 are used out of a base of 90; 77.8 percent is
// rounded up to 78.
DiskSpace diskSpaceFromBlocks(std::uint64_t blocks, std::uint64_t freeBlocks, std::uint64_t availableBlocks,
                              std::uint64_t blockSize)
{
    DiskSpace space;
    space.freeToCaller = availableBlocks * blockSize;
    space.totalBytes = blocks * blockSize;
    space.totalFree = freeBlocks * blockSize;
    // Guards the unsigned subtraction, which would wrap if more blocks were free than exist.
    const std::uint64_t used = freeBlocks < blocks ? blocks - freeBlocks : 0;
    const std::uint64_t base = used + availableBlocks;
    if (base != 0) {
        const std::uint64_t share = used * 100;
        space.usedPercent = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            100, share / base + (share % base != 0 ? 1 : 0)));
    }
    return space;
}

LinuxMemoryDisk::LinuxMemoryDisk(std::string procRoot, std::string systemVolume, std::string sysRoot)
    : m_procRoot(std::move(procRoot))
    , m_systemVolume(std::move(systemVolume))
    , m_sysRoot(std::move(sysRoot))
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
    // The block counts are in units of f_frsize; f_bsize stands in when that is 0.
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return diskSpaceFromBlocks(info.f_blocks, info.f_bfree, info.f_bavail, unit);
}

std::optional<std::uint64_t> LinuxMemoryDisk::diskTransferBytes()
{
    return readDiskTransferBytes(m_procRoot, m_sysRoot);
}

} // namespace linux_backend

template <>
MemoryDiskServices &nativeService<MemoryDiskServices>()
{
    static linux_backend::LinuxMemoryDisk instance;
    return instance;
}

} // namespace platform
