#pragma once

#include "platform/memory_disk.h"

#include <cstdint>
#include <string>

namespace platform::linux_backend {

// A volume's figures from its statvfs block counts, with df's used share.
DiskSpace diskSpaceFromBlocks(std::uint64_t blocks, std::uint64_t freeBlocks, std::uint64_t availableBlocks,
                              std::uint64_t blockSize);

class LinuxMemoryDisk final : public MemoryDiskServices
{
public:
    // The roots and systemVolume let tests point the readers at fixtures.
    explicit LinuxMemoryDisk(std::string procRoot = "/proc", std::string systemVolume = "/",
                             std::string sysRoot = "/sys");

    std::optional<MemoryStatus> memoryStatus() override;
    std::optional<DiskSpace> systemDiskSpace() override;
    std::optional<std::uint64_t> diskTransferBytes() override;

private:
    std::string m_procRoot;
    std::string m_systemVolume;
    std::string m_sysRoot;
};

} // namespace platform::linux_backend
