/*
 * Checks that log lines reach both log views in order and as plain text, and that an export either
 * writes the whole log or leaves the disk as it was. ExportingWindow replaces the save dialog and
 * the file object, so a test sets the path and any disturbance first and then lets clickExport()
 * press the real button. The outcome is read from two places: the last line the window logs and
 * the state of the files. Since the window logs the outcome as well, what the file should hold
 * must be noted before the click.
 */
#include "shell/mainwindow.h"

#include "support/fake_platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
class ExportingWindow : public MainWindow
{
public:
    // Empty stands for a dialog that was cancelled.
    QString chosenPath;
    // Read at every write through the file's owner pointer, so it is set before the export starts.
    bool failWrites = false;
    // Runs as the export writes its lines.
    std::function<void()> whileWriting;

protected:
    QString exportFileName() override { return chosenPath; }
    std::unique_ptr<QSaveFile> createExportFile(const QString &path) override
    {
        struct ScriptedSaveFile : QSaveFile
        {
            ScriptedSaveFile(const QString &path, ExportingWindow *owner) : QSaveFile(path), owner(owner) {}
            // QIODevice passes written bytes down to this method, so failing here leaves the open
            // itself successful. The base class is not called in that case, and -1 is how the
            // caller learns of the error.
            qint64 writeData(const char *data, qint64 size) override
            {
                if (owner->whileWriting)
                    std::exchange(owner->whileWriting, nullptr)();
                return owner->failWrites ? -1 : QSaveFile::writeData(data, size);
            }
            // Not owned; the window has to outlive the file it handed out.
            ExportingWindow *owner;
        };
        return std::make_unique<ScriptedSaveFile>(path, this);
    }
};

// Capture 1 is the time and capture 2 the message: "[12:00:59] Ready." gives "12:00:59" and
// "Ready.". The dot also matches line breaks.
const QRegularExpression kLinePattern(QStringLiteral("^\\[(\\d\\d:\\d\\d:\\d\\d)\\] (.*)$"),
                                      QRegularExpression::DotMatchesEverythingOption);

// An empty view gives one empty line, so taking the first or last entry is always possible.
QStringList linesOf(QTextEdit *view)
{
    return view->toPlainText().split(QLatin1Char('\n'));
}

QString lastMessage(QTextEdit *view)
{
    return kLinePattern.match(linesOf(view).last()).captured(2);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a comparison with the expected content then
// fails.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// System entries include pipes, device nodes and broken links; hidden ones would reveal a
// temporary file that an export left behind.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Being longer than the exported log, it would leave a visible tail if the export overwrote the
// file in place without shortening it.
const QByteArray kStaleContent = "an older export\nthat is longer than the log lines written here\n"
                                 "and must survive any failed export intact\n";

enum class Failure { FolderNotWritable, FolderIsAFile, WriteFails };

// What an export target may be besides a regular file.
enum class Target { Folder, Pipe, DeviceNode, DevNull };

// A program that is missing, takes longer than 10 s, crashes or returns an error code all give
// false.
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
    // For a link, the kind and times are those of what it points to, while isSymLink() and
    // symLinkTarget() describe the link itself. The times reveal even a write that left the
    // content the same.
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

Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Target)

class TestMainWindowLog : public QObject, private fake::WindowMachine
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linesOfOneSecondKeepTheirOrder();
    void viewsHoldTheSameLines();
    void messagesArePlainText_data();
    void messagesArePlainText();
    void exportReplacesExistingFile();
    void cancelledExportChangesNothing();
    void failedExportKeepsExistingFile_data();
    void failedExportKeepsExistingFile();
    void exportRefusesWhatIsNoRegularFile_data();
    void exportRefusesWhatIsNoRegularFile();
    void exportRefusesTargetReplacedWhileWriting();

private:
    void clickExport();

    std::unique_ptr<ExportingWindow> window;
    // Both views belong to the window; init() finds them anew for each data row.
    QTextEdit *activityLog = nullptr;
    QTextEdit *logsView = nullptr;
};

