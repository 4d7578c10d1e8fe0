/*
 * Checks the startup table: how it is filled, searched and refreshed, and that its cells cannot be
 * edited. The page starts a read when it is built and another at each pageShown(), and the rows
 * arrive later from another thread, so the tests wait for the row count before touching the table.
 * The fake reader counts reads begun and finished under its mutex, and its onRead hook lets a test
 * hold a read up.
 */
#include "shell/maintenanceactions.h"
#include "shell/pages/startuppage.h"

#include "shell/mainwindow_testkit.h"
#include "support/fake_platform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <thread>

namespace {

QList<int> visibleRows(QTableWidget *table)
{
    // Returns the shown rows' own indexes. Filtered rows are hidden, not removed, so with only the
    // middle two of rows 0 to 3 shown the result is {1, 2}.
    QList<int> rows;
    for (int row = 0; row < table->rowCount(); ++row)
        if (!table->isRowHidden(row))
            rows << row;
    return rows;
}

} // namespace

// The entries come from the fake reader, never this machine.
class TestStartupPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void startupFilter_data();
    void startupFilter();
    void startupCellsAreNotEditable();
    void startupTableListsTheReadersEntries();
    void startupTableIsReadAgainWhenShown();
    void startupEntriesAreReadOffTheGuiThread();

private:
    int readsSoFar(bool finished)
    {
        // The reader thread changes these counts, hence the lock. When begun and finished are
        // equal, no read is under way.
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        return finished ? startupEntries.finishedReads : startupEntries.reads;
    }

    fake::Startup startupEntries;
    fake::Installed<platform::StartupServices> startupGuard{startupEntries};
    // Nothing real is opened: every choice is Windows' and opening is faked.
    fake::Desktop desktop;
    fake::Installed<platform::DesktopServices> desktopGuard{desktop};
    std::unique_ptr<MaintenanceActions> actions;
    std::unique_ptr<StartupPage> page;
};

void TestStartupPage::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Set once for the whole run, as the fake desktop lives as long as the test object.
    desktop.useWindowsChoices("C:\\Windows\\Prefetch");
}

void TestStartupPage::init()
{
    {
        // The entries must be in place before the page is built, since building it starts a read.
        // The block ends the lock before that.
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        startupEntries.entries = testkit::startupFixture();
    }
    actions = std::make_unique<MaintenanceActions>([](const QString &, const QString &) { return false; }, nullptr);
    page = std::make_unique<StartupPage>(actions.get(), nullptr);
    page->resize(800, 500);
}

void TestStartupPage::cleanup()
{
    // The page holds a raw pointer to the actions, so it goes first.
    page.reset();
    actions.reset();
}

void TestStartupPage::layout()
{
    QCOMPARE(testkit::cardTitles(page.get()), QStringList{QStringLiteral("Startup Manager")});
    QTableWidget *table = page->table();
    QCOMPARE(page->findChild<QTableWidget *>(), table);
    QCOMPARE(table->columnCount(), 3);
    QStringList headers;
    for (int column = 0; column < 3; ++column)
        headers << table->horizontalHeaderItem(column)->text();
    QCOMPARE(headers, (QStringList{"Startup Entry", "Publisher", "Impact"}));
    QCOMPARE(page->findChild<QLineEdit *>(), page->searchField());
    const auto buttons = page->findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.at(0)->text(), QStringLiteral("Open Startup Apps Settings"));
}

void TestStartupPage::startupFilter_data()
{
    // A row may type several searches in turn; the visible rows are those left after the last one.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QList<int>>("visible");
    // Found through the publisher Microsoft Corporation in rows 1 and 2, and in spite of the
    // capital letter.
    QTest::newRow("micro") << QStringList{"micro"} << QList<int>{1, 2};
    QTest::newRow("HIGH") << QStringList{"HIGH"} << QList<int>{3};
    // The search goes by the text shown, so the word displayed for a missing publisher can be
    // found too.
    QTest::newRow("unknown publisher") << QStringList{"unknown"} << QList<int>{0, 4};
    QTest::newRow("no match") << QStringList{"no such entry"} << QList<int>{};
    QTest::newRow("cleared") << QStringList{"no such entry", ""} << QList<int>{0, 1, 2, 3, 4};
    // Taken as typed: the surrounding spaces are part of the search.
    QTest::newRow("untrimmed") << QStringList{" Discord "} << QList<int>{};
}

void TestStartupPage::startupFilter()
{
    QFETCH(QStringList, typed);
    QFETCH(QList<int>, visible);
    QLineEdit *search = page->searchField();
    QTableWidget *table = page->table();
    QCOMPARE(search->placeholderText(), QStringLiteral("Search startup entries..."));
    // Rows come from the read begun at construction; typing starts only once all five are there.
    QTRY_COMPARE(table->rowCount(), 5);

    for (const QString &text : typed) {
        // Emptied first so that each text replaces the last. For an empty text no key is pressed,
        // and this clear alone must bring the rows back.
        search->clear();
        QTest::keyClicks(search, text);
    }

    QCOMPARE(visibleRows(table), visible);
    // The filter hides rows and leaves the count as it was.
    QCOMPARE(table->rowCount(), 5);
}

