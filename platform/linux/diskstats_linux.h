#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_backend {

// One line of /proc/diskstats; sectors are 512-byte units whatever the
// device's own block size.
struct DiskCounters
{
    std::string name;
    std::uint64_t sectorsRead = 0;
    std::uint64_t sectorsWritten = 0;
};

// Lines too short to carry both sector counts are skipped.
std::vector<DiskCounters> parseDiskstats(std::string_view text);

// Whether the device is a disk of its own: listed in sysRoot/block (which
// holds no partitions) without a partition marker, and not a loop, RAM, zram
// or device-mapper device nor one stacked on other devices (RAID, bcache):
// their transfers reach a disk that is counted already, or none at all.
bool isCountedDisk(const std::filesystem::path &sysRoot, std::string_view name);

// Bytes read plus written by the counted disks since boot; none when either
// tree cannot be read.
std::optional<std::uint64_t> readDiskTransferBytes(const std::filesystem::path &procRoot,
                                                   const std::filesystem::path &sysRoot);

} // namespace platform::linux_backend
