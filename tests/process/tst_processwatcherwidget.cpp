/*
 * Drives the whole process page against fake platform services and checks its cards, table,
 * search, sampling and End Task button. Data reaches the page in two ways: its own sampler thread
 * reads the fake process table, or a test hands over a snapshot through apply. ClockedProcesses
 * runs in real time and can hold a listing or an end open, which lets tests look at the page while
 * a worker thread is busy. The fakes are installed before a page is made and must outlive it. Once
 * a page is running, the process table is shared with its threads and is changed only under the
 * fake's mutex.
 */
#include "modal_answerer.h"

#include "process/endtaskrunner.h"
#include "process/processwatcherwidget.h"
#include "support/fake_platform.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace {

constexpr std::uint64_t second = 1'000'000; // microseconds

// Sets no start time, unlike a row the sampler reads from an accessible process. It serves
// snapshots that are shown, sorted and filtered, not End Task.
ProcessRow makeRow(const QString &name, quint32 pid, double cpu, double memory = 1.0, double disk = 0.0)
{
    ProcessRow row;
    row.name = name;
    row.pid = pid;
    row.cpuPercent = cpu;
    row.memoryMB = memory;
    row.diskKBps = disk;
    row.status = QStringLiteral("Running");
    return row;
}

// Calls the slot by name through the meta-object. The direct connection runs it before apply
// returns, so a test can check the page on the next line. A failed QVERIFY in here leaves only
// this helper, not the test that called it.
void apply(ProcessWatcherWidget *page, const ProcessSnapshot &snapshot)
{
    QVERIFY(QMetaObject::invokeMethod(page, "applySnapshot", Qt::DirectConnection,
                                      Q_ARG(ProcessSnapshot, snapshot)));
}

// r and c count in the table's own model, after sorting and filtering.
QString cell(QTableView *table, int r, int c)
{
    return table->model()->index(r, c).data().toString();
}

QStringList column(QTableView *table, int c)
{
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        out << cell(table, r, c);
    return out;
}

// Column 1 holds the PID. The result is -1 when the process is not on show, and it goes stale with
// the next snapshot or sort.
int rowOfPid(QTableView *table, quint32 pid)
{
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (cell(table, r, 1) == QString::number(pid))
            return r;
    return -1;
}

int rowCount(QTableView *table)
{
    return table->model()->rowCount();
}

// A process table whose clock runs in real time, and whose listing can be held up.
struct ClockedProcesses : fake::Processes
{
    // Drives both the uptime and the CPU time of busy.exe, so the rates the page works out follow
    // real waiting time.
    QElapsedTimer clock;
    // The flags and counters are atomic because tests set and read them while the page's threads
    // use them.
    std::atomic<bool> holdListing{false};
    std::atomic<bool> listingHeld{false};
    // Separate from the mutex that guards the process table, so a test can still change the table
    // while a listing or an end is held.
    std::mutex gate;
    std::condition_variable released;
    // Replaces the fake's own outcome when set. It is read without a lock, so a test sets it
    // before the page exists.
    std::optional<platform::EndResult> forcedEnd;
    // A held end takes the whole grace, like a process that never exits on
    // its own, unless released first.
    std::atomic<bool> holdEnd{false};
    std::atomic<bool> endHeld{false};
    // Counts calls that have finished, where endHeld only tells that one has begun to wait.
    std::atomic<int> endsReturned{0};
    // The thread of each call, kept under mutex, to show that ends do not run on the test's own
    // thread, which is also the one serving the window.
    std::vector<std::thread::id> endThreads;

    // Counted after a hold is over, so a listing still being held is not included.
    std::atomic<int> listings{0};

    ClockedProcesses() { clock.start(); }

    // Starts at 5,000,000 ms, which is 5,000 s or 1 h 23 min 20 s; the uptime card therefore reads
    // 1h 23m in the first seconds of a test.
    std::uint64_t tickCountMs() override { return 5'000'000 + std::uint64_t(clock.elapsed()); }

    std::optional<std::vector<platform::ProcessEntry>> listProcesses() override
    {
        if (holdListing) {
            std::unique_lock<std::mutex> lock(gate);
            listingHeld = true;
            // Ends after 10 s at the latest, so a test that fails before release cannot block this
            // thread for good. The predicate also covers a release that came before the wait
            // began.
            released.wait_for(lock, std::chrono::seconds(10), [this] { return !holdListing.load(); });
        }
        ++listings;
        return fake::Processes::listProcesses();
    }

    std::unique_ptr<platform::ProcessQuery> openForQuery(std::uint32_t pid) override
    {
        // "busy.exe" keeps two processors busy.
        {
            std::lock_guard<std::mutex> lock(mutex);
            // CPU time is in microseconds and the clock in milliseconds. After 1,000 ms it has
            // grown by 2,000,000, two seconds of work in one second, which the table shows as
            // about 200%.
            if (fake::FakeProcess *p = find(pid); p && p->name == "busy.exe")
                p->cpuTime = second + std::uint64_t(clock.elapsed()) * 2 * 1'000;
        }
        return fake::Processes::openForQuery(pid);
    }

