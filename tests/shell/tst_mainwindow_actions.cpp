/*
 * Presses the action buttons of the Cleaner, Startup and Network pages and checks what each press
 * leaves behind: the question asked, the log lines, the progress bar values, the toasts and the
 * calls that reach the system. Each test gets a new AnsweringWindow, which records questions and
 * answers them itself, so no dialog blocks the run. Command buttons start real child processes,
 * but the programs are small scripts placed on PATH; other services are replaced by fakes for the
 * length of a test. Fakes, scripts and signal spies must be in place before the click, since much
 * of the work happens inside it.
 */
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

#include <memory>
#include <optional>

using testkit::AnsweringWindow;

namespace {

// Positions in the window's page stack; they must follow the page order there.
constexpr int kCleaner = 1;
constexpr int kStartup = 2;
constexpr int kNetwork = 5;

// Ends the message in each memory row, including the one where the query fails.
const QString kSuggestion = QStringLiteral(". Suggestion: close heavy background apps via Task Manager.");

QStringList fromWide(const std::vector<std::wstring> &items)
{
    QStringList list;
    for (const std::wstring &item : items)
        list << QString::fromStdWString(item);
    return list;
}

// Collects the first argument of each recorded signal. QProgressBar emits valueChanged only when
// the value differs, so setting the same value twice leaves one entry.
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
    // Keeps whether the variable was set apart from its value, because qgetenv() gives an empty
    // array both for an unset variable and for an empty one.
    explicit EnvGuard(const char *name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is stored without copying the text, so the name must outlive the guard; a string
    // literal does.
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

// Writes one byte and reports whether that worked. The parent folder must exist, since QFile does
// not create it.
bool makeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

// Lets a QVariant carry this type, which the data table of ramFreeReportsPressure() needs for its
// memory column.
Q_DECLARE_METATYPE(std::optional<platform::MemoryStatus>)

class TestMainWindowActions : public QObject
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

private:
    QWidget *page(int index) const;
    QPushButton *button(int pageIndex, const QString &text) const;
    QStringList logAfterReady() const;

    fake::Processes processes;
    // Declared after the fake it installs and before the window. Members are destroyed in reverse
    // order, so the window goes first, then the guard, then the fake.
    fake::Installed<platform::ProcessServices> processGuard{processes};
    std::unique_ptr<AnsweringWindow> window;
    // Both widgets belong to the Cleaner page of the current window and are looked up again in
    // init(). Actions on other pages are checked through them too.
    QTextEdit *activityLog = nullptr;
    QProgressBar *progress = nullptr;
};

void TestMainWindowActions::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    testkit::keepLookupsOffline();
    processes.table = {{1, "init"}};
}

// No test here calls show(): QPushButton::click() works on a button that is not visible.
void TestMainWindowActions::init()
{
    window = std::make_unique<AnsweringWindow>();
    activityLog = page(kCleaner)->findChild<QTextEdit *>();
    progress = page(kCleaner)->findChild<QProgressBar *>();
    QVERIFY(activityLog);
    QVERIFY(progress);
    // The bar starts at 0, so a first step to 10 is a change that the spies record.
    QCOMPARE(progress->value(), 0);
}

// The toast helpers take no window argument, so a toast that outlived its window would turn up in
// the next test's list. Hence the window and pending deletions go first, and the check for
// leftovers comes last.
void TestMainWindowActions::cleanup()
{
    window.reset();
    testkit::flushDeletions();
    QVERIFY(testkit::shownToasts().isEmpty());
}

// Gives null when the stack is not found or the index is out of range.
QWidget *TestMainWindowActions::page(int index) const
{
    auto *content = window->findChild<QWidget *>(QStringLiteral("contentLayer"));
    auto *stack = content ? content->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return stack ? stack->widget(index) : nullptr;
}

