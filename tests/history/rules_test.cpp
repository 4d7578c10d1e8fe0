/*
 * Checks the three rules that turn raw readings into points of a graph: LevelRule passes a value
 * on, RateRule turns a growing counter into a rate per second, and ShareRule gives busy time as a
 * percentage of total time. What a reading gives depends on those before it, so a case is a list
 * of readings fed in order to a fresh rule. The outcome is no point, a point joined to the last
 * one, or a point that follows a gap.
 */
#include "history/rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

using history::Point;

// What a reading should give: no point, or one with this value and gap mark.
struct Outcome
{
    // Empty when the reading should give no point; the gap mark is then not compared.
    std::optional<double> value;
    bool afterGap = false;
};

const Outcome kNone{};
Outcome joined(double value) { return {value, false}; }
Outcome afterGap(double value) { return {value, true}; }

// A failed ASSERT leaves only this helper, so the remaining readings of the case still run and are
// reported by their index.
void expectOutcome(const std::optional<Point> &got, const Outcome &want, std::size_t step)
{
    SCOPED_TRACE(testing::Message() << "reading " << step);
    // Comparing presence first means both sides hold a value once they are dereferenced below.
    ASSERT_EQ(got.has_value(), want.value.has_value());
    if (!got)
        return;
    EXPECT_NEAR(got->value, *want.value, 1e-3);
    EXPECT_EQ(got->afterGap, want.afterGap);
}

struct LevelStep
{
    std::int64_t atMs;
    double value;
    Outcome outcome;
    bool lostBefore = false; // gap() called before this reading
};

