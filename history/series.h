#pragma once

#include "history/ring.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace history {

// One figure's ring, written by the thread that samples the figure and read
// by the GUI thread. Each side holds the lock only for a push or for one
// copy of the ring (a few kilobytes), so neither waits on the other for long.
class Series
{
public:
    explicit Series(std::size_t capacity);

    void push(const Point &point);
    void clear();

    // Replaces out's contents with every point, oldest first; out keeps its
    // storage, so a reader that reuses it allocates nothing.
    void copyTo(std::vector<Point> &out) const;
    std::optional<Point> newest() const;
    std::size_t capacity() const { return m_capacity; }

    // Grows with every change; read without the lock, so a reader can skip
    // the copy when nothing changed.
    std::uint64_t revision() const { return m_revision.load(std::memory_order_acquire); }

private:
    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    Ring m_ring;
    std::atomic<std::uint64_t> m_revision{0};
};

} // namespace history
