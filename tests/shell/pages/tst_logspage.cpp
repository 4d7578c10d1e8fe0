/*
 * Exercises the export button of a log page against real files in temporary folders. A page
 * subclass answers the save dialog with a preset path and supplies a file object that can fail or
 * run a hook during writing. A fresh log, a page and a second view of the same log are built
 * before every test, and torn down with the log last. The export tests prepare a target, snapshot
 * the view, click, then compare the reported log line and the file system with what was there
 * before. Set the page's path, failure flag and hook before the click, because the export consumes
 * them during it.
 */
#include "shell/activitylog.h"
#include "shell/pages/activitylogview.h"
#include "shell/pages/logspage.h"

#include "shell/mainwindow_testkit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTime>

#include <functional>
#include <memory>
#include <utility>

namespace {

// Answers the save dialog itself and can hand the export a file whose writes
// fail after a successful open.
class ExportingPage : public LogsPage
{
public:
    using LogsPage::LogsPage;

    // Stands in for the user's choice in the dialog; an empty string means the dialog was
    // cancelled.
    QString chosenPath;
    // Read on each write rather than at creation, so opening the file still succeeds and the
    // failure first shows while data is written.
    bool failWrites = false;
    // Runs as the export writes its lines.
    std::function<void()> whileWriting;

protected:
    QString exportFileName() override { return chosenPath; }
    std::unique_ptr<QSaveFile> createExportFile(const QString &path) override
    {
        // Keeps a plain pointer to the page, so the page must outlive the file it hands out.
        struct ScriptedSaveFile : QSaveFile
        {
            ScriptedSaveFile(const QString &path, ExportingPage *page) : QSaveFile(path), owner(page) {}
            qint64 writeData(const char *data, qint64 size) override
            {
                // The hook is swapped out before it is called, so it runs once even if the export
                // writes in several pieces. It runs before the current bytes are passed on.
                if (owner->whileWriting)
                    std::exchange(owner->whileWriting, nullptr)();
                return owner->failWrites ? -1 : QSaveFile::writeData(data, size);
            }
            ExportingPage *owner;
        };
        return std::make_unique<ScriptedSaveFile>(path, this);
    }
};

// Splits a line into time and message: "[12:34:56] Ready." gives "12:34:56" and "Ready.".
const QRegularExpression kLinePattern(QStringLiteral("^\\[(\\d\\d:\\d\\d:\\d\\d)\\] (.*)$"),
                                      QRegularExpression::DotMatchesEverythingOption);

// Splitting an empty view still yields one empty string, so the result is never an empty list and
// last() on it is valid.
QStringList linesOf(QTextEdit *view)
{
    return view->toPlainText().split(QLatin1Char('\n'));
}

// Gives an empty string when the last line lacks the time prefix, so a comparison with a real
// message then fails.
QString lastMessage(QTextEdit *view)
{
    return kLinePattern.match(linesOf(view).last()).captured(2);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty. Comparing with the non-empty stale content
// therefore also catches a file that has vanished.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// System and hidden entries are included so that pipes, device nodes, broken links and leftover
// temporary files show up in the comparisons.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// At 105 bytes this exceeds the 61 bytes of the successful export ("\n" line ends), so overwriting
// without truncating would leave a visible tail.
const QByteArray kStaleContent = "an older export\nthat is longer than the log lines written here\n"
                                 "and must survive any failed export intact\n";

enum class Failure { FolderNotWritable, FolderIsAFile, WriteFails };

// What an export target may be besides a regular file.
enum class Target { Folder, Pipe, DeviceNode, DevNull };

// False covers a program that cannot start, one still running after ten seconds, a crash and a
// non-zero exit code. The exit status is tested first because the exit code means nothing after a
// crash.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// What an export must leave as it was: kind, link, times, and a folder's entries.
QString describe(const QString &path)
{
    // QFileInfo follows links for existence, kind and times, so a link is described by its target
    // plus the link fields. Nothing opens the file for reading, which could block on a pipe
    // without a writer.
    const QFileInfo info(path);
    QString text = QStringLiteral("exists %1 file %2 dir %3 link %4 -> %5 changed %6 modified %7")
                       .arg(info.exists())
                       .arg(info.isFile())
                       .arg(info.isDir())
                       .arg(info.isSymLink())
                       .arg(info.symLinkTarget())
                       .arg(info.metadataChangeTime().toMSecsSinceEpoch())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    if (info.isDir())
        text += QStringLiteral(" entries ") + entriesOf(path).join(QLatin1Char(','));
    return text;
}

} // namespace

// Lets the enums travel through the test data columns. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Target)

// The Logs page shows the log with the Cleaner page's view beside it.
class TestLogsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmptyWithItsButton();
    void exportReplacesExistingFile();
    void cancelledExportChangesNothing();
    void failedExportKeepsExistingFile_data();
    void failedExportKeepsExistingFile();
    void exportRefusesWhatIsNoRegularFile_data();
    void exportRefusesWhatIsNoRegularFile();
    void exportRefusesTargetReplacedWhileWriting();

private:
    void clickExport();

