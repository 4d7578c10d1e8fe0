#include "modal_answerer.h"

#include "process/processsampler.h"
#include "process/processwatcherwidget.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

const ProcessRow *findRow(const ProcessSnapshot &snapshot, quint32 pid)
{
    for (const ProcessRow &row : snapshot.rows)
        if (row.pid == pid)
            return &row;
    return nullptr;
}

// The kernel's own figure, to hold the sampler's reading against.
double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1.0;
}

struct Child
{
    QProcess process;
    ~Child()
    {
        process.kill();
        process.waitForFinished(3000);
    }
};

} // namespace

class ProcessNativeTest : public QObject
{
    Q_OBJECT

    ProcessSnapshot takeSample(ProcessSampler &sampler)
    {
        QSignalSpy spy(&sampler, &ProcessSampler::snapshotReady);
        sampler.sample();
        return spy.count() == 1 ? spy.first().first().value<ProcessSnapshot>() : ProcessSnapshot{};
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void busyChildShowsCpuAndResidentMemory()
    {
        Child child;
        child.process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        QVERIFY(child.process.waitForStarted(3000));
        const auto pid = quint32(child.process.processId());
        // A stored processor time of 0 counts as no baseline, so let it spin first.
        QTest::qWait(200);

        ProcessSampler sampler;
        QSignalSpy spy(&sampler, &ProcessSampler::snapshotReady);
        sampler.start(1000);
        sampler.stop();
        QCOMPARE(spy.count(), 1);
        const ProcessSnapshot first = spy.first().first().value<ProcessSnapshot>();
        QVERIFY(findRow(first, pid));
        QCOMPARE(findRow(first, pid)->cpuPercent, 0.0);
        QVERIFY(first.ramTotalBytes > 0 && first.ramUsedBytes < first.ramTotalBytes);
        QVERIFY(first.uptimeSeconds > 0);

        QTest::qWait(800);
        const ProcessSnapshot second = takeSample(sampler);
        const ProcessRow *row = findRow(second, pid);
        QVERIFY(row);
        QCOMPARE(row->status, QStringLiteral("Running"));
        QVERIFY(!row->name.isEmpty());
        QVERIFY(row->startTime.has_value());
        // One shell spinning keeps about one processor busy; the low end leaves room
        // for a loaded machine running the other tests in parallel.
        QVERIFY2(row->cpuPercent > 15.0 && row->cpuPercent < 130.0, qPrintable(QString::number(row->cpuPercent)));
        QVERIFY(second.cpuPercent > 0.0 && second.cpuPercent <= 100.0);
        const double rss = residentMiB(pid);
        QVERIFY2(rss > 0.0 && qAbs(row->memoryMB - rss) < 0.5,
                 qPrintable(QStringLiteral("%1 vs %2").arg(row->memoryMB).arg(rss)));
    }

    void writingChildShowsDiskRate()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Child child;
        // Synchronous writes reach the disk at once, so the storage counters move.
        child.process.start(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"),
                                                   QStringLiteral("of=") + dir.filePath(QStringLiteral("out")),
                                                   QStringLiteral("bs=4k"), QStringLiteral("count=20000"),
                                                   QStringLiteral("oflag=dsync")});
        QVERIFY(child.process.waitForStarted(3000));
        const auto pid = quint32(child.process.processId());

        ProcessSampler sampler;
        sampler.start(1000);
        sampler.stop();
        QTest::qWait(500);
        const ProcessSnapshot snapshot = takeSample(sampler);
        const ProcessRow *row = findRow(snapshot, pid);
        QVERIFY(row);
        QVERIFY2(row->diskKBps > 0.0, qPrintable(QString::number(row->diskKBps)));
        QVERIFY(snapshot.diskKBps >= row->diskKBps);
    }

    void stoppedChildShowsStateOwnerAndCommandLine()
    {
        Child child;
        child.process.start(QStringLiteral("sleep"), {QStringLiteral("30"), QStringLiteral("5")});
        QVERIFY(child.process.waitForStarted(3000));
        const auto pid = quint32(child.process.processId());
        ProcessSampler sampler;
        auto statusOfChild = [&] {
            const ProcessSnapshot snapshot = takeSample(sampler);
            const ProcessRow *row = findRow(snapshot, pid);
            return row ? row->status : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(statusOfChild(), QStringLiteral("Sleeping"), 3000);

        ::kill(pid_t(pid), SIGSTOP);
        QTRY_COMPARE_WITH_TIMEOUT(statusOfChild(), QStringLiteral("Stopped"), 3000);
        const ProcessSnapshot snapshot = takeSample(sampler);
        const ProcessRow *row = findRow(snapshot, pid);
        QVERIFY(row);
        // QProcess starts the program by the path it found.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        QCOMPARE(row->commandLine, program + QStringLiteral(" 30 5"));
        QCOMPARE(row->executablePath, QFileInfo(program).canonicalFilePath());
        const passwd *self = ::getpwuid(::getuid());
        QVERIFY(self);
        QCOMPARE(row->user, QString::fromUtf8(self->pw_name));
        ::kill(pid_t(pid), SIGCONT);
    }

    void endTaskEndsChildProcess()
    {
        Child child;
        child.process.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(child.process.waitForStarted(3000));
        const QString pid = QString::number(child.process.processId());

        ProcessWatcherWidget page;
        page.show();
        auto *table = page.findChild<QTableView *>();
        auto text = [&](int r, int c) { return table->model()->index(r, c).data().toString(); };
        auto rowOfChild = [&] {
            for (int r = 0; r < table->model()->rowCount(); ++r)
                if (text(r, 1) == pid)
                    return r;
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowOfChild() >= 0, 3000);
        table->selectRow(rowOfChild());
        QSignalSpy toasts(&page, &ProcessWatcherWidget::requestToast);

        ModalAnswerer answerer{QMessageBox::Yes};
        page.findChild<QPushButton *>()->click();
        QVERIFY(answerer.asked);
        QCOMPARE(answerer.text, QStringLiteral("End process \"%1\" (PID %2)?").arg(text(rowOfChild(), 0), pid));

        QVERIFY(child.process.waitForFinished(3000));
        QCOMPARE(child.process.exitStatus(), QProcess::CrashExit); // ended by a signal
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.first().at(1).toString(), QStringLiteral("Process terminated."));
        QCOMPARE(toasts.first().at(2).toString(), QStringLiteral("Done"));
        QCOMPARE(toasts.first().at(3).toBool(), true);
    }
};

QTEST_MAIN(ProcessNativeTest)
#include "tst_processnative.moc"
