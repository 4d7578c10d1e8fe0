/*
 * Checks the record of machine figures: counters of processor time, disk bytes and network bytes
 * go in and come out as percentages and rates, while memory, pings and ready disk rates go in as
 * plain values. Points are stamped by the clock function given to the constructor, and the
 * interval passed with a reading tells how far apart readings are expected. The fixture's clock
 * moves only when a test adds to it, so elapsed times are exact. A counter's first reading yields
 * no point, which is why the point counts below are smaller than the number of calls.
 */
#include "history/machinehistory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using history::MachineHistory;
using history::Point;

// Returns a copy, so points fetched earlier stay as they were while a test goes on recording.
std::vector<Point> pointsOf(const history::Series &series)
{
    std::vector<Point> points;
    series.copyTo(points);
    return points;
}

// Microseconds.
platform::SystemTimes times(std::int64_t idle, std::int64_t busy)
{
    return platform::SystemTimes{std::chrono::microseconds(idle), std::chrono::microseconds(busy)};
}

// The history reads time from the test's own clock.
class MachineHistoryTest : public ::testing::Test
{
protected:
    std::int64_t now = 10000;
    // The lambda reads now at each call, so adding to it moves the history's clock. The 5 is the
    // number of points kept per figure.
    MachineHistory history{[this] { return now; }, 5};
};

TEST_F(MachineHistoryTest, ProcessorSharesStampedOnOneClock)
{
    // Only a baseline: 500 units in total, 100 of them idle.
    history.recordCpu(times(100, 400), 1000);
    now += 1000;
    // 1000 units passed, 250 of them idle: 75% busy.
    history.recordCpu(times(350, 1150), 1000);
    const auto cpu = pointsOf(history.cpu());
    ASSERT_EQ(cpu.size(), 1u);
    EXPECT_EQ(cpu[0].atMs, 11000);
    EXPECT_FLOAT_EQ(cpu[0].value, 75.0f);
    EXPECT_FALSE(cpu[0].afterGap);

    // Busy time below the last reading's (no such reading is sane) counts as none.
    now += 1000;
    // The total still grows, from 1500 to 5000, so the reading counts as time passed and gives a
    // point of 0% instead of being dropped as a reset.
    history.recordCpu(times(5000, 0), 1000);
    ASSERT_EQ(pointsOf(history.cpu()).size(), 2u);
    EXPECT_FLOAT_EQ(pointsOf(history.cpu())[1].value, 0.0f);
}

TEST_F(MachineHistoryTest, OneSeriesPerProcessorNumber)
{
    EXPECT_EQ(history.processorCount(), 0u);
    EXPECT_EQ(history.processor(0), nullptr);
    // Processor 1 is missing on purpose: the numbers may have holes.
    const std::vector<platform::ProcessorTimes> first{{0, times(0, 100)}, {2, times(0, 100)}};
    history.recordProcessors(first, 1000);
    now += 1000;
    // Processor 0 gains 100 idle and 100 busy, which is 50%; processor 2 gains 100 busy and no
    // idle, which is 100%.
    const std::vector<platform::ProcessorTimes> second{
        {0, times(100, 200)}, {2, times(0, 200)}, {9999, times(0, 1)}};
    history.recordProcessors(second, 1000);

    // Numbers beyond any machine's are left out, without thousands of rings.
    ASSERT_EQ(history.processorCount(), 3u);
    const history::Series *zero = history.processor(0);
    const history::Series *two = history.processor(2);
    ASSERT_TRUE(zero && two && history.processor(1));
    EXPECT_EQ(history.processor(3), nullptr);
    // The count is the highest number plus one, so a number that was skipped has a series too,
    // only an empty one.
    EXPECT_TRUE(pointsOf(*history.processor(1)).empty());
    ASSERT_EQ(pointsOf(*zero).size(), 1u);
    EXPECT_FLOAT_EQ(pointsOf(*zero)[0].value, 50.0f);
    ASSERT_EQ(pointsOf(*two).size(), 1u);
    EXPECT_FLOAT_EQ(pointsOf(*two)[0].value, 100.0f);
    // The machine's own share is recorded on its own, not from these.
    EXPECT_TRUE(pointsOf(history.cpu()).empty());

    // A series once handed out stays where it is as more processors come.
    history.recordProcessors({{40, times(0, 1)}}, 1000);
    // Compares addresses: growing from 3 to 41 processors must not move a series that a reader
    // already points to.
    EXPECT_EQ(history.processor(0), zero);
    EXPECT_EQ(history.processorCount(), 41u);
}