    // Declared before the page and the view, so it is also destroyed after them if cleanup has not
    // run.
    std::unique_ptr<ActivityLog> log;
    std::unique_ptr<ExportingPage> page;
    std::unique_ptr<ActivityLogView> activityLog;
    // Borrowed from the page: it dangles once cleanup resets the page, until the next init sets it
    // again.
    QTextEdit *logsView = nullptr;
};

void TestLogsPage::initTestCase()
{
    // Points Qt's standard locations at test folders, away from the user's own data, before any
    // log or page exists.
    QStandardPaths::setTestModeEnabled(true);
}

void TestLogsPage::init()
{
    log = std::make_unique<ActivityLog>();
    activityLog = std::make_unique<ActivityLogView>(log.get(), nullptr);
    page = std::make_unique<ExportingPage>(log.get(), nullptr);
    logsView = page->logView();
    QVERIFY(logsView);
    QCOMPARE(page->findChild<QTextEdit *>(), logsView);
    QVERIFY(logsView->isReadOnly());
    // Gives every test one known first line, so the views are not empty when a test starts.
    log->append(QStringLiteral("Ready."));
}

// The page and the view were built on a raw pointer to the log, so both go before it.
void TestLogsPage::cleanup()
{
    page.reset();
    activityLog.reset();
    log.reset();
}

// Searches below the parent of the log view, so the button must share that parent with the view or
// sit deeper under it.
void TestLogsPage::clickExport()
{
    QPushButton *exportButton = nullptr;
    for (QPushButton *button : logsView->parentWidget()->findChildren<QPushButton *>())
        if (button->text() == QLatin1String("Export Logs"))
            exportButton = button;
    QVERIFY(exportButton);
    QTest::mouseClick(exportButton, Qt::LeftButton);
}

void TestLogsPage::startsEmptyWithItsButton()
{
    // One line alone would also fit an empty view, so the message check that follows is what
    // proves the starting line is there.
    QCOMPARE(linesOf(logsView).size(), 1);
    QCOMPARE(lastMessage(logsView), QStringLiteral("Ready."));
    QCOMPARE(testkit::cardTitles(page.get()), QStringList{QStringLiteral("Logs / History")});
    QPushButton *exportButton = nullptr;
    for (QPushButton *button : page->findChildren<QPushButton *>())
        if (button->text() == QLatin1String("Export Logs"))
            exportButton = button;
    QVERIFY(exportButton);
}

