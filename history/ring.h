#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace history {

// One reading of a figure on the history's clock.
struct Point
{
    std::int64_t atMs = 0;
    float value = 0.0f;
    // Readings are missing right before this one (the sampler paused, a
    // counter started over, an echo went unanswered): no line joins it to
    // the point before.
    bool afterGap = false;
};

// The newest points of one figure in storage allocated once: a full ring
// drops its oldest point for each new one.
class Ring
{
public:
    explicit Ring(std::size_t capacity);

    std::size_t capacity() const { return m_points.size(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    void push(const Point &point);
    void clear();

    // Oldest first.
    const Point &at(std::size_t index) const;
    const Point &newest() const { return at(m_size - 1); }
    // Appends every point, oldest first.
    void appendTo(std::vector<Point> &out) const;

private:
    std::vector<Point> m_points;
    std::size_t m_first = 0;
    std::size_t m_size = 0;
};

} // namespace history
