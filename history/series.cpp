/*
 * Guards one ring of points with a mutex and counts its changes, so a reader can compare revisions
 * before it pays for a copy.
 */
#include "history/series.h"

namespace history {

Series::Series(std::size_t capacity)
    : m_capacity(capacity)
    , m_ring(capacity)
{
}

void Series::push(const Point &point)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ring.push(point);
    }
    // Counted after the ring has changed: a reader that loads the revision before copying may copy
    // once too often, but does not keep a stale copy.
    m_revision.fetch_add(1, std::memory_order_acq_rel);
}

void Series::clear()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ring.clear();
    }
    m_revision.fetch_add(1, std::memory_order_acq_rel);
}

void Series::copyTo(std::vector<Point> &out) const
{
    out.clear();
    // The ring's capacity never changes: room is made before taking the lock.
    out.reserve(m_ring.capacity());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ring.appendTo(out);
}

std::optional<Point> Series::newest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ring.empty())
        return std::nullopt;
    return m_ring.newest();
}

} // namespace history
