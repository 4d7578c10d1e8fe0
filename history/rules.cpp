/*
 * Decides which readings become points and where a line must break. Levels pass through as they
 * are, while rates and shares are differences from a stored baseline, so their first reading gives
 * no point. A gap is remembered until the next point, which carries it.
 */
#include "history/rules.h"

#include <algorithm>
#include <cmath>

namespace history {

bool Rule::pausedBefore(std::int64_t atMs, std::int64_t intervalMs) const
{
    return m_lastAt && intervalMs > 0 && double(atMs - *m_lastAt) > kPauseIntervals * double(intervalMs);
}

Point Rule::point(std::int64_t atMs, double value)
{
    Point p;
    p.atMs = atMs;
    p.value = float(value);
    p.afterGap = m_gapPending;
    // Cleared here and not in reading(), so a gap outlasts readings that give no point.
    m_gapPending = false;
    return p;
}

std::optional<Point> LevelRule::reading(std::int64_t atMs, double value, std::int64_t intervalMs)
{
    if (!inOrder(atMs))
        return std::nullopt;
    if (!std::isfinite(value)) {
        gap();
        return std::nullopt;
    }
    if (pausedBefore(atMs, intervalMs))
        gap();
    m_lastAt = atMs;
    return point(atMs, value);
}

void RateRule::restart()
{
    m_baseline.reset();
    gap();
}

std::optional<Point> RateRule::reading(std::int64_t atMs, std::uint64_t counter, std::int64_t intervalMs)
{
    if (!inOrder(atMs))
        return std::nullopt;
    // A counter that went down has started over, and subtracting would wrap to a huge number.
    const bool rebase = !m_baseline || !m_lastAt || counter < *m_baseline || pausedBefore(atMs, intervalMs);
    if (rebase) {
        // Only a baseline that had gone before leaves a hole behind it.
        if (m_baseline)
            gap();
        m_baseline = counter;
        m_lastAt = atMs;
        return std::nullopt;
    }
    const double seconds = double(atMs - *m_lastAt) / 1000.0;
    // A rise of 3000 over 1500 ms gives 2000 per second.
    const double rate = double(counter - *m_baseline) / seconds;
    m_baseline = counter;
    m_lastAt = atMs;
    return point(atMs, rate);
}

std::optional<Point> ShareRule::reading(std::int64_t atMs, std::uint64_t busy, std::uint64_t total,
                                        std::int64_t intervalMs)
{
    if (!inOrder(atMs))
        return std::nullopt;
    if (!m_baseline || total < m_baseline->total || pausedBefore(atMs, intervalMs)) {
        if (m_baseline)
            gap();
        m_baseline = Baseline{busy, total};
        m_lastAt = atMs;
        return std::nullopt;
    }
    // Moved even if no point follows, so a standstill is not taken for a pause.
    m_lastAt = atMs;
    const std::uint64_t totalDelta = total - m_baseline->total;
    // No processor time passed: no share to tell; the baseline stays.
    if (totalDelta == 0)
        return std::nullopt;
    // 30 busy out of 120 passed gives 25 percent; a busy count that fell is taken as 0.
    const double busyDelta = busy >= m_baseline->busy ? double(busy - m_baseline->busy) : 0.0;
    m_baseline = Baseline{busy, total};
    return point(atMs, std::min(100.0, busyDelta * 100.0 / double(totalDelta)));
}

} // namespace history
