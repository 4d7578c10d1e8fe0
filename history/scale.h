#pragma once

#include <string>

namespace history {

// What a figure's values are, as stored in its series.
enum class Measure {
    Percent,      // 0-100
    ByteRate,     // bytes per second, shown in KB/s, MB/s (1 KB = 1024 bytes, as the app's sizes)
    BitRate,      // bytes per second, shown in bits: Kbps, Mbps, Gbps (1 Mbps = 10^6 bit/s)
    Milliseconds, // a round trip
    Bytes,        // a size, shown as the app shows sizes
};

// The top of a graph's value axis, in the series' own unit, and its label.
struct Scale
{
    double top = 1.0;
    std::string topText;
};

// Scales a person reads at a glance: percentages always span 0-100; a size
// spans the whole when its total is known (total > 0); rates and round trips
// rise to the next 1, 2 or 5 step of their unit at or above the highest value
// shown (peak), but never below a floor (100 KB/s, 1 Mbps, 10 ms), so that a
// quiet disk or line does not fill the graph with noise.
Scale scaleFor(Measure measure, double peak, double total = 0.0);

// One value as the graph's corner and hover label show it: whole percents;
// rates with the unit that keeps the number under 1024 (or 1000 for bits)
// and one decimal under 100; whole milliseconds, "<1 ms" under one; sizes
// by the app's byte rule. Negative or non-finite values read as 0.
std::string valueText(Measure measure, double value);

} // namespace history