void TestStartupPage::startupCellsAreNotEditable()
{
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    page->pageShown();
    QTableWidget *table = page->table();
    QTRY_COMPARE(table->rowCount(), 5);
    QTableWidgetItem *item = table->item(2, 0);
    QVERIFY(item);
    const QString before = item->text();
    // The rectangle is in viewport coordinates, which is why the clicks below go to the viewport
    // and not to the table.
    const QPoint cell = table->visualItemRect(item).center();

    // Tries the usual ways into a cell editor in turn: click, double click, the edit key and plain
    // typing.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::keyClick(table, Qt::Key_F2);
    QTest::keyClicks(table, QStringLiteral("edited"));
    QTest::keyClick(table, Qt::Key_Return);

    // An open text editor would be a line edit inside the viewport. The page's search field is not
    // in there and does not count.
    QVERIFY(table->viewport()->findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(item->text(), before);
    // The cell can still be selected. value(0) gives null on an empty selection, so that case
    // fails the comparison without an invalid index.
    QCOMPARE(table->selectedItems().value(0), item);
}

void TestStartupPage::startupTableListsTheReadersEntries()
{
    QTableWidget *table = page->table();
    QTRY_COMPARE(table->rowCount(), 5);
    // Indexed by table row below, so the wait for exactly five rows has to succeed first; when it
    // fails, it leaves the function.
    const QStringList expected[] = {
        {"Discord", "Unknown", "Not measured"},
        {"OneDrive", "Microsoft Corporation", "Not measured"},
        {"Security Notification", "Microsoft Corporation", "Not measured"},
        {"Steam Client Bootstrapper", "Highland Games Ltd.", "Not measured"},
        {"Updater", "Unknown", "Not measured"},
    };
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < 3; ++column)
            QCOMPARE(table->item(row, column)->text(), expected[row].at(column));
}

void TestStartupPage::startupTableIsReadAgainWhenShown()
{
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QLineEdit *search = page->searchField();
    QTableWidget *table = page->table();
    QTRY_COMPARE(table->rowCount(), 5);
    QTRY_COMPARE(readsSoFar(true), readsSoFar(false)); // the read when the page was built
    // init() does not reset the counts, so they carry over from earlier tests and only the
    // difference from here on means anything.
    const int built = readsSoFar(false);
    page->pageShown();
    QTRY_COMPARE(readsSoFar(true), built + 1);
    QTest::keyClicks(search, QStringLiteral("sync"));
    // None of the first five entries contains the word; the new list below has one that does.
    QCOMPARE(visibleRows(table), QList<int>{});

    {
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        startupEntries.entries = {{"Backup", "Acme"}, {"Sync Client", ""}};
    }
    // Not read again until shown again.
    QTest::qWait(100);
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(readsSoFar(false), built + 1);
    page->pageShown();

    QTRY_COMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Sync Client"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Unknown"));
    // The search typed before stays in force on the new rows.
    QCOMPARE(visibleRows(table), QList<int>{1});
}

void TestStartupPage::startupEntriesAreReadOffTheGuiThread()
{
    // The page of init() goes first, its read with it, before the reader is held up.
    page.reset();
    // These locals are shared with the reader thread through the hook and are guarded by
    // gateMutex.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    bool waiting = false;
    std::thread::id reader;
    auto setGate = [&](bool value) {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = value;
        gateChanged.notify_all();
    };
    auto readerWaits = [&] {
        std::lock_guard<std::mutex> lock(gateMutex);
        return waiting;
    };
    // The hook refers to locals of this function, so it must be gone before they are. A destructor
    // does this even when a failed check returns early, and hold, declared after them, is
    // destroyed before them.
    struct Hold
    {
        fake::Startup &startup;
        ~Hold()
        {
            std::lock_guard<std::mutex> lock(startup.mutex);
            startup.onRead = nullptr;
        }
    } hold{startupEntries};
    {
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        startupEntries.onRead = [&] {
            std::unique_lock<std::mutex> gate(gateMutex);
            // Stored under the lock before waiting turns true, so once readerWaits() has returned
            // true the id can be read here.
            reader = std::this_thread::get_id();
            waiting = true;
            // The wait gives up gateMutex while it sleeps, so readerWaits() and setGate() can take
            // it. The ten-second limit ends the hold if the gate is never opened.
            gateChanged.wait_for(gate, std::chrono::seconds(10), [&] { return open; });
            waiting = false;
        };
    }
    // The page is built and answers while the read is held up.
    page = std::make_unique<StartupPage>(actions.get(), nullptr);
    QTableWidget *table = page->table();
    QTRY_VERIFY(readerWaits());
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(reader != std::this_thread::get_id());
    setGate(true);
    QTRY_COMPARE(table->rowCount(), 5);

    // A page closed while a read runs waits for it before the services go.
    setGate(false);
    page->pageShown();
    QTRY_VERIFY(readerWaits());
    // page.reset() blocks this thread until the read ends, so another thread has to open the gate.
    // The delay lets the reset begin first.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        setGate(true);
    });
    page.reset();
    int reads = 0;
    int finished = 0;
    {
        // Counted before the join: had the page not waited, the held read would still be missing
        // from finishedReads here.
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        reads = startupEntries.reads;
        finished = startupEntries.finishedReads;
    }
    // A std::thread must be joined before it is destroyed. The comparison comes after because it
    // returns on failure.
    opener.join();
    QCOMPARE(finished, reads);
}

QTEST_MAIN(TestStartupPage)
#include "tst_startuppage.moc"
