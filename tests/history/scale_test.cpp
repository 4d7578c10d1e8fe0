/*
 * Checks how a graph's axis is chosen and how single values are written. scaleFor takes a measure,
 * the highest value and a total that matters for memory, and returns the top of the axis with its
 * label; valueText turns one value into text. Byte figures change unit at 1024 and bit rates at
 * 1000, though a bit rate is also passed in as bytes per second. Input that makes no sense, such
 * as a negative number, counts as zero.
 */
#include "history/scale.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using history::Measure;

constexpr double KB = 1024.0;
constexpr double MB = 1024.0 * 1024.0;
constexpr double GB = 1024.0 * 1024.0 * 1024.0;
// Bytes per second of a bit rate.
constexpr double mbps(double megabits) { return megabits * 1e6 / 8.0; }

TEST(Scale, TopsAPersonReadsAtAGlance)
{
    struct Case
    {
        const char *name;
        Measure measure;
        double peak;
        // Only memory has a total to span; 0 means there is none, and the peak then decides.
        double total;
        double top;
        const char *topText;
    };
    // Tops move in steps of 1, 2 and 5 with a floor per measure. A peak of exactly 200 KB stays on
    // that step, one byte more goes to 500 KB, and 600 KB goes to 1 MB. A network peak of 1000
    // bytes per second is only 8000 bits, so the floor of 1 Mbps applies.
    const Case cases[] = {
        {"percent, idle", Measure::Percent, 0, 0, 100, "100%"},
        {"percent, busy", Measure::Percent, 99.5, 0, 100, "100%"},
        {"percent, even above 100", Measure::Percent, 250, 0, 100, "100%"},
        {"disk quiet: the floor", Measure::ByteRate, 3 * KB, 0, 100 * KB, "100 KB/s"},
        {"disk on a step", Measure::ByteRate, 200 * KB, 0, 200 * KB, "200 KB/s"},
        {"disk just past a step", Measure::ByteRate, 200 * KB + 1, 0, 500 * KB, "500 KB/s"},
        {"500 KB/s is followed by 1 MB/s", Measure::ByteRate, 600 * KB, 0, MB, "1 MB/s"},
        {"disk busy", Measure::ByteRate, 37 * MB, 0, 50 * MB, "50 MB/s"},
        {"disk very busy", Measure::ByteRate, 1.5 * GB, 0, 2 * GB, "2 GB/s"},
        {"network quiet: the floor", Measure::BitRate, 1000, 0, mbps(1), "1 Mbps"},
        {"network on a step", Measure::BitRate, mbps(20), 0, mbps(20), "20 Mbps"},
        {"network between steps", Measure::BitRate, mbps(23.4), 0, mbps(50), "50 Mbps"},
        {"network at gigabit", Measure::BitRate, mbps(940), 0, mbps(1000), "1 Gbps"},
        {"ping quiet: the floor", Measure::Milliseconds, 0.4, 0, 10, "10 ms"},
        {"ping between steps", Measure::Milliseconds, 37, 0, 50, "50 ms"},
        {"ping slow", Measure::Milliseconds, 480, 0, 500, "500 ms"},
        {"memory spans the total", Measure::Bytes, 10 * GB, 16 * GB, 16 * GB, "16.0 GB"},
        {"memory without a total", Measure::Bytes, 3 * GB, 0, 5 * GB, "5.0 GB"},
        {"nonsense peaks read as none", Measure::ByteRate, std::numeric_limits<double>::quiet_NaN(), 0, 100 * KB,
         "100 KB/s"},
        {"negative peaks read as none", Measure::Milliseconds, -5, 0, 10, "10 ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const history::Scale scale = history::scaleFor(c.measure, c.peak, c.total);
        EXPECT_DOUBLE_EQ(scale.top, c.top);
        EXPECT_EQ(scale.topText, c.topText);
        // The axis must reach the peak, except that percentages stop at 100. The argument order
        // matters for a peak that is no number: std::max keeps its first argument when the
        // comparison fails, so the bound becomes 0.
        EXPECT_GE(scale.top, std::max(0.0, std::min(c.peak, c.measure == Measure::Percent ? 100.0 : c.peak)));
    }
}

// Values keep a decimal that axis tops leave out: a gigabit is written "1.0 Gbps" here and "1
// Gbps" as a top.
TEST(Scale, ValuesWithTheirUnits)
{
    struct Case
    {
        const char *name;
        Measure measure;
        double value;
        const char *text;
    };
    // The unit is chosen after rounding: 1023.7 would round to 1024 B/s and so becomes 1.0 KB/s.
    // For the network, 100 bytes per second are 800 bps. Kilobytes of memory are whole, while a
    // byte rate shows one decimal below 100.
    const Case cases[] = {
        {"whole percents", Measure::Percent, 37.4, "37%"},
        {"percent rounds", Measure::Percent, 37.6, "38%"},
        {"percent never above 100", Measure::Percent, 100.4, "100%"},
        {"no bytes", Measure::ByteRate, 0, "0 B/s"},
        {"bytes are whole", Measure::ByteRate, 512, "512 B/s"},
        {"one decimal under 100", Measure::ByteRate, 1.5 * KB, "1.5 KB/s"},
        {"whole from 100 on", Measure::ByteRate, 150 * KB, "150 KB/s"},
        {"the unit changes at 1024", Measure::ByteRate, 1024 * KB, "1.0 MB/s"},
        {"rounding up to 1024 is the next unit", Measure::ByteRate, 1023.7, "1.0 KB/s"},
        {"gigabytes", Measure::ByteRate, 2.34 * GB, "2.3 GB/s"},
        {"network in bits", Measure::BitRate, mbps(23.4), "23.4 Mbps"},
        {"slow network", Measure::BitRate, 100, "800 bps"},
        {"kilobits", Measure::BitRate, 1000, "8.0 Kbps"},
        {"fast network", Measure::BitRate, mbps(940), "940 Mbps"},
        {"gigabit", Measure::BitRate, mbps(1000), "1.0 Gbps"},
        {"whole milliseconds", Measure::Milliseconds, 12.4, "12 ms"},
        {"under a millisecond", Measure::Milliseconds, 0.3, "<1 ms"},
        {"memory as the app shows sizes", Measure::Bytes, 10.1 * GB, "10.1 GB"},
        {"kilobytes are whole", Measure::Bytes, 3.4 * KB, "3 KB"},
        {"a negative rate reads as none", Measure::ByteRate, -1, "0 B/s"},
        {"infinity reads as none", Measure::BitRate, std::numeric_limits<double>::infinity(), "0 bps"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(history::valueText(c.measure, c.value), c.text);
    }
}

} // namespace
