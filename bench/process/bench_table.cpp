// Applying a snapshot to the page, including the paint that follows, with
// 1,000, 3,000 and 5,000 rows and the churn of a real refresh: every figure
// changed, a few processes ended and a few new ones started.
//
//   bench_process_table [iterations=60] [counts=1000,3000,5000]

#include "process/processwatcherwidget.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTableView>
#include <QThread>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int churn = 3; // deaths and births per refresh

ProcessRow makeRow(quint32 pid)
{
    ProcessRow row;
    row.name = QStringLiteral("process%1.exe").arg(pid % 300);
    row.pid = pid;
    row.status = QStringLiteral("Running");
    row.startTime = quint64(1000 + pid);
    row.user = QStringLiteral("user%1").arg(pid % 5);
    row.commandLine = row.name + QStringLiteral(" --id %1").arg(pid);
    row.executablePath = QStringLiteral("/usr/bin/") + row.name;
    return row;
}

// A run of refreshes of one machine: each snapshot is the previous one with
// new figures throughout, `churn` rows gone and `churn` rows new.
std::vector<ProcessSnapshot> makeRefreshes(int count, int refreshes)
{
    QRandomGenerator random(42);
    quint32 nextPid = 4;
    QList<ProcessRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(makeRow(nextPid += 4));
    std::vector<ProcessSnapshot> out;
    for (int r = 0; r < refreshes; ++r) {
        for (int d = 0; d < churn; ++d)
            rows.removeAt(random.bounded(int(rows.size())));
        for (int b = 0; b < churn; ++b)
            rows.insert(random.bounded(int(rows.size())), makeRow(nextPid += 4));
        for (ProcessRow &row : rows) {
            row.cpuPercent = random.bounded(400.0);
            row.memoryMB = random.bounded(2048.0);
            row.diskKBps = random.bounded(10000.0);
        }
        ProcessSnapshot snapshot;
        snapshot.rows = rows;
        snapshot.rows.detach(); // each snapshot owns its rows, as the sampler's do
        out.push_back(snapshot);
    }
    return out;
}

// Counts the table's paints, to be sure each measured round did paint.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct Stats
{
    std::vector<double> ms;
    void print(const char *what, int count)
    {
        std::sort(ms.begin(), ms.end());
        double sum = 0.0;
        for (double t : ms)
            sum += t;
        std::printf("%5d rows, %s: median %.2f ms, mean %.2f ms, min %.2f ms, max %.2f ms (%zu runs)\n", count,
                    what, ms[ms.size() / 2], sum / double(ms.size()), ms.front(), ms.back(), ms.size());
    }
};

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

// This thread's processor time: what the work itself took, whatever else
// the machine was doing meanwhile.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

bool apply(QWidget &page, const ProcessSnapshot &snapshot)
{
    return QMetaObject::invokeMethod(&page, "applySnapshot", Qt::DirectConnection, Q_ARG(ProcessSnapshot, snapshot));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt holds a requested repaint back for up to this many milliseconds (5
    // by default) to pace frames; that wait is idle time, not work.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    std::vector<int> counts = {1000, 3000, 5000};
    if (argc > 2) {
        counts.clear();
        for (const QString &part : QString::fromLocal8Bit(argv[2]).split(QLatin1Char(',')))
            counts.push_back(part.toInt());
    }

    fake::Processes processes;
    fake::MemoryDisk memory;
    fake::Installed<platform::ProcessServices> processesGuard(processes);
    fake::Installed<platform::MemoryDiskServices> memoryGuard(memory);

    ProcessWatcherWidget page;
    page.resize(1100, 720);
    page.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents();
    // Only this benchmark's snapshots reach the table: the page's own sampler stops.
    if (auto *thread = page.findChild<QThread *>()) {
        thread->quit();
        thread->wait();
    }
    QApplication::processEvents();

    auto *table = page.findChild<QTableView *>();
    PaintCounter counter;
    table->viewport()->installEventFilter(&counter);
    std::printf("load average at start: %s\n", loadAverage().constData());

    for (int count : counts) {
        const int warmUp = 3;
        const std::vector<ProcessSnapshot> refreshes = makeRefreshes(count, 2 * (iterations + warmUp));
        Stats pending, pendingCpu, full;
        std::size_t next = 0;
        for (int i = 0; i < iterations + warmUp; ++i) {
            // The paint that follows: the view's deferred layout and the update
            // requests it queued, handled as the event loop would.
            const int paintsBefore = counter.paints;
            QElapsedTimer timer;
            const double cpuStart = threadCpuMs();
            timer.start();
            apply(page, refreshes[next++]);
            while (counter.paints == paintsBefore && timer.elapsed() < 1000)
                QApplication::processEvents();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            const double cpuMs = threadCpuMs() - cpuStart;
            if (counter.paints == paintsBefore) {
                std::fprintf(stderr, "the table was not painted\n");
                return 1;
            }
            if (table->model()->rowCount() != count) {
                std::fprintf(stderr, "the table shows %d rows, not %d\n", table->model()->rowCount(), count);
                return 1;
            }

            // The same with a forced repaint of the whole page.
            timer.restart();
            apply(page, refreshes[next++]);
            page.repaint();
            const double fullMs = double(timer.nsecsElapsed()) / 1e6;
            if (i >= warmUp) {
                pending.ms.push_back(ms);
                pendingCpu.ms.push_back(cpuMs);
                full.ms.push_back(fullMs);
            }
        }
        pending.print("apply + queued paint", count);
        pendingCpu.print("apply + queued paint, thread CPU", count);
        full.print("apply + whole-page repaint", count);
        std::fflush(stdout);
    }
    std::printf("load average at end: %s\n", loadAverage().constData());
    return 0;
}
