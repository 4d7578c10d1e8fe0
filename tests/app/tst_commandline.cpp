/*
 * Tests the command line from argument list to process exit. The first tests stay in this process:
 * parseCommandLine turns arguments into a request, answerCommandLine turns that into exit code,
 * standard output and standard error, and the report is compared with the page's own copy and with
 * its JSON form. The later ones start the built program without a display and check what it
 * prints, how it fails when output cannot be written, and which sockets it opens. Both halves
 * share the expected lines and the shape checks at the top.
 */
#include "app/commandline.h"
#include "pcconfig/pcconfigpage.h"
#include "platform/inventory.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using Kind = CommandLineRequest::Kind;

namespace {

const QString kVersionLine = QStringLiteral("Veyra Premium Orvix PC Optimizer " VEYRA_VERSION "\n");
// Every usage error is expected to end with this line, after the program name and the reason.
const QString kUsageLine = QStringLiteral("Usage: veyra-orvix [--help] [--version] [--report [--json]]\n");
// The order counts for the text report, where reportShape and the rebuilt text follow it; for the
// JSON the titles are sorted before comparing.
const QStringList kSectionTitles = {"OS", "CPU", "GPU", "RAM", "Storage", "Motherboard", "Display"};

// Every fact answered, so a report differs from one where all failed.
struct KnownInventory : platform::InventoryServices
{
    platform::InventoryAnswers readAll() override
    {
        platform::InventoryAnswers answers;
        // Each fact gets a text of its own, such as "fact 6" at index 5, so a value in the report
        // can be traced to its index.
        for (std::size_t i = 0; i < platform::kInventoryFactCount; ++i)
            answers.texts[i] = "fact " + std::to_string(i + 1);
        return answers;
    }
    std::optional<double> displayServerRefreshRateHz(const std::string &) override { return std::nullopt; }
};

// The report text without its time stamp, which two builds a second apart
// do not share.
QString withoutGenerated(QString report)
{
    // With the multiline option ^ matches at each line start, so the stamp is found on the
    // report's second line and removed together with its line break.
    static const QRegularExpression generated(QStringLiteral("^Generated: [^\n]*\n"),
                                              QRegularExpression::MultilineOption);
    return report.remove(generated);
}

// The report's shape: header, time stamp, then each section's header, at least
// one "key: value" row and one empty line, and nothing after the last.
const QRegularExpression &reportShape()
{
    // Built once, on the first call. For "CPU" the loop adds a pattern for the line [CPU], one or
    // more rows and an empty line. A key cannot hold a colon, so the first one ends it, while the
    // value may be empty or contain more colons.
    static const QRegularExpression shape = [] {
        QString pattern = QStringLiteral("^Veyra Premium Orvix PC Optimizer - PC Config Report\n"
                                         "Generated: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n\n");
        for (const QString &title : kSectionTitles)
            pattern += QStringLiteral("\\[%1\\]\n(?:[^\n:]+: [^\n]*\n)+\n").arg(title);
        return QRegularExpression(pattern + QLatin1Char('$'));
    }();
    return shape;
}

// The JSON's shape: the application, its version, an ISO time stamp and the
// seven sections, each an object of strings. Empty when it fits.
QString jsonShapeProblem(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Unreadable input gives a null document, which is no object either, so this one test covers
    // both cases.
    if (!document.isObject())
        return QStringLiteral("not a JSON object: ") + error.errorString();
    const QJsonObject root = document.object();
    if (root.value("application") != QStringLiteral("Veyra Premium Orvix PC Optimizer"))
        return QStringLiteral("application");
    if (root.value("version") != QStringLiteral(VEYRA_VERSION))
        return QStringLiteral("version");
    if (!QDateTime::fromString(root.value("generated").toString(), Qt::ISODate).isValid())
        return QStringLiteral("generated");
    const QJsonObject sections = root.value("sections").toObject();
    QStringList titles = sections.keys();
    QStringList expected = kSectionTitles;
    // Sorting both lists makes the comparison ignore order while still catching a missing, extra
    // or renamed section.
    titles.sort();
    expected.sort();
    if (titles != expected)
        return QStringLiteral("sections: ") + titles.join(',');
    for (const QString &title : kSectionTitles) {
        const QJsonObject rows = sections.value(title).toObject();
        if (rows.isEmpty())
            return title + QStringLiteral(" has no rows");
        for (const QJsonValue &value : rows)
            if (!value.isString())
                return title + QStringLiteral(" has a value that is not a string");
    }
    return {};
}

// Remembers whether any window was shown while it lived.
class ShowWatcher : public QObject
{
public:
    // A filter on the application sees the events of its objects before they do, so windows
    // created deep inside the tested call are noticed too.
    ShowWatcher() { qApp->installEventFilter(this); }
    bool windowShown = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // isWidgetType makes the cast valid, and isWindow leaves out child widgets, whose Show
        // events say nothing about a window on screen.
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            windowShown = true;
        return false;
    }
};