void TestLogsPage::exportReplacesExistingFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("VeyraOptimizerLogs.txt"));
    QVERIFY(writeFile(path, kStaleContent));
    // Characters outside ASCII make the later comparison prove that the file is UTF-8.
    log->append(QStringLiteral("Grüße \u2713"));
    log->append(QStringLiteral("last line"));
    // Taken before the click, because the export appends its own report to the log and that line
    // must not be in the file.
    const QString logged = logsView->toPlainText();
    page->chosenPath = path;

    clickExport();

    const QByteArray bytes = readFile(path);
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    // Line ends may be written as "\r\n" on some platforms, while the view joins its lines with
    // "\n".
    QByteArray normalised = bytes;
    normalised.replace("\r\n", "\n");
    QCOMPARE(QString::fromUtf8(normalised), logged);
    QVERIFY(!bytes.endsWith('\n'));
    QVERIFY(bytes.endsWith("last line"));
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("VeyraOptimizerLogs.txt")});

    const QStringList lines = linesOf(logsView);
    // Three lines were logged, so the view must now hold four: the old ones and the report.
    QCOMPARE(lines.size(), logged.split(QLatin1Char('\n')).size() + 1);
    const auto reported = kLinePattern.match(lines.last());
    QVERIFY(reported.hasMatch());
    QCOMPARE(reported.captured(2), QStringLiteral("Logs exported: ") + path);
    // Both views are fed by the same log, so the report must reach the one beside the page too.
    QCOMPARE(activityLog->toPlainText(), logsView->toPlainText());
}

void TestLogsPage::cancelledExportChangesNothing()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A bare name from the dialog would land in the current folder.
    const QString previousCurrent = QDir::currentPath();
    // Makes the temporary folder the current one, so a file written under a relative name would
    // appear in the listing below.
    QVERIFY(QDir::setCurrent(folder.path()));
    log->append(QStringLiteral("something happened"));
    const QString before = logsView->toPlainText();
    page->chosenPath.clear();

    clickExport();

    QCOMPARE(logsView->toPlainText(), before);
    QCOMPARE(activityLog->toPlainText(), before);
    QVERIFY(entriesOf(folder.path()).isEmpty());
    // The current folder belongs to the whole process, and it should not be the temporary folder
    // when that is removed.
    QVERIFY(QDir::setCurrent(previousCurrent));
}

void TestLogsPage::failedExportKeepsExistingFile_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::newRow("folder not writable") << Failure::FolderNotWritable;
    QTest::newRow("folder is a file") << Failure::FolderIsAFile;
    QTest::newRow("write fails") << Failure::WriteFails;
}

void TestLogsPage::failedExportKeepsExistingFile()
{
    QFETCH(Failure, failure);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(folder));

    // "existing" is the file that must survive and "target" is the path exported to. They differ
    // in one case: the target becomes exports/notes/VeyraOptimizerLogs.txt, where "notes" is a
    // plain file and so cannot contain anything.
    QString existing = folder + QStringLiteral("/VeyraOptimizerLogs.txt");
    QString target = existing;
    if (failure == Failure::FolderIsAFile) {
        existing = folder + QStringLiteral("/notes");
        target = existing + QStringLiteral("/VeyraOptimizerLogs.txt");
    }
    QVERIFY(writeFile(existing, kStaleContent));
    const QStringList entries = entriesOf(folder);

    // Runs on every way out, including a failed check or a skip. Being declared after the
    // temporary folder, it is destroyed first, so the folder is writable again when its contents
    // are deleted.
    struct RestorePermissions
    {
        QString path;
        ~RestorePermissions()
        {
            if (!path.isEmpty())
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } restore;
    if (failure == Failure::FolderNotWritable) {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        restore.path = folder;
        // Some users, such as root, can write regardless of permission bits. The trial file
        // detects that, and the case is skipped since the export would not fail.
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("this user may write into folders without write permission");
        }
    }
    page->failWrites = failure == Failure::WriteFails;
    page->chosenPath = target;
    const QStringList before = linesOf(logsView);

    clickExport();

    const QStringList after = linesOf(logsView);
    QCOMPARE(after.size(), before.size() + 1);
    // The earlier lines must be untouched and exactly one line added, so a failure is reported
    // once.
    QCOMPARE(after.mid(0, before.size()), before);
    const auto reported = kLinePattern.match(after.last());
    QVERIFY(reported.hasMatch());
    QCOMPARE(reported.captured(2), QStringLiteral("Failed to export logs."));
    QCOMPARE(activityLog->toPlainText(), logsView->toPlainText());
    QCOMPARE(readFile(existing), kStaleContent);
    // Also catches a temporary file left behind by the abandoned export.
    QCOMPARE(entriesOf(folder), entries);
}

