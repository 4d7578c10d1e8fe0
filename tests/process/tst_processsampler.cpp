/*
 * Drives a ProcessSampler against fake platform services whose clock, counters and process table
 * are set by hand, so the expected rates are exact numbers. init() builds and installs the fakes
 * and then creates the sampler. A typical test takes a first sample to set baselines, moves the
 * clock and the counters, samples again and compares the emitted snapshot, because a rate exists
 * only as the difference between two samples. The cases cover baselines that are kept, replaced or
 * dropped, readings that are missing or run backwards, and the sampling timer, which runs in real
 * time.
 */
#include "history/machinehistory.h"
#include "process/processsampler.h"
#include "support/fake_platform.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Unsigned, so the tests cast it to qint64 before negating it or putting it into a signed data
// column.
constexpr std::uint64_t second = 1'000'000; // microseconds
constexpr std::uint64_t MiB = 1024 * 1024;

// Returns a pointer into the given snapshot, or null if the PID is not listed. With a temporary,
// as in findRow(takeSample(), 1200)->cpuPercent, the pointer is good only until the end of that
// full expression; store the snapshot first to keep the row longer.
const ProcessRow *findRow(const ProcessSnapshot &snapshot, quint32 pid)
{
    for (const ProcessRow &row : snapshot.rows)
        if (row.pid == pid)
            return &row;
    return nullptr;
}

} // namespace

class ProcessSamplerTest : public QObject
{
    Q_OBJECT

private:
    fake::Processes *processes = nullptr;
    fake::MemoryDisk *memory = nullptr;
    // The stores own the fakes and the raw pointers above only borrow them. Members are destroyed
    // in reverse order of declaration, so even without cleanup() the sampler would go first, then
    // the guards, then the fakes the guards were given.
    std::unique_ptr<fake::Processes> processesStore;
    std::unique_ptr<fake::MemoryDisk> memoryStore;
    std::unique_ptr<fake::Installed<platform::ProcessServices>> processesGuard;
    std::unique_ptr<fake::Installed<platform::MemoryDiskServices>> memoryGuard;
    std::unique_ptr<ProcessSampler> sampler;

    // Gives a reference into the fake table, so a test changes what the next sample will read.
    // Fetch it again after adding or clearing entries. An unknown PID is a mistake in the test
    // itself: qFatal ends the program, which is why no return follows it.
    fake::FakeProcess &process(quint32 pid)
    {
        for (auto &p : processes->table)
            if (p.pid == pid)
                return p;
        qFatal("no fake process %u", pid);
    }

    // Advances the fake clock and the system times by one busy-free interval.
    void advance(std::uint64_t ms)
    {
        // The tick counts milliseconds. Since only idle time grows here, the system's CPU share
        // for the interval is 0 % unless the test also adds busy time. The system times must be
        // present, as they are dereferenced without a check.
        processes->tick += ms;
        processes->times->idle += std::chrono::milliseconds(ms);
    }

    // Takes one sample by hand, without the timer. The spy is read right after the call, so this
    // relies on sample() emitting its snapshot before it returns.
    ProcessSnapshot takeSample()
    {
        QSignalSpy spy(sampler.get(), &ProcessSampler::snapshotReady);
        sampler->sample();
        // On failure QCOMPARE executes a plain return, which would not compile in a function that
        // returns a value; the lambda takes that return instead. The failure is still recorded,
        // and the caller goes on with an empty snapshot.
        [&] { QCOMPARE(spy.count(), 1); }();
        return spy.isEmpty() ? ProcessSnapshot{} : spy.first().first().value<ProcessSnapshot>();
    }

