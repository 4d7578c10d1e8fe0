/*
 * Takes one snapshot of the machine and its processes per timer tick and emits it. Rates come from
 * counters compared with baselines kept from an earlier sample, so a rate needs two readings.
 * Machine readings also go to the history along the way. Names and details are cached by pid
 * between samples, and entries not stamped with the current sample number are dropped.
 */
#include "processsampler.h"

#include "history/machinehistory.h"
#include "platform/memory_disk.h"
#include "platform/processes.h"

#include <QTimer>

#include <algorithm>

namespace {

// Floor for both start() and resume(), where the interval may still be 0 if the timer was never
// started.
constexpr int minimumIntervalMs = 250;
constexpr double microsecondsPerSecond = 1e6;
constexpr double bytesPerMiB = 1024.0 * 1024.0;

// A system that keeps no state per process (Unknown) shows an opened one as running.
QString statusText(platform::ProcessState state)
{
    // Without a default label a compiler can warn when a new state is added.
    switch (state) {
    case platform::ProcessState::Sleeping:
        return QStringLiteral("Sleeping");
    case platform::ProcessState::DiskSleep:
        return QStringLiteral("Disk sleep");
    case platform::ProcessState::Stopped:
        return QStringLiteral("Stopped");
    case platform::ProcessState::Zombie:
        return QStringLiteral("Zombie");
    case platform::ProcessState::Idle:
        return QStringLiteral("Idle");
    case platform::ProcessState::Running:
    case platform::ProcessState::Unknown:
        break;
    }
    return QStringLiteral("Running");
}

} // namespace

ProcessSampler::ProcessSampler(QObject *parent)
    : QObject(parent)
    , timer(new QTimer(this))
{
    connect(timer, &QTimer::timeout, this, &ProcessSampler::sample);
}

void ProcessSampler::start(int intervalMs)
{
    // Forgetting every baseline makes the sample below a first one: it sets baselines and gives no
    // CPU or disk rates.
    prevSystemTimes.reset();
    lastSampleTickMs = 0;
    prevCpuTimes.clear();
    prevIoBytes.clear();
    prevDiskBytes.reset();
    // Started before sampling, because sample() passes the timer's interval to the history.
    timer->start(std::max(intervalMs, minimumIntervalMs));
    sample();
}

void ProcessSampler::stop()
{
    timer->stop();
}

// Unlike start(), keeps the baselines, so the first rates after a pause are averages over it: 6 s
// of CPU time in a 60 s gap shows as 10%.
void ProcessSampler::resume()
{
    timer->start(std::max(timer->interval(), minimumIntervalMs));
    sample();
}

