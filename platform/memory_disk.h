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
    // The share in use, 0-100, as the system's own tools show it. Windows:
    // (total - totalFree) / total, truncated. Linux, as df: used / (used +
    // freeToCaller) with used = total - totalFree, rounded up, so that space
    // kept back for the administrator does not count as free.
    std::uint32_t usedPercent = 0;
};

class MemoryDiskServices
{
public:
    virtual ~MemoryDiskServices() = default;

    virtual std::optional<MemoryStatus> memoryStatus() = 0;
    // The system volume: "C:\" on Windows, "/" elsewhere.
    virtual std::optional<DiskSpace> systemDiskSpace() = 0;

    // Bytes read plus written by the machine's disks since it started, each
    // disk once (not again through its partitions, nor through loop, RAM or
    // mapped devices). Linux: from the kernel's per-disk sector counts. None
    // where the system keeps no such total (Windows) or it cannot be read;
    // callers then add up the processes' own transfer counters.
    virtual std::optional<std::uint64_t> diskTransferBytes() = 0;
};

template <>
MemoryDiskServices &nativeService<MemoryDiskServices>();

inline MemoryDiskServices &memoryDisk() { return service<MemoryDiskServices>(); }

} // namespace platform