    // Notes the calling thread, then waits if a hold is set, then settles the outcome. Since the
    // count goes up last, a test that sees endsReturned at 1 knows the outcome is already
    // recorded.
    platform::EndResult endProcess(std::uint32_t pid, std::uint64_t startTime, std::uint32_t graceMs) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            endThreads.push_back(std::this_thread::get_id());
        }
        if (holdEnd) {
            std::unique_lock<std::mutex> lock(gate);
            endHeld = true;
            // The wait gives up gate while it sleeps, so release can take it. Without a release
            // the end goes ahead once graceMs is over.
            released.wait_for(lock, std::chrono::milliseconds(graceMs), [this] { return !holdEnd.load(); });
        }
        platform::EndResult result = platform::EndResult::Refused;
        if (forcedEnd) {
            std::lock_guard<std::mutex> lock(mutex);
            // The base class is bypassed here, so the grace is noted by hand. The list of
            // terminated processes is left as it is.
            endGraces.push_back(graceMs);
            result = *forcedEnd;
        } else {
            result = fake::Processes::endProcess(pid, startTime, graceMs);
        }
        ++endsReturned;
        return result;
    }

    void release()
    {
        {
            // The flags change under gate. Otherwise a waiter could test its condition just before
            // the change and go to sleep just after the notification, and miss it.
            std::lock_guard<std::mutex> lock(gate);
            holdListing = false;
            holdEnd = false;
        }
        released.notify_all();
    }
};

// Lets a held end return shortly after the test starts tearing down, so the
// end is still running when that begins, whatever the machine's speed.
struct ReleaseAfterGoing
{
    explicit ReleaseAfterGoing(ClockedProcesses &processes)
        : thread([this, &processes] {
            // Polls every 5 ms until the test says that the teardown begins, then leaves it 100 ms
            // head start before the release.
            while (!going)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            processes.release();
        })
    {
    }
    // Sets going itself, so a test that returns early on a failed check still gets the thread to
    // finish. The join is required: destroying a std::thread that is still joinable ends the
    // program.
    ~ReleaseAfterGoing()
    {
        going = true;
        thread.join();
    }

    // Declared before the thread, since members are initialised in this order and the thread reads
    // it from the moment it starts.
    std::atomic<bool> going{false};
    std::thread thread;
};

// Never waited out: a held end is released long before.
constexpr std::uint32_t longGraceMs = 10000;

} // namespace

// init and cleanup run around each test and each data case, so every one starts with new fakes and
// without a page.
class ProcessWatcherWidgetTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClockedProcesses> processes;
    std::unique_ptr<fake::MemoryDisk> memory;
    // The guards put the fakes in place of the platform's services. Each was given a reference to
    // its fake and so must be gone before it.
    std::unique_ptr<fake::Installed<platform::ProcessServices>> processesGuard;
    std::unique_ptr<fake::Installed<platform::MemoryDiskServices>> memoryGuard;
    std::unique_ptr<ProcessWatcherWidget> page;

    QTableView *table() { return page->findChild<QTableView *>(); }
    EndTaskRunner *endTaskRunner() { return page->findChild<EndTaskRunner *>(); }
    static quint32 ownPid() { return quint32(QCoreApplication::applicationPid()); }
    // Changes the table without the lock, so call it before the page and its sampler exist.
    void addOwnProcess() { processes->table.push_back({ownPid(), "veyra", true, second, 1 << 20, 0, 66}); }

    // Selects the row of pid and answers Yes to End Task's question; whether it was asked.
    static bool confirmEndTask(ProcessWatcherWidget *watcher, quint32 pid)
    {
        auto *t = watcher->findChild<QTableView *>();
        t->selectRow(rowOfPid(t, pid));
        // Must exist before the click. click() does not return while the question is open, so
        // nothing after it could answer.
        ModalAnswerer answerer{QMessageBox::Yes};
        watcher->findChild<QPushButton *>()->click();
        return answerer.asked;
    }
    // In card order: CPU, RAM, disk, uptime.
    QList<QLabel *> cardValues() { return page->findChildren<QLabel *>(QStringLiteral("statValue")); }

    // A page on screen: one nobody sees neither samples nor fills its table.
    void showPage()
    {
        page = std::make_unique<ProcessWatcherWidget>();
        page->resize(900, 600);
        page->show();
    }

    // Waits for the page's own sampler to deliver the fake table.
    bool waitForRows(int count)
    {
        // Runs the event loop while waiting, which is what lets a snapshot from the sampler's
        // thread arrive. Gives up after 3 s, three times the default interval.
        return QTest::qWaitFor([&] { return rowCount(table()) == count; }, 3000);
    }

    // The PID must be on show already, so wait for the rows first.
    void selectPid(quint32 pid) { table()->selectRow(rowOfPid(table(), pid)); }