// What standard output should hold; binaryAnswersEachOption picks its checks by this value.
enum class Output { Empty, Help, Version, ReportText, ReportJson };

} // namespace

// The test tables store these enums through Qt's metatype system. The macro specialises a template
// of Qt's, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Output)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parsing_data();
    void parsing();

    void reportIsTheCopyReportText();
    void jsonCarriesTheReportsFacts();
    void reportShowsNoWindowAndKnowsNoOffscreenDisplay();

    void binaryAnswersEachOption_data();
    void binaryAnswersEachOption();
    void binaryFailsWhenItCannotWrite_data();
    void binaryFailsWhenItCannotWrite();
    void reportOpensNoInternetSocket_data();
    void reportOpensNoInternetSocket();

private:
    // No window system in reach: no display, no platform chosen, a private
    // runtime folder.
    QProcessEnvironment withoutWindowSystem() const;
    // Runs program (the built app unless named) and waits for it to end.
    void run(QProcess &process, const QStringList &arguments, const QString &program = VEYRA_APP_BINARY);

    // Removed with its contents when the test object goes; until then it is the runtime folder of
    // the started programs.
    QTemporaryDir runtimeDir;
};

void TestCommandLine::initTestCase()
{
    // Keeps this process's settings and data paths apart from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(runtimeDir.isValid());
}

void TestCommandLine::parsing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("platformChosen");
    QTest::addColumn<QString>("error");

    QTest::newRow("none") << QStringList{} << Kind::StartApp << false << false << "";
    QTest::newRow("--help") << QStringList{"--help"} << Kind::Help << false << false << "";
    QTest::newRow("-h") << QStringList{"-h"} << Kind::Help << false << false << "";
    QTest::newRow("--version") << QStringList{"--version"} << Kind::Version << false << false << "";
    QTest::newRow("-v") << QStringList{"-v"} << Kind::Version << false << false << "";
    QTest::newRow("--report") << QStringList{"--report"} << Kind::Report << false << false << "";
    QTest::newRow("--report --json") << QStringList{"--report", "--json"} << Kind::Report << true << false << "";
    QTest::newRow("--json --report") << QStringList{"--json", "--report"} << Kind::Report << true << false << "";
    // Here help comes second and still wins, so it is not simply the first option that decides.
    QTest::newRow("help wins over report") << QStringList{"--report", "--help"} << Kind::Help << false << false << "";
    QTest::newRow("version wins over report") << QStringList{"--report", "-v"} << Kind::Version << false << false
                                              << "";
    // Qt's own options must not be taken for unknown ones, nor their values for stray arguments:
    // fusion would otherwise end as "Unexpected argument".
    QTest::newRow("Qt's -style, app starts") << QStringList{"-style", "fusion"} << Kind::StartApp << false << false
                                             << "";
    QTest::newRow("Qt's -style=, app starts") << QStringList{"-style=fusion"} << Kind::StartApp << false << false
                                              << "";
    QTest::newRow("Qt's -reverse, app starts") << QStringList{"-reverse"} << Kind::StartApp << false << false << "";
    QTest::newRow("Qt's --platform with a report") << QStringList{"--report", "--platform", "xcb"} << Kind::Report
                                                   << false << true << "";
    QTest::newRow("unknown long") << QStringList{"--bogus"} << Kind::Usage << false << false
                                  << "Unknown option 'bogus'.";
    QTest::newRow("unknown short") << QStringList{"-x"} << Kind::Usage << false << false << "Unknown option 'x'.";
    QTest::newRow("unknown beside a known one") << QStringList{"--report", "--bogus"} << Kind::Usage << false
                                                << false << "Unknown option 'bogus'.";
    // A mistake outweighs --help, so a mistyped option is reported even beside a request for help.
    QTest::newRow("unknown beside help") << QStringList{"--help", "--bogus"} << Kind::Usage << false << false
                                         << "Unknown option 'bogus'.";
    QTest::newRow("value given to a flag") << QStringList{"--report=yes"} << Kind::Usage << false << false
                                           << "Unexpected value after '--report'.";
    QTest::newRow("stray argument") << QStringList{"stray"} << Kind::Usage << false << false
                                    << "Unexpected argument 'stray'.";
    QTest::newRow("argument after a report") << QStringList{"--report", "out.txt"} << Kind::Usage << false << false
                                             << "Unexpected argument 'out.txt'.";
    QTest::newRow("--json alone") << QStringList{"--json"} << Kind::Usage << false << false
                                  << "--json only goes with --report.";
}

