/*
 * Runs the process sampler and the End Task page against real child processes, with the kernel's
 * /proc files as a second opinion. Processor and disk rates need two readings, so those tests take
 * a baseline, wait while the child works, and sample again. The End Task tests go through the page
 * as a user would: find the row, press the button, answer the question, then wait for the toast
 * and look at how the child ended. Each child sits in a guard that kills it, so a failed check
 * leaves no process behind.
 */
#include "modal_answerer.h"

#include "process/endtaskrunner.h"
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

#include <memory>

namespace {

// The result points into snapshot.rows, so the snapshot has to be a named object that outlives it.
// Null means the process was not listed.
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
    // A line "VmRSS:    2048 kB" loses its 6-character label, is trimmed to "2048 kB" and gives
    // 2048 / 1024 = 2.0. A process without that line, such as a zombie, ends at -1, which callers
    // must rule out before comparing.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1.0;
}

// Gives the kernel's one-letter state, such as 'Z' for a zombie. '-' means the file could not be
// opened, as when the process is gone, and '?' that the text was too short or had no closing
// bracket.
char processState(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '-';
    const QByteArray text = stat.readAll();
    // The name stands in brackets and may itself hold blanks and brackets, so the last ')' is the
    // one that ends it. In "12 (a) b) S 1" the state is two places after the second ')'.
    const int close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() ? '?' : text.at(close + 2);
}

QByteArray processName(const QString &pid)
{
    // The name changes when a process runs another program, which is how the tests see that sh has
    // become sleep.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

int childrenOf(const QString &pid)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    return children.open(QIODevice::ReadOnly) ? int(children.readAll().trimmed().split(' ').size()) : 0;
}

// Selects the row of pid once the page lists it and confirms End Task with the
// given grace. Answers the question asked and the row's name; empty if none.
struct Confirmed
{
    // The question is the text ModalAnswerer read from the box. An empty one means that no box
    // came up, or that the row was never listed.
    QString question;
    QString name;
};

Confirmed confirmEndTask(ProcessWatcherWidget &page, const QString &pid, int graceMs)
{
    page.findChild<EndTaskRunner *>()->setGraceMs(graceMs);
    // A page nobody sees leaves its table alone.
    page.show();
    auto *table = page.findChild<QTableView *>();
    // Column 0 holds the name and column 1 the process id; a change in the table's column order
    // has to be followed here.
    auto text = [table](int r, int c) { return table->model()->index(r, c).data().toString(); };
    auto rowOf = [table, &text, &pid] {
        for (int r = 0; r < table->model()->rowCount(); ++r)
            if (text(r, 1) == pid)
                return r;
        return -1;
    };
    if (!QTest::qWaitFor([&] { return rowOf() >= 0; }, 3000))
        return {};
    // The row is looked up afresh each time, because a new sample may have moved it since the wait
    // ended.
    table->selectRow(rowOf());
    const QString name = text(rowOf(), 0);
    // Must exist before the click: the box is answered by this object's timer while click() is
    // still running, so asked is already settled on the next line. Created later, nobody would
    // answer the box.
    ModalAnswerer answerer{QMessageBox::Yes};
    // Takes the first push button found on the page, so another one added there could be clicked
    // instead.
    page.findChild<QPushButton *>()->click();
    return answerer.asked ? Confirmed{answerer.text, name} : Confirmed{};
}

// QVERIFY leaves a test by returning, so the cleanup has to sit in a destructor. kill() also ends
// children that ignore SIGTERM or are stopped, and the wait collects them.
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
        // The sampler has to emit before sample() returns, since the count is read right after it.
        // Anything but one signal gives an empty snapshot, in which findRow finds nothing.
        QSignalSpy spy(&sampler, &ProcessSampler::snapshotReady);
        sampler.sample();
        return spy.count() == 1 ? spy.first().first().value<ProcessSnapshot>() : ProcessSnapshot{};
    }