// Compares the full visible text and returns the first match, or null when no button has it. The
// page itself must exist, as its pointer is used unchecked.
QPushButton *TestMainWindowActions::button(int pageIndex, const QString &text) const
{
    const auto buttons = page(pageIndex)->findChildren<QPushButton *>();
    for (QPushButton *candidate : buttons)
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// Drops the start-up entry only where it stands first, so a later "Ready." would still show up as
// an unexpected message.
QStringList TestMainWindowActions::logAfterReady() const
{
    QStringList messages = testkit::logMessages(activityLog);
    if (!messages.isEmpty() && messages.first() == QLatin1String("Ready."))
        messages.removeFirst();
    return messages;
}

// Toasts are listed in alphabetical order, not in order of appearance: "Done" and "Failed" stand
// before "Running...", though they appear after it. New rows must keep to that.
void TestMainWindowActions::commandReportsOnce_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("script"); // empty: the tool is missing
    QTest::addColumn<QStringList>("questions");
    // The one line that the script records for its call; empty when no call may take place.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("toasts");
    // An empty list means that the bar must not move at all.
    QTest::addColumn<QList<int>>("bar");

    const QStringList noQuestion;
    const QStringList winsockQuestion{QStringLiteral("Reset Winsock|Reset Winsock now?\nThis may require restart.")};
    const QStringList flushToasts{QStringLiteral("Flush DNS | Done | Done [OK]"),
                                  QStringLiteral("Flush DNS | Running ipconfig /flushdns | Running...")};
    const QStringList flushLog{QStringLiteral("Flush DNS: Running..."), QStringLiteral("Flush DNS: Done")};
    // Among these commands only Flush DNS moves the bar, and it reaches 100 even in the row where
    // the tool cannot be started.
    const QList<int> tenThenHundred{10, 100};

    QTest::newRow("flush dns, cleaner") << kCleaner << "Flush DNS" << "ipconfig" << QByteArray("exit 0")
                                        << noQuestion << "/flushdns" << flushLog << flushToasts << tenThenHundred;
    QTest::newRow("flush dns, network page")
        << kNetwork << "Flush DNS" << "ipconfig" << QByteArray("exit 0") << noQuestion << "/flushdns" << flushLog
        << flushToasts << tenThenHundred;
    QTest::newRow("renew ip exits 1")
        << kCleaner << "Renew IP" << "ipconfig" << QByteArray("exit 1") << noQuestion << "/renew"
        << QStringList{"Renew IP: Running...", "Renew IP: Failed"}
        << QStringList{"Renew IP | Failed | Failed [X]", "Renew IP | Running ipconfig /renew | Running..."}
        << QList<int>{};
    // The script kills its own shell, so the process ends by a signal and not with an exit code.
    // The expected text is the same as for a missing tool, unlike the plain "Failed" for exit code
    // 1.
    QTest::newRow("renew ip crashes")
        << kCleaner << "Renew IP" << "ipconfig" << QByteArray("kill -KILL $$") << noQuestion << "/renew"
        << QStringList{"Renew IP: Running...", "Renew IP: Failed to start."}
        << QStringList{"Renew IP | Failed to start. | Failed [X]", "Renew IP | Running ipconfig /renew | Running..."}
        << QList<int>{};
    QTest::newRow("reset winsock")
        << kCleaner << "Reset Winsock" << "netsh" << QByteArray("exit 0") << winsockQuestion << "winsock reset"
        << QStringList{"Reset Winsock: Running...", "Reset Winsock: Done (restart recommended)"}
        << QStringList{"Reset Winsock | Done (restart recommended) | Done [OK]",
                       "Reset Winsock | Running netsh winsock reset | Running..."}
        << QList<int>{};
    // This button runs the same action as Reset Winsock on the Cleaner page, so question, log and
    // toasts carry that name.
    QTest::newRow("reset network fails")
        << kNetwork << "Reset Network" << "netsh" << QByteArray("exit 1") << winsockQuestion << "winsock reset"
        << QStringList{"Reset Winsock: Running...", "Reset Winsock: Failed"}
        << QStringList{"Reset Winsock | Failed | Failed [X]", "Reset Winsock | Running netsh winsock reset | Running..."}
        << QList<int>{};
    QTest::newRow("flush dns, no ipconfig")
        << kCleaner << "Flush DNS" << "ipconfig" << QByteArray() << noQuestion << ""
        << QStringList{"Flush DNS: Running...", "Flush DNS: Failed to start."}
        << QStringList{"Flush DNS | Failed to start. | Failed [X]", "Flush DNS | Running ipconfig /flushdns | Running..."}
        << tenThenHundred;
}