private slots:
    // Test mode sends QStandardPaths to separate locations, so the user's own settings and data
    // are left alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        processes = std::make_unique<ClockedProcesses>();
        memory = std::make_unique<fake::MemoryDisk>();
        // 8 GB in total with 2 GB free, so the RAM card has to show 6.0 GB / 8.0 GB.
        memory->memory = platform::MemoryStatus{8ull << 30, 2ull << 30, 75};
        // Two processes that can be read and one that cannot. Tests count on these three: each
        // process they add raises the number passed to waitForRows.
        processes->table = {
            {4, "System", true, second, 1 << 20, 0, 11},
            {1200, "explorer.exe", true, second, 96 << 20, 0, 22},
            {900, "lsass.exe", false, 0, 0, 0, 33},
        };
        processesGuard = std::make_unique<fake::Installed<platform::ProcessServices>>(*processes);
        memoryGuard = std::make_unique<fake::Installed<platform::MemoryDiskServices>>(*memory);
    }

    void cleanup()
    {
        // The page goes first because its threads call into the fakes. Then any hold still in
        // force is lifted, the guards go, and the fakes they point to come last.
        page.reset();
        processes->release();
        memoryGuard.reset();
        processesGuard.reset();
        memory.reset();
        processes.reset();
    }

    void layoutAndStateBeforeFirstSnapshot()
    {
        showPage();
        QCOMPARE(page->metaObject()->className(), "ProcessWatcherWidget");

        const QList<QLabel *> titles = page->findChildren<QLabel *>(QStringLiteral("cardTitle"));
        QStringList titleTexts;
        for (QLabel *label : titles)
            titleTexts << label->text();
        QCOMPARE(titleTexts, QStringList({"CPU %", "RAM", "Disk I/O", "Uptime"}));
        QCOMPARE(page->findChildren<QFrame *>(QStringLiteral("glassCard")).size(), 4);
        for (QLabel *value : cardValues())
            QCOMPARE(value->text(), QStringLiteral("--"));

        QTableView *t = table();
        // Checked before the event loop runs again, so a snapshot from the sampler cannot have
        // been delivered yet.
        QCOMPARE(rowCount(t), 0);
        QCOMPARE(t->model()->columnCount(), 7);
        QStringList headers;
        for (int c = 0; c < 7; ++c)
            headers << t->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers,
                 QStringList({"Process Name", "PID", "CPU %", "Memory (MB)", "Disk (KB/s)", "Status", "User"}));
        QVERIFY(t->isSortingEnabled());
        QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(t->selectionMode(), QAbstractItemView::SingleSelection);

        auto *search = page->findChild<QLineEdit *>();
        QCOMPARE(search->placeholderText(), QStringLiteral("Search process..."));
        auto *combo = page->findChild<QComboBox *>();
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("1 sec"));
        QCOMPARE(combo->itemText(2), QStringLiteral("3 sec"));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(page->findChild<QPushButton *>()->text(), QStringLiteral("End Task"));

        // Then the sampler's first snapshot fills everything in.
        QVERIFY(waitForRows(3));
        // A rate needs two samples, so CPU and disk read zero after the first one.
        QCOMPARE(cardValues()[0]->text(), QStringLiteral("0.0%"));
        QCOMPARE(cardValues()[1]->text(), QStringLiteral("6.0 GB / 8.0 GB"));
        QCOMPARE(cardValues()[2]->text(), QStringLiteral("0.0 KB/s"));
        QCOMPARE(cardValues()[3]->text(), QStringLiteral("1h 23m"));
        // PID 900 is the entry that cannot be read: it is listed as Restricted and without a user.
        const int restricted = rowOfPid(table(), 900);
        QCOMPARE(cell(table(), restricted, 5), QStringLiteral("Restricted"));
        QCOMPARE(cell(table(), restricted, 6), QStringLiteral("--"));
    }

    void twoCpuFiguresSayWhatTheyCount()
    {
        // Not shown, since tooltips and headers are there from the start and need no snapshot.
        page = std::make_unique<ProcessWatcherWidget>();
        QFrame *cpuCard = nullptr;
        // The cards share one object name, so the right one is picked by its title.
        for (QFrame *card : page->findChildren<QFrame *>(QStringLiteral("glassCard")))
            if (card->findChild<QLabel *>(QStringLiteral("cardTitle"))->text() == QStringLiteral("CPU %"))
                cpuCard = card;
        QVERIFY(cpuCard);
        // On the card itself, so it shows over its title and its figure alike.
        for (QLabel *label : cpuCard->findChildren<QLabel *>())
            QVERIFY(label->toolTip().isEmpty());
        QVERIFY2(cpuCard->toolTip().contains(QStringLiteral("whole machine"))
                     && cpuCard->toolTip().contains(QStringLiteral("100% is all logical processors")),
                 qPrintable(cpuCard->toolTip()));

        // The table's figure counts differently from the card's: a process that keeps two
        // processors busy shows 200% in its row, while the card stops at 100%.
        const QString header =
            table()->model()->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString();
        QCOMPARE(table()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("CPU %"));
        QVERIFY2(header.contains(QStringLiteral("100% is one logical processor"))
                     && header.contains(QStringLiteral("more than 100%")),
                 qPrintable(header));
    }

    void cardTexts_data()
    {
        QTest::addColumn<double>("cpu");
        QTest::addColumn<quint64>("used");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<double>("disk");
        QTest::addColumn<quint64>("uptime");
        QTest::addColumn<QStringList>("expected");
        // 90,061 s is 25 h, 1 min and 1 s. The byte counts divided by 1024 three times come to
        // just about 7.9 and 15.9.
        QTest::newRow("uptime 90061 s") << 12.5 << quint64(8'482'560'000) << quint64(17'072'495'820) << 3.0
                                        << quint64(90'061)
                                        << QStringList{"12.5%", "7.9 GB / 15.9 GB", "3.0 KB/s", "25h 1m"};
        // 1,600 bytes are 1.56 KB and show as 2 KB, because KB has no decimals. The 59 s left over
        // from the uptime are dropped, not rounded up.
        QTest::newRow("hours not folded into days") << 100.0 << quint64(512) << quint64(1600) << 1234.56
                                                    << quint64(50 * 3600 + 3 * 60 + 59)
                                                    << QStringList{"100.0%", "512 B / 2 KB", "1234.6 KB/s", "50h 3m"};
        // 1,572,864 bytes are exactly 1.5 MB. An uptime of 59 s is still 0h 0m.
        QTest::newRow("MB and zero") << 0.04 << quint64(0) << quint64(1'572'864) << 0.0 << quint64(59)
                                     << QStringList{"0.0%", "0 B / 1.5 MB", "0.0 KB/s", "0h 0m"};
        QTest::newRow("TB stays TB") << 3.33 << quint64(1) << quint64(1) << 0.05 << quint64(3600)
                                     << QStringList{"3.3%", "1 B / 1 B", "0.1 KB/s", "1h 0m"};
        // TB is the largest unit, so larger amounts give larger numbers and not another unit.
        QTest::newRow("1024 TB and more") << 0.0 << (quint64(1024) << 40) << (quint64(5000) << 40) << 0.0
                                          << quint64(0)
                                          << QStringList{"0.0%", "1024.0 TB / 5000.0 TB", "0.0 KB/s", "0h 0m"};
        // The step between two units: 1023 is still in bytes, 1024 is the first to read 1 KB.
        QTest::newRow("1023 bytes, 1 KiB") << 0.0 << quint64(1023) << quint64(1024) << 0.0 << quint64(0)
                                           << QStringList{"0.0%", "1023 B / 1 KB", "0.0 KB/s", "0h 0m"};
    }

    void cardTexts()
    {
        QFETCH(double, cpu);
        QFETCH(quint64, used);
        QFETCH(quint64, total);
        QFETCH(double, disk);
        QFETCH(quint64, uptime);
        QFETCH(QStringList, expected);

        // The page has to be visible, as a hidden one keeps a snapshot back and its cards would
        // still read "--".
        showPage();
        ProcessSnapshot snapshot;
        snapshot.cpuPercent = cpu;
        snapshot.ramUsedBytes = used;
        snapshot.ramTotalBytes = total;
        snapshot.diskKBps = disk;
        snapshot.uptimeSeconds = uptime;
        // No events are processed between this and the reading of the cards, so the sampler's own
        // snapshot cannot replace the figures.
        apply(page.get(), snapshot);
        QStringList texts;
        for (QLabel *value : cardValues())
            texts << value->text();
        QCOMPARE(texts, expected);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // In the order of falling CPU that the table starts with, as filter() gives these four 40,
        // 30, 20 and 10.
        const QStringList all{"chrome.exe", "explorer.exe", "svchost.exe", "Explorer Helper"};
        QTest::newRow("empty") << QString() << all;
        // The search text is trimmed first, so spaces alone hide nothing.
        QTest::newRow("spaces only") << QStringLiteral("   ") << all;
        QTest::newRow("capitals") << QStringLiteral("EXPLORER") << QStringList{"explorer.exe", "Explorer Helper"};
        QTest::newRow("trimmed") << QStringLiteral("  chrome ") << QStringList{"chrome.exe"};
        QTest::newRow("substring") << QStringLiteral(".EXE") << QStringList{"chrome.exe", "explorer.exe", "svchost.exe"};
        QTest::newRow("no match") << QStringLiteral("zzz") << QStringList{};
    }

    void filter()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        showPage();
        ProcessSnapshot snapshot;
        snapshot.rows = {makeRow("chrome.exe", 10, 40.0), makeRow("explorer.exe", 20, 30.0),
                         makeRow("svchost.exe", 30, 20.0), makeRow("Explorer Helper", 40, 10.0)};
        apply(page.get(), snapshot);
        page->findChild<QLineEdit *>()->setText(search);
        QCOMPARE(column(table(), 0), expected);

        // The filter also holds for the next snapshot.
        snapshot.rows.append(makeRow("explorer.exe", 50, 5.0));
        apply(page.get(), snapshot);
        QStringList again = expected;
        // The added process has the lowest CPU, 5.0, so it lands at the end. A search that lets
        // the first explorer.exe through lets this one through as well.
        if (expected.contains("explorer.exe"))
            again.append("explorer.exe");
        QCOMPARE(column(table(), 0), again);
    }

    // Covers the three ways the order could be lost: a click on another header, a change of the
    // search text and a new snapshot.
    void orderingSurvivesRefreshAndSearch()
    {
        showPage();
        ProcessSnapshot snapshot;
        snapshot.rows = {makeRow("a", 10, 2.5, 300.0), makeRow("b", 9, 150.0, 20.0), makeRow("c", 100, 12.0, 4.0),
                         makeRow("d", 1000, 0.0, 1000.0)};
        apply(page.get(), snapshot);
        QTableView *t = table();
        QCOMPARE(column(t, 2), QStringList({"150.0", "12.0", "2.5", "0.0"}));
        QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), 2);
        QCOMPARE(t->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

        // What a click on "PID" does: numeric order, 9 before 10.
        QTest::mouseClick(t->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(t->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
        // The click sorts upwards at once, although the header pointed downwards on the CPU column
        // before.
        QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), 1);
        QCOMPARE(column(t, 1), QStringList({"9", "10", "100", "1000"}));
        t->sortByColumn(3, Qt::DescendingOrder);
        QCOMPARE(column(t, 3), QStringList({"1000.0", "300.0", "20.0", "4.0"}));

        // Neither a search change nor the next snapshot brings "CPU %" back.
        page->findChild<QLineEdit *>()->setText(" ");
        // Memory 1000, 300, 20 and 4. The single space filters nothing but still counts as a
        // change of the search text.
        QCOMPARE(column(t, 0), QStringList({"d", "a", "b", "c"}));
        // Lifts a from 300 to 2000, past the 1000 of d, so the two must swap in the next snapshot.
        snapshot.rows[0].memoryMB = 2000.0;
        apply(page.get(), snapshot);
        QCOMPARE(column(t, 0), QStringList({"a", "d", "b", "c"}));
        QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), 3);
        QCOMPARE(t->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void hiddenPageWaitsAndPausesSampling()
    {
        // In the window the page sits in a stack behind another page.
        processes->table.push_back({3000, "busy.exe", true, second, 1 << 20, 0, 44});
        QStackedWidget stack;
        // A blank page goes in first, so it is the one on show and the watcher starts out hidden.
        stack.addWidget(new QWidget);
        auto *watcher = new ProcessWatcherWidget;
        stack.addWidget(watcher);
        stack.resize(900, 600);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        auto *t = watcher->findChild<QTableView *>();
        const QList<QLabel *> cards = watcher->findChildren<QLabel *>(QStringLiteral("statValue"));

        // The first sample is taken, then the sampler rests: well past its
        // 1 s interval nothing more is listed, and nothing is shown.
        QTRY_COMPARE_WITH_TIMEOUT(processes->listings.load(), 1, 3000);
        // More than the 1 s interval, so a sampler that went on running would have listed a second
        // time by now.
        QTest::qWait(1600);
        QCOMPARE(processes->listings.load(), 1);
        QCOMPARE(rowCount(t), 0);
        QCOMPARE(cards.first()->text(), QStringLiteral("--"));
        // A snapshot handed to the hidden page is kept but not shown. It has values the sampler
        // would not produce, so it can be recognised later.
        ProcessSnapshot direct;
        direct.cpuPercent = 12.5;
        direct.rows = {makeRow("a", 10, 2.5)};
        apply(watcher, direct);
        QCOMPARE(rowCount(t), 0);
        QCOMPARE(cards.first()->text(), QStringLiteral("--"));

        // Shown, the page fills at once from the last snapshot; the sampler
        // samples at once too, its rates covering the whole pause.
        stack.setCurrentWidget(watcher);
        // Read straight after the switch with no events in between, so this is the kept snapshot
        // and not a new sample.
        QCOMPARE(column(t, 0), QStringList({"a"}));
        QCOMPARE(cards.first()->text(), QStringLiteral("12.5%"));
        // Gives -1 while the process is not listed, which keeps "no sample yet" apart from a true
        // rate of 0.0.
        auto busyCpu = [&] {
            const int r = rowOfPid(t, 3000);
            return r < 0 ? -1.0 : cell(t, r, 2).toDouble();
        };
        QTRY_VERIFY_WITH_TIMEOUT(busyCpu() >= 0.0, 700);
        // The second sample came within 700 ms of showing the page, earlier than a newly started 1
        // s interval could bring it.
        QCOMPARE(processes->listings.load(), 2);
        // The work of the whole pause is divided by the whole pause: after 1.6 s that is 3.2 s of
        // CPU time, or 200%. Dividing by one interval would give over 300%.
        QVERIFY2(busyCpu() > 150.0 && busyCpu() < 250.0, qPrintable(QString::number(busyCpu())));

        // Behind another page again: snapshots wait, sampling stops.
        stack.setCurrentIndex(0);
        QTest::qWait(200); // a sample already under way may still arrive
        // Taken after the short wait, so a late sample is part of the count to compare with.
        const int listed = processes->listings.load();
        QTest::qWait(1600);
        QCOMPARE(processes->listings.load(), listed);
    }

    void minimisedWindowPausesSampling()
    {
        showPage();
        QVERIFY(waitForRows(3));
        page->setWindowState(Qt::WindowMinimized);
        QTest::qWait(200); // a sample already under way may still arrive
        const int listed = processes->listings.load();
        QTest::qWait(1600);
        QCOMPARE(processes->listings.load(), listed);

        // Nothing reaches the table while nobody can see it.
        ProcessSnapshot direct;
        // One row against the three on show, so a table that took it would give itself away.
        direct.rows = {makeRow("a", 10, 2.5)};
        apply(page.get(), direct);
        QCOMPARE(rowCount(table()), 3);

        page->setWindowState(Qt::WindowNoState);
        // The kept snapshot fills the table as soon as the window is back; the sampler's own three
        // rows replace it shortly after.
        QCOMPARE(column(table(), 0), QStringList({"a"}));
        QTRY_COMPARE_WITH_TIMEOUT(processes->listings.load(), listed + 1, 700);
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(table()), 3, 700);
    }

    // Covers the ways a click must lead to nothing: no row selected, the answer No, or a closed
    // box. The page's own process gets a different question.
    void endTaskWithoutConfirmedTarget_data()
    {
        QTest::addColumn<quint32>("pid");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        const QString explorer = QStringLiteral("End process \"explorer.exe\" (PID 1200)?");
        const QString itself = QStringLiteral("End Veyra itself? The window closes and the log is lost.");
        // 0 stands for selecting nothing here, so no question is expected.
        QTest::newRow("no current row") << 0u << int(QMessageBox::Yes) << QString();
        QTest::newRow("answered No") << 1200u << int(QMessageBox::No) << explorer;
        QTest::newRow("box closed") << 1200u << int(QMessageBox::Cancel) << explorer;
        QTest::newRow("own process, answered No") << ownPid() << int(QMessageBox::No) << itself;
        QTest::newRow("own process, box closed") << ownPid() << int(QMessageBox::Cancel) << itself;
    }

    void endTaskWithoutConfirmedTarget()
    {
        QFETCH(quint32, pid);
        QFETCH(int, answer);
        QFETCH(QString, question);
        addOwnProcess();
        showPage();
        // The three processes from init and the test's own one.
        QVERIFY(waitForRows(4));
        QSignalSpy toasts(page.get(), &ProcessWatcherWidget::requestToast);
        if (pid != 0)
            selectPid(pid);

        ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
        page->findChild<QPushButton *>()->click();

        QCOMPARE(answerer.asked, pid != 0);
        if (pid != 0) {
            QCOMPARE(answerer.title, QStringLiteral("End Task"));
            QCOMPARE(answerer.text, question);
            QCOMPARE(answerer.buttons, QMessageBox::Yes | QMessageBox::No);
        }
        QVERIFY(!endTaskRunner()->isRunning());
        // Gives an end started by mistake the time to report back before the absence of a toast is
        // checked.
        QTest::qWait(50);
        QCOMPARE(toasts.count(), 0);
        std::lock_guard<std::mutex> lock(processes->mutex);
        // Shows that the request did not get as far as the platform, and not merely that it failed
        // there.
        QVERIFY(processes->endGraces.empty());
    }

    void endTaskOutcomes_data()
    {
        QTest::addColumn<quint32>("pid");
        // Gives the PID to another process after the table was filled, to check that the start
        // time is compared.
        QTest::addColumn<bool>("replaceUnderneath");
        // -1 leaves the outcome to the fake; other values are an EndResult to return.
        QTest::addColumn<int>("forced");
        // Whether the platform is asked at all. Rows without a start time are turned down before
        // that, but with the same message as a refusal.
        QTest::addColumn<bool>("called");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("ended");
        const int none = -1;
        const QString refused = QStringLiteral("Permission denied or process unavailable.");
        QTest::newRow("ended") << 1200u << false << none << true << "Process terminated." << "Done" << true << true;
        QTest::newRow("own process, confirmed")
            << ownPid() << false << none << true << "Process terminated." << "Done" << true << true;
        // Restricted: no start time to check the PID against, so nothing is asked of the system.
        QTest::newRow("row without start time") << 900u << false << none << false << refused << "Failed" << false
                                                << false;
        QTest::newRow("PID 0") << 0u << false << none << false << refused << "Failed" << false << false;
        QTest::newRow("PID now another process")
            << 1200u << true << none << true << refused << "Failed" << false << false;
        QTest::newRow("refused by the system (PID 1, kernel thread)")
            << 1200u << false << int(platform::EndResult::Refused) << true << refused << "Failed" << false << false;
        // Refused and NotEnded have different messages, since in the second case the end was tried
        // without success.
        QTest::newRow("still there after the kill, or a zombie")
            << 1200u << false << int(platform::EndResult::NotEnded) << true << "Could not terminate process."
            << "Failed" << false << false;
    }

    void endTaskOutcomes()
    {
        QFETCH(quint32, pid);
        QFETCH(bool, replaceUnderneath);
        QFETCH(int, forced);
        QFETCH(bool, called);
        QFETCH(QString, text);
        QFETCH(QString, state);
        QFETCH(bool, success);
        QFETCH(bool, ended);
        // Set before the page exists, because the worker reads it without a lock.
        if (forced >= 0)
            processes->forcedEnd = platform::EndResult(forced);
        addOwnProcess();
        processes->table.push_back({0, "System Idle Process", true, 0, 0, 0, std::nullopt});

        showPage();
        // Three processes from init, the test's own one and PID 0.
        QVERIFY(waitForRows(5));
        QSignalSpy toasts(page.get(), &ProcessWatcherWidget::requestToast);

        if (replaceUnderneath) {
            // The process ended after the snapshot and another one got its PID.
            std::lock_guard<std::mutex> lock(processes->mutex);
            // The row on screen still carries the old start time, which no longer matches 777. The
            // call is made but must come back as refused.
            processes->find(pid)->startTime = 777;
            processes->find(pid)->name = "intruder.exe";
        }

        QVERIFY(confirmEndTask(page.get(), pid));

        QTRY_COMPARE(toasts.count(), 1);
        const QList<QVariant> toast = toasts.first();
        QCOMPARE(toast.at(0).toString(), QStringLiteral("End Task"));
        QCOMPARE(toast.at(1).toString(), text);
        QCOMPARE(toast.at(2).toString(), state);
        QCOMPARE(toast.at(3).toBool(), success);
        QCOMPARE(toast.at(4).toBool(), true);
        // Leaves time for a second toast, which would mean that one end was reported twice.
        QTest::qWait(50);
        QCOMPARE(toasts.count(), 1);
        std::lock_guard<std::mutex> lock(processes->mutex);
        QCOMPARE(processes->terminated, ended ? std::vector<std::uint32_t>{pid} : std::vector<std::uint32_t>{});
        // 3000 ms is the grace the page uses when a test does not set another.
        QCOMPARE(processes->endGraces, called ? std::vector<std::uint32_t>{3000} : std::vector<std::uint32_t>{});
        for (std::thread::id thread : processes->endThreads)
            QVERIFY(thread != std::this_thread::get_id());
    }

    void endTaskFollowsTheSelectedProcess_data()
    {
        QTest::addColumn<bool>("bySort");
        QTest::newRow("moved by a refresh") << false;
        QTest::newRow("moved by a sort") << true;
    }

    void endTaskFollowsTheSelectedProcess()
    {
        QFETCH(bool, bySort);
        // Ties of the all-zero first sample go by PID, so busy.exe starts
        // below explorer.exe and climbs to the top once its rate shows.
        processes->table.push_back({3000, "busy.exe", true, second, 1 << 20, 0, 44});
        showPage();
        QVERIFY(waitForRows(4));
        selectPid(1200);
        const int selectedAt = rowOfPid(table(), 1200);
        // With all rates at zero the order is 4, 900, 1200, 3000, which puts explorer.exe in row
        // 2.
        QCOMPARE(selectedAt, 2);
        // Sorting by falling PID moves it to row 1, and busy.exe rising to the top pushes it to
        // row 3. In both cases row 2 then belongs to PID 900.
        if (bySort)
            table()->sortByColumn(1, Qt::DescendingOrder);
        else
            QTRY_COMPARE_WITH_TIMEOUT(rowOfPid(table(), 3000), 0, 3000);
        // Another process now holds the row the user clicked.
        QVERIFY(rowOfPid(table(), 1200) != selectedAt);
        QSignalSpy toasts(page.get(), &ProcessWatcherWidget::requestToast);

        ModalAnswerer answerer{QMessageBox::Yes};
        page->findChild<QPushButton *>()->click();
        QVERIFY(answerer.asked);
        // Had the page remembered the row instead of the process, the question would name
        // lsass.exe.
        QCOMPARE(answerer.text, QStringLiteral("End process \"explorer.exe\" (PID 1200)?"));
        QTRY_COMPARE(toasts.count(), 1);
        QCOMPARE(toasts.first().at(1).toString(), QStringLiteral("Process terminated."));
        std::lock_guard<std::mutex> lock(processes->mutex);
        QCOMPARE(processes->terminated, std::vector<std::uint32_t>{1200});
    }

    void endTaskAfterTheSelectedProcessEndedDoesNothing()
    {
        showPage();
        QVERIFY(waitForRows(3));
        selectPid(1200);
        {
            std::lock_guard<std::mutex> lock(processes->mutex);
            // The process drops out of the next listing, and its row goes with it. The lock is
            // needed because the sampler may be reading the table.
            processes->find(1200)->alive = false;
        }
        QVERIFY(waitForRows(2));
        // Its neighbour may be current now, but nothing is selected.
        QVERIFY(table()->selectionModel()->selectedRows().isEmpty());
        QSignalSpy toasts(page.get(), &ProcessWatcherWidget::requestToast);

        ModalAnswerer answerer{QMessageBox::Yes};
        page->findChild<QPushButton *>()->click();
        // With nothing selected there is not even a question, though the neighbour may have become
        // the current row.
        QVERIFY(!answerer.asked);
        QVERIFY(!endTaskRunner()->isRunning());
        QTest::qWait(50);
        QCOMPARE(toasts.count(), 0);
        std::lock_guard<std::mutex> lock(processes->mutex);
        QVERIFY(processes->endGraces.empty());
        QVERIFY(processes->terminated.empty());
    }

    // A process taking its whole grace: the window goes on meanwhile.
    void endTaskGraceLeavesTheWindowFree()
    {
        // Set before the click, so the end is certain to meet the hold.
        processes->holdEnd = true;
        showPage();
        QVERIFY(waitForRows(3));
        QSignalSpy toasts(page.get(), &ProcessWatcherWidget::requestToast);
        QVERIFY(confirmEndTask(page.get(), 1200));
        QTRY_VERIFY(processes->endHeld.load());

        // Snapshots still arrive and the search box still filters.
        {
            // Possible while the end is held, because that one waits on gate and not on this
            // mutex.
            std::lock_guard<std::mutex> lock(processes->mutex);
            processes->table.push_back({1300, "late.exe", true, second, 1 << 20, 0, 55});
        }
        QVERIFY(waitForRows(4));
        page->findChild<QLineEdit *>()->setText(QStringLiteral("late"));
        QCOMPARE(column(table(), 0), QStringList{"late.exe"});
        // Still no toast, so the refresh and the search above did take place while the end was
        // running.
        QCOMPARE(toasts.count(), 0);

        processes->release();
        QTRY_COMPARE(toasts.count(), 1);
        QCOMPARE(toasts.first().at(1).toString(), QStringLiteral("Process terminated."));
    }

    // Going away with an end under way: the end is carried out, its outcome
    // reaches no one, and nothing touches what is gone.
    void endTaskRunningWhileThePageGoes_data()
    {
        QTest::addColumn<bool>("closedFirst");
        QTest::newRow("page destroyed") << false;
        QTest::newRow("window closed, then destroyed") << true;
    }

    void endTaskRunningWhileThePageGoes()
    {
        QFETCH(bool, closedFirst);
        processes->holdEnd = true;
        auto window = std::make_unique<QWidget>();
        // The window owns the page, so destroying the window destroys the page with its runner.
        auto *watcher = new ProcessWatcherWidget(window.get());
        // Shown either way: a page nobody sees fills no table to pick from.
        window->resize(900, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *t = watcher->findChild<QTableView *>();
        QTRY_COMPARE(rowCount(t), 3);
        // With the usual 3 s the hold could run out by itself on a slow machine. With 10 s it is
        // the release that ends it.
        watcher->findChild<EndTaskRunner *>()->setGraceMs(longGraceMs);
        QSignalSpy toasts(watcher, &ProcessWatcherWidget::requestToast);
        QVERIFY(confirmEndTask(watcher, 1200));
        QTRY_VERIFY(processes->endHeld.load());

        ReleaseAfterGoing releaser(*processes);
        if (closedFirst)
            window->close();
        // Starts the 100 ms countdown just before the destruction, so the end is still held when
        // that begins.
        releaser.going = true;
        window.reset();
        // No waiting here: the count is already 1, so the destruction itself waited for the end to
        // return.
        QCOMPARE(processes->endsReturned.load(), 1);
        QTest::qWait(100);
        // The outcome must not be delivered late either, after events have run for another 100 ms.
        QCOMPARE(toasts.count(), 0);
        std::lock_guard<std::mutex> lock(processes->mutex);
        QCOMPARE(processes->endGraces, std::vector<std::uint32_t>{longGraceMs});
        // The process was ended all the same; closing the window does not call the request back.
        QCOMPARE(processes->terminated, std::vector<std::uint32_t>{1200});
    }

    // The main window outlives the event loop: quitting waits for the end.
    void endTaskRunningWhenTheApplicationQuits()
    {
        processes->holdEnd = true;
        showPage();
        QVERIFY(waitForRows(3));
        endTaskRunner()->setGraceMs(longGraceMs);
        QVERIFY(confirmEndTask(page.get(), 1200));
        QTRY_VERIFY(processes->endHeld.load());

        ReleaseAfterGoing releaser(*processes);
        releaser.going = true;
        // The timer fires only once exec has started its loop. Calling exit before that would have
        // no effect.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCOMPARE(QCoreApplication::exec(), 0);
        // The page still exists here, so it was the quitting and not a destructor that waited for
        // the held end.
        QCOMPARE(processes->endsReturned.load(), 1);
    }

    // A new interval restarts the sampler from nothing, which shows as rates falling back to zero
    // until it has two samples again.
    void refreshRateRestartsSampling()
    {
        processes->table.push_back({3000, "busy.exe", true, second, 1 << 20, 0, 44});
        showPage();
        QVERIFY(waitForRows(4));
        auto busyCpu = [this] {
            const int r = rowOfPid(table(), 3000);
            return r < 0 ? -1.0 : cell(table(), r, 2).toDouble();
        };
        // About 200% first, so the drop to 0.0 after the change cannot be mistaken for the very
        // first sample.
        QTRY_VERIFY_WITH_TIMEOUT(busyCpu() > 150.0 && busyCpu() < 250.0, 3000);

        page->findChild<QComboBox *>()->setCurrentIndex(1);
        // Well before the next 1 s tick, the restarted sampler's first snapshot.
        QTRY_COMPARE_WITH_TIMEOUT(busyCpu(), 0.0, 600);
        for (int r = 0; r < rowCount(table()); ++r)
            QCOMPARE(cell(table(), r, 4), QStringLiteral("0.0"));
        // The table is sorted by falling CPU, so a zero in the top row means zero in the others
        // too.
        QCOMPARE(cell(table(), 0, 2), QStringLiteral("0.0"));
        // Nothing more within the old 1 s interval; the 2 s one brings rates back.
        QTest::qWait(1300);
        // 1.3 s is past the old interval but short of the new one. The 1.5 s allowed next reach
        // 2.8 s, enough for the sample due at 2 s.
        QCOMPARE(busyCpu(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(busyCpu() > 150.0, 1500);
    }

    void threadStopsWhenPageIsDestroyed()
    {
        showPage();
        QVERIFY(waitForRows(3));
        // A QPointer turns null when its object is destroyed, so it can be asked about the thread
        // after the page is gone.
        QPointer<QThread> thread = page->findChild<QThread *>();
        QVERIFY(thread && thread->isRunning());
        QElapsedTimer elapsed;
        elapsed.start();
        page.reset();
        // The limit covers a normal stop. Here the sampler is idle and has no listing to finish.
        QVERIFY2(elapsed.elapsed() < 1200, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(thread.isNull());
    }

    // A sample that hangs must not hang the window: the page gives up waiting, leaves the thread
    // behind, and the thread removes itself later.
    void destroyingPageDuringSlowSample()
    {
        showPage();
        QVERIFY(waitForRows(3));
        QPointer<QThread> thread = page->findChild<QThread *>();
        processes->holdListing = true;
        // The first sample is over, so the hold catches the next one, due within the 1 s interval.
        QTRY_VERIFY_WITH_TIMEOUT(processes->listingHeld.load(), 2000);

        QElapsedTimer elapsed;
        elapsed.start();
        page.reset();
        QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
        // Left running, on its own, instead of being destroyed mid-sample.
        QVERIFY(thread);
        QVERIFY(thread->isRunning());
        // A thread that still had the page as parent would be deleted with it, and deleting a
        // running QThread aborts the program.
        QVERIFY(!thread->parent());

        processes->release();
        // With the listing released, the thread finishes and its object is deleted, so nothing is
        // left behind. This runs the event loop, which a deferred deletion needs.
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 3000);
    }
};

// The widgets, the modal box and the call to exec above rely on the application object this
// creates.
QTEST_MAIN(ProcessWatcherWidgetTest)
#include "tst_processwatcherwidget.moc"
