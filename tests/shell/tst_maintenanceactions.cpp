#include "mainwindow_testkit.h"

#include "support/fake_platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

using testkit::AnsweringWindow;

namespace {

// These are positions in the window's page stack, handed by page() to QStackedWidget::widget(). If
// the pages are reordered, these numbers have to follow, or button() searches the wrong page.
constexpr int kCleaner = 1;
constexpr int kStartup = 2;
constexpr int kNetwork = 5;

// The fixed tail of the memory-pressure messages, kept apart so that the data rows show just the
// figures that differ.
const QString kSuggestion = QStringLiteral(". Suggestion: close heavy background apps via Task Manager.");

// Reduces each recorded emission to its first argument, so that a whole run of the bar compares as
// one list such as {10, 100}. QProgressBar emits valueChanged only when the value differs, so
// setting the same value twice leaves one entry.
QList<int> intsOf(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &call : spy)
        values << call.at(0).toInt();
    return values;
}

// Restores an environment variable when it goes.
class EnvGuard
{
public:
    // The old value is read here, so the guard has to be constructed before the test changes the
    // variable.
    explicit EnvGuard(const char *name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    // qgetenv() returns an empty array both for an unset and for an empty variable. m_had tells
    // the two apart, so a variable that was unset is removed again and not left behind as empty.
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; a string literal does.
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

// Writes one byte, so the file is not empty. The folder must exist already, since QFile does not
// create it; a failed open or a short write gives false, and the caller's QVERIFY stops the test
// there.
bool makeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

// Lets QTest carry the optional through QVariant in a data column. It has to stand at global scope
// and before the addColumn() and QFETCH that use the type.
Q_DECLARE_METATYPE(std::optional<platform::MemoryStatus>)

// The actions through the buttons of the pages that own them, reported
// through the window's log and toasts.
class TestMaintenanceActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandReportsOnce_data();
    void commandReportsOnce();
    void flushDnsTwiceRunsTwoProcesses();
    void declinedQuestionChangesNothing_data();
    void declinedQuestionChangesNothing();
    void cleanTempOnFixture();
    void cleanTempReportsSkippedRoots();
    void emptyRecycleBin_data();
    void emptyRecycleBin();
    void ramFreeReportsPressure_data();
    void ramFreeReportsPressure();
    void openActions_data();
    void openActions();
    void openingWaitsForNothing();
    void buttonsSayWhatTheyDoHere_data();
    void buttonsSayWhatTheyDoHere();

private:
    QWidget *page(int index) const;
    QPushButton *button(int pageIndex, const QString &text) const;
    QStringList logAfterReady() const;

    // Member order matters from here on: each fake is declared before the guard built from it and
    // so outlives it, and the window, declared after them, is destroyed before them.
    fake::Processes processes;
    fake::Installed<platform::ProcessServices> processGuard{processes};
    // Windows' commands and pages unless a test says otherwise; nothing real
    // is ever opened or asked.
    fake::NetworkMaintenance network = fake::NetworkMaintenance::windowsCommands();
    fake::Installed<platform::NetworkMaintenanceServices> networkGuard{network};
    fake::Desktop desktop;
    fake::Installed<platform::DesktopServices> desktopGuard{desktop};
    std::unique_ptr<AnsweringWindow> window;
    // This pointer and the next lead into the current window's widget tree. init() finds them anew
    // for each row, and they dangle once that window is gone, so a test that replaces the window
    // must not use them or logAfterReady() afterwards.
    QTextEdit *activityLog = nullptr;
    QProgressBar *progress = nullptr;
};

void TestMaintenanceActions::initTestCase()
{
    // Test mode points QStandardPaths at separate locations, so a run does not read or overwrite
    // the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    testkit::keepLookupsOffline();
    processes.table = {{1, "init"}};
}

// The desktop fake is shared by all tests, so its choices and records are cleared first. The
// window is built after that, so that anything it asks while starting up gets this row's state and
// not what the previous row left.
void TestMaintenanceActions::init()
{
    desktop.choices.clear();
    desktop.opened.clear();
    desktop.folderChoices.clear();
    // Opening succeeds unless a test replaces this function, as openActions() does for its failing
    // targets.
    desktop.onOpen = [](const platform::NativeString &) { return true; };
    desktop.useWindowsChoices("C:\\Windows\\Prefetch");
    window = std::make_unique<AnsweringWindow>();
    QVERIFY(testkit::settle(*window));
    activityLog = page(kCleaner)->findChild<QTextEdit *>();
    progress = page(kCleaner)->findChild<QProgressBar *>();
    QVERIFY(activityLog);
    QVERIFY(progress);
    // The expected sequences depend on this start: from 0, setting 10 and then 100 gives two
    // changes. A bar already at 10 would not report the first.
    QCOMPARE(progress->value(), 0);
}

// The order counts: the window goes first, then deletions still queued are carried out, and only
// then can the toasts be expected to be gone. One left over would turn up in the next row's
// summaries.
void TestMaintenanceActions::cleanup()
{
    window.reset();
    testkit::flushDeletions();
    QVERIFY(testkit::shownToasts().isEmpty());
}

// Gives null when the content layer or the stack is not found, or when the index is out of range.
// Only direct children are searched for the stack, so a stacked widget nested inside a page is not
// taken for it.
QWidget *TestMaintenanceActions::page(int index) const
{
    auto *content = window->findChild<QWidget *>(QStringLiteral("contentLayer"));
    auto *stack = content ? content->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return stack ? stack->widget(index) : nullptr;
}

// Matches the whole caption and returns the first hit, or null. The search is limited to one page
// because captions repeat: "Flush DNS" is on both the cleaner and the network page. The page
// itself must exist.
QPushButton *TestMaintenanceActions::button(int pageIndex, const QString &text) const
{
    const auto buttons = page(pageIndex)->findChildren<QPushButton *>();
    for (QPushButton *candidate : buttons)
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// Drops the greeting only where it is the first entry, so that a test compares just what its own
// click added. A "Ready." further down would stay and fail the comparison.
QStringList TestMaintenanceActions::logAfterReady() const
{
    QStringList messages = testkit::logMessages(activityLog);
    if (!messages.isEmpty() && messages.first() == QLatin1String("Ready."))
        messages.removeFirst();
    return messages;
}

void TestMaintenanceActions::commandReportsOnce_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QStringList>("command"); // as the platform chooses it; empty: nothing here does it
    QTest::addColumn<QByteArray>("script");   // empty: the program is missing
    // Each entry is the title and the text of a question joined by a bar, in the order asked.
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("toasts");
    QTest::addColumn<QList<int>>("bar");

    const QStringList noQuestion;
    const QStringList winsockQuestion{QStringLiteral("Reset Winsock|Reset Winsock now?\nThis may require restart.")};
    // Each result takes the place of its "Running..." toast.
    const QStringList flushToasts{QStringLiteral("Flush DNS | Done | Done [OK]")};
    const QStringList flushLog{QStringLiteral("Flush DNS: Running..."), QStringLiteral("Flush DNS: Done")};
    // Flush DNS moves the bar to 10 at the start and to 100 at the end, even when the program
    // cannot be started. Renewing and resetting leave the bar alone, so their rows expect an empty
    // list.
    const QList<int> tenThenHundred{10, 100};
    const QStringList flushDns{"ipconfig", "/flushdns"};
    const QStringList renewIp{"ipconfig", "/renew"};
    const QStringList resetWinsock{"netsh", "winsock", "reset"};
    const QStringList none;

    QTest::newRow("flush dns, cleaner") << kCleaner << "Flush DNS" << flushDns << QByteArray("exit 0")
                                        << noQuestion << "/flushdns" << flushLog << flushToasts << tenThenHundred;
    QTest::newRow("flush dns, network page")
        << kNetwork << "Flush DNS" << flushDns << QByteArray("exit 0") << noQuestion << "/flushdns" << flushLog
        << flushToasts << tenThenHundred;
    QTest::newRow("renew ip exits 1")
        << kCleaner << "Renew IP" << renewIp << QByteArray("exit 1") << noQuestion << "/renew"
        << QStringList{"Renew IP: Running...", "Renew IP: Failed"}
        << QStringList{"Renew IP | Failed | Failed [X]"} << QList<int>{};
    // The shell kills itself, so the process ends by a signal and not with an exit code. That is
    // reported in the same words as a program that could not be started, unlike the plain "Failed"
    // of exit code 1.
    QTest::newRow("renew ip crashes")
        << kCleaner << "Renew IP" << renewIp << QByteArray("kill -KILL $$") << noQuestion << "/renew"
        << QStringList{"Renew IP: Running...", "Renew IP: Failed to start."}
        << QStringList{"Renew IP | Failed to start. | Failed [X]"} << QList<int>{};
    // The wording "(restart recommended)" depends on the flag that commandReportsOnce() sets for
    // the reset task; the same exit code 0 reads plain "Done" for the other tasks.
    QTest::newRow("reset winsock")
        << kCleaner << "Reset Winsock" << resetWinsock << QByteArray("exit 0") << winsockQuestion << "winsock reset"
        << QStringList{"Reset Winsock: Running...", "Reset Winsock: Done (restart recommended)"}
        << QStringList{"Reset Winsock | Done (restart recommended) | Done [OK]"} << QList<int>{};
    // The button is called Reset Network, but it shares its task with Reset Winsock, so the
    // question, log and toast carry that name.
    QTest::newRow("reset network fails")
        << kNetwork << "Reset Network" << resetWinsock << QByteArray("exit 1") << winsockQuestion << "winsock reset"
        << QStringList{"Reset Winsock: Running...", "Reset Winsock: Failed"}
        << QStringList{"Reset Winsock | Failed | Failed [X]"} << QList<int>{};
    // A command is offered but no script is given: the action announces that it is running before
    // it learns that the program is missing.
    QTest::newRow("flush dns, no ipconfig")
        << kCleaner << "Flush DNS" << flushDns << QByteArray() << noQuestion << ""
        << QStringList{"Flush DNS: Running...", "Flush DNS: Failed to start."}
        << QStringList{"Flush DNS | Failed to start. | Failed [X]"} << tenThenHundred;
    // What another system offers runs and reports the same way.
    QTest::newRow("flush dns through resolvectl")
        << kCleaner << "Flush DNS" << QStringList{"resolvectl", "flush-caches"} << QByteArray("exit 0") << noQuestion
        << "flush-caches" << flushLog
        << flushToasts << tenThenHundred;
    QTest::newRow("renew through nmcli")
        << kCleaner << "Renew IP" << QStringList{"nmcli", "device", "connect", "eth0"} << QByteArray("exit 0")
        << noQuestion << "device connect eth0" << QStringList{"Renew IP: Running...", "Renew IP: Done"}
        << QStringList{"Renew IP | Done | Done [OK]"} << QList<int>{};
    // Nothing here does it: said so, nothing asked or run, no progress.
    QTest::newRow("flush dns, not available")
        << kCleaner << "Flush DNS" << none << QByteArray("exit 0") << noQuestion << ""
        << QStringList{"Flush DNS: Not available on this system."}
        << QStringList{"Flush DNS | Not available on this system. | Failed [X]"} << QList<int>{};
    // A script is given although no command is offered. The test then puts a recording ipconfig on
    // the path, and the empty call list shows that the action did not fall back to it.
    QTest::newRow("renew ip, not available")
        << kCleaner << "Renew IP" << none << QByteArray("exit 0") << noQuestion << ""
        << QStringList{"Renew IP: Not available on this system."}
        << QStringList{"Renew IP | Not available on this system. | Failed [X]"} << QList<int>{};
    QTest::newRow("reset winsock, not available")
        << kCleaner << "Reset Winsock" << none << QByteArray("exit 0") << noQuestion << ""
        << QStringList{"Reset Winsock: Not available on this system."}
        << QStringList{"Reset Winsock | Not available on this system. | Failed [X]"} << QList<int>{};
    QTest::newRow("reset network, not available")
        << kNetwork << "Reset Network" << none << QByteArray("exit 0") << noQuestion << ""
        << QStringList{"Reset Winsock: Not available on this system."}
        << QStringList{"Reset Winsock | Not available on this system. | Failed [X]"} << QList<int>{};
}

void TestMaintenanceActions::commandReportsOnce()
{
    QFETCH(int, pageIndex);
    QFETCH(QString, buttonText);
    QFETCH(QStringList, command);
    QFETCH(QByteArray, script);
    QFETCH(QStringList, questions);
    QFETCH(QString, arguments);
    QFETCH(QStringList, log);
    QFETCH(QStringList, toasts);
    QFETCH(QList<int>, bar);

    // The caption decides the task. Whatever is neither Flush DNS nor Renew IP counts as the
    // reset, which covers both Reset Winsock and Reset Network; a row with a new caption would
    // land there too.
    const platform::NetworkTask taskId = buttonText == QLatin1String("Flush DNS") ? platform::NetworkTask::FlushDns
        : buttonText == QLatin1String("Renew IP")                              ? platform::NetworkTask::RenewAddress
                                                                               : platform::NetworkTask::ResetStack;
    fake::NetworkMaintenance offered;
    // Only the task under test is offered. With an empty command the map stays empty, and that is
    // how the platform says that nothing here does it.
    if (!command.isEmpty()) {
        platform::MaintenanceCommand chosen;
        // The first word is the program and the rest are its arguments: {"nmcli", "device",
        // "connect", "eth0"} gives the program nmcli with three arguments.
        chosen.command.program = command.first().toStdString();
        for (const QString &argument : command.mid(1))
            chosen.command.arguments.push_back(argument.toStdString());
        chosen.restartRecommended = taskId == platform::NetworkTask::ResetStack;
        offered.commands[taskId] = chosen;
    }
    // Takes the place of the fixture's Windows commands until the end of this row. It must be in
    // place before the click, which looks up the command.
    fake::Installed<platform::NetworkMaintenanceServices> offeredGuard(offered);

    testkit::StandInTools tools;
    QVERIFY(tools.isValid());
    const QString program = command.isEmpty() ? QStringLiteral("ipconfig") : command.first();
    if (script.isEmpty()) {
        tools.makeOnlyOnPath();
    } else {
        // The call is recorded beside the script itself, and before the row's own script runs. The
        // order is needed: after "exit 0" or "kill -KILL $$" no further line would be reached.
        QVERIFY(tools.add(program, "echo \"$@\" >> \"$(dirname \"$0\")/calls.txt\"\n" + script));
        tools.putFirstOnPath();
    }

    QPushButton *target = button(pageIndex, buttonText);
    QVERIFY(target);
    // The spy is attached before the click because the first change of the bar can come while the
    // click is still being handled.
    QSignalSpy barSpy(progress, &QProgressBar::valueChanged);
    target->click();

    // The end of the process is reported through the event loop, so the log is polled for up to
    // five seconds. Its last line marks the action as finished, and the plain comparisons below
    // rely on that.
    QTRY_COMPARE_WITH_TIMEOUT(logAfterReady(), log, 5000);
    QCOMPARE(window->questions, questions);
    QCOMPARE(intsOf(barSpy), bar);
    QCOMPARE(tools.linesOf(QStringLiteral("calls.txt")), arguments.isEmpty() ? QStringList() : QStringList{arguments});
    QTRY_COMPARE(testkit::toastSummaries(), toasts);
    // The process objects are children of the window. None may be left over, or they would pile up
    // with each click.
    QTRY_VERIFY(window->findChildren<QProcess *>().isEmpty());

    // A report arriving later than the first would show up here.
    QTest::qWait(100);
    QCOMPARE(logAfterReady(), log);
}

void TestMaintenanceActions::flushDnsTwiceRunsTwoProcesses()
{
    testkit::StandInTools tools;
    // "$$" is the process number of the shell, so each run leaves its own mark. The sleep keeps
    // the first run alive while the second click is handled, which makes the two overlap.
    QVERIFY(tools.add(QStringLiteral("ipconfig"), "echo $$ >> \"$(dirname \"$0\")/pids.txt\"\nsleep 0.3\nexit 0"));
    tools.putFirstOnPath();

    QPushButton *flush = button(kCleaner, QStringLiteral("Flush DNS"));
    QVERIFY(flush);
    flush->click();
    flush->click();
    // No event has been processed since the clicks, so neither process can have been reported as
    // finished and both must still be there.
    QCOMPARE(window->findChildren<QProcess *>().size(), 2);
    QCOMPARE(testkit::toastSummaries(), (QStringList{"Flush DNS | Running ipconfig /flushdns | Running...",
                                                     "Flush DNS | Running ipconfig /flushdns | Running..."}));

    // Both starts come before either end, since the second click does not wait for the first
    // process. A version that queued the clicks would log Running, Done, Running, Done.
    const QStringList expected{"Flush DNS: Running...", "Flush DNS: Running...", "Flush DNS: Done",
                               "Flush DNS: Done"};
    QTRY_COMPARE_WITH_TIMEOUT(logAfterReady(), expected, 5000);
    const QStringList pids = tools.linesOf(QStringLiteral("pids.txt"));
    QCOMPARE(pids.size(), 2);
    // Two log entries alone could come from one process reported twice; two different numbers show
    // that two were run.
    QVERIFY(pids.at(0) != pids.at(1));
    QTRY_COMPARE(testkit::toastSummaries(),
                 (QStringList{"Flush DNS | Done | Done [OK]", "Flush DNS | Done | Done [OK]"}));
    QTRY_VERIFY(window->findChildren<QProcess *>().isEmpty());
    QTest::qWait(100);
    QCOMPARE(logAfterReady(), expected);
}

// The rows are the buttons that ask before acting. Each question is written as title and text
// joined by a bar, the form in which the window records it.
void TestMaintenanceActions::declinedQuestionChangesNothing_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("question");

