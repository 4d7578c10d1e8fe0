#pragma once

#include "history/rules.h"
#include "history/series.h"
#include "platform/processes.h"
#include "platform/service.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace history {

// Five minutes at one reading a second, the fastest the app's samplers read
// by default, and one point more so that a full window has both its ends.
// At 16 bytes a point that is under 5 KB per figure.
constexpr std::size_t kPointsPerFigure = 301;

// Milliseconds on a steady clock.
std::int64_t steadyMilliseconds();

// The recent past of the figures the app samples anyway, kept as the
// samplers read them: the process sampler's thread records processor, memory
// and disk figures, the network monitor records throughput and ping. Points
// are stamped here with one clock, so every figure shares one time line.
class MachineHistory
{
public:
    explicit MachineHistory(std::function<std::int64_t()> clock = steadyMilliseconds,
                            std::size_t pointsPerFigure = kPointsPerFigure);

    std::int64_t nowMs() const { return m_clock(); }

    // Busy share of all processors, percent.
    const Series &cpu() const { return m_cpu; }
    // Per logical processor, by the system's number for it; null past the
    // highest number seen. Series, once there, stay for the history's life.
    const Series *processor(std::size_t number) const;
    std::size_t processorCount() const;
    // Physical memory in use, bytes, and the total of the latest reading.
    const Series &ramUsed() const { return m_ramUsed; }
    std::uint64_t ramTotalBytes() const { return m_ramTotal.load(std::memory_order_relaxed); }
    // Bytes read and written by the disks per second.
    const Series &diskRate() const { return m_disk; }
    // Bytes per second through the default-route adapter.
    const Series &download() const { return m_download; }
    const Series &upload() const { return m_upload; }
    // Round trip to the gateway, milliseconds.
    const Series &ping() const { return m_ping; }

    // The process sampler's readings; intervalMs is its timer's.
    void recordCpu(const platform::SystemTimes &times, std::int64_t intervalMs);
    void recordProcessors(const std::vector<platform::ProcessorTimes> &processors, std::int64_t intervalMs);
    void recordRam(std::uint64_t usedBytes, std::uint64_t totalBytes, std::int64_t intervalMs);
    // The disks' own byte counter, where the platform keeps one.
    void recordDiskBytes(std::uint64_t transferredBytes, std::int64_t intervalMs);
    // A rate worked out elsewhere (the processes' counters added up).
    void recordDiskRate(double bytesPerSecond, std::int64_t intervalMs);

    // The network monitor's: the adapter's byte counters, and each echo's
    // answer (none when it went unanswered, which breaks the line).
    void recordNetwork(const std::string &adapterId, std::uint64_t receivedBytes, std::uint64_t sentBytes,
                       std::int64_t intervalMs);
    void recordPing(std::optional<std::chrono::microseconds> roundTrip, std::int64_t intervalMs);

private:
    struct Processor
    {
        explicit Processor(std::size_t points) : series(points) {}
        Series series;
        ShareRule rule;
    };

    static void keep(Series &series, const std::optional<Point> &point);

    std::function<std::int64_t()> m_clock;
    const std::size_t m_points;

    // Rules hold the baselines; each group's lock serialises its feeders.
    std::mutex m_samplerRules;
    ShareRule m_cpuRule;
    LevelRule m_ramRule;
    RateRule m_diskBytesRule;
    LevelRule m_diskRateRule;
    std::mutex m_networkRules;
    std::optional<std::string> m_adapterId;
    RateRule m_downloadRule;
    RateRule m_uploadRule;
    LevelRule m_pingRule;

    Series m_cpu;
    Series m_ramUsed;
    std::atomic<std::uint64_t> m_ramTotal{0};
    Series m_disk;
    Series m_download;
    Series m_upload;
    Series m_ping;
    mutable std::mutex m_processorsMutex; // the list itself; each series locks its own points
    std::vector<std::unique_ptr<Processor>> m_processors;
};

// The app's one history, filled by its samplers, unless a test has put one
// of its own in its place with ScopedMachineHistory.
MachineHistory &machineHistory();
using ScopedMachineHistory = platform::ScopedServiceOverride<MachineHistory>;

} // namespace history