void TestCommandLine::parsing()
{
    QFETCH(QStringList, arguments);
    QFETCH(Kind, kind);
    QFETCH(bool, json);
    QFETCH(bool, platformChosen);
    QFETCH(QString, error);

    const CommandLineRequest request = parseCommandLine(QStringList{"veyra-orvix"} + arguments);
    QCOMPARE(request.kind, kind);
    QCOMPARE(request.json, json);
    QCOMPARE(request.platformChosen, platformChosen);
    QCOMPARE(request.error, error);

    const CommandLineAnswer answer = answerCommandLine(request, QStringLiteral("veyra-orvix"));
    if (kind == Kind::Usage) {
        QCOMPARE(answer.exitCode, kUsageExitCode);
        QVERIFY(answer.out.isEmpty());
        // The whole text is compared: the program name and a colon, the reason, such as "Unknown
        // option 'x'.", and then the usage line.
        QCOMPARE(QString::fromUtf8(answer.err), QStringLiteral("veyra-orvix: ") + error + '\n' + kUsageLine);
    } else if (kind != Kind::Report) {
        QCOMPARE(answer.exitCode, 0);
        QVERIFY(answer.err.isEmpty());
    }
}

void TestCommandLine::reportIsTheCopyReportText()
{
    KnownInventory inventory;
    // Declared after the fake, so it is destroyed first and the fake outlives it.
    platform::ScopedServiceOverride<platform::InventoryServices> guard(inventory);

    const CommandLineAnswer answer = answerCommandLine(parseCommandLine({"veyra-orvix", "--report"}), "veyra-orvix");
    QCOMPARE(answer.exitCode, 0);
    QVERIFY(answer.err.isEmpty());

    PCConfigPage page;
    page.forgetScreenFacts(); // what the command line does on this (offscreen) platform
    page.copyReport();
    const QString copied = QGuiApplication::clipboard()->text();
    const QString printed = QString::fromUtf8(answer.out);
    QVERIFY2(reportShape().match(printed).hasMatch(), qPrintable(printed));
    QVERIFY(printed.contains(QStringLiteral("\nName: fact 6\n"))); // the faked CPU name reached the text
    QCOMPARE(withoutGenerated(printed), withoutGenerated(copied));
}

void TestCommandLine::jsonCarriesTheReportsFacts()
{
    KnownInventory inventory;
    platform::ScopedServiceOverride<platform::InventoryServices> guard(inventory);

    const CommandLineAnswer text = answerCommandLine(parseCommandLine({"veyra-orvix", "--report"}), "veyra-orvix");
    const CommandLineAnswer json =
        answerCommandLine(parseCommandLine({"veyra-orvix", "--report", "--json"}), "veyra-orvix");
    QCOMPARE(json.exitCode, 0);
    QVERIFY(json.err.isEmpty());
    const QString problem = jsonShapeProblem(json.out);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // Rebuild "[title]" and "key: value" lines from the JSON; they must be the text's own.
    const QJsonObject sections = QJsonDocument::fromJson(json.out).object().value("sections").toObject();
    QString fromJson;
    for (const QString &title : kSectionTitles) {
        fromJson += '[' + title + "]\n";
        const QJsonObject rows = sections.value(title).toObject();
        // QJsonObject iterates in key order, so the match also requires the text report to list
        // each section's rows alphabetically, as in Primary, Refresh, Resolution, Scale.
        for (auto it = rows.begin(); it != rows.end(); ++it)
            fromJson += it.key() + ": " + it.value().toString() + '\n';
        fromJson += '\n';
    }
    const QString printed = QString::fromUtf8(text.out);
    // The search finds the line break before [OS]; + 1 steps over it, so header and time stamp are
    // cut off. Without a match -1 + 1 = 0 and the whole text is compared.
    QCOMPARE(fromJson, printed.mid(printed.indexOf(QStringLiteral("\n[OS]\n")) + 1));
}