    QTest::newRow("clean temp") << kCleaner << "Clean Temp" << "Confirm|Delete temp files?";
    QTest::newRow("empty recycle bin") << kCleaner << "Empty Recycle Bin" << "Confirm|Empty Recycle Bin?";
    QTest::newRow("reset winsock") << kCleaner << "Reset Winsock"
                                   << "Reset Winsock|Reset Winsock now?\nThis may require restart.";
    QTest::newRow("reset network") << kNetwork << "Reset Network"
                                   << "Reset Winsock|Reset Winsock now?\nThis may require restart.";
    QTest::newRow("prefetch") << kCleaner << "Open Prefetch Folder"
                              << "Open Prefetch|Open Prefetch folder only? No files will be deleted.";
}

void TestMaintenanceActions::declinedQuestionChangesNothing()
{
    QFETCH(int, pageIndex);
    QFETCH(QString, buttonText);
    QFETCH(QString, question);

    // Should No be ignored, nothing real is touched: every service is a fake.
    fake::Shell shell;
    fake::FileSystem files;
    fake::Environment environment;
    // Neither folder exists, so there would be nothing to delete even if the answer were ignored.
    environment.variables[L"TEMP"] = L"/nonexistent-temp";
    environment.systemTemp = std::filesystem::path("/nonexistent-windows/Temp");
    fake::Installed<platform::ShellServices> shellGuard(shell);
    fake::Installed<platform::FileSystemServices> filesGuard(files);
    fake::Installed<platform::EnvironmentServices> environmentGuard(environment);
    testkit::StandInTools tools;
    // Records any call of netsh, the program the fixture offers for the reset; the file has to
    // stay absent or empty.
    QVERIFY(tools.add(QStringLiteral("netsh"), "echo \"$@\" >> \"$(dirname \"$0\")/calls.txt\""));
    tools.putFirstOnPath();

    // The window answers No from here on. It need not be set back, because init() builds a new
    // window for the next row.
    window->answer = false;
    QSignalSpy barSpy(progress, &QProgressBar::valueChanged);
    QPushButton *target = button(pageIndex, buttonText);
    QVERIFY(target);
    target->click();
    // Something that must not happen cannot be polled for, so late work gets a fixed time to show
    // itself before the checks.
    QTest::qWait(150);

    // Comparing the whole list also shows that the question was put just once and that no second
    // one followed.
    QCOMPARE(window->questions, QStringList{question});
    QCOMPARE(logAfterReady(), QStringList());
    QCOMPARE(barSpy.count(), 0);
    QCOMPARE(progress->value(), 0);
    QCOMPARE(testkit::toastSummaries(), QStringList());
    QVERIFY(window->findChildren<QProcess *>().isEmpty());
    QCOMPARE(tools.linesOf(QStringLiteral("calls.txt")), QStringList());
    QCOMPARE(shell.recycleCalls, 0);
    QVERIFY(desktop.opened.empty());
    QCOMPARE(files.sessions, 0);
}