TEST_F(MachineHistoryTest, MemoryDiskAndTheRingsSize)
{
    // Seven readings go into a ring of five, so 1000 and 1001 drop out and 1002 becomes the
    // oldest.
    for (int i = 0; i < 7; ++i) {
        history.recordRam(std::uint64_t(1000 + i), 8000, 1000);
        now += 1000;
    }
    const auto ram = pointsOf(history.ramUsed());
    ASSERT_EQ(ram.size(), 5u) << "the ring holds pointsPerFigure points";
    EXPECT_FLOAT_EQ(ram.front().value, 1002.0f);
    EXPECT_FLOAT_EQ(ram.back().value, 1006.0f);
    EXPECT_EQ(history.ramTotalBytes(), 8000u);

    // The disks' counter becomes a rate; a ready rate is taken as it is.
    history.recordDiskBytes(1 << 20, 1000);
    now += 2000;
    // 2 MiB more in 2 seconds gives 1 MiB per second. Twice the interval is still short enough not
    // to count as a pause.
    history.recordDiskBytes(3 << 20, 1000);
    now += 1000;
    history.recordDiskRate(4096.0, 1000);
    const auto disk = pointsOf(history.diskRate());
    ASSERT_EQ(disk.size(), 2u);
    EXPECT_FLOAT_EQ(disk[0].value, float(1 << 20));
    EXPECT_FLOAT_EQ(disk[1].value, 4096.0f);
}

TEST_F(MachineHistoryTest, NetworkRatesFollowTheAdapterAndLostEchoesBreakThePing)
{
    history.recordNetwork("eth0", 1000, 100, 1000);
    now += 1000;
    history.recordNetwork("eth0", 3000, 600, 1000);
    now += 1000;
    // Another adapter: its counters are no continuation of the last one's.
    history.recordNetwork("wlan0", 900000, 900000, 1000);
    now += 1000;
    history.recordNetwork("wlan0", 901000, 900010, 1000);
    const auto down = pointsOf(history.download());
    const auto up = pointsOf(history.upload());
    // Four readings give two points, since the first one of either adapter is only a baseline.
    // Taken as a continuation, the switch would show a false download rate of 897000 bytes per
    // second.
    ASSERT_EQ(down.size(), 2u);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_FLOAT_EQ(down[0].value, 2000.0f);
    EXPECT_FLOAT_EQ(up[0].value, 500.0f);
    EXPECT_FLOAT_EQ(down[1].value, 1000.0f);
    EXPECT_FLOAT_EQ(up[1].value, 10.0f);
    EXPECT_FALSE(down[0].afterGap);
    EXPECT_TRUE(down[1].afterGap);
    EXPECT_TRUE(up[1].afterGap);

    history.recordPing(std::chrono::microseconds(1500), 2000);
    now += 1000;
    // A lost echo adds no point of its own; it only marks the next one as following a gap.
    history.recordPing(std::nullopt, 2000);
    now += 1000;
    history.recordPing(std::chrono::microseconds(400), 2000);
    const auto ping = pointsOf(history.ping());
    ASSERT_EQ(ping.size(), 2u);
    // Pings go in as microseconds and are kept as milliseconds: 1500 becomes 1.5.
    EXPECT_FLOAT_EQ(ping[0].value, 1.5f);
    EXPECT_FLOAT_EQ(ping[1].value, 0.4f);
    EXPECT_FALSE(ping[0].afterGap);
    EXPECT_TRUE(ping[1].afterGap);
}

TEST(MachineHistory, TheAppsHistoryIsOneAndRunsOnASteadyClock)
{
    EXPECT_EQ(&history::machineHistory(), &history::machineHistory());
    EXPECT_EQ(history::machineHistory().cpu().capacity(), history::kPointsPerFigure);
    const std::int64_t a = history::machineHistory().nowMs();
    const std::int64_t b = history::steadyMilliseconds();
    EXPECT_LE(a, b);
    // A wide limit, since only a shared starting point of the two clocks is at stake, not speed.
    EXPECT_LE(b - a, 60000);

    MachineHistory own([] { return std::int64_t(5); }, 2);
    {
        // The replacement lasts as long as this object, and own is declared outside the block so
        // that it outlives it.
        history::ScopedMachineHistory replaced(own);
        EXPECT_EQ(&history::machineHistory(), &own);
        EXPECT_EQ(history::machineHistory().nowMs(), 5);
    }
    EXPECT_NE(&history::machineHistory(), &own);
}

} // namespace