    // Starts the sampler and catches the snapshot that start() itself emits. Calling it again on a
    // running sampler is how the tests restart it, which clears the baselines, whereas
    // takeSample() measures against them.
    ProcessSnapshot startAndTake(int intervalMs)
    {
        QSignalSpy spy(sampler.get(), &ProcessSampler::snapshotReady);
        sampler->start(intervalMs);
        [&] { QCOMPARE(spy.count(), 1); }();
        return spy.isEmpty() ? ProcessSnapshot{} : spy.first().first().value<ProcessSnapshot>();
    }

private slots:
    // Qt Test runs this before every test function and again for every data row, so no counters or
    // baselines carry over from one row to the next.
    void init()
    {
        processesStore = std::make_unique<fake::Processes>();
        memoryStore = std::make_unique<fake::MemoryDisk>();
        processes = processesStore.get();
        memory = memoryStore.get();
        processesGuard = std::make_unique<fake::Installed<platform::ProcessServices>>(*processes);
        memoryGuard = std::make_unique<fake::Installed<platform::MemoryDiskServices>>(*memory);

        // In milliseconds, and deliberately not a whole number of seconds: the uptime is expected
        // to be cut down to 90'061 s, not rounded up.
        processes->tick = 90'061'500;
        // Idle time comes first, then busy time. Only later differences from these two values
        // count towards the CPU share.
        processes->times = platform::SystemTimes{std::chrono::seconds(100), std::chrono::seconds(100)};
        // 16 GiB in total with 6 GiB available, which is where the 10 GiB used in the tests comes
        // from.
        memory->memory = platform::MemoryStatus{16 * 1024 * MiB, 6 * 1024 * MiB, 62};
        // Fields in order: PID, name, whether it can be opened, CPU time in microseconds, memory,
        // I/O bytes, start stamp. The PIDs are not sorted, so a test can tell list order from PID
        // order, and lsass.exe cannot be opened.
        processes->table = {
            {4, "System", true, 5 * second, 2 * MiB, 1000, 11},
            {1200, "explorer.exe", true, 8 * second, 96 * MiB, 50'000, 22},
            {900, "lsass.exe", false, 0, 0, 0, 33},
        };
        // Created after both fakes are installed, so that whatever the sampler asks of the
        // platform reaches them.
        sampler = std::make_unique<ProcessSampler>();
    }

    void cleanup()
    {
        // The reverse of init(): the sampler goes while the fakes are still installed, then the
        // guards, and last the fakes the guards refer to.
        sampler.reset();
        memoryGuard.reset();
        processesGuard.reset();
        memoryStore.reset();
        processesStore.reset();
    }

    void feedsTheMachineHistory_data()
    {
        QTest::addColumn<bool>("diskCounter");
        QTest::newRow("the disks' own counter") << true;
        QTest::newRow("the processes' counters added up") << false;
    }

    // Each sample's readings go to the history, stamped with its clock; the
    // first one after start only sets baselines there too.
    void feedsTheMachineHistory()
    {
        QFETCH(bool, diskCounter);
        std::int64_t now = 50'000;
        // The history reads its time through this lambda, which holds now by reference, so raising
        // now in step() moves the history's clock too.
        history::MachineHistory machine([&now] { return now; });
        history::ScopedMachineHistory installed(machine);
        // Moves the platform's clock and the history's clock together; they are separate, and the
        // sampler computes rates from the first while points are stamped from the second.
        auto step = [&](std::uint64_t ms) {
            advance(ms);
            now += std::int64_t(ms);
        };
        using std::chrono::seconds;
        // Each entry is a processor number with its own idle and busy time. The two start out
        // opposite, so a share taken from the totals instead of the differences would look
        // plausible for a moment but not survive the changes below.
        processes->processors = std::vector<platform::ProcessorTimes>{{0, platform::SystemTimes{seconds(10), seconds(0)}},
                                                                      {1, platform::SystemTimes{seconds(0), seconds(10)}}};
        // Without this the counter stays absent, and the disk rate has to come from the processes'
        // own counters.
        if (diskCounter)
            memory->diskBytes = 1'000'000;

        startAndTake(1000);
        step(1000);
        processes->times->busy += std::chrono::milliseconds(500); // half a second of one processor's time busy
        (*processes->processors)[0].times.idle += std::chrono::milliseconds(250);
        (*processes->processors)[1].times.busy += std::chrono::milliseconds(250);
        // These 2048 bytes are written in both rows. With a disk counter the expected rate is
        // 4096, so the test also shows that the processes' sum is not added on top of it.
        process(1200).ioBytes = *process(1200).ioBytes + 2048;
        if (diskCounter)
            *memory->diskBytes += 4096;
        takeSample();

        std::vector<history::Point> points;
        machine.cpu().copyTo(points);
        // Two samples were taken but only one point exists, because the first had nothing to be
        // compared with. Its stamp is 50'000 + 1000. The same vector is reused below, and the
        // expected sizes hold only if copyTo replaces its contents.
        QCOMPARE(points.size(), std::size_t(1));
        QCOMPARE(points[0].atMs, std::int64_t(51'000));
        // 1 s idle and 0.5 s busy: a third busy.
        QVERIFY(std::abs(points[0].value - 100.0f / 3.0f) < 0.01f);

        QCOMPARE(machine.processorCount(), std::size_t(2));
        machine.processor(0)->copyTo(points);
        QCOMPARE(points.size(), std::size_t(1));
        // Processor 0 gained 250 ms of idle time and no busy time; processor 1 gained the
        // opposite, hence 0 % and 100 %.
        QCOMPARE(points[0].value, 0.0f);
        machine.processor(1)->copyTo(points);
        QCOMPARE(points.size(), std::size_t(1));
        QCOMPARE(points[0].value, 100.0f);

        machine.ramUsed().copyTo(points);
        QCOMPARE(points.size(), std::size_t(2)); // memory needs no baseline
        QCOMPARE(points[1].value, float(10 * 1024 * MiB));
        QCOMPARE(machine.ramTotalBytes(), 16 * 1024 * MiB);

        machine.diskRate().copyTo(points);
        QCOMPARE(points.size(), std::size_t(1));
        // The history keeps bytes per second, while the snapshot's diskKBps divides by 1024. One
        // second passed, so the rate equals the bytes added.
        QCOMPARE(points[0].value, diskCounter ? 4096.0f : 2048.0f);
    }

    void firstSnapshotAfterStartHasNoRates_data()
    {
        QTest::addColumn<int>("restarts");
        QTest::newRow("first start") << 0;
        QTest::newRow("restart after rates were shown") << 1;
        QTest::newRow("second restart") << 2;
    }

    void firstSnapshotAfterStartHasNoRates()
    {
        QFETCH(int, restarts);
        startAndTake(1000);
        // Each round first proves that rates are shown, then piles up another second of counters
        // that a kept baseline would turn into a rate. The last round leaves its restart to the
        // call after the loop, so that its snapshot is the one examined: with two restarts, round
        // 0 restarts here and round 1 does not.
        for (int i = 0; i < restarts; ++i) {
            advance(1000);
            process(1200).cpuTime = *process(1200).cpuTime + second;
            process(1200).ioBytes = *process(1200).ioBytes + 4096;
            const ProcessSnapshot running = takeSample();
            QVERIFY(findRow(running, 1200)->cpuPercent > 0.0);
            QVERIFY(running.diskKBps > 0.0);
            advance(1000);
            process(1200).cpuTime = *process(1200).cpuTime + second;
            process(1200).ioBytes = *process(1200).ioBytes + 4096;
            // Against the 1000 ms of idle time, 300 ms busy would show as about 23 % if the old
            // system baseline were still in use.
            processes->times->busy += std::chrono::milliseconds(300); // some busy time, so a stale baseline would show
            if (i + 1 < restarts)
                startAndTake(2000);
        }
        const ProcessSnapshot first = restarts == 0 ? startAndTake(1000) : startAndTake(2000);

        QCOMPARE(first.cpuPercent, 0.0);
        QCOMPARE(first.diskKBps, 0.0);
        QCOMPARE(first.rows.size(), 3);
        for (const ProcessRow &row : first.rows) {
            QCOMPARE(row.cpuPercent, 0.0);
            QCOMPARE(row.diskKBps, 0.0);
        }
        QCOMPARE(first.ramTotalBytes, 16 * 1024 * MiB);
        QCOMPARE(first.ramUsedBytes, 10 * 1024 * MiB);
        // Memory, uptime, name and status are read directly and need no earlier sample, so they
        // must be complete even in the first snapshot.
        QCOMPARE(first.uptimeSeconds, processes->tick / 1000);
        QCOMPARE(findRow(first, 1200)->memoryMB, 96.0);
        QCOMPARE(findRow(first, 1200)->name, QStringLiteral("explorer.exe"));
        QCOMPARE(findRow(first, 1200)->status, QStringLiteral("Running"));
    }

    void rowsKeepListOrderAndStartTimes()
    {
        const ProcessSnapshot snapshot = startAndTake(1000);
        QCOMPARE(snapshot.rows.size(), 3);
        QCOMPARE(snapshot.rows[0].pid, 4u);
        QCOMPARE(snapshot.rows[1].pid, 1200u);
        QCOMPARE(snapshot.rows[2].pid, 900u);
        // The start stamp passes through unchanged; later tests change it to make a PID look
        // reused.
        QCOMPARE(snapshot.rows[1].startTime, std::optional<quint64>(22));
        // Nothing could be read from a process that would not open.
        QCOMPARE(snapshot.rows[2].startTime, std::optional<quint64>());
    }

    void processCpuShare_data()
    {
        QTest::addColumn<qint64>("before"); // microseconds
        QTest::addColumn<qint64>("after");
        QTest::addColumn<quint64>("elapsedMs");
        QTest::addColumn<double>("expected");
        // A process's share is its CPU time divided by elapsed time, measured against one
        // processor and not capped at 100: 2 s used in 1 s gives 200 %.
        QTest::newRow("2 s of CPU in 1 s") << qint64(3 * second) << qint64(5 * second) << quint64(1000) << 200.0;
        QTest::newRow("unchanged") << qint64(3 * second) << qint64(3 * second) << quint64(1000) << 0.0;
        QTest::newRow("half a second in 2 s") << qint64(3 * second) << qint64(3 * second + second / 2) << quint64(2000)
                                              << 25.0;
        // 12 s of CPU time over 3 s is 400 %.
        QTest::newRow("four processors busy") << qint64(second) << qint64(13 * second) << quint64(3000) << 400.0;
        // The counter falls from 9 s to 2 s. The difference must not be taken as an unsigned
        // number, where it would wrap to an enormous share.
        QTest::newRow("went backwards") << qint64(9 * second) << qint64(2 * second) << quint64(1000) << 0.0;
        // No stored reading yet counts as no baseline.
        QTest::newRow("zero baseline") << qint64(0) << qint64(2 * second) << quint64(1000) << 0.0;
        // Linux counts in clock ticks; a single tick more still shows.
        QTest::newRow("one 10 ms tick in 1 s") << qint64(3 * second) << qint64(3 * second) + 10'000 << quint64(1000) << 1.0;
    }

    void processCpuShare()
    {
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(quint64, elapsedMs);
        QFETCH(double, expected);

        // Set before start, so that the first sample stores it as the baseline.
        process(1200).cpuTime = quint64(before);
        startAndTake(1000);
        advance(elapsedMs);
        process(1200).cpuTime = quint64(after);
        const ProcessSnapshot snapshot = takeSample();
        QCOMPARE(findRow(snapshot, 1200)->cpuPercent, expected);

        // A backwards step re-baselines: the next interval is measured from it.
        advance(1000);
        // After the backwards row the stored reading is 2 s, so 3 s now gives 100 %. Had 9 s
        // stayed the baseline, this would show 0 %. The zero case follows the rule that a stored
        // reading of 0 is no baseline.
        process(1200).cpuTime = quint64(after) + second;
        QCOMPARE(findRow(takeSample(), 1200)->cpuPercent, after == 0 ? 0.0 : 100.0);
    }

    void systemCpuShare_data()
    {
        QTest::addColumn<qint64>("idleDelta"); // microseconds
        QTest::addColumn<qint64>("busyDelta");
        QTest::addColumn<double>("expected");
        // The system share is busy / (idle + busy), so 1 s busy beside 3 s idle gives 25 %. Unlike
        // a process's share it cannot pass 100 %.
        QTest::newRow("a quarter busy") << qint64(3 * second) << qint64(second) << 25.0;
        QTest::newRow("fully busy") << qint64(0) << qint64(2 * second) << 100.0;
        QTest::newRow("all idle") << qint64(2 * second) << qint64(0) << 0.0;
        // Idle plus busy is 0 here, and the sampler must give 0 % instead of dividing by it.
        QTest::newRow("nothing elapsed") << qint64(0) << qint64(0) << 0.0;
        // Counters that went backwards only re-baseline.
        QTest::newRow("busy time went backwards") << qint64(second) << -qint64(second) << 0.0;
        // The two changes cancel out to a total of 0, yet busy time alone grew; the expected share
        // is still 0 %.
        QTest::newRow("idle time went backwards") << -qint64(second) << qint64(second) << 0.0;
    }

    void systemCpuShare()
    {
        QFETCH(qint64, idleDelta);
        QFETCH(qint64, busyDelta);
        QFETCH(double, expected);

        QCOMPARE(startAndTake(1000).cpuPercent, 0.0);
        // Moves the clock without advance(), which would add idle time of its own and spoil the
        // row's numbers.
        processes->tick += 1000;
        processes->times->idle += std::chrono::microseconds(idleDelta);
        processes->times->busy += std::chrono::microseconds(busyDelta);
        const double share = takeSample().cpuPercent;
        QCOMPARE(share, expected);
        QVERIFY(share >= 0.0 && share <= 100.0);
    }

    void systemTimesUnavailable()
    {
        startAndTake(1000);
        // A missing reading gives 0 % for that sample and must not replace the baseline.
        processes->times.reset();
        QCOMPARE(takeSample().cpuPercent, 0.0);
        // The last good reading stays the baseline.
        processes->times = platform::SystemTimes{std::chrono::seconds(103), std::chrono::seconds(101)};
        // Measured from the 100 s and 100 s set in init(): 3 s more idle and 1 s more busy, so 1 /
        // 4. If the failed reading had cleared the baseline, this would be 0 %.
        QCOMPARE(takeSample().cpuPercent, 25.0);
    }

    void failingProcessListStillReportsSystemFigures_data()
    {
        QTest::addColumn<bool>("listFails");
        QTest::newRow("list cannot be taken") << true;
        QTest::newRow("list is empty") << false;
    }

    void failingProcessListStillReportsSystemFigures()
    {
        QFETCH(bool, listFails);
        startAndTake(1000);
        processes->tick += 1000;
        processes->times->idle += std::chrono::seconds(1);
        processes->times->busy += std::chrono::seconds(1); // half busy
        if (listFails)
            processes->listFails = true;
        else
            processes->table.clear();
        const ProcessSnapshot snapshot = takeSample();
        // A failed list and an empty one look the same in the snapshot: no rows, while the figures
        // that do not depend on the list are still filled in.
        QVERIFY(snapshot.rows.isEmpty());
        QCOMPARE(snapshot.cpuPercent, 50.0);
        QCOMPARE(snapshot.ramTotalBytes, 16 * 1024 * MiB);
        QCOMPARE(snapshot.ramUsedBytes, 10 * 1024 * MiB);
        // The tick is now 90'062'500 ms, cut down to whole seconds.
        QCOMPARE(snapshot.uptimeSeconds, quint64(90'062));
        QCOMPARE(snapshot.diskKBps, 0.0);
    }

    void memoryStatusUnavailable()
    {
        // Done before start, so the sampler never sees a memory status. Both figures become 0, and
        // the process rows are not affected.
        memory->memory.reset();
        const ProcessSnapshot snapshot = startAndTake(1000);
        QCOMPARE(snapshot.ramTotalBytes, quint64(0));
        QCOMPARE(snapshot.ramUsedBytes, quint64(0));
        QCOMPARE(snapshot.rows.size(), 3);
    }

    void unreadableProcesses_data()
    {
        QTest::addColumn<bool>("openable");
        QTest::addColumn<QString>("status");
        QTest::newRow("cannot be opened") << false << QStringLiteral("Restricted");
        // The status depends on whether the process could be opened, not on whether its readings
        // succeeded.
        QTest::newRow("opened, every reading refused") << true << QStringLiteral("Running");
    }

    void unreadableProcesses()
    {
        QFETCH(bool, openable);
        QFETCH(QString, status);
        processes->table.push_back({0, "System Idle Process", openable, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt});
        // Taken after push_back, and the table does not grow again in this test, so the reference
        // stays usable to the end.
        fake::FakeProcess &idle = processes->table.back();
        startAndTake(1000);
        // Two rounds, so that a missing reading is also compared with an earlier missing one;
        // neither may produce a rate.
        for (int i = 0; i < 2; ++i) {
            advance(1000);
            const ProcessSnapshot snapshot = takeSample();
            const ProcessRow *row = findRow(snapshot, 0);
            QVERIFY(row);
            QCOMPARE(row->status, status);
            QCOMPARE(row->name, QStringLiteral("System Idle Process"));
            QCOMPARE(row->cpuPercent, 0.0);
            QCOMPARE(row->memoryMB, 0.0);
            QCOMPARE(row->diskKBps, 0.0);
        }
        // Readings that come back later start from a fresh baseline.
        idle.openable = true;
        idle.cpuTime = 4 * second;
        idle.ioBytes = 8192;
        advance(1000);
        QCOMPARE(findRow(takeSample(), 0)->cpuPercent, 0.0);
        advance(1000);
        idle.cpuTime = 5 * second;
        idle.ioBytes = 8192 + 2048;
        const ProcessSnapshot snapshot = takeSample();
        // From 4 s to 5 s of CPU time in one second is 100 %, and 2048 more bytes are 2 KB/s.
        QCOMPARE(findRow(snapshot, 0)->cpuPercent, 100.0);
        QCOMPARE(findRow(snapshot, 0)->diskKBps, 2.0);
    }

    void statusFollowsProcessState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("status");
        using State = platform::ProcessState;
        // The state travels as an int, which Qt Test can store without registering the enum, and
        // is cast back in the test. An unknown state is shown as running.
        QTest::newRow("not told (Windows)") << int(State::Unknown) << QStringLiteral("Running");
        QTest::newRow("running") << int(State::Running) << QStringLiteral("Running");
        QTest::newRow("sleeping") << int(State::Sleeping) << QStringLiteral("Sleeping");
        QTest::newRow("disk sleep") << int(State::DiskSleep) << QStringLiteral("Disk sleep");
        QTest::newRow("stopped") << int(State::Stopped) << QStringLiteral("Stopped");
        QTest::newRow("zombie") << int(State::Zombie) << QStringLiteral("Zombie");
        QTest::newRow("idle") << int(State::Idle) << QStringLiteral("Idle");
    }

    void statusFollowsProcessState()
    {
        QFETCH(int, state);
        QFETCH(QString, status);
        process(1200).state = platform::ProcessState(state);
        QCOMPARE(findRow(startAndTake(1000), 1200)->status, status);
        // Read on every sample: a state change shows at the next one.
        process(1200).state = platform::ProcessState::Stopped;
        advance(1000);
        QCOMPARE(findRow(takeSample(), 1200)->status, QStringLiteral("Stopped"));
        // Process 900 has no state set here and cannot be opened; that outweighs the state, so it
        // shows as restricted.
        QCOMPARE(findRow(takeSample(), 900)->status, QStringLiteral("Restricted"));
    }

    void detailsAreReadOncePerProcess()
    {
        process(1200).details = platform::ProcessDetails{"alice", "explorer.exe /n,C:\\", "C:\\Windows\\explorer.exe"};
        // A refusal is not remembered, so this process adds one read to detailReads on every
        // sample. That makes it a sample counter in the totals below.
        process(4).details = std::nullopt; // refused: asked again next time
        startAndTake(1000);
        for (int i = 0; i < 3; ++i) {
            advance(1000);
            const ProcessSnapshot snapshot = takeSample();
            const ProcessRow *row = findRow(snapshot, 1200);
            QCOMPARE(row->user, QStringLiteral("alice"));
            QCOMPARE(row->commandLine, QStringLiteral("explorer.exe /n,C:\\"));
            QCOMPARE(row->executablePath, QStringLiteral("C:\\Windows\\explorer.exe"));
            QVERIFY(findRow(snapshot, 4)->user.isEmpty());
            QVERIFY(findRow(snapshot, 900)->user.isEmpty());
        }
        // Four samples: explorer.exe once, System (refused) every time.
        QCOMPARE(processes->detailReads, std::size_t(1 + 4));

        // A new process under the same PID is read afresh.
        process(1200).startTime = 99;
        // Only the changed start stamp tells the sampler that the PID now belongs to another
        // process; with the same stamp it would go on showing alice.
        process(1200).details = platform::ProcessDetails{"bob", "notepad.exe", "C:\\Windows\\notepad.exe"};
        advance(1000);
        QCOMPARE(findRow(takeSample(), 1200)->user, QStringLiteral("bob"));
        // The first read of PID 1200, five refused reads of PID 4, and the second read of PID
        // 1200.
        QCOMPARE(processes->detailReads, std::size_t(1 + 5 + 1));
        // As is one that comes back after it was gone.
        process(1200).alive = false;
        // The sample without PID 1200 is what makes the sampler forget its details, and it adds
        // one more refused read of PID 4.
        takeSample();
        process(1200).alive = true;
        QCOMPARE(findRow(takeSample(), 1200)->commandLine, QStringLiteral("notepad.exe"));
        // Seven samples so far, with PID 4 asked in each, plus two more reads of PID 1200 after
        // its first: one for the new start stamp, one for its return.
        QCOMPARE(processes->detailReads, std::size_t(1 + 7 + 2));
    }

    void resumeKeepsBaselinesAndSamplesAtOnce()
    {
        startAndTake(1000);
        sampler->stop();
        // A long pause; the first sample after it covers all of it.
        advance(5000);
        // 5 s of CPU time and 5 KB over the 5 s pause come to 100 % and 1 KB/s. If resume()
        // cleared the baselines as start() does, both would be 0.
        process(1200).cpuTime = *process(1200).cpuTime + 5 * second;
        process(1200).ioBytes = *process(1200).ioBytes + 5 * 1024;
        QSignalSpy spy(sampler.get(), &ProcessSampler::snapshotReady);
        sampler->resume();
        QCOMPARE(spy.count(), 1);
        const ProcessSnapshot snapshot = spy.first().first().value<ProcessSnapshot>();
        QCOMPARE(findRow(snapshot, 1200)->cpuPercent, 100.0);
        QCOMPARE(findRow(snapshot, 1200)->diskKBps, 1.0);
        auto *timer = sampler->findChild<QTimer *>();
        QVERIFY(timer->isActive());
        // resume() takes no interval; the one given to start() is still in force.
        QCOMPARE(timer->interval(), 1000);
    }

    void diskRates()
    {
        // Added before start so that it has a baseline, and with a count large enough to be
        // lowered by 1 MiB below.
        processes->table.push_back({77, "copy.exe", true, second, MiB, 10 * 1024 * 1024, 44});
        startAndTake(1000);
        advance(2000);
        process(4).ioBytes = *process(4).ioBytes + 4096;        // 2 KB/s
        process(1200).ioBytes = *process(1200).ioBytes + 1024;  // 0.5 KB/s
        process(77).ioBytes = *process(77).ioBytes - 1024 * 1024; // went backwards
        ProcessSnapshot snapshot = takeSample();
        QCOMPARE(findRow(snapshot, 4)->diskKBps, 2.0);
        QCOMPARE(findRow(snapshot, 1200)->diskKBps, 0.5);
        QCOMPARE(findRow(snapshot, 77)->diskKBps, 0.0);
        QCOMPARE(findRow(snapshot, 900)->diskKBps, 0.0);
        // 2 + 0.5 + 0 + 0: the backwards counter adds nothing and does not pull the total down. No
        // disk counter is set, so the card is the sum of the rows.
        QCOMPARE(snapshot.diskKBps, 2.5);

        // The backwards reading became the new baseline.
        advance(1000);
        process(77).ioBytes = *process(77).ioBytes + 3 * 1024;
        snapshot = takeSample();
        // 3 KB in one second, measured from the lowered count. Against the first reading the
        // counter would still be behind and the rate 0.
        QCOMPARE(findRow(snapshot, 77)->diskKBps, 3.0);
        double sum = 0.0;
        for (const ProcessRow &row : snapshot.rows)
            sum += row.diskKBps;
        QCOMPARE(snapshot.diskKBps, sum);
    }

    // Readings of the machine's whole-disk total over three samples a second
    // apart (-1: the platform has none), and the card each sample shows. The
    // processes write 4 KB/s all along; their rows show that whatever the card.
    void machineDiskTotalGivesTheCard_data()
    {
        QTest::addColumn<QList<qint64>>("readings");
        QTest::addColumn<QList<double>>("card");
        // 10240 bytes in the first second and 20480 in the second give 10 and 20 KB/s.
        QTest::newRow("disk total") << QList<qint64>{MiB, MiB + 10240, MiB + 30720} << QList<double>{0, 10, 20};
        QTest::newRow("no disk total: the processes' sum")
            << QList<qint64>{-1, -1, -1} << QList<double>{0, 4, 4};
        // The drop to 512 shows 0 and becomes the baseline, so the next 1024 bytes give 1 KB/s.
        QTest::newRow("total got smaller: a new baseline")
            << QList<qint64>{MiB, 512, 512 + 1024} << QList<double>{0, 0, 1};
        QTest::newRow("total went away") << QList<qint64>{MiB, -1, -1} << QList<double>{0, 4, 4};
        // The first total to arrive only sets a baseline, and the card shows 0 for that sample
        // instead of falling back to the processes' 4 KB/s.
        QTest::newRow("total came later") << QList<qint64>{-1, MiB, MiB + 2048} << QList<double>{0, 0, 2};
    }

    void machineDiskTotalGivesTheCard()
    {
        QFETCH(QList<qint64>, readings);
        QFETCH(QList<double>, card);
        for (int i = 0; i < readings.size(); ++i) {
            // A negative entry stands for an absent counter, since the data column holds plain
            // integers.
            memory->diskBytes = readings[i] < 0 ? std::nullopt : std::optional<std::uint64_t>(readings[i]);
            if (i > 0) {
                advance(1000);
                process(4).ioBytes = *process(4).ioBytes + 4096;
            }
            const ProcessSnapshot snapshot = i == 0 ? startAndTake(1000) : takeSample();
            QCOMPARE(snapshot.diskKBps, card[i]);
            QCOMPARE(findRow(snapshot, 4)->diskKBps, i == 0 ? 0.0 : 4.0);
        }
        // A restart forgets the total as it forgets every other baseline.
        if (readings.back() >= 0) {
            advance(1000);
            memory->diskBytes = *memory->diskBytes + 4096;
            QCOMPARE(startAndTake(1000).diskKBps, 0.0);
        }
    }

    void processStartingBetweenSamples()
    {
        startAndTake(1000);
        advance(1000);
        // It arrives with 7 s of CPU time already used. Charged to the one-second interval that
        // would be 700 %, so its first sample must only set a baseline.
        processes->table.push_back({5000, "new.exe", true, 7 * second, 3 * MiB, 9000, 55});
        ProcessSnapshot snapshot = takeSample();
        QCOMPARE(findRow(snapshot, 5000)->cpuPercent, 0.0);
        QCOMPARE(findRow(snapshot, 5000)->diskKBps, 0.0);
        QCOMPARE(findRow(snapshot, 5000)->memoryMB, 3.0);

        advance(1000);
        process(5000).cpuTime = 7 * second + second / 2;
        process(5000).ioBytes = 9000 + 1024;
        snapshot = takeSample();
        // Half a second of CPU time in one second, and 1024 bytes, counted from the sample in
        // which it first appeared.
        QCOMPARE(findRow(snapshot, 5000)->cpuPercent, 50.0);
        QCOMPARE(findRow(snapshot, 5000)->diskKBps, 1.0);
    }

    void reusedPidNeverShowsOldProcessRates()
    {
        startAndTake(1000);
        advance(1000);
        // explorer.exe ended and a new process got its PID, with larger counters.
        fake::FakeProcess &reused = process(1200);
        reused.name = "notepad.exe";
        reused.startTime = 99;
        // The counters grow instead of falling, so the rule for backwards readings cannot hide the
        // mix-up: compared with the old process this would be 300 % and 1024 KB/s. The start stamp
        // alone has to prevent it.
        reused.cpuTime = *reused.cpuTime + 3 * second;
        reused.ioBytes = *reused.ioBytes + 1024 * 1024;
        ProcessSnapshot snapshot = takeSample();
        QCOMPARE(findRow(snapshot, 1200)->name, QStringLiteral("notepad.exe"));
        QCOMPARE(findRow(snapshot, 1200)->cpuPercent, 0.0);
        QCOMPARE(findRow(snapshot, 1200)->diskKBps, 0.0);
        QCOMPARE(snapshot.diskKBps, 0.0);

        // From then on it is measured against its own readings.
        advance(1000);
        reused.cpuTime = *reused.cpuTime + second;
        reused.ioBytes = *reused.ioBytes + 2048;
        snapshot = takeSample();
        QCOMPARE(findRow(snapshot, 1200)->cpuPercent, 100.0);
        QCOMPARE(findRow(snapshot, 1200)->diskKBps, 2.0);
    }

    void baselinesOfAbsentPidsAreDropped()
    {
        startAndTake(1000);
        advance(1000);
        // Leaves the entry in the fake table but takes it off the list the sampler gets, unlike
        // openable = false, where it stays listed.
        process(1200).alive = false;
        takeSample();
        // The same process listed again (same start stamp) has nothing to be
        // compared with: its old baseline went when it was missing.
        advance(1000);
        process(1200).alive = true;
        process(1200).cpuTime = *process(1200).cpuTime + second;
        process(1200).ioBytes = *process(1200).ioBytes + 4096;
        ProcessSnapshot snapshot = takeSample();
        QCOMPARE(findRow(snapshot, 1200)->cpuPercent, 0.0);
        QCOMPARE(findRow(snapshot, 1200)->diskKBps, 0.0);
        // A process that was present but could not be read keeps its baseline.
        process(4).openable = false;
        advance(1000);
        takeSample();
        process(4).openable = true;
        // One second of CPU time since the last good reading, two intervals ago. Divided by the
        // last interval it is 100 %; divided by the whole gap it would be 50 %.
        process(4).cpuTime = *process(4).cpuTime + second;
        advance(1000);
        // Measured over the last interval, like every row of the sample.
        QCOMPARE(findRow(takeSample(), 4)->cpuPercent, 100.0);
    }

    void startTimerInterval_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("expected");
        // Intervals below 250 ms, negative ones included, are raised to 250; 250 itself and longer
        // ones are kept.
        QTest::newRow("100 ms is raised to the floor") << 100 << 250;
        QTest::newRow("negative") << -5 << 250;
        QTest::newRow("250 ms") << 250 << 250;
        QTest::newRow("3000 ms") << 3000 << 3000;
    }

    void startTimerInterval()
    {
        QFETCH(int, requested);
        QFETCH(int, expected);
        auto *timer = sampler->findChild<QTimer *>();
        QVERIFY(timer);
        // Creating the sampler must not start the timer; only start() does, and it also takes the
        // first sample at once.
        QVERIFY(!timer->isActive());
        startAndTake(requested); // samples at once
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), expected);
        sampler->stop();
        QVERIFY(!timer->isActive());
    }

    void timerDrivesSampling()
    {
        QSignalSpy spy(sampler.get(), &ProcessSampler::snapshotReady);
        // Raised to 250 ms, so the second snapshot is due well within the 1000 ms limit. This uses
        // real time and the event loop, not the fake clock.
        sampler->start(100);
        QCOMPARE(spy.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 1000);
        sampler->stop();
        // Longer than the 250 ms interval, so a timer still running would deliver a third
        // snapshot.
        QTest::qWait(400);
        QCOMPARE(spy.count(), 2);
    }

    void stopKeepsBaselines()
    {
        startAndTake(1000);
        sampler->stop();
        advance(1000);
        process(1200).cpuTime = *process(1200).cpuTime + second;
        // The baseline from before stop() is still used: 1 s of CPU time in 1 s. Only another
        // start() clears it.
        QCOMPARE(findRow(takeSample(), 1200)->cpuPercent, 100.0);
    }
};

// Runs the tests under a QCoreApplication without any GUI; the timer tests need its event loop.
// The .moc file is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(ProcessSamplerTest)
#include "tst_processsampler.moc"