void TestMaintenanceActions::cleanTempOnFixture()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(makeFile(temp.filePath(QStringLiteral("a.tmp"))));
    QVERIFY(makeFile(temp.filePath(QStringLiteral("b.log"))));
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(makeFile(temp.filePath(QStringLiteral("sub/c.txt"))));
    // The guard has to come before qputenv(), or it would save the fixture's path as the old
    // value. It is also destroyed before the temporary folder, so TEMP does not name a removed
    // folder afterwards.
    EnvGuard tempGuard("TEMP");
    qputenv("TEMP", QFile::encodeName(temp.path()));

    QSignalSpy barSpy(progress, &QProgressBar::valueChanged);
    // No file-system fake is installed here, so real files are deleted, and only under the folder
    // TEMP now names. The work is done when click() returns, which is why the log, bar and folder
    // are compared without waiting.
    button(kCleaner, QStringLiteral("Clean Temp"))->click();

    QCOMPARE(window->questions, QStringList{QStringLiteral("Confirm|Delete temp files?")});
    QCOMPARE(intsOf(barSpy), (QList<int>{10, 100}));
    // The fixture has four entries: a.tmp, b.log, the folder sub and sub/c.txt in it. The report
    // counts three, so the folder and the file inside it do not both count.
    const QStringList expectedLog{"Cleaning temp files...", "Temp cleaned. Deleted 3 items."};
    QCOMPARE(logAfterReady(), expectedLog);
    // Hidden entries are listed too, so that a leftover one would not pass unnoticed.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // The library's announcements arrive through the event loop, after the work.
    const QStringList expectedToasts{"Clean Temp | Done | Done [OK]"};
    QTRY_COMPARE(testkit::toastSummaries(), expectedToasts);
    QTest::qWait(100);
    QCOMPARE(testkit::toastSummaries(), expectedToasts);
    QCOMPARE(logAfterReady(), expectedLog);
}