// Follows one click to its end: one pair of log lines, one recorded call, two toasts and no
// process left over.
void TestMainWindowActions::commandReportsOnce()
{
    QFETCH(int, pageIndex);
    QFETCH(QString, buttonText);
    QFETCH(QString, tool);
    QFETCH(QByteArray, script);
    QFETCH(QStringList, questions);
    QFETCH(QString, arguments);
    QFETCH(QStringList, log);
    QFETCH(QStringList, toasts);
    QFETCH(QList<int>, bar);

    testkit::StandInTools tools;
    QVERIFY(tools.isValid());
    if (script.isEmpty()) {
        // No script is added here, so looking up the tool on PATH finds nothing.
        tools.makeOnlyOnPath();
    } else {
        // The arguments are written next to the script before the row's own line runs, so a call
        // is recorded even when the tool then fails or is killed. The Flush DNS rows leave the
        // line "/flushdns".
        QVERIFY(tools.add(tool, "echo \"$@\" >> \"$(dirname \"$0\")/calls.txt\"\n" + script));
        tools.putFirstOnPath();
    }

    QPushButton *target = button(pageIndex, buttonText);
    QVERIFY(target);
    // Attached before the click, because the step to 10 may come while click() is still running.
    QSignalSpy barSpy(progress, &QProgressBar::valueChanged);
    target->click();

    QTRY_COMPARE_WITH_TIMEOUT(logAfterReady(), log, 5000);
    QCOMPARE(window->questions, questions);
    QCOMPARE(intsOf(barSpy), bar);
    // Comparing the whole file also proves the number of runs: a second call would add a second
    // line.
    QCOMPARE(tools.linesOf(QStringLiteral("calls.txt")), arguments.isEmpty() ? QStringList() : QStringList{arguments});
    QTRY_COMPARE(testkit::toastSummaries(), toasts);
    // Finished processes must be removed from the window, or they would pile up with each command.
    QTRY_VERIFY(window->findChildren<QProcess *>().isEmpty());

    // A report arriving later than the first would show up here.
    QTest::qWait(100);
    QCOMPARE(logAfterReady(), log);
}

void TestMainWindowActions::flushDnsTwiceRunsTwoProcesses()
{
    testkit::StandInTools tools;
    // The sleep makes the two runs overlap, and each shell writes its own process id first, so two
    // different lines prove two processes.
    QVERIFY(tools.add(QStringLiteral("ipconfig"), "echo $$ >> \"$(dirname \"$0\")/pids.txt\"\nsleep 0.3\nexit 0"));
    tools.putFirstOnPath();

    QPushButton *flush = button(kCleaner, QStringLiteral("Flush DNS"));
    QVERIFY(flush);
    flush->click();
    flush->click();
    // No events are handled between the clicks and this line, so neither process can have been
    // reported as finished yet.
    QCOMPARE(window->findChildren<QProcess *>().size(), 2);

    // For the same reason both "Running..." lines come before the first "Done".
    const QStringList expected{"Flush DNS: Running...", "Flush DNS: Running...", "Flush DNS: Done",
                               "Flush DNS: Done"};
    QTRY_COMPARE_WITH_TIMEOUT(logAfterReady(), expected, 5000);
    const QStringList pids = tools.linesOf(QStringLiteral("pids.txt"));
    QCOMPARE(pids.size(), 2);
    QVERIFY(pids.at(0) != pids.at(1));
    QTRY_COMPARE(testkit::toastSummaries(),
                 (QStringList{"Flush DNS | Done | Done [OK]", "Flush DNS | Done | Done [OK]",
                              "Flush DNS | Running ipconfig /flushdns | Running...",
                              "Flush DNS | Running ipconfig /flushdns | Running..."}));
    QTRY_VERIFY(window->findChildren<QProcess *>().isEmpty());
    QTest::qWait(100);
    QCOMPARE(logAfterReady(), expected);
}

// One row for each button that asks first. The question is written as title, a bar, then text, the
// form in which AnsweringWindow records it.
void TestMainWindowActions::declinedQuestionChangesNothing_data()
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

