/*
 * Stores points in a circle of fixed size, where m_first marks the oldest and m_size counts those
 * in use.
 */
#include "history/ring.h"

#include <algorithm>

namespace history {

Ring::Ring(std::size_t capacity)
    : m_points(capacity > 0 ? capacity : 1)
{
}

void Ring::push(const Point &point)
{
    if (m_size < m_points.size()) {
        m_points[(m_first + m_size) % m_points.size()] = point;
        ++m_size;
        return;
    }
    // The oldest point's slot is reused and the next oldest moves to the front; with three slots,
    // m_first goes from 2 to 0.
    m_points[m_first] = point;
    m_first = (m_first + 1) % m_points.size();
}

void Ring::clear()
{
    m_first = 0;
    m_size = 0;
}

const Point &Ring::at(std::size_t index) const
{
    // The index has to be below size(); a larger one wraps to some other slot unnoticed.
    return m_points[(m_first + index) % m_points.size()];
}

void Ring::appendTo(std::vector<Point> &out) const
{
    // At most two stretches of storage: from the oldest to the end, then from
    // the start.
    const std::size_t firstRun = std::min(m_size, m_points.size() - m_first);
    out.insert(out.end(), m_points.begin() + std::ptrdiff_t(m_first),
               m_points.begin() + std::ptrdiff_t(m_first + firstRun));
    out.insert(out.end(), m_points.begin(), m_points.begin() + std::ptrdiff_t(m_size - firstRun));
}

} // namespace history
