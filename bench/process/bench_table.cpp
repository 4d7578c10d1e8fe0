// rebuildTable with 1,000 and 3,000 rows, including the paint that follows.
//
//   bench_process_table [iterations=30]

#include "process/processwatcherwidget.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

ProcessSnapshot makeSnapshot(int count)
{
    QRandomGenerator random(42);
    ProcessSnapshot snapshot;
    for (int i = 0; i < count; ++i) {
        ProcessRow row;
        row.name = QStringLiteral("process%1.exe").arg(i % 300);
        row.pid = quint32(4 + 4 * i);
        row.cpuPercent = random.bounded(400.0);
        row.memoryMB = random.bounded(2048.0);
        row.diskKBps = random.bounded(10000.0);
        row.status = QStringLiteral("Running");
        row.startTime = quint64(1000 + i);
        snapshot.rows.append(row);
    }
    return snapshot;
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 30;

    // An empty machine, so the page's own sampler adds nothing to the table.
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

    auto *table = page.findChild<QTableWidget *>();
    PaintCounter counter;
    table->viewport()->installEventFilter(&counter);

    for (int count : {1000, 3000}) {
        const ProcessSnapshot snapshot = makeSnapshot(count);
        Stats pending, full;
        for (int i = 0; i < iterations + 2; ++i) {
            // The paint that follows a rebuild: the view's deferred layout and the
            // update requests it queued, handled as the event loop would.
            const int paintsBefore = counter.paints;
            QElapsedTimer timer;
            timer.start();
            QMetaObject::invokeMethod(&page, "applySnapshot", Qt::DirectConnection,
                                      Q_ARG(ProcessSnapshot, snapshot));
            while (counter.paints == paintsBefore && timer.elapsed() < 1000)
                QApplication::processEvents();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (counter.paints == paintsBefore) {
                std::fprintf(stderr, "the table was not painted\n");
                return 1;
            }
            if (table->rowCount() != count) { // the page's own (empty) sample got in between
                --i;
                continue;
            }

            // The same with a forced repaint of the whole page.
            timer.restart();
            QMetaObject::invokeMethod(&page, "applySnapshot", Qt::DirectConnection,
                                      Q_ARG(ProcessSnapshot, snapshot));
            page.repaint();
            const double fullMs = double(timer.nsecsElapsed()) / 1e6;
            if (i >= 2) { // the first rounds fill caches
                pending.ms.push_back(ms);
                full.ms.push_back(fullMs);
            }
        }
        pending.print("rebuild + queued paint", count);
        full.print("rebuild + whole-page repaint", count);
        std::fflush(stdout);
    }
    return 0;
}