void TestCommandLine::reportShowsNoWindowAndKnowsNoOffscreenDisplay()
{
    // The expectations below rest on this platform's invented screen, so the test stops at once on
    // any other.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // No fake inventory is installed here, so the checks keep to rows whose outcome does not hinge
    // on the machine running the test.
    ShowWatcher watcher;
    const CommandLineAnswer answer = answerCommandLine(parseCommandLine({"veyra-orvix", "--report"}), "veyra-orvix");
    QVERIFY(!watcher.windowShown);

    // The offscreen platform's screen is made up: a page reads its size, the
    // report does not. Its refresh rate is nobody's reading.
    PCConfigPage page;
    QVERIFY(!page.buildReport().contains(QStringLiteral("\nRefresh: Unknown\nResolution: Unknown\nScale: Unknown\n")));
    QVERIFY(page.buildReport().contains(QStringLiteral("\nRefresh: Unknown\n")));
    QVERIFY(QString::fromUtf8(answer.out)
                .contains(QStringLiteral("[Display]\nPrimary: Unknown\nRefresh: Unknown\nResolution: Unknown\n"
                                         "Scale: Unknown\n\n")));
    QVERIFY(QString::fromUtf8(answer.out).contains(QStringLiteral("\nResolution: Unknown\nVRAM: ")));
}

QProcessEnvironment TestCommandLine::withoutWindowSystem() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing QT_QPA_PLATFORM matters as much as the display names: this test itself runs
    // offscreen, and an inherited setting would spare the program its own choice of platform.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Wayland clients fall back to a socket named wayland-0 in this folder when WAYLAND_DISPLAY is
    // unset, so a private folder is needed to cut that path as well.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    return environment;
}

void TestCommandLine::run(QProcess &process, const QStringList &arguments, const QString &program)
{
    process.setProcessEnvironment(withoutWindowSystem());
    process.start(program, arguments);
    // QVERIFY2 leaves only this helper when it fails, so callers ask currentTestFailed before they
    // read the process's results.
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // A launch sequence would wait for Sign In and never end by itself.
    QVERIFY2(process.waitForFinished(60000), "the app did not exit by itself");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
}

void TestCommandLine::binaryAnswersEachOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<Output>("output");
    QTest::addColumn<QString>("error"); // empty: nothing on standard error

    QTest::newRow("--help") << QStringList{"--help"} << 0 << Output::Help << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << Output::Help << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << Output::Version << "";
    QTest::newRow("-v") << QStringList{"-v"} << 0 << Output::Version << "";
    QTest::newRow("Qt's -style passes") << QStringList{"-style", "fusion", "--version"} << 0 << Output::Version
                                        << "";
    QTest::newRow("--report") << QStringList{"--report"} << 0 << Output::ReportText << "";
    QTest::newRow("--report --json") << QStringList{"--report", "--json"} << 0 << Output::ReportJson << "";
    QTest::newRow("Qt's -platform offscreen") << QStringList{"--report", "-platform", "offscreen"} << 0
                                              << Output::ReportText << "";
    // Usage errors expect exit status 2 and nothing on standard output, so a script that reads the
    // output gets no message mixed into it.
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << Output::Empty << "Unknown option 'bogus'.";
    QTest::newRow("-x") << QStringList{"-x"} << 2 << Output::Empty << "Unknown option 'x'.";
    QTest::newRow("--report --bogus") << QStringList{"--report", "--bogus"} << 2 << Output::Empty
                                      << "Unknown option 'bogus'.";
    QTest::newRow("stray") << QStringList{"stray"} << 2 << Output::Empty << "Unexpected argument 'stray'.";
    QTest::newRow("--json") << QStringList{"--json"} << 2 << Output::Empty << "--json only goes with --report.";
}

