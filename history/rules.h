#pragma once

#include "history/ring.h"

#include <cstdint>
#include <optional>

namespace history {

// Readings further apart than this many of the feeder's intervals mean it
// paused (a stopped timer, a machine asleep): the line breaks there rather
// than draw a straight run across readings nobody took. 2.5 leaves room for
// a timer that fires late under load.
constexpr double kPauseIntervals = 2.5;

// What turns a figure's readings into points. Each rule drops a reading that
// is not later than the one before, so points stay in time order. An
// interval of 0 or less turns the pause rule off.
class Rule
{
public:
    // A reading was lost: the next point is not joined to the one before.
    void gap() { m_gapPending = true; }

protected:
    bool inOrder(std::int64_t atMs) const { return !m_lastAt || atMs > *m_lastAt; }
    bool pausedBefore(std::int64_t atMs, std::int64_t intervalMs) const;
    // The point for a reading at atMs, which consumes a pending gap.
    Point point(std::int64_t atMs, double value);

    std::optional<std::int64_t> m_lastAt;
    bool m_gapPending = false;
};

// A figure read as it stands: a share, a size, a round trip.
class LevelRule : public Rule
{
public:
    std::optional<Point> reading(std::int64_t atMs, double value, std::int64_t intervalMs);
};

// A counter that only grows (bytes moved since start); points are its rate
// per second. A counter smaller than the one before started over (a reset,
// a wrap, another source): that reading only becomes the new baseline, and
// the next point follows a gap. So does the first point after a pause,
// whose average over the pause is no reading at the sampling rate.
class RateRule : public Rule
{
public:
    std::optional<Point> reading(std::int64_t atMs, std::uint64_t counter, std::int64_t intervalMs);
    // The next reading comes from another counter (another adapter).
    void restart();

private:
    std::optional<std::uint64_t> m_baseline;
};

// Two counters, busy time and total time; points are the busy share of the
// total in percent, 0-100. Total time that went backwards is a reset, as
// for RateRule; busy time that did is read as none.
class ShareRule : public Rule
{
public:
    std::optional<Point> reading(std::int64_t atMs, std::uint64_t busy, std::uint64_t total,
                                 std::int64_t intervalMs);

private:
    struct Baseline
    {
        std::uint64_t busy = 0;
        std::uint64_t total = 0;
    };
    std::optional<Baseline> m_baseline;
};

} // namespace history
