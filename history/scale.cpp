#include "history/scale.h"

#include <array>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <utility>

namespace history {

namespace {

constexpr double kByteRateFloor = 100.0 * 1024.0;
constexpr double kBitRateFloor = 1e6 / 8.0; // bytes per second
constexpr double kMillisecondFloor = 10.0;

// Locale-free: the C library's printf follows the user's decimal comma.
std::string fixed(double value, int decimals)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

double sane(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

struct Units
{
    const char *const *names;
    int count;
    double step;
};

constexpr const char *kByteRateUnits[] = {"B/s", "KB/s", "MB/s", "GB/s"};
constexpr const char *kBitRateUnits[] = {"bps", "Kbps", "Mbps", "Gbps"};
constexpr const char *kSizeUnits[] = {"B", "KB", "MB", "GB", "TB"};

// The value in the largest unit it reaches one of, and that unit's index.
std::pair<double, int> inUnits(double value, const Units &units)
{
    int unit = 0;
    while (value >= units.step && unit < units.count - 1) {
        value /= units.step;
        ++unit;
    }
    return {value, unit};
}

// whole: a scale's top, always a round number of its unit.
std::string rateText(double value, const Units &units, bool whole = false)
{
    auto [scaled, unit] = inUnits(value, units);
    auto decimalsFor = [&] { return whole || unit == 0 || scaled >= 100.0 ? 0 : 1; };
    // 1023.96 B/s would round to "1024 B/s": that is 1.0 KB/s.
    const double tenths = decimalsFor() == 1 ? 10.0 : 1.0;
    const double shown = std::round(scaled * tenths) / tenths;
    if (shown >= units.step && unit < units.count - 1) {
        scaled /= units.step;
        ++unit;
    }
    return fixed(scaled, decimalsFor()) + ' ' + units.names[unit];
}

// The app's byte sizes: B and KB whole, one decimal from MB on.
std::string sizeText(double bytes)
{
    const auto [scaled, unit] = inUnits(bytes, Units{kSizeUnits, 5, 1024.0});
    return fixed(scaled, unit >= 2 ? 1 : 0) + ' ' + kSizeUnits[unit];
}

// The smallest step m x 10^e (m = 1, 2, 5) at or above value.
double decimalStepAtLeast(double value)
{
    double power = 1.0;
    while (power * 10.0 <= value)
        power *= 10.0;
    while (power / 10.0 >= value && power > 1.0)
        power /= 10.0;
    for (;;) {
        for (double m : {1.0, 2.0, 5.0})
            if (m * power >= value)
                return m * power;
        power *= 10.0;
    }
}

// The same steps counted in a unit of 1024 of the one below, so that the
// label stays a round number of its own unit (500 KB/s, then 1 MB/s).
double binaryStepAtLeast(double value, int units)
{
    double unit = 1.0;
    for (int u = 0; u < units; ++u, unit *= 1024.0) {
        for (double m : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0})
            if (m * unit >= value)
                return m * unit;
    }
    unit /= 1024.0;
    return std::ceil(value / unit) * unit;
}

} // namespace

Scale scaleFor(Measure measure, double peak, double total)
{
    peak = sane(peak);
    Scale scale;
    switch (measure) {
    case Measure::Percent:
        scale.top = 100.0;
        scale.topText = "100%";
        break;
    case Measure::ByteRate:
        scale.top = binaryStepAtLeast(std::max(peak, kByteRateFloor), 4);
        scale.topText = rateText(scale.top, Units{kByteRateUnits, 4, 1024.0}, true);
        break;
    case Measure::BitRate:
        scale.top = decimalStepAtLeast(std::max(peak, kBitRateFloor) * 8.0) / 8.0;
        scale.topText = rateText(scale.top * 8.0, Units{kBitRateUnits, 4, 1000.0}, true);
        break;
    case Measure::Milliseconds:
        scale.top = decimalStepAtLeast(std::max(peak, kMillisecondFloor));
        scale.topText = fixed(scale.top, 0) + " ms";
        break;
    case Measure::Bytes:
        scale.top = sane(total) > 0.0 ? total : binaryStepAtLeast(std::max(peak, 1.0), 5);
        scale.topText = sizeText(scale.top);
        break;
    }
    return scale;
}

std::string valueText(Measure measure, double value)
{
    value = sane(value);
    switch (measure) {
    case Measure::Percent:
        return fixed(std::min(value, 100.0), 0) + '%';
    case Measure::ByteRate:
        return rateText(value, Units{kByteRateUnits, 4, 1024.0});
    case Measure::BitRate:
        return rateText(value * 8.0, Units{kBitRateUnits, 4, 1000.0});
    case Measure::Milliseconds:
        if (value < 1.0)
            return "<1 ms";
        return fixed(value, 0) + " ms";
    case Measure::Bytes:
        return sizeText(value);
    }
    return {};
}

} // namespace history
