/*
 * Turns the samplers' raw readings into points on one clock and files them in a series per figure.
 * Each record call stamps its reading, passes it through that figure's rule under the group's
 * lock, and hands whatever point comes out to keep(). Sampler and network figures have separate
 * locks, so neither group waits for the other. The processor list has a third lock, taken inside
 * the sampler lock and never the other way round.
 */
#include "history/machinehistory.h"

#include <algorithm>

namespace history {

namespace {

struct BusyTotal
{
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};

// The platform never reports negative durations; should one come, it counts as none.
BusyTotal busyTotal(const platform::SystemTimes &times)
{
    // Clamped before the cast, because a negative count would become a huge unsigned number.
    const auto busy = std::uint64_t(std::max<std::int64_t>(times.busy.count(), 0));
    const auto idle = std::uint64_t(std::max<std::int64_t>(times.idle.count(), 0));
    return {busy, busy + idle};
}

} // namespace

std::int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The size is also stored in m_points, since processor rings are made later, when their numbers
// first turn up.
MachineHistory::MachineHistory(std::function<std::int64_t()> clock, std::size_t pointsPerFigure)
    : m_clock(std::move(clock))
    , m_points(pointsPerFigure)
    , m_cpu(pointsPerFigure)
    , m_ramUsed(pointsPerFigure)
    , m_disk(pointsPerFigure)
    , m_download(pointsPerFigure)
    , m_upload(pointsPerFigure)
    , m_ping(pointsPerFigure)
{
}

void MachineHistory::keep(Series &series, const std::optional<Point> &point)
{
    // No point is normal: a rule gives none while it takes its first baseline, for example.
    if (point)
        series.push(*point);
}

const Series *MachineHistory::processor(std::size_t number) const
{
    std::lock_guard<std::mutex> lock(m_processorsMutex);
    // The pointer outlives the lock: the list owns its entries through unique_ptr, so growing it
    // moves the pointers and not the series.
    return number < m_processors.size() ? &m_processors[number]->series : nullptr;
}

std::size_t MachineHistory::processorCount() const
{
    std::lock_guard<std::mutex> lock(m_processorsMutex);
    return m_processors.size();
}

void MachineHistory::recordCpu(const platform::SystemTimes &times, std::int64_t intervalMs)
{
    const BusyTotal t = busyTotal(times);
    std::lock_guard<std::mutex> lock(m_samplerRules);
    keep(m_cpu, m_cpuRule.reading(nowMs(), t.busy, t.total, intervalMs));
}

void MachineHistory::recordProcessors(const std::vector<platform::ProcessorTimes> &processors,
                                      std::int64_t intervalMs)
{
    // One stamp for the whole batch, so that the processors' points line up in time.
    const std::int64_t at = nowMs();
    std::lock_guard<std::mutex> lock(m_samplerRules);
    for (const platform::ProcessorTimes &processor : processors) {
        Processor *entry = nullptr;
        {
            std::lock_guard<std::mutex> listLock(m_processorsMutex);
            // Numbers come from the system; a wild one must not allocate
            // thousands of rings.
            if (processor.number >= 4096)
                continue;
            // Fills the numbers in between as well: if 3 comes first, entries 0 to 3 are made, the
            // first three with empty series.
            while (m_processors.size() <= processor.number)
                m_processors.push_back(std::make_unique<Processor>(m_points));
            entry = m_processors[processor.number].get();
        }
        const BusyTotal t = busyTotal(processor.times);
        keep(entry->series, entry->rule.reading(at, t.busy, t.total, intervalMs));
    }
}

void MachineHistory::recordRam(std::uint64_t usedBytes, std::uint64_t totalBytes, std::int64_t intervalMs)
{
    std::lock_guard<std::mutex> lock(m_samplerRules);
    // Stored even when the rule below yields no point.
    m_ramTotal.store(totalBytes, std::memory_order_relaxed);
    keep(m_ramUsed, m_ramRule.reading(nowMs(), double(usedBytes), intervalMs));
}

void MachineHistory::recordDiskBytes(std::uint64_t transferredBytes, std::int64_t intervalMs)
{
    std::lock_guard<std::mutex> lock(m_samplerRules);
    keep(m_disk, m_diskBytesRule.reading(nowMs(), transferredBytes, intervalMs));
}

void MachineHistory::recordDiskRate(double bytesPerSecond, std::int64_t intervalMs)
{
    std::lock_guard<std::mutex> lock(m_samplerRules);
    // Shares the series with recordDiskBytes() but not its rule: this figure is already a rate and
    // needs no baseline.
    keep(m_disk, m_diskRateRule.reading(nowMs(), bytesPerSecond, intervalMs));
}

void MachineHistory::recordNetwork(const std::string &adapterId, std::uint64_t receivedBytes,
                                   std::uint64_t sentBytes, std::int64_t intervalMs)
{
    const std::int64_t at = nowMs();
    std::lock_guard<std::mutex> lock(m_networkRules);
    // Another adapter's counters have nothing to do with the last one's.
    if (m_adapterId && adapterId != *m_adapterId) {
        // After a restart the new adapter's first counters serve as baselines, so no false jump is
        // recorded.
        m_downloadRule.restart();
        m_uploadRule.restart();
    }
    m_adapterId = adapterId;
    keep(m_download, m_downloadRule.reading(at, receivedBytes, intervalMs));
    keep(m_upload, m_uploadRule.reading(at, sentBytes, intervalMs));
}

void MachineHistory::recordPing(std::optional<std::chrono::microseconds> roundTrip, std::int64_t intervalMs)
{
    const std::int64_t at = nowMs();
    std::lock_guard<std::mutex> lock(m_networkRules);
    if (!roundTrip) {
        // Adds no point itself; the next answered echo carries the break.
        m_pingRule.gap();
        return;
    }
    keep(m_ping, m_pingRule.reading(at, double(roundTrip->count()) / 1000.0, intervalMs));
}

MachineHistory &machineHistory()
{
    // Looked up at every call, so a replacement takes effect at once; callers should not hold on
    // to the reference beyond it.
    if (MachineHistory *replacement = platform::ServiceSlot<MachineHistory>::override().load(std::memory_order_acquire))
        return *replacement;
    static MachineHistory history;
    return history;
}

} // namespace history