void TestMainWindowLog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    processes.table = {{1, "init"}};
}

void TestMainWindowLog::init()
{
    window = std::make_unique<ExportingWindow>();
    auto *stack = window->findChild<QWidget *>(QStringLiteral("contentLayer"))
                      ->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(stack);
    // The pages are found by position, 1 and 7, so reordering the stack means changing these
    // numbers.
    activityLog = stack->widget(1)->findChild<QTextEdit *>();
    logsView = stack->widget(7)->findChild<QTextEdit *>();
    QVERIFY(activityLog);
    QVERIFY(logsView);
    QVERIFY(activityLog->isReadOnly());
    QVERIFY(logsView->isReadOnly());
}

void TestMainWindowLog::cleanup()
{
    window.reset();
}

// Looks for the button among the widgets around the logs view. The click is handled before
// mouseClick() returns, so the tests read the result right away.
void TestMainWindowLog::clickExport()
{
    QPushButton *exportButton = nullptr;
    for (QPushButton *button : logsView->parentWidget()->findChildren<QPushButton *>())
        if (button->text() == QLatin1String("Export Logs"))
            exportButton = button;
    QVERIFY(exportButton);
    QTest::mouseClick(exportButton, Qt::LeftButton);
}

void TestMainWindowLog::linesOfOneSecondKeepTheirOrder()
{
    // Leave room before the next second starts.
    QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime().msec() < 500, 1500);
    // Taken after the wait above and before both log calls, so all three fall into the same
    // second.
    const QString before = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    window->log(QStringLiteral("first"));
    window->log(QStringLiteral("second"));

    const QStringList lines = linesOf(logsView);
    // The window logs "Ready." when it starts, so two messages make three lines.
    QCOMPARE(lines.size(), 3);
    const auto first = kLinePattern.match(lines.at(1));
    const auto second = kLinePattern.match(lines.at(2));
    QVERIFY(first.hasMatch());
    QVERIFY(second.hasMatch());
    QCOMPARE(first.captured(2), QStringLiteral("first"));
    QCOMPARE(second.captured(2), QStringLiteral("second"));
    QCOMPARE(first.captured(1), before);
    QCOMPARE(second.captured(1), before);
    QCOMPARE(activityLog->toPlainText(), logsView->toPlainText());
}

void TestMainWindowLog::viewsHoldTheSameLines()
{
    for (int i = 0; i < 300; ++i)
        window->log(QStringLiteral("line %1").arg(i));

    // 300 messages and the first "Ready." line. It also shows that neither view drops old lines up
    // to this length.
    QCOMPARE(activityLog->document()->blockCount(), 301);
    QCOMPARE(logsView->document()->blockCount(), 301);
    QCOMPARE(activityLog->toPlainText(), logsView->toPlainText());
    const QStringList lines = linesOf(logsView);
    QVERIFY(lines.first().endsWith(QLatin1String("] Ready.")));
    for (int i = 0; i < 300; ++i)
        QVERIFY(lines.at(i + 1).endsWith(QStringLiteral("] line %1").arg(i)));
}

void TestMainWindowLog::messagesArePlainText_data()
{
    QTest::addColumn<QString>("message");
    // QTextEdit::append() guesses whether a text is HTML. These messages would then lose their
    // tags, turn "&amp;" into "&" or be split into further paragraphs.
    QTest::newRow("tags") << "End Task: <b>evil</b>.exe";
    QTest::newRow("entity") << "Logs exported: C:/a&amp;b/&lt;x&gt;.txt";
    QTest::newRow("document") << "<html><body><p>Process</p></body></html>";
    QTest::newRow("qt tag") << "<qt>name";
    QTest::newRow("non-ASCII") << QStringLiteral("Grüße aus Zürich \u2713");
}

