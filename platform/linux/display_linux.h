#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::linux_backend {

// A RandR mode's timings, as the X server describes it.
struct ModeTiming
{
    std::uint32_t dotClockHz = 0;
    std::uint16_t hTotal = 0;
    std::uint16_t vTotal = 0;
    bool doubleScan = false;
    bool interlaced = false;
};

// Frames per second of a mode; none when it has no timings (virtual X
// servers such as Xvfb give 0 for all three).
std::optional<double> modeRefreshHz(const ModeTiming &mode);

// The refresh rate of the current mode of the X server's output of that name
// (the display in DISPLAY); none without an X server, RandR 1.2, such an
// output, a mode or timings.
std::optional<double> randrRefreshRateHz(const std::string &outputName);

} // namespace platform::linux_backend