void TestMaintenanceActions::cleanTempReportsSkippedRoots()
{
    // TEMP pointing above the user's home must be left alone and said so.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("home")));
    QVERIFY(makeFile(temp.filePath(QStringLiteral("keep.txt"))));
    fake::Environment environment;
    // TEMP is the temporary folder and the home is the folder "home" inside it, so emptying TEMP
    // would take the home with it.
    environment.variables[L"TEMP"] = temp.path().toStdWString();
    environment.home = std::filesystem::path(temp.filePath(QStringLiteral("home")).toStdWString());
    fake::FileSystem files;
    fake::Installed<platform::EnvironmentServices> environmentGuard(environment);
    fake::Installed<platform::FileSystemServices> filesGuard(files);

    button(kCleaner, QStringLiteral("Clean Temp"))->click();

    QCOMPARE(logAfterReady(), (QStringList{"Cleaning temp files...", "Skipped unsafe TEMP folder: " + temp.path(),
                                           "Temp cleaned. Deleted 0 items."}));
    // Checked on both sides: the fake was asked to remove nothing, and the real file is still on
    // the disk.
    QVERIFY(files.removals.empty());
    QVERIFY(QFile::exists(temp.filePath(QStringLiteral("keep.txt"))));
    // The bar runs to its end although the folder was skipped; only the log and the toast tell the
    // difference.
    QCOMPARE(progress->value(), 100);
    // Nothing was cleaned, and the result toast, in the place of the running one, says so.
    QTRY_COMPARE(testkit::toastSummaries(), QStringList{"Clean Temp | Skipped (unsafe TEMP folder) | Failed [X]"});
}

