#pragma once

#include "platform/memory_disk.h"

#include <string>

namespace platform::linux_backend {

class LinuxMemoryDisk final : public MemoryDiskServices
{
public:
    // procRoot and systemVolume let tests point the readers at fixtures.
    explicit LinuxMemoryDisk(std::string procRoot = "/proc", std::string systemVolume = "/");

    std::optional<MemoryStatus> memoryStatus() override;
    std::optional<DiskSpace> systemDiskSpace() override;

private:
    std::string m_procRoot;
    std::string m_systemVolume;
};

} // namespace platform::linux_backend