void TestMainWindowActions::declinedQuestionChangesNothing()
{
    QFETCH(int, pageIndex);
    QFETCH(QString, buttonText);
    QFETCH(QString, question);

    // Should No be ignored, nothing real is touched: every service is a fake.
    fake::Shell shell;
    fake::FileSystem files;
    fake::Environment environment;
    // A path that should not exist, so even a clean-up that ignored the answer would find no files
    // there.
    environment.variables[L"TEMP"] = L"/nonexistent-temp";
    environment.windowsDir = L"C:\\Windows";
    // The guards follow the fakes they install, so at the end of the test each is taken out before
    // its fake is destroyed.
    fake::Installed<platform::ShellServices> shellGuard(shell);
    fake::Installed<platform::FileSystemServices> filesGuard(files);
    fake::Installed<platform::EnvironmentServices> environmentGuard(environment);
    testkit::StandInTools tools;
    QVERIFY(tools.add(QStringLiteral("netsh"), "echo \"$@\" >> \"$(dirname \"$0\")/calls.txt\""));
    tools.putFirstOnPath();

    // Must be set before the click, as the question is asked and answered inside it.
    window->answer = false;
    QSignalSpy barSpy(progress, &QProgressBar::valueChanged);
    QPushButton *target = button(pageIndex, buttonText);
    QVERIFY(target);
    target->click();
    // Gives a process, toast or log line that arrives late the time to appear before the checks
    // for nothing.
    QTest::qWait(150);

    QCOMPARE(window->questions, QStringList{question});
    QCOMPARE(logAfterReady(), QStringList());
    QCOMPARE(barSpy.count(), 0);
    QCOMPARE(progress->value(), 0);
    QCOMPARE(testkit::toastSummaries(), QStringList());
    QVERIFY(window->findChildren<QProcess *>().isEmpty());
    QCOMPARE(tools.linesOf(QStringLiteral("calls.txt")), QStringList());
    QCOMPARE(shell.recycleCalls, 0);
    QVERIFY(shell.opened.empty());
    // Counts the times file clean-up was begun, so even a session that removed nothing would fail
    // the test.
    QCOMPARE(files.sessions, 0);
}

// Runs with the real file services: the files below are truly deleted, and pointing TEMP at the
// temporary folder is what keeps the clean-up there.
void TestMainWindowActions::cleanTempOnFixture()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(makeFile(temp.filePath(QStringLiteral("a.tmp"))));
    QVERIFY(makeFile(temp.filePath(QStringLiteral("b.log"))));
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(makeFile(temp.filePath(QStringLiteral("sub/c.txt"))));
    // Declared after the temporary folder, so TEMP gets its old value back before that folder is
    // removed.
    EnvGuard tempGuard("TEMP");
    qputenv("TEMP", QFile::encodeName(temp.path()));

    QSignalSpy barSpy(progress, &QProgressBar::valueChanged);
    button(kCleaner, QStringLiteral("Clean Temp"))->click();

    QCOMPARE(window->questions, QStringList{QStringLiteral("Confirm|Delete temp files?")});
    // Checked without waiting, which requires the whole clean-up to run inside click().
    QCOMPARE(intsOf(barSpy), (QList<int>{10, 100}));
    // Four entries were made, yet the count is 3: the folder sub and the file inside it do not
    // count as two.
    const QStringList expectedLog{"Cleaning temp files...", "Temp cleaned. Deleted 3 items."};
    QCOMPARE(logAfterReady(), expectedLog);
    // Hidden entries are listed too, so a leftover dot file would not be missed.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // The library's announcements arrive through the event loop, after the work.
    const QStringList expectedToasts{"Clean Temp | Done | Done [OK]", "Clean Temp | Running... | Running..."};
    QTRY_COMPARE(testkit::toastSummaries(), expectedToasts);
    QTest::qWait(100);
    QCOMPARE(testkit::toastSummaries(), expectedToasts);
    QCOMPARE(logAfterReady(), expectedLog);
}

void TestMainWindowActions::cleanTempReportsSkippedRoots()
{
    // TEMP pointing above the user's home must be left alone and said so.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("home")));
    QVERIFY(makeFile(temp.filePath(QStringLiteral("keep.txt"))));
    fake::Environment environment;
    environment.variables[L"TEMP"] = temp.path().toStdWString();
    // Home lies inside TEMP here: with TEMP at /x, home is /x/home. Emptying TEMP would therefore
    // take the home folder with it.
    environment.home = std::filesystem::path(temp.filePath(QStringLiteral("home")).toStdWString());
    fake::FileSystem files;
    fake::Installed<platform::EnvironmentServices> environmentGuard(environment);
    fake::Installed<platform::FileSystemServices> filesGuard(files);

    button(kCleaner, QStringLiteral("Clean Temp"))->click();

    QCOMPARE(logAfterReady(), (QStringList{"Cleaning temp files...", "Skipped unsafe TEMP folder: " + temp.path(),
                                           "Temp cleaned. Deleted 0 items."}));
    // Two separate proofs: the fake was not asked to remove anything, and the file on disk is
    // still there, so the fake was not bypassed either.
    QVERIFY(files.removals.empty());
    QVERIFY(QFile::exists(temp.filePath(QStringLiteral("keep.txt"))));
    // The bar finishes even when the folder was skipped; a value below 100 would look like work
    // still going on.
    QCOMPARE(progress->value(), 100);
    // Nothing was cleaned, and the result toast says so.
    QTRY_COMPARE(testkit::toastSummaries(),
                 (QStringList{"Clean Temp | Running... | Running...",
                              "Clean Temp | Skipped (unsafe TEMP folder) | Failed [X]"}));
}