void TestMaintenanceActions::emptyRecycleBin_data()
{
    QTest::addColumn<bool>("emptied");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("resultToast");

    QTest::newRow("emptied") << true << "Recycle Bin emptied." << "Recycle Bin | Done | Done [OK]";
    QTest::newRow("shell fails") << false << "Recycle Bin failed." << "Recycle Bin | Failed | Failed [X]";
}

void TestMaintenanceActions::emptyRecycleBin()
{
    QFETCH(bool, emptied);
    QFETCH(QString, logLine);
    QFETCH(QString, resultToast);

    fake::Shell shell;
    // Decides what the fake shell answers when asked to empty the bin, and so which of the two
    // reports is expected.
    shell.recycleEmptied = emptied;
    fake::Installed<platform::ShellServices> shellGuard(shell);

    QSignalSpy barSpy(progress, &QProgressBar::valueChanged);
    button(kCleaner, QStringLiteral("Empty Recycle Bin"))->click();

    // One call, also when it fails: the action does not try again by itself.
    QCOMPARE(shell.recycleCalls, 1);
    QCOMPARE(intsOf(barSpy), (QList<int>{10, 100}));
    QCOMPARE(logAfterReady(), (QStringList{"Emptying Recycle Bin...", logLine}));
    QTRY_COMPARE(testkit::toastSummaries(), QStringList{resultToast});
}

void TestMaintenanceActions::ramFreeReportsPressure_data()
{
    QTest::addColumn<std::optional<platform::MemoryStatus>>("memory");
    QTest::addColumn<QString>("message");

    // 64 bits are needed, as 16 * GiB is 2 to the power of 34. The messages print this binary unit
    // as "GB".
    constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;
    // Without a reading the figures fall back to zero, and the message is still given in full.
    QTest::newRow("query fails") << std::optional<platform::MemoryStatus>()
                                 << "Memory pressure: 0% | Used 0 B / 0 B" + kSuggestion;
    // The fields are total, available and load in percent. Used memory is derived, 16 - 6 = 10
    // GiB, while the 63 is passed on as given; 10 of 16 would be 62.5%.
    QTest::newRow("16 GiB, 6 available")
        << std::optional<platform::MemoryStatus>({16 * GiB, 6 * GiB, 63})
        << "Memory pressure: 63% | Used 10.0 GB / 16.0 GB" + kSuggestion;
    // 1 GiB less 2 GiB would wrap round to a huge number in unsigned arithmetic. The row requires
    // 0 B used instead, with the percentage still as given.
    QTest::newRow("more available than total")
        << std::optional<platform::MemoryStatus>({GiB, 2 * GiB, 5})
        << "Memory pressure: 5% | Used 0 B / 1.0 GB" + kSuggestion;
}

void TestMaintenanceActions::ramFreeReportsPressure()
{
    QFETCH(std::optional<platform::MemoryStatus>, memory);
    QFETCH(QString, message);

    fake::MemoryDisk memoryDisk;
    memoryDisk.memory = memory;
    fake::Installed<platform::MemoryDiskServices> memoryGuard(memoryDisk);

    QSignalSpy barSpy(progress, &QProgressBar::valueChanged);
    button(kCleaner, QStringLiteral("RAM Free (Safe)"))->click();

    QCOMPARE(logAfterReady(), QStringList{message});
    // Here the toast is compared straight after the click and is already the final one: reading
    // the memory has no running stage, and the bar does not move either.
    QCOMPARE(testkit::toastSummaries(), QStringList{"RAM Free (Safe) | " + message + " | Done [OK]"});
    QCOMPARE(barSpy.count(), 0);
}

