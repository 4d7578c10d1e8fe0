// How long the two sides of one figure's history hold its lock: the
// sampler's push of a point and the GUI thread's copy of a full ring (301
// points), alone and while another thread pushes as fast as it can.
//
//   build/bench/history/bench_series [rounds]      (default 200000)
//
// Median, 95th percentile and worst, in microseconds.

#include "history/machinehistory.h"
#include "history/series.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void report(const char *what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    std::printf("%-44s median %.3f us  p95 %.3f us  worst %.1f us\n", what, samples[samples.size() / 2],
                samples[samples.size() * 95 / 100], samples.back());
}

double microseconds(Clock::time_point from)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

} // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 200000;
    history::Series series(history::kPointsPerFigure);
    std::vector<double> pushes, copies;
    pushes.reserve(std::size_t(rounds));
    copies.reserve(std::size_t(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        series.push(history::Point{i, float(i), false});
        pushes.push_back(microseconds(start));
    }
    std::vector<history::Point> out;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        series.copyTo(out);
        copies.push_back(microseconds(start));
    }
    report("push of one point", pushes);
    report("copy of 301 points", copies);

    // A copy while a writer keeps the lock busy: the most a reader waits.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (std::int64_t i = rounds; !stop.load(std::memory_order_relaxed); ++i)
            series.push(history::Point{i, float(i), false});
    });
    copies.clear();
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        series.copyTo(out);
        copies.push_back(microseconds(start));
    }
    stop = true;
    writer.join();
    report("copy while another thread pushes nonstop", copies);

    // What one sampler tick records for a machine with 16 processors.
    history::MachineHistory machine;
    std::vector<platform::ProcessorTimes> processors(16);
    std::vector<double> ticks;
    ticks.reserve(std::size_t(rounds / 100));
    for (int i = 0; i < rounds / 100; ++i) {
        for (auto &p : processors) {
            p.number = std::uint32_t(&p - processors.data());
            p.times.busy += std::chrono::microseconds(800);
            p.times.idle += std::chrono::microseconds(700);
        }
        const auto start = Clock::now();
        machine.recordCpu(processors[0].times, 0);
        machine.recordProcessors(processors, 0);
        machine.recordRam(std::uint64_t(i) << 20, 16ull << 30, 0);
        machine.recordDiskRate(4096.0 * i, 0);
        ticks.push_back(microseconds(start));
    }
    report("a sampler tick's records, 16 processors", ticks);
    return 0;
}
