/*
 * Builds a CleanerPage with its own log and actions for each test, then checks the button grid,
 * the progress bar and log view, and that three buttons reach their actions. init() gives
 * MaintenanceActions a callback that records each question's title in asked and answers no, so a
 * click can be traced without its action going ahead. The fake shell and desktop are members of
 * the test object and stay the same for the whole run, while init() renews the rest.
 */
#include "shell/activitylog.h"
#include "shell/maintenanceactions.h"
#include "shell/pages/activitylogview.h"
#include "shell/pages/cleanerpage.h"

#include "shell/mainwindow_testkit.h"
#include "support/fake_platform.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// The page's own layout and wiring; what each action does is
// tst_maintenanceactions.
class TestCleanerPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void actionsGrid();
    void progressAndLog();
    void buttonsRunTheirActions();

private:
    QStringList asked;
    // Nothing is cleaned or run: every action asked about is declined.
    fake::Shell shell;
    // Must stay below shell: members are built in order and destroyed in reverse, so the guard
    // goes before the fake it was given.
    fake::Installed<platform::ShellServices> shellGuard{shell};
    fake::Desktop desktop;
    fake::Installed<platform::DesktopServices> desktopGuard{desktop};
    std::unique_ptr<ActivityLog> log;
    std::unique_ptr<MaintenanceActions> actions;
    std::unique_ptr<CleanerPage> page;
};

void TestCleanerPage::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    desktop.useWindowsChoices("C:\\Windows\\Prefetch");
}

void TestCleanerPage::init()
{
    asked.clear();
    log = std::make_unique<ActivityLog>();
    actions = std::make_unique<MaintenanceActions>(
        [this](const QString &title, const QString &) {
            asked << title;
            return false;
        },
        nullptr);
    // The page gets raw pointers to actions and log, so both are built first; with a null parent,
    // the unique_ptr is its sole owner.
    page = std::make_unique<CleanerPage>(actions.get(), log.get(), nullptr);
}

void TestCleanerPage::cleanup()
{
    // Reverse order of init(), so the page never outlives the objects it was handed.
    page.reset();
    actions.reset();
    log.reset();
}

void TestCleanerPage::actionsGrid()
{
    const QStringList rows[] = {
        {"Clean Temp", "Empty Recycle Bin", "Flush DNS"},
        {"RAM Free (Safe)", "Open Storage Sense", "Open Temp Folder"},
        {"Open Prefetch Folder", "Browser Cache Helper", "Renew IP"},
        {"Reset Winsock", "Startup Apps Settings", "Open Windows Security"},
    };
    auto *grid = page->findChild<QGridLayout *>();
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->columnCount(), 3);
    QCOMPARE(grid->horizontalSpacing(), 10);
    QCOMPARE(grid->verticalSpacing(), 10);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column) {
            auto *button = qobject_cast<QPushButton *>(grid->itemAtPosition(row, column)->widget());
            QVERIFY(button);
            QCOMPARE(button->text(), rows[row].at(column));
        }
    // The search covers the whole page, so a thirteenth button outside the 4 by 3 grid fails here.
    QCOMPARE(page->findChildren<QPushButton *>().size(), 12);

    QCOMPARE(testkit::cardTitles(page.get()), (QStringList{"Safe System Actions", "Activity Log"}));
}

void TestCleanerPage::progressAndLog()
{
    QProgressBar *progress = page->actionProgress();
    QCOMPARE(page->findChild<QProgressBar *>(), progress);
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(progress->value(), 0);
    // Emitted by the test itself, so no action has to run; the bar is expected to follow at once,
    // without an event loop.
    emit actions->progressChanged(10);
    QCOMPARE(progress->value(), 10);
    emit actions->progressChanged(100);
    QCOMPARE(progress->value(), 100);

    ActivityLogView *view = page->activityLogView();
    QCOMPARE(page->findChild<QTextEdit *>(), view);
    log->append(QStringLiteral("Ready."));
    // Only the end is compared, because a time stamp such as "[12:34:56] " comes before the
    // message.
    QVERIFY(view->toPlainText().endsWith(QLatin1String("] Ready.")));
}

// A declined question shows the button reached its action; nothing else runs.
void TestCleanerPage::buttonsRunTheirActions()
{
    QSignalSpy logged(actions.get(), &MaintenanceActions::logRequested);
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Clean Temp") || button->text() == QLatin1String("Empty Recycle Bin")
            || button->text() == QLatin1String("Open Prefetch Folder"))
            button->click();
    }
    // Titles arrive in click order, which is the order findChildren returns the buttons; the first
    // two share the title "Confirm".
    QCOMPARE(asked, (QStringList{"Confirm", "Confirm", "Open Prefetch"}));
    QCOMPARE(logged.count(), 0);
    QCOMPARE(shell.recycleCalls, 0);
}

QTEST_MAIN(TestCleanerPage)
#include "tst_cleanerpage.moc"
