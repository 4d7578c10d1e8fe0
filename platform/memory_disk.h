#pragma once

#include "service.h"

#include <cstdint>
#include <optional>

namespace platform {

struct MemoryStatus
{
    std::uint64_t totalPhys = 0;
    std::uint64_t availPhys = 0;
    std::uint32_t memoryLoad = 0; // percent of physical memory in use, 0-100
};

struct DiskSpace
{
    std::uint64_t freeToCaller = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t totalFree = 0;
};

class MemoryDiskServices
{
public:
    virtual ~MemoryDiskServices() = default;

    virtual std::optional<MemoryStatus> memoryStatus() = 0;
    // The system volume: "C:\" on Windows, "/" elsewhere.
    virtual std::optional<DiskSpace> systemDiskSpace() = 0;
};

template <>
MemoryDiskServices &nativeService<MemoryDiskServices>();

inline MemoryDiskServices &memoryDisk() { return service<MemoryDiskServices>(); }

} // namespace platform