void TestCommandLine::binaryAnswersEachOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(Output, output);
    QFETCH(QString, error);

    QProcess app;
    run(app, arguments);
    if (QTest::currentTestFailed())
        return;
    const QByteArray out = app.readAllStandardOutput();
    const QString err = QString::fromUtf8(app.readAllStandardError());
    QCOMPARE(app.exitCode(), exitCode);
    // An exact match, so a stray warning from Qt on standard error also fails the row.
    QCOMPARE(err, error.isEmpty() ? QString() : QStringLiteral("veyra-orvix: ") + error + '\n' + kUsageLine);

    const QString text = QString::fromUtf8(out);
    switch (output) {
    case Output::Empty:
        QVERIFY(out.isEmpty());
        break;
    case Output::Help:
        // The two separate checks leave room for a path in front of the program's name.
        QVERIFY2(text.startsWith(QStringLiteral("Usage: ")) && text.contains(QStringLiteral("veyra-orvix [options]\n")),
                 qPrintable(text));
        for (const char *option : {"-h, --help", "-v, --version", "--report", "--json"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
        QVERIFY(!text.contains(QStringLiteral("stylesheet"))); // Qt's own options stay out of the help
        break;
    case Output::Version:
        QCOMPARE(text, kVersionLine);
        break;
    case Output::ReportText:
        QVERIFY2(reportShape().match(text).hasMatch(), qPrintable(text));
        break;
    case Output::ReportJson: {
        const QString problem = jsonShapeProblem(out);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + '\n' + text));
        break;
    }
    }
}

void TestCommandLine::binaryFailsWhenItCannotWrite_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--version") << QStringList{"--version"};
    QTest::newRow("--report") << QStringList{"--report"};
}

void TestCommandLine::binaryFailsWhenItCannotWrite()
{
    QFETCH(QStringList, arguments);
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    QProcess app;
    // /dev/full opens normally but refuses each write with "no space left", which makes the
    // failure repeatable. The file has to be set before run starts the process.
    app.setStandardOutputFile(QStringLiteral("/dev/full"));
    run(app, arguments);
    if (QTest::currentTestFailed())
        return;
    // 1 tells a failed write from a usage error, which gives 2.
    QCOMPARE(app.exitCode(), 1);
}

void TestCommandLine::reportOpensNoInternetSocket_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--report") << QStringList{"--report"};
    QTest::newRow("--report --json") << QStringList{"--report", "--json"};
}

void TestCommandLine::reportOpensNoInternetSocket()
{
    QFETCH(QStringList, arguments);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed (scripts/deps.sh installs it for the test command)");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString trace = dir.filePath(QStringLiteral("trace"));
    QProcess app;
    // LeakSanitizer cannot run under a tracer and would fail a sanitized build's app.
    const bool hadAsanOptions = qEnvironmentVariableIsSet("ASAN_OPTIONS");
    // qgetenv returns an empty value both for an unset and for an empty variable, so
    // hadAsanOptions keeps the two apart for the restore.
    const QByteArray asanOptions = qgetenv("ASAN_OPTIONS");
    // The variable is set in this process because run copies its environment. An existing
    // "halt_on_error=1" becomes "halt_on_error=1:detect_leaks=0".
    qputenv("ASAN_OPTIONS", asanOptions + (asanOptions.isEmpty() ? "" : ":") + "detect_leaks=0");
    // -f follows threads and child processes as well, and -o keeps the trace out of the program's
    // standard error. openat is traced only for the meminfo check below.
    run(app, QStringList{"-f", "-qq", "-e", "trace=socket,connect,openat", "-o", trace, VEYRA_APP_BINARY} + arguments,
        strace);
    // Restored before the failure check, so a failed run does not leave the setting behind for
    // later tests.
    if (hadAsanOptions)
        qputenv("ASAN_OPTIONS", asanOptions);
    else
        qunsetenv("ASAN_OPTIONS");
    if (QTest::currentTestFailed())
        return;
    // strace passes on the exit status of the traced program, so this judges the app itself.
    QCOMPARE(app.exitCode(), 0);

    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString calls = QString::fromUtf8(file.readAll());
    // Guards against an empty or truncated trace, in which the search for sockets below would pass
    // without having seen anything.
    QVERIFY2(calls.contains(QStringLiteral("/proc/meminfo")), "the trace missed the report's own reading");
    // Searching for AF_INET also finds AF_INET6; local AF_UNIX sockets are allowed.
    for (const QString &line : calls.split('\n'))
        QVERIFY2(!line.contains(QStringLiteral("AF_INET")), qPrintable(line));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