void TestMaintenanceActions::openActions_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("temp"); // empty: TEMP is not set
    QTest::addColumn<QString>("tool"); // what opens it where it is no page of the system's own
    QTest::addColumn<QStringList>("launches"); // the first word of each; none: not available
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("logLine");

    const QString temp = QStringLiteral("/fixture/temp");
    const QString edge = QStringLiteral("msedge://settings/clearBrowserData");
    const QString chrome = QStringLiteral("chrome://settings/clearBrowserData");
    const QString windows; // the system's own pages: Windows' choices
    // A marker and not a command: openActions() sees it and leaves the Windows choices that init()
    // made. The tool column is not read in those rows.
    const QStringList asChosen{QStringLiteral("<as chosen>")};

    QTest::newRow("storage sense") << kCleaner << "Open Storage Sense" << temp << windows << asChosen
                                   << QStringList() << QStringList{"ms-settings:storagesense"}
                                   << "Storage Sense | Opened Windows Storage Sense. | Done [OK]"
                                   << "Opened Storage Sense.";
    // The target stands in both lists because the desktop records an attempt to open it even when
    // the attempt fails.
    QTest::newRow("storage sense fails") << kCleaner << "Open Storage Sense" << temp << windows << asChosen
                                         << QStringList{"ms-settings:storagesense"}
                                         << QStringList{"ms-settings:storagesense"}
                                         << "Storage Sense | Could not open Storage Sense. | Failed [X]"
                                         << "Failed opening Storage Sense.";
    QTest::newRow("temp folder") << kCleaner << "Open Temp Folder" << temp << windows << asChosen << QStringList()
                                 << QStringList{temp} << "Temp Folder | Opened TEMP folder. | Done [OK]"
                                 << "Opened TEMP folder.";
    // Without TEMP there is no path to hand over, so the action reports failure and the list of
    // opened targets stays empty.
    QTest::newRow("temp folder, TEMP unset") << kCleaner << "Open Temp Folder" << QString() << windows << asChosen
                                             << QStringList() << QStringList()
                                             << "Temp Folder | Could not open TEMP folder. | Failed [X]"
                                             << "Failed opening TEMP folder.";
    QTest::newRow("prefetch") << kCleaner << "Open Prefetch Folder" << temp << windows << asChosen << QStringList()
                              << QStringList{"C:\\Windows\\Prefetch"}
                              << "Prefetch Folder | Opened Prefetch folder. | Done [OK]" << "Opened Prefetch folder.";
    // Both pages are tried in turn, and one that opens is enough for success. The next row refuses
    // both, and only then is the helper reported as failed.
    QTest::newRow("browser, only chrome") << kCleaner << "Browser Cache Helper" << temp << windows << asChosen
                                          << QStringList{edge} << QStringList{edge, chrome}
                                          << "Browser Cache Helper | Opened browser clear-data pages. | Done [OK]"
                                          << "Opened browser cache helper pages.";
    QTest::newRow("browser, none") << kCleaner << "Browser Cache Helper" << temp << windows << asChosen
                                   << QStringList{edge, chrome} << QStringList{edge, chrome}
                                   << "Browser Cache Helper | No supported browser page opened. | Failed [X]"
                                   << "Failed opening browser cache helper.";
    QTest::newRow("startup apps, cleaner") << kCleaner << "Startup Apps Settings" << temp << windows << asChosen
                                           << QStringList() << QStringList{"ms-settings:startupapps"}
                                           << "Startup Apps | Opened Startup Apps settings. | Done [OK]"
                                           << "Opened Startup Apps settings.";
    QTest::newRow("startup apps, startup page fails")
        << kStartup << "Open Startup Apps Settings" << temp << windows << asChosen
        << QStringList{"ms-settings:startupapps"} << QStringList{"ms-settings:startupapps"}
        << "Startup Apps | Could not open Startup Apps settings. | Failed [X]"
        << "Failed opening Startup Apps settings.";
    QTest::newRow("windows security") << kCleaner << "Open Windows Security" << temp << windows << asChosen
                                      << QStringList() << QStringList{"windowsdefender:"}
                                      << "Windows Security | Opened Windows Security. | Done [OK]"
                                      << "Opened Windows Security.";

    // A tool of this machine: named in the toast and, with how it was
    // started, in the log.
    QTest::newRow("disk usage analyser") << kCleaner << "Open Storage Sense" << temp << "Disk Usage Analyzer"
                                         << QStringList{"baobab"} << QStringList() << QStringList{"baobab"}
                                         << "Storage Sense | Opened Disk Usage Analyzer. | Done [OK]"
                                         << "Opened Storage Sense: Disk Usage Analyzer (baobab).";
    // The log names the tool and its command on failure as well, while the toast keeps to the
    // general wording.
    QTest::newRow("firewall settings do not start")
        << kCleaner << "Open Windows Security" << temp << "Firewall Configuration" << QStringList{"gufw"}
        << QStringList{"gufw"} << QStringList{"gufw"} << "Windows Security | Could not open Windows Security. | Failed [X]"
        << "Failed opening Windows Security: Firewall Configuration (gufw).";
    QTest::newRow("default browser's page") << kCleaner << "Browser Cache Helper" << temp << "Firefox"
                                            << QStringList{"firefox"} << QStringList() << QStringList{"firefox"}
                                            << "Browser Cache Helper | Opened the clear-data page of Firefox. | Done [OK]"
                                            << "Opened browser cache helper pages: Firefox (firefox).";
    // Nothing here opens it.
    QTest::newRow("prefetch, not available") << kCleaner << "Open Prefetch Folder" << temp << "" << QStringList()
                                             << QStringList() << QStringList()
                                             << "Prefetch Folder | Not available on this system. | Failed [X]"
                                             << "Prefetch Folder: Not available on this system.";
    QTest::newRow("startup apps, not available")
        << kStartup << "Open Startup Apps Settings" << temp << "" << QStringList() << QStringList() << QStringList()
        << "Startup Apps | Not available on this system. | Failed [X]" << "Startup Apps: Not available on this system.";
}