void TestMainWindowActions::emptyRecycleBin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("resultToast");

    QTest::newRow("emptied") << 0 << "Recycle Bin emptied." << "Recycle Bin | Done | Done [OK]";
    // The constant is too large for an int and turns negative in the cast, to -2147467259. The
    // fake returns it as the status, and the row expects it to be reported as a failure.
    QTest::newRow("shell fails") << int(0x80004005) << "Recycle Bin failed." << "Recycle Bin | Failed | Failed [X]";
}

void TestMainWindowActions::emptyRecycleBin()
{
    QFETCH(int, status);
    QFETCH(QString, logLine);
    QFETCH(QString, resultToast);

    fake::Shell shell;
    shell.recycleStatus = status;
    fake::Installed<platform::ShellServices> shellGuard(shell);

    // The bar must pass through 10 and 100 whether the shell succeeds or fails; only the last log
    // line and the result toast differ.
    QSignalSpy barSpy(progress, &QProgressBar::valueChanged);
    button(kCleaner, QStringLiteral("Empty Recycle Bin"))->click();

    QCOMPARE(shell.recycleCalls, 1);
    QCOMPARE(intsOf(barSpy), (QList<int>{10, 100}));
    QCOMPARE(logAfterReady(), (QStringList{"Emptying Recycle Bin...", logLine}));
    QTRY_COMPARE(testkit::toastSummaries(), (QStringList{resultToast, "Recycle Bin | Running... | Running..."}));
}

void TestMainWindowActions::ramFreeReportsPressure_data()
{
    QTest::addColumn<std::optional<platform::MemoryStatus>>("memory");
    QTest::addColumn<QString>("message");

    // Kept in 64 bits, since 16 times this value does not fit in 32.
    constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;
    // An empty optional stands for a failed query; the message then shows zeros and the action
    // still reports success.
    QTest::newRow("query fails") << std::optional<platform::MemoryStatus>()
                                 << "Memory pressure: 0% | Used 0 B / 0 B" + kSuggestion;
    // Used is total minus available, 16 - 6 = 10. The percentage is the third field passed
    // through, not worked out from the sizes: 10 of 16 would be 62.5.
    QTest::newRow("16 GiB, 6 available")
        << std::optional<platform::MemoryStatus>({16 * GiB, 6 * GiB, 63})
        << "Memory pressure: 63% | Used 10.0 GB / 16.0 GB" + kSuggestion;
    // Here 1 - 2 would wrap round to a huge number in unsigned arithmetic, so the used size has to
    // stop at 0.
    QTest::newRow("more available than total")
        << std::optional<platform::MemoryStatus>({GiB, 2 * GiB, 5})
        << "Memory pressure: 5% | Used 0 B / 1.0 GB" + kSuggestion;
}

void TestMainWindowActions::ramFreeReportsPressure()
{
    QFETCH(std::optional<platform::MemoryStatus>, memory);
    QFETCH(QString, message);

    fake::MemoryDisk memoryDisk;
    memoryDisk.memory = memory;
    fake::Installed<platform::MemoryDiskServices> memoryGuard(memoryDisk);

    QSignalSpy barSpy(progress, &QProgressBar::valueChanged);
    button(kCleaner, QStringLiteral("RAM Free (Safe)"))->click();

    // One line and one toast, both there straight after the click; this action has no "Running..."
    // stage and leaves the bar alone.
    QCOMPARE(logAfterReady(), QStringList{message});
    QCOMPARE(testkit::toastSummaries(), QStringList{"RAM Free (Safe) | " + message + " | Done [OK]"});
    QCOMPARE(barSpy.count(), 0);
}