void TestLogsPage::exportRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("throughLink");

    // Two passes over four targets give eight rows, for example "a pipe" and "link to a pipe".
    for (bool link : {false, true}) {
        const char *how = link ? "link to " : "";
        QTest::addRow("%sa folder", how) << Target::Folder << link;
        QTest::addRow("%sa pipe", how) << Target::Pipe << link;
        QTest::addRow("%sa device node in the fixture", how) << Target::DeviceNode << link;
        QTest::addRow("%s/dev/null", how) << Target::DevNull << link;
    }
}

void TestLogsPage::exportRefusesWhatIsNoRegularFile()
{
    QFETCH(Target, target);
    QFETCH(bool, throughLink);

    QTemporaryDir fixture;
    QVERIFY(fixture.isValid());
    QString path = fixture.filePath(QStringLiteral("VeyraOptimizerLogs.txt"));
    switch (target) {
    case Target::Folder:
        QVERIFY(QDir().mkpath(path));
        QVERIFY(writeFile(path + QStringLiteral("/inside.txt"), kStaleContent));
        break;
    case Target::Pipe:
        // A missing mkfifo fails the test, whereas the device node below leads to a skip because
        // creating one needs privileges.
        QVERIFY(run(QStringLiteral("mkfifo"), {path}));
        break;
    case Target::DeviceNode:
        // The same device as /dev/null, in a place the test owns.
        if (!run(QStringLiteral("mknod"), {path, QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("3")}))
            QSKIP("making a device node needs root");
        break;
    case Target::DevNull:
        path = QStringLiteral("/dev/null");
        // Confirms the premise of the case: the path exists but is neither a regular file nor a
        // folder.
        QVERIFY(QFileInfo::exists(path) && !QFileInfo(path).isFile() && !QFileInfo(path).isDir());
        break;
    }
    QString chosen = path;
    if (throughLink) {
        chosen = fixture.filePath(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(path, chosen));
    }
    // Both ends are recorded, since an export through a link could replace the link and leave its
    // target alone, or the reverse. Without a link the two are the same path.
    const QString targetBefore = describe(path);
    const QString chosenBefore = describe(chosen);
    const QStringList fixtureBefore = entriesOf(fixture.path());
    page->chosenPath = chosen;
    const QStringList before = linesOf(logsView);

    clickExport();

    const QStringList after = linesOf(logsView);
    QCOMPARE(after.mid(0, before.size()), before);
    QCOMPARE(after.size(), before.size() + 1);
    const auto reported = kLinePattern.match(after.last());
    QVERIFY(reported.hasMatch());
    QCOMPARE(reported.captured(2), QStringLiteral("Failed to export logs."));
    QCOMPARE(describe(path), targetBefore);
    QCOMPARE(describe(chosen), chosenBefore);
    QCOMPARE(entriesOf(fixture.path()), fixtureBefore);
}

void TestLogsPage::exportRefusesTargetReplacedWhileWriting()
{
    QTemporaryDir fixture;
    QVERIFY(fixture.isValid());
    const QString path = fixture.filePath(QStringLiteral("VeyraOptimizerLogs.txt"));
    QVERIFY(writeFile(path, kStaleContent));
    bool replaced = false;
    // Swaps the regular file for a pipe once writing has begun, so a check made only before
    // opening would miss it. The captured locals stay alive because the hook runs inside the
    // click.
    page->whileWriting = [&] { replaced = QFile::remove(path) && run(QStringLiteral("mkfifo"), {path}); };
    page->chosenPath = path;

    clickExport();

    // Stays false if the hook never ran or either step failed, in which case the checks below
    // would prove nothing.
    QVERIFY(replaced);
    QCOMPARE(lastMessage(logsView), QStringLiteral("Failed to export logs."));
    QVERIFY(QFileInfo::exists(path));
    // The pipe must still be there: a regular file here would mean the export had replaced it.
    QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(entriesOf(fixture.path()), QStringList{QStringLiteral("VeyraOptimizerLogs.txt")});
}

// Supplies main and creates the application object that widgets need before the tests run.
QTEST_MAIN(TestLogsPage)
#include "tst_logspage.moc"