void TestMaintenanceActions::openActions()
{
    QFETCH(int, pageIndex);
    QFETCH(QString, buttonText);
    QFETCH(QString, temp);
    QFETCH(QString, tool);
    QFETCH(QStringList, launches);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, opened);
    QFETCH(QString, toast);
    QFETCH(QString, logLine);

    // The list is captured by value, since the function stays in the shared desktop fake after
    // this test function has returned. Going through a path turns the platform's native string,
    // wide or narrow, into one that compares with the row's.
    desktop.onOpen = [failing](const platform::NativeString &target) {
        return !failing.contains(QString::fromStdString(std::filesystem::path(target).string()));
    };
    // For the other rows a choice is put together by hand. Each launch becomes a command of a
    // single word; with no launches the choice stays empty, which stands for not available.
    if (launches != QStringList{QStringLiteral("<as chosen>")}) {
        platform::OpenChoice choice;
        for (const QString &launch : launches)
            choice.launches.push_back({std::filesystem::path(launch.toStdString()).native()});
        choice.tool = tool.toStdString();
        // The same choice is set for each target in this list, so a row need not say which one its
        // button uses. The temp folder is not among them, as its path comes from TEMP.
        for (const platform::OpenTarget target :
             {platform::OpenTarget::StorageSettings, platform::OpenTarget::PrefetchFolder,
              platform::OpenTarget::StartupSettings, platform::OpenTarget::SecuritySettings,
              platform::OpenTarget::BrowserClearData})
            desktop.choices[target] = choice;
    }
    fake::Environment environment;
    // An empty column leaves TEMP out of the fake altogether, which is different from setting it
    // to an empty value.
    if (!temp.isEmpty())
        environment.variables[L"TEMP"] = temp.toStdWString();
    fake::Installed<platform::EnvironmentServices> environmentGuard(environment);

    QPushButton *target = button(pageIndex, buttonText);
    QVERIFY(target);
    target->click();

    // What opens the target may be chosen away from the window's thread, so the result is waited
    // for. The log and the opened targets are then compared once, without polling.
    QTRY_COMPARE(testkit::toastSummaries(), QStringList{toast});
    QCOMPARE(logAfterReady(), QStringList{logLine});
    QStringList openedTargets;
    for (const platform::NativeString &item : desktop.opened)
        openedTargets << QString::fromStdString(std::filesystem::path(item).string());
    QCOMPARE(openedTargets, opened);
}

// Choosing what opens a target may ask another program; the window goes on
// meanwhile, and reports once the choice is made.
void TestMaintenanceActions::openingWaitsForNothing()
{
    // A desktop whose choose() blocks until the test calls release(). The mutex guards the flag
    // "open"; "choosing" is atomic because the test reads it without taking the lock.
    struct SlowDesktop : fake::Desktop
    {
        std::mutex gate;
        std::condition_variable released;
        bool open = false;
        std::atomic<bool> choosing{false};

        // This has to run on another thread than the click: on the window's own thread it would
        // wait for a release() that the test could never reach.
        platform::OpenChoice choose(platform::OpenTarget target) override
        {
            // Set before the wait, so the test can tell that the choice has begun and is now held
            // up.
            choosing = true;
            std::unique_lock<std::mutex> lock(gate);
            // The predicate is checked before sleeping and after each wake-up, so a release() that
            // came first is not missed and a spurious wake-up does not let the choice through.
            released.wait(lock, [this] { return open; });
            return fake::Desktop::choose(target);
        }
        void release()
        {
            // The flag is changed under the lock. Otherwise the change could fall between the
            // waiter's check and its going to sleep, and the notification would be lost.
            std::lock_guard<std::mutex> lock(gate);
            open = true;
            released.notify_all();
        }
    };
    SlowDesktop slow;
    slow.useWindowsChoices("C:\\Windows\\Prefetch");
    fake::Installed<platform::DesktopServices> slowGuard(slow);

    button(kCleaner, QStringLiteral("Open Storage Sense"))->click();
    // Back from the click while the choice is still being made.
    QTRY_VERIFY(slow.choosing.load());
    bool ticked = false;
    // A zero timer fires only when the event loop turns. Its tick, while the choice is still
    // blocked, shows that the window goes on handling events.
    QTimer::singleShot(0, window.get(), [&] { ticked = true; });
    QTRY_VERIFY(ticked);
    QCOMPARE(logAfterReady(), QStringList());

    // Until this call nothing may be logged. Afterwards the worker finishes its choice and the
    // window reports it.
    slow.release();
    QTRY_COMPARE(logAfterReady(), QStringList{QStringLiteral("Opened Storage Sense.")});
    QCOMPARE(testkit::toastSummaries(), QStringList{"Storage Sense | Opened Windows Storage Sense. | Done [OK]"});
}

void TestMaintenanceActions::buttonsSayWhatTheyDoHere_data()
{
    QTest::addColumn<bool>("windowsNames");
    QTest::newRow("Windows names are the system's own") << true;
    QTest::newRow("elsewhere") << false;
}