// The opened column lists each target that was tried, in order, including those that fail. No row
// sets an answer, so the Prefetch row relies on AnsweringWindow saying yes by default.
void TestMainWindowActions::openActions_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("temp"); // empty: TEMP is not set
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("logLine");

    const QString temp = QStringLiteral("/fixture/temp");
    const QString edge = QStringLiteral("msedge://settings/clearBrowserData");
    const QString chrome = QStringLiteral("chrome://settings/clearBrowserData");

    QTest::newRow("storage sense") << kCleaner << "Open Storage Sense" << temp << QStringList()
                                   << QStringList{"ms-settings:storagesense"}
                                   << "Storage Sense | Opened Windows Storage Sense. | Done [OK]"
                                   << "Opened Storage Sense.";
    QTest::newRow("storage sense fails") << kCleaner << "Open Storage Sense" << temp
                                         << QStringList{"ms-settings:storagesense"}
                                         << QStringList{"ms-settings:storagesense"}
                                         << "Storage Sense | Could not open Storage Sense. | Failed [X]"
                                         << "Failed opening Storage Sense.";
    QTest::newRow("temp folder") << kCleaner << "Open Temp Folder" << temp << QStringList() << QStringList{temp}
                                 << "Temp Folder | Opened TEMP folder. | Done [OK]" << "Opened TEMP folder.";
    // Without TEMP there is no folder to open, so the shell must not be called at all.
    QTest::newRow("temp folder, TEMP unset") << kCleaner << "Open Temp Folder" << QString() << QStringList()
                                             << QStringList()
                                             << "Temp Folder | Could not open TEMP folder. | Failed [X]"
                                             << "Failed opening TEMP folder.";
    // The folder is built from the Windows directory that the fake environment supplies in the
    // test below.
    QTest::newRow("prefetch") << kCleaner << "Open Prefetch Folder" << temp << QStringList()
                              << QStringList{"C:\\Windows\\Prefetch"}
                              << "Prefetch Folder | Opened Prefetch folder. | Done [OK]" << "Opened Prefetch folder.";
    // A failed first page does not end the attempt: the second is still tried, and one that opens
    // is enough for success. The next row needs both to fail before the action reports failure.
    QTest::newRow("browser, only chrome") << kCleaner << "Browser Cache Helper" << temp << QStringList{edge}
                                          << QStringList{edge, chrome}
                                          << "Browser Cache Helper | Opened browser clear-data pages. | Done [OK]"
                                          << "Opened browser cache helper pages.";
    QTest::newRow("browser, none") << kCleaner << "Browser Cache Helper" << temp << QStringList{edge, chrome}
                                   << QStringList{edge, chrome}
                                   << "Browser Cache Helper | No supported browser page opened. | Failed [X]"
                                   << "Failed opening browser cache helper.";
    QTest::newRow("startup apps, cleaner") << kCleaner << "Startup Apps Settings" << temp << QStringList()
                                           << QStringList{"ms-settings:startupapps"}
                                           << "Startup Apps | Opened Startup Apps settings. | Done [OK]"
                                           << "Opened Startup Apps settings.";
    // The same action as in the row above, reached from the Startup page, where the button has a
    // longer label.
    QTest::newRow("startup apps, startup page fails")
        << kStartup << "Open Startup Apps Settings" << temp << QStringList{"ms-settings:startupapps"}
        << QStringList{"ms-settings:startupapps"}
        << "Startup Apps | Could not open Startup Apps settings. | Failed [X]"
        << "Failed opening Startup Apps settings.";
    QTest::newRow("windows security") << kCleaner << "Open Windows Security" << temp << QStringList()
                                      << QStringList{"windowsdefender:"}
                                      << "Windows Security | Opened Windows Security. | Done [OK]"
                                      << "Opened Windows Security.";
}

void TestMainWindowActions::openActions()
{
    QFETCH(int, pageIndex);
    QFETCH(QString, buttonText);
    QFETCH(QString, temp);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, opened);
    QFETCH(QString, toast);
    QFETCH(QString, logLine);

    fake::Shell shell;
    // Targets in the failing column return 2 and the others 42; the window has to read the first
    // as a failure and the second as opened.
    shell.onOpen = [failing](const std::wstring &target) {
        return failing.contains(QString::fromStdWString(target)) ? std::intptr_t{2} : std::intptr_t{42};
    };
    fake::Environment environment;
    // An empty column leaves the variable out of the fake altogether, which is a different case
    // from setting it to an empty string.
    if (!temp.isEmpty())
        environment.variables[L"TEMP"] = temp.toStdWString();
    environment.windowsDir = L"C:\\Windows";
    fake::Installed<platform::ShellServices> shellGuard(shell);
    fake::Installed<platform::EnvironmentServices> environmentGuard(environment);

    QPushButton *target = button(pageIndex, buttonText);
    QVERIFY(target);
    target->click();

    // The full list is compared, so an extra, missing or reordered target fails the row.
    QCOMPARE(fromWide(shell.opened), opened);
    QCOMPARE(testkit::toastSummaries(), QStringList{toast});
    QCOMPARE(logAfterReady(), QStringList{logLine});
}

QTEST_MAIN(TestMainWindowActions)
#include "tst_mainwindow_actions.moc"