void TestMainWindowLog::messagesArePlainText()
{
    QFETCH(QString, message);
    window->log(message);

    for (QTextEdit *view : {activityLog, logsView}) {
        const QStringList lines = linesOf(view);
        QCOMPARE(lines.size(), 2);
        const auto match = kLinePattern.match(lines.at(1));
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(2), message);
    }
}

void TestMainWindowLog::exportReplacesExistingFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("VeyraOptimizerLogs.txt"));
    QVERIFY(writeFile(path, kStaleContent));
    window->log(QStringLiteral("Grüße \u2713"));
    window->log(QStringLiteral("last line"));
    // Taken before the export, because the success message is logged afterwards and does not
    // belong in the file.
    const QString logged = logsView->toPlainText();
    window->chosenPath = path;

    clickExport();

    const QByteArray bytes = readFile(path);
    // The file is UTF-8 without a byte order mark.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QByteArray normalised = bytes;
    // Text mode may write line ends as CR LF, so both forms are accepted.
    normalised.replace("\r\n", "\n");
    QCOMPARE(QString::fromUtf8(normalised), logged);
    QVERIFY(!bytes.endsWith('\n'));
    QVERIFY(bytes.endsWith("last line"));
    // QSaveFile writes to a temporary file beside the target and renames it on commit; none may be
    // left over.
    QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("VeyraOptimizerLogs.txt")});

    const QStringList lines = linesOf(logsView);
    QCOMPARE(lines.size(), logged.split(QLatin1Char('\n')).size() + 1);
    const auto reported = kLinePattern.match(lines.last());
    QVERIFY(reported.hasMatch());
    QCOMPARE(reported.captured(2), QStringLiteral("Logs exported: ") + path);
    QCOMPARE(activityLog->toPlainText(), logsView->toPlainText());
}

void TestMainWindowLog::cancelledExportChangesNothing()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A bare name from the dialog would land in the current folder.
    const QString previousCurrent = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back at the end, before the
    // temporary folder is removed.
    QVERIFY(QDir::setCurrent(folder.path()));
    window->log(QStringLiteral("something happened"));
    const QString before = logsView->toPlainText();
    window->chosenPath.clear();

    clickExport();

    // Cancelling is not a failure, so no line is logged for it either.
    QCOMPARE(logsView->toPlainText(), before);
    QCOMPARE(activityLog->toPlainText(), before);
    QVERIFY(entriesOf(folder.path()).isEmpty());
    QVERIFY(QDir::setCurrent(previousCurrent));
}

void TestMainWindowLog::failedExportKeepsExistingFile_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::newRow("folder not writable") << Failure::FolderNotWritable;
    QTest::newRow("folder is a file") << Failure::FolderIsAFile;
    QTest::newRow("write fails") << Failure::WriteFails;
}

void TestMainWindowLog::failedExportKeepsExistingFile()
{
    QFETCH(Failure, failure);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(folder));

    QString existing = folder + QStringLiteral("/VeyraOptimizerLogs.txt");
    QString target = existing;
    if (failure == Failure::FolderIsAFile) {
        // The target's parent is then a regular file, so nothing can be created below it. That
        // file is the one that has to survive.
        existing = folder + QStringLiteral("/notes");
        target = existing + QStringLiteral("/VeyraOptimizerLogs.txt");
    }
    QVERIFY(writeFile(existing, kStaleContent));
    const QStringList entries = entriesOf(folder);

    // The destructor also runs when a check or QSKIP leaves the test early. Declared after root,
    // it runs before root is removed, so the folder can be emptied again.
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
        // The folder can still be listed and entered, but no new file can be created in it, which
        // QSaveFile needs for its temporary file.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        restore.path = folder;
        QFile probe(folder + QStringLiteral("/probe"));
        // The superuser may write regardless of permissions, so the failure cannot be produced and
        // the row is skipped.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("this user may write into folders without write permission");
        }
    }
    window->failWrites = failure == Failure::WriteFails;
    window->chosenPath = target;
    const QStringList before = linesOf(logsView);

    clickExport();

    const QStringList after = linesOf(logsView);
    QCOMPARE(after.size(), before.size() + 1);
    // Earlier lines are untouched and exactly one was added.
    QCOMPARE(after.mid(0, before.size()), before);
    const auto reported = kLinePattern.match(after.last());
    QVERIFY(reported.hasMatch());
    QCOMPARE(reported.captured(2), QStringLiteral("Failed to export logs."));
    QCOMPARE(activityLog->toPlainText(), logsView->toPlainText());
    QCOMPARE(readFile(existing), kStaleContent);
    QCOMPARE(entriesOf(folder), entries);
}