// Where the actions' Windows names are not the system's own, each button says
// what it does here, or why it cannot; an open button with nothing to open
// is disabled. Windows keeps its texts as they are.
void TestMaintenanceActions::buttonsSayWhatTheyDoHere()
{
    QFETCH(bool, windowsNames);

    fake::Desktop here;
    fake::NetworkMaintenance commands = fake::NetworkMaintenance::windowsCommands();
    if (windowsNames) {
        here.useWindowsChoices("C:\\Windows\\Prefetch");
    } else {
        here.words = platform::SystemVocabulary{"/", false};
        // Builds a choice with one launch, whose words are the program and its arguments. The tool
        // tips below show the tool's name and then those words joined by spaces, as in "Firefox
        // (firefox about:preferences#privacy)".
        auto choiceOf = [](const char *tool, std::vector<std::string> words) {
            platform::OpenChoice choice;
            choice.launches.push_back(std::move(words));
            choice.tool = tool;
            return choice;
        };
        here.choices[platform::OpenTarget::StorageSettings] = choiceOf("Disk Usage Analyzer", {"baobab"});
        here.choices[platform::OpenTarget::StartupSettings] =
            choiceOf("Startup Applications", {"gnome-session-properties"});
        here.choices[platform::OpenTarget::BrowserClearData] =
            choiceOf("Firefox", {"firefox", "about:preferences#privacy"});
        // The folder to open is added after these words, which gives "nautilus /fixture/temp" in
        // the tip of the temp folder button.
        here.folderOpener = {"nautilus"};
        here.folderTool = "Files";
        // Nothing for Prefetch and the firewall, nor to renew or reset.
        commands.commands.erase(platform::NetworkTask::RenewAddress);
        // With its entry gone, the task counts as not available, and the button's tip has to give
        // the reason in place of a command.
        commands.commands.erase(platform::NetworkTask::ResetStack);
        commands.commands[platform::NetworkTask::FlushDns] = {{"resolvectl", {"flush-caches"}}, false};
    }
    fake::Installed<platform::DesktopServices> hereGuard(here);
    fake::Installed<platform::NetworkMaintenanceServices> commandsGuard(commands);
    fake::Environment environment;
    environment.variables[L"TEMP"] = L"/fixture/temp";
    fake::Installed<platform::EnvironmentServices> environmentGuard(environment);

    // init() built its window on the fixture's fakes, so a second one is made once this row's
    // guards are in place, and its texts come from them. The new window is complete before the old
    // one is destroyed.
    window = std::make_unique<AnsweringWindow>();
    QVERIFY(testkit::settle(*window));

    const QStringList cardTitles = testkit::cardTitles(window.get());
    QVERIFY(cardTitles.contains(windowsNames ? QStringLiteral("System Disk (C:)") : QStringLiteral("System Disk (/)")));
    // The other system's title is ruled out too, so a window showing both would fail.
    QVERIFY(!cardTitles.contains(windowsNames ? QStringLiteral("System Disk (/)") : QStringLiteral("System Disk (C:)")));

    QStringList startupTexts;
    for (const QLabel *label : page(kStartup)->findChildren<QLabel *>())
        startupTexts << label->text();
    QVERIFY(startupTexts.contains(
        windowsNames ? QStringLiteral("Read-only startup listing with safe helper actions. Use Windows Startup "
                                      "settings to toggle reliably.")
                     : QStringLiteral("Read-only startup listing with safe helper actions. Use your desktop's "
                                      "startup settings to toggle reliably.")));

    struct Expected
    {
        int page;
        const char *button;
        // Applies where the names are not the system's own; with Windows names the loop below
        // expects the button to be enabled whatever stands here.
        bool enabled;
        const char *tip; // where the names are not the system's own
    };
    // Renew and reset stay enabled although their commands were erased: a click on them reports
    // that they are not available. Only the open buttons without a choice, Prefetch and Windows
    // Security, are disabled.
    const Expected expected[] = {
        {kCleaner, "Open Storage Sense", true,
         "Storage Sense is the storage tool of Windows; here this opens Disk Usage Analyzer (baobab)."},
        {kCleaner, "Open Temp Folder", true, "Opens the temp folder in Files (nautilus /fixture/temp)."},
        {kCleaner, "Open Prefetch Folder", false,
         "Prefetch is the folder of start-up traces Windows keeps; this system has none."},
        {kCleaner, "Browser Cache Helper", true,
         "Opens the clear-data page of the default browser: Firefox (firefox about:preferences#privacy)."},
        {kCleaner, "Startup Apps Settings", true,
         "Opens where the desktop keeps its startup entries: Startup Applications (gnome-session-properties)."},
        {kStartup, "Open Startup Apps Settings", true,
         "Opens where the desktop keeps its startup entries: Startup Applications (gnome-session-properties)."},
        {kCleaner, "Open Windows Security", false, "No firewall settings tool is installed."},
        {kCleaner, "Flush DNS", true, "Clears the system's cache of name look-ups: resolvectl flush-caches"},
        {kNetwork, "Flush DNS", true, "Clears the system's cache of name look-ups: resolvectl flush-caches"},
        {kCleaner, "Renew IP", true,
         "Nothing here can renew the address (no network manager or DHCP client, or no adapter with the "
         "default route)."},
        {kCleaner, "Reset Winsock", true, "Winsock is the network stack of Windows; this system has none to reset."},
        {kNetwork, "Reset Network", true, "Winsock is the network stack of Windows; this system has none to reset."},
        {kCleaner, "Empty Recycle Bin", true, "Empties the Trash."},
    };
    for (const Expected &e : expected) {
        // The page is part of the key, as Flush DNS is listed for two pages and both must carry
        // the same tip.
        QPushButton *b = button(e.page, QString::fromLatin1(e.button));
        QVERIFY2(b, e.button);
        // Windows: every page opens, and no text is added.
        QCOMPARE(b->isEnabled(), windowsNames || e.enabled);
        QCOMPARE(b->toolTip(), windowsNames ? QString() : QString::fromLatin1(e.tip));
    }
}

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestMaintenanceActions)
#include "tst_maintenanceactions.moc"
