/*
 * Checks the ring, which keeps the newest points up to a fixed capacity, and the series, which
 * adds a count of changes and may be written and read from several threads. Points carry their
 * push number as their time, so expected contents can be written as plain lists of numbers.
 * Ring::appendTo adds to the vector it is given, while Series::copyTo replaces what the vector
 * held.
 */
#include "history/ring.h"
#include "history/series.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using history::Point;
using history::Ring;

Point at(std::int64_t ms, float value = 0.0f) { return Point{ms, value, false}; }

std::vector<std::int64_t> timesOf(const std::vector<Point> &points)
{
    std::vector<std::int64_t> times;
    for (const Point &p : points)
        times.push_back(p.atMs);
    return times;
}

TEST(Ring, KeepsTheNewestPointsOldestFirst)
{
    struct Case
    {
        const char *name;
        std::size_t capacity;
        int pushes;
        std::vector<std::int64_t> kept;
    };
    const Case cases[] = {
        {"empty", 3, 0, {}},
        {"not yet full", 3, 2, {1, 2}},
        {"just full", 3, 3, {1, 2, 3}},
        {"wrapped once", 3, 4, {2, 3, 4}},
        {"wrapped past its start twice", 3, 7, {5, 6, 7}},
        {"capacity one", 1, 5, {5}},
        {"a capacity of 0 keeps one", 0, 2, {2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ring ring(c.capacity);
        // Numbers start at 1, so a point's time tells which push it was: 7 pushes into 3 places
        // leave 5, 6 and 7.
        for (int i = 1; i <= c.pushes; ++i)
            ring.push(at(i));
        std::vector<Point> out;
        ring.appendTo(out);
        EXPECT_EQ(timesOf(out), c.kept);
        // Stops the test on a wrong size, because the loop below asks the ring for as many points
        // as are expected.
        ASSERT_EQ(ring.size(), c.kept.size());
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(ring.at(i).atMs, c.kept[i]);
        // The newest point is asked for only when the ring holds one.
        if (!c.kept.empty()) {
            EXPECT_EQ(ring.newest().atMs, c.kept.back());
        }
    }
}

TEST(Ring, ClearStartsOverAndAppendKeepsWhatWasThere)
{
    Ring ring(2);
    for (int i = 1; i <= 3; ++i)
        ring.push(at(i));
    // The -1 stands for content the reader already had, which appendTo must leave in front.
    std::vector<Point> out{at(-1)};
    ring.appendTo(out);
    EXPECT_EQ(timesOf(out), (std::vector<std::int64_t>{-1, 2, 3}));

    ring.clear();
    EXPECT_TRUE(ring.empty());
    // The ring had wrapped before clear(), so this also shows that its old starting place is
    // forgotten.
    ring.push(at(9));
    out.clear();
    ring.appendTo(out);
    EXPECT_EQ(timesOf(out), (std::vector<std::int64_t>{9}));
}

TEST(Series, CopiesIntoTheReadersStorageAndCountsChanges)
{
    history::Series series(4);
    EXPECT_FALSE(series.newest());
    const std::uint64_t start = series.revision();
    for (int i = 1; i <= 6; ++i)
        series.push(at(i, float(i) / 2));
    // The revision counts pushes, not points kept: six pushes, though only four points remain.
    EXPECT_EQ(series.revision(), start + 6);
    ASSERT_TRUE(series.newest());
    EXPECT_EQ(series.newest()->value, 3.0f);

    std::vector<Point> out;
    series.copyTo(out);
    EXPECT_EQ(timesOf(out), (std::vector<std::int64_t>{3, 4, 5, 6}));
    // A reader that keeps its vector allocates once.
    const Point *storage = out.data();
    series.push(at(7));
    series.copyTo(out);
    EXPECT_EQ(out.data(), storage);
    EXPECT_EQ(timesOf(out), (std::vector<std::int64_t>{4, 5, 6, 7}));

    series.clear();
    // Six pushes, one more and the clear make 8, so a reader that compares revisions also notices
    // that the series was emptied.
    EXPECT_EQ(series.revision(), start + 8);
    series.copyTo(out);
    EXPECT_TRUE(out.empty());
}

TEST(Series, WritersOnSeveralThreadsLoseNothingWhileReadersCopy)
{
    // Two feeders and a reader at once; every push must land exactly once.
    constexpr int kPerWriter = 500000;
    // Has room for both writers' points, so none is pushed out and a missing one can only be a
    // lost push.
    history::Series series(2 * kPerWriter);
    std::atomic<int> running{2};
    std::atomic<int> ready{0};
    auto writer = [&](int first) {
        // Both start together, so that their pushes really interleave.
        ++ready;
        while (ready.load() < 2) {
        }
        for (int i = 0; i < kPerWriter; ++i)
            series.push(at(first + i, float(first + i)));
        --running;
    };
    std::thread a(writer, 0);
    std::thread b(writer, kPerWriter);
    std::vector<Point> out;
    bool whole = true;
    while (running.load() > 0) {
        series.copyTo(out);
        // Time and value were pushed as the same number. These stay below a million, which a float
        // holds exactly, so a mismatch means a mixed-up point.
        for (const Point &p : out)
            whole = whole && p.value == float(p.atMs);
    }
    a.join();
    b.join();
    EXPECT_TRUE(whole) << "a copy held a point put together from two pushes";

    series.copyTo(out);
    ASSERT_EQ(out.size(), std::size_t(2 * kPerWriter));
    // One writer pushes 0 to 499999, the other 500000 to 999999. With exactly a million points,
    // all in range and no number seen twice, none can be missing.
    std::vector<bool> seen(2 * kPerWriter, false);
    for (const Point &p : out) {
        ASSERT_GE(p.atMs, 0);
        ASSERT_LT(p.atMs, 2 * kPerWriter);
        EXPECT_FALSE(seen[std::size_t(p.atMs)]) << p.atMs;
        seen[std::size_t(p.atMs)] = true;
    }
}

} // namespace