private slots:
    // Sends the standard paths to test locations, away from the user's own settings and data.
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
        // start() takes a sample at once, and stop() follows before the 1000 ms timer can add
        // another. That leaves exactly one baseline, which sample() can still build on.
        sampler.start(1000);
        sampler.stop();
        QCOMPARE(spy.count(), 1);
        const ProcessSnapshot first = spy.first().first().value<ProcessSnapshot>();
        QVERIFY(findRow(first, pid));
        // There is no earlier reading to compare with, so the first figure is 0 however busy the
        // child is.
        QCOMPARE(findRow(first, pid)->cpuPercent, 0.0);
        QVERIFY(first.ramTotalBytes > 0 && first.ramUsedBytes < first.ramTotalBytes);
        QVERIFY(first.uptimeSeconds > 0);

        // The row's figure is measured against one processor: 720 ms of processor time within
        // these 800 ms would show as 90.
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
        // The two readings are taken at different moments, so they may differ by a little under
        // half a MiB.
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
        // dd has 20000 blocks of 4 KiB to write, 80000 KiB in all, each one synchronously, so that
        // it is still at work when the second sample comes.
        QTest::qWait(500);
        const ProcessSnapshot snapshot = takeSample(sampler);
        const ProcessRow *row = findRow(snapshot, pid);
        QVERIFY(row);
        QVERIFY2(row->diskKBps > 0.0, qPrintable(QString::number(row->diskKBps)));
        // The total covers all processes and can therefore not be below the child's own share.
        QVERIFY(snapshot.diskKBps >= row->diskKBps);
    }

    void stoppedChildShowsStateOwnerAndCommandLine()
    {
        Child child;
        // Two arguments, so that the command line check also covers how they are joined.
        child.process.start(QStringLiteral("sleep"), {QStringLiteral("30"), QStringLiteral("5")});
        QVERIFY(child.process.waitForStarted(3000));
        const auto pid = quint32(child.process.processId());
        ProcessSampler sampler;
        // A snapshot does not change afterwards, so every poll takes a new one. A child not listed
        // yet gives an empty status and the polling goes on.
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
        // The kernel reports the file behind any links, so where /bin/sleep leads to
        // /usr/bin/sleep the link has to be followed before comparing.
        QCOMPARE(row->executablePath, QFileInfo(program).canonicalFilePath());
        // The record belongs to the C library and may be overwritten by a later lookup. It is null
        // for a user id without an entry.
        const passwd *self = ::getpwuid(::getuid());
        QVERIFY(self);
        QCOMPARE(row->user, QString::fromUtf8(self->pw_name));
        ::kill(pid_t(pid), SIGCONT);
    }

    // Children that take the request as programs do: the default action,
    // saving their work first, ignoring it, or being a zombie already.
    void endTaskEndsChildProcess_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("graceMs");
        QTest::addColumn<bool>("zombie");
        QTest::addColumn<QString>("toast");
        // -1 marks a row whose child must still be running at the end; exitCode is not compared
        // then. For a child ended by a signal QProcess reports CrashExit, with the signal's number
        // as the exit code.
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("saved");
        const QString ended = QStringLiteral("Process terminated.");
        // The real grace: each of these is gone long before it runs out.
        QTest::newRow("default action") << QStringLiteral("exec sleep 30") << 3000 << false << ended
                                        << int(QProcess::CrashExit) << SIGTERM << QString();
        // The sleep runs in the background because a shell runs its trap during wait, but would
        // first sit out a sleep in the foreground. $0 is the save path, the first argument after
        // the script.
        QTest::newRow("saves on the request")
            << QStringLiteral("trap 'kill $!; echo saved > \"$0\"; exit 0' TERM; while :; do sleep 1 & wait $!; done")
            << 3000 << false << ended << int(QProcess::NormalExit) << 0 << QStringLiteral("saved\n");
        // An ignored signal stays ignored across exec, so the sleep outlasts the request and has
        // to be killed. The short grace keeps the test quick.
        QTest::newRow("ignores the request") << QStringLiteral("trap '' TERM; exec sleep 30") << 300 << false << ended
                                             << int(QProcess::CrashExit) << SIGKILL << QString();
        // The shell leaves a child that exits at once, then becomes a sleep that never reaps it.
        QTest::newRow("zombie") << QStringLiteral("sleep 0 & echo $!; exec sleep 30") << 300 << true
                                << QStringLiteral("Could not terminate process.") << -1 << 0 << QString();
    }

    void endTaskEndsChildProcess()
    {
        QFETCH(QString, script);
        QFETCH(int, graceMs);
        QFETCH(bool, zombie);
        QFETCH(QString, toast);
        QFETCH(int, exitStatus);
        QFETCH(int, exitCode);
        QFETCH(QString, saved);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString savePath = dir.filePath(QStringLiteral("work.txt"));

        Child child;
        child.process.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, savePath});
        QVERIFY(child.process.waitForStarted(3000));
        QString pid = QString::number(child.process.processId());
        if (zombie) {
            QVERIFY(child.process.waitForReadyRead(3000));
            // From here on pid is the zombie's, printed by the shell, and no longer that of the
            // process QProcess started.
            pid = QString::fromLatin1(child.process.readLine().trimmed());
            QTRY_VERIFY_WITH_TIMEOUT(processState(pid) == 'Z', 3000);
        } else {
            // The shell has its trap in place once it runs the loop's first sleep.
            QTRY_VERIFY_WITH_TIMEOUT(childrenOf(pid) > 0 || processName(pid) == "sleep", 3000);
        }

        ProcessWatcherWidget page;
        // Watches from before the click, so a toast that comes quickly is counted too.
        QSignalSpy toasts(&page, &ProcessWatcherWidget::requestToast);
        const Confirmed confirmed = confirmEndTask(page, pid, graceMs);
        QVERIFY(!confirmed.question.isEmpty());
        QCOMPARE(confirmed.question, QStringLiteral("End process \"%1\" (PID %2)?").arg(confirmed.name, pid));

        QTRY_COMPARE_WITH_TIMEOUT(toasts.count(), 1, 10000);
        QCOMPARE(toasts.first().at(1).toString(), toast);
        if (exitStatus >= 0) {
            // The toast may come after QProcess has seen the end on its own.
            if (child.process.state() != QProcess::NotRunning)
                QVERIFY(child.process.waitForFinished(3000));
            QCOMPARE(int(child.process.exitStatus()), exitStatus);
            QCOMPARE(child.process.exitCode(), exitCode);
        } else {
            // A zombie stays until its parent collects it, whatever signal it gets. The parent
            // must still run: End Task is meant for the chosen process alone.
            QCOMPARE(processState(pid), 'Z');
            QCOMPARE(child.process.state(), QProcess::Running);
        }
        QFile file(savePath);
        // A file that was never written reads as empty, which is what the rows that save nothing
        // expect.
        QCOMPARE(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString(), saved);
    }

    // Destroyed while a child takes its grace: the end still completes, and
    // nothing reaches the page it was started from.
    void pageDestroyedDuringTheGrace()
    {
        Child child;
        child.process.start(QStringLiteral("sh"),
                            {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 30")});
        QVERIFY(child.process.waitForStarted(3000));
        const QString pid = QString::number(child.process.processId());
        QTRY_VERIFY_WITH_TIMEOUT(processName(pid) == "sleep", 3000);

        // Held by pointer so that the test can destroy the page halfway through.
        auto page = std::make_unique<ProcessWatcherWidget>();
        QSignalSpy toasts(page.get(), &ProcessWatcherWidget::requestToast);
        // The child ignores the request, so it lasts through the 500 ms and the page goes away in
        // the middle of them.
        QVERIFY(!confirmEndTask(*page, pid, 500).question.isEmpty());

        page.reset();
        // waitForFinished returns false for a process that has already ended, so the state is
        // asked first.
        if (child.process.state() != QProcess::NotRunning)
            QVERIFY(child.process.waitForFinished(3000));
        QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);
        // SIGKILL shows that the forced step after the grace was carried out although the page was
        // gone.
        QCOMPARE(child.process.exitCode(), SIGKILL);
        // Lets events still on their way be delivered before the toasts are counted.
        QTest::qWait(100);
        QCOMPARE(toasts.count(), 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(ProcessNativeTest)
#include "tst_processnative.moc"
