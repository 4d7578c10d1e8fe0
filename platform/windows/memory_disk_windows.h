#pragma once

#include "platform/memory_disk.h"

#include <cstdint>

namespace platform::win {

// A volume's figures from GetDiskFreeSpaceEx, with the used share as this
// system has always shown it: the space not free to anyone over the whole,
// truncated.
DiskSpace diskSpaceFromFreeSpace(std::uint64_t freeToCaller, std::uint64_t totalBytes, std::uint64_t totalFree);

} // namespace platform::win