TEST(LevelRule, PointsGapsAndOrder)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        std::int64_t intervalMs;
        std::vector<LevelStep> steps;
    };
    // The rows fix the pause limit at two and a half intervals: with 1000, a distance of 2500
    // still joins and 2501 breaks the line; with 3000, the limit is 7500 and 7000 joins. An
    // interval of 0 switches the limit off. A dropped reading leaves no gap behind, but a lost one
    // does.
    const Case cases[] = {
        {"readings at the interval join up", 1000,
         {{1000, 10, joined(10)}, {2000, 20, joined(20)}, {3100, 5, joined(5)}}},
        {"a late timer is no pause", 1000, {{1000, 1, joined(1)}, {3500, 2, joined(2)}}},
        {"a pause breaks the line once", 1000,
         {{1000, 1, joined(1)}, {3501, 2, afterGap(2)}, {4500, 3, joined(3)}}},
        {"the pause rule follows the interval", 3000, {{0, 1, joined(1)}, {7000, 2, joined(2)}}},
        {"no interval, no pause rule", 0, {{0, 1, joined(1)}, {3600000, 2, joined(2)}}},
        {"a reading not after the last is dropped", 1000,
         {{2000, 1, joined(1)}, {2000, 9, kNone}, {1500, 9, kNone}, {3000, 2, joined(2)}}},
        {"a lost reading breaks the line", 1000, {{1000, 1, joined(1)}, {2000, 2, afterGap(2), true}}},
        {"a reading that is no number is lost", 1000,
         {{1000, 1, joined(1)}, {2000, nan, kNone}, {3000, 3, afterGap(3)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        history::LevelRule rule;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const LevelStep &s = c.steps[i];
            // gap() belongs between two readings: it marks the coming point, not the one already
            // given.
            if (s.lostBefore)
                rule.gap();
            expectOutcome(rule.reading(s.atMs, s.value, c.intervalMs), s.outcome, i);
        }
    }
}

struct CounterStep
{
    std::int64_t atMs;
    std::uint64_t counter;
    Outcome outcome;
    // restart() is called before this reading, which then serves only as a new baseline.
    bool restartBefore = false;
};

TEST(RateRule, RatesResetsAndPauses)
{
    struct Case
    {
        const char *name;
        std::vector<CounterStep> steps;
    };
    // The rate is growth over elapsed time: 1000 more in 500 ms gives 2000 per second. After a
    // drop from 4000 to 100 the new baseline is 100, so 1100 a second later gives 1000. The last
    // row needs the subtraction done in integers, since doubles of that size lie 2048 apart and
    // would lose the 615.
    const Case cases[] = {
        {"the first reading is only a baseline", {{1000, 500, kNone}, {2000, 1500, joined(1000)}}},
        {"a rate per second whatever the spacing",
         {{0, 0, kNone}, {500, 1000, joined(2000)}, {2500, 1000, joined(0)}}},
        {"a counter that starts over gives no rate, and the next one follows a gap",
         {{0, 0, kNone},
          {1000, 4000, joined(4000)},
          {2000, 100, kNone},
          {3000, 1100, afterGap(1000)},
          {4000, 2100, joined(1000)}}},
        {"a counter that starts over to the same value grows from there",
         {{0, 5000, kNone}, {1000, 5000, joined(0)}, {2000, 0, kNone}, {3000, 0, afterGap(0)}}},
        {"after a pause the average over it is no reading",
         {{0, 0, kNone}, {1000, 1000, joined(1000)}, {30000, 900000, kNone}, {31000, 901000, afterGap(1000)}}},
        {"another source starts over, even with a larger counter",
         {{0, 0, kNone}, {1000, 10, joined(10)}, {2000, 1000000, kNone, true}, {3000, 1000020, afterGap(20)}}},
        {"a reading not after the last is dropped and leaves the baseline",
         {{1000, 100, kNone}, {1000, 999, kNone}, {2000, 200, joined(100)}}},
        {"counters near the top of their range",
         {{0, 18446744073709551000ull, kNone}, {1000, 18446744073709551615ull, joined(615)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        history::RateRule rule;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const CounterStep &s = c.steps[i];
            if (s.restartBefore)
                rule.restart();
            expectOutcome(rule.reading(s.atMs, s.counter, 1000), s.outcome, i);
        }
    }
}

TEST(ShareRule, BusyShareOfTotalTime)
{
    struct Step
    {
        std::int64_t atMs;
        // Busy and total are running sums, so a share comes from the growth of both since the
        // baseline.
        std::uint64_t busy;
        std::uint64_t total;
        Outcome outcome;
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
    };
    // In the first row busy grows by 250 while the total grows by 1000, which is 25%. Busy time
    // that went back still moves the baseline: after 400, a reading of 900 gives 500 of 1000, or
    // 50%. When the total goes back from 2000 to 10, counting starts again from 10, and 5 of the
    // next 10 units make 50% after a gap.
    const Case cases[] = {
        {"share of the time that passed",
         {{0, 100, 1000, kNone}, {1000, 350, 2000, joined(25)}, {2000, 1350, 3000, joined(100)}}},
        {"never above 100", {{0, 0, 0, kNone}, {1000, 5000, 1000, joined(100)}}},
        {"busy time that went back reads as none",
         {{0, 500, 1000, kNone}, {1000, 400, 2000, joined(0)}, {2000, 900, 3000, joined(50)}}},
        {"no time passed: no share, the baseline stays",
         {{0, 0, 1000, kNone}, {1000, 0, 1000, kNone}, {2000, 500, 2000, joined(50)}}},
        {"total time that went back is a reset",
         {{0, 0, 1000, kNone}, {1000, 10, 2000, joined(1)}, {2000, 0, 10, kNone}, {3000, 5, 20, afterGap(50)}}},
        {"a pause gives a baseline, then a point after the gap",
         {{0, 0, 0, kNone}, {1000, 1, 10, joined(10)}, {9000, 2, 20, kNone}, {10000, 12, 30, afterGap(100)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        history::ShareRule rule;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            expectOutcome(rule.reading(s.atMs, s.busy, s.total, 1000), s.outcome, i);
        }
    }
}

} // namespace