void ProcessSampler::sample()
{
    ProcessSnapshot snapshot;
    platform::ProcessServices &processes = platform::processes();

    if (const std::optional<platform::SystemTimes> times = processes.systemTimes()) {
        if (prevSystemTimes) {
            // Counters that went backwards only re-baseline.
            const qint64 busy = (times->busy - prevSystemTimes->busy).count();
            const qint64 idle = (times->idle - prevSystemTimes->idle).count();
            // Busy 300 and idle 700 give 30%. Requiring busy above 0 also keeps the divisor from
            // being zero.
            if (busy > 0 && idle >= 0)
                snapshot.cpuPercent = std::min(100.0, double(busy) * 100.0 / (double(busy) + double(idle)));
        }
        prevSystemTimes = times;
        history::machineHistory().recordCpu(*times, timer->interval());
    }
    if (const auto processors = processes.processorTimes())
        history::machineHistory().recordProcessors(*processors, timer->interval());

    if (const std::optional<platform::MemoryStatus> memory = platform::memoryDisk().memoryStatus()) {
        snapshot.ramTotalBytes = memory->totalPhys;
        snapshot.ramUsedBytes = memory->totalPhys - memory->availPhys;
        history::machineHistory().recordRam(snapshot.ramUsedBytes, snapshot.ramTotalBytes, timer->interval());
    }

    snapshot.uptimeSeconds = processes.tickCountMs() / 1000;

    // The disks' own counters see a write once, when it reaches a disk; the
    // processes' counters see it when it enters the page cache, and reads
    // served from the cache too. Where the platform has them they give the card.
    std::optional<double> machineDiskKBps;
    if (const std::optional<std::uint64_t> diskBytes = platform::memoryDisk().diskTransferBytes()) {
        const quint64 now = processes.tickCountMs();
        // Set even when there is no baseline yet: having a value is what later marks the machine's
        // counters as present.
        machineDiskKBps = 0.0;
        // A disk that went away makes the total smaller: that only re-baselines.
        if (prevDiskBytes && now > prevDiskTickMs && *diskBytes >= *prevDiskBytes) {
            // 2,048,000 bytes over 2000 ms are 2000 KiB in 2 s, so 1000. The check that the clock
            // moved on rules out dividing by zero.
            const double seconds = double(now - prevDiskTickMs) / 1000.0;
            machineDiskKBps = (double(*diskBytes - *prevDiskBytes) / 1024.0) / seconds;
        }
        prevDiskBytes = *diskBytes;
        prevDiskTickMs = now;
        history::machineHistory().recordDiskBytes(*diskBytes, timer->interval());
    } else {
        // When the counters come back, they start from a new baseline instead of spanning the gap.
        prevDiskBytes.reset();
    }

    const std::optional<std::vector<platform::ProcessEntry>> list = processes.listProcesses();
    // A failed or empty list skips the whole block, leaving process baselines and their tick
    // together as they were; the next good list then measures over the longer time.
    if (list && !list->empty()) {
        const quint64 now = processes.tickCountMs();
        // Zero means no earlier sample, or one within the same tick; the process rates below are
        // computed only when it is not zero.
        const quint64 elapsedMs = lastSampleTickMs != 0 ? now - lastSampleTickMs : 0;
        lastSampleTickMs = now;
        const double elapsedSeconds = double(elapsedMs) / 1000.0;

        // Rebuilt from this list only, so baselines of ended processes go with them.
        QHash<quint32, Baseline> nextCpuTimes;
        QHash<quint32, Baseline> nextIoBytes;
        nextCpuTimes.reserve(qsizetype(list->size()));
        nextIoBytes.reserve(qsizetype(list->size()));
        snapshot.rows.reserve(qsizetype(list->size()));
        const quint64 thisSample = ++sampleCount;

        for (const platform::ProcessEntry &entry : *list) {
            ProcessRow &row = snapshot.rows.emplaceBack();
            row.pid = entry.pid;
            CachedName &cachedName = names[row.pid];
            // The text is converted again only when the source name differs, which also covers a
            // pid taken over by a process of another name.
            if (cachedName.name.isNull() || cachedName.source != entry.name) {
                cachedName.source = entry.name;
                cachedName.name = QString::fromStdString(entry.name);
            }
            cachedName.sample = thisSample;
            row.name = cachedName.name;
            row.status = QStringLiteral("Running");

            const auto oldCpu = prevCpuTimes.constFind(row.pid);
            const auto oldIo = prevIoBytes.constFind(row.pid);
            const bool hasOldCpu = oldCpu != prevCpuTimes.constEnd();
            const bool hasOldIo = oldIo != prevIoBytes.constEnd();

            const std::unique_ptr<platform::ProcessQuery> query = processes.openForQuery(row.pid);
            if (!query) {
                // Only pid and name are known here. The name was stamped above, but the details
                // entry is not, so any cached details for this pid are dropped after the loop.
                row.status = QStringLiteral("Restricted");
                if (hasOldCpu)
                    nextCpuTimes.insert(row.pid, *oldCpu);
                if (hasOldIo)
                    nextIoBytes.insert(row.pid, *oldIo);
                continue;
            }

            row.startTime = query->startTime();
            row.status = statusText(query->state());

            CachedDetails &facts = details[row.pid];
            // Details are read once per pid and start time. A different start time means the pid
            // was reused, and the reset removes the former process's texts; a failed read leaves
            // the flag false, so the next sample tries again.
            if (!facts.read || facts.startTime != row.startTime) {
                facts = CachedDetails{};
                facts.startTime = row.startTime;
                if (const std::optional<platform::ProcessDetails> read = query->details()) {
                    facts.read = true;
                    facts.user = QString::fromStdString(read->user);
                    facts.commandLine = QString::fromStdString(read->commandLine);
                    facts.executablePath = QString::fromStdString(read->executablePath);
                }
            }
            facts.sample = thisSample;
            row.user = facts.user;
            row.commandLine = facts.commandLine;
            row.executablePath = facts.executablePath;

            if (const std::optional<std::uint64_t> workingSet = query->workingSetBytes())
                row.memoryMB = double(*workingSet) / bytesPerMiB;

            if (const std::optional<std::chrono::microseconds> cpuTime = query->cpuTime()) {
                const quint64 cpu = quint64(cpuTime->count());
                // The start time must match, or a reused pid would be measured against another
                // process's counter. A baseline of 0 counts as none.
                if (hasOldCpu && oldCpu->value != 0 && oldCpu->startTime == row.startTime && elapsedMs != 0) {
                    const qint64 delta = qint64(cpu - oldCpu->value);
                    // Going from 1,000,000 to 1,500,000 microseconds in 2 s gives 25%. The share
                    // is of one processor, so a process with several busy threads can pass 100.
                    const double percent = (double(delta) / microsecondsPerSecond) / elapsedSeconds * 100.0;
                    row.cpuPercent = percent > 0.0 ? percent : 0.0;
                }
                nextCpuTimes.insert(row.pid, Baseline{row.startTime, cpu});
            } else if (hasOldCpu) {
                nextCpuTimes.insert(row.pid, *oldCpu);
            }

            if (const std::optional<std::uint64_t> io = query->ioBytes()) {
                if (elapsedMs != 0) {
                    // A counter that went backwards only re-baselines.
                    if (hasOldIo && oldIo->startTime == row.startTime && *io >= oldIo->value)
                        row.diskKBps = (double(*io - oldIo->value) / 1024.0) / elapsedSeconds;
                    // This sum reaches the snapshot only where the disks' own counters are
                    // missing; otherwise it is replaced after the loop.
                    snapshot.diskKBps += row.diskKBps;
                }
                nextIoBytes.insert(row.pid, Baseline{row.startTime, *io});
            } else if (hasOldIo) {
                nextIoBytes.insert(row.pid, *oldIo);
            }
        }

        // Swapped only after the loop, whose lookups and iterators read the old tables.
        prevCpuTimes.swap(nextCpuTimes);
        prevIoBytes.swap(nextIoBytes);
        // An entry stamped 41 goes when sample 42 does not meet its pid again, so the caches do
        // not grow with ended processes.
        names.removeIf([thisSample](const auto &it) { return it.value().sample != thisSample; });
        details.removeIf([thisSample](const auto &it) { return it.value().sample != thisSample; });
        // The history takes bytes per second here: 50 KiB/s is recorded as 51,200. Nothing is
        // recorded while there is no elapsed time to base a rate on.
        if (!machineDiskKBps && elapsedMs != 0)
            history::machineHistory().recordDiskRate(snapshot.diskKBps * 1024.0, timer->interval());
    }

    // A machine rate of 0.0 still replaces the sum, since the test is for a value being present.
    if (machineDiskKBps)
        snapshot.diskKBps = *machineDiskKBps;

    // Sent even when some readings failed; their fields keep their initial values, and without a
    // process list there are no rows.
    emit snapshotReady(snapshot);
}