void TestMainWindowLog::exportRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("throughLink");

    for (bool link : {false, true}) {
        const char *how = link ? "link to " : "";
        QTest::addRow("%sa folder", how) << Target::Folder << link;
        QTest::addRow("%sa pipe", how) << Target::Pipe << link;
        QTest::addRow("%sa device node in the fixture", how) << Target::DeviceNode << link;
        QTest::addRow("%s/dev/null", how) << Target::DevNull << link;
    }
}

void TestMainWindowLog::exportRefusesWhatIsNoRegularFile()
{
    QFETCH(Target, target);
    QFETCH(bool, throughLink);

    QTemporaryDir fixture;
    QVERIFY(fixture.isValid());
    QString path = fixture.filePath(QStringLiteral("VeyraOptimizerLogs.txt"));
    switch (target) {
    case Target::Folder:
        QVERIFY(QDir().mkpath(path));
        // Gives the folder an entry, so that describe() would show a change to its contents.
        QVERIFY(writeFile(path + QStringLiteral("/inside.txt"), kStaleContent));
        break;
    case Target::Pipe:
        QVERIFY(run(QStringLiteral("mkfifo"), {path}));
        break;
    case Target::DeviceNode:
        // The same device as /dev/null, in a place the test owns.
        if (!run(QStringLiteral("mknod"), {path, QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("3")}))
            QSKIP("making a device node needs root");
        break;
    case Target::DevNull:
        path = QStringLiteral("/dev/null");
        // Makes sure that the path really is neither a file nor a folder on this machine before
        // anything is concluded from it.
        QVERIFY(QFileInfo::exists(path) && !QFileInfo(path).isFile() && !QFileInfo(path).isDir());
        break;
    }
    // path stays the real target and chosen is what the dialog returns, so with a link both ends
    // can be checked.
    QString chosen = path;
    if (throughLink) {
        chosen = fixture.filePath(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(path, chosen));
    }
    // Noted only after the set-up is complete, since creating entries changes the very times that
    // are compared.
    const QString targetBefore = describe(path);
    const QString chosenBefore = describe(chosen);
    const QStringList fixtureBefore = entriesOf(fixture.path());
    window->chosenPath = chosen;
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

void TestMainWindowLog::exportRefusesTargetReplacedWhileWriting()
{
    QTemporaryDir fixture;
    QVERIFY(fixture.isValid());
    const QString path = fixture.filePath(QStringLiteral("VeyraOptimizerLogs.txt"));
    QVERIFY(writeFile(path, kStaleContent));
    bool replaced = false;
    // Swaps the regular file for a pipe during the first write. A check made only before opening
    // would pass, and the commit would then rename the new file over the pipe.
    window->whileWriting = [&] { replaced = QFile::remove(path) && run(QStringLiteral("mkfifo"), {path}); };
    window->chosenPath = path;

    clickExport();

    // Proves that the swap took place while exporting; otherwise the checks below would say
    // nothing about it.
    QVERIFY(replaced);
    QCOMPARE(lastMessage(logsView), QStringLiteral("Failed to export logs."));
    QVERIFY(QFileInfo::exists(path));
    // The pipe is still there, so the export did not put its file in that place.
    QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(entriesOf(fixture.path()), QStringList{QStringLiteral("VeyraOptimizerLogs.txt")});
}

QTEST_MAIN(TestMainWindowLog)
#include "tst_mainwindow_log.moc"
