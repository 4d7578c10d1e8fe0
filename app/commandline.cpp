/*
 * Turns the process arguments into a request, and a request into output bytes, error bytes and an
 * exit code. parseCommandLine comes first and works on a plain string list; its result is handed
 * to answerCommandLine. Parsing and the help text both build an Options object, so they share one
 * set of option definitions. Nothing here prints or ends the process: that is left to the caller.
 */
#include "app/commandline.h"

#include "pcconfig/pcconfigpage.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <vector>

namespace {

constexpr char kProductName[] = "Veyra Premium Orvix PC Optimizer";

// Options the application object takes out of the arguments itself (Qt's
// generic ones and the X11 aliases). They pass through unreported so that
// -style, -platform and the like keep working as they always have.
struct QtOption
{
    const char *name;
    // Decides whether the next argument belongs to the option. For "-style fusion" it must be
    // true, or "fusion" would count as a positional argument and be refused.
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true},      {"qwindowtitle", true},  {"title", true},
    {"qwindowicon", true}, {"icon", true},               {"display", true},       {"session", true},
    {"style", true},      {"stylesheet", true},         {"qmljsdebugger", true}, {"reverse", false},
    {"widgetcount", false}, {"testability", false},     {"nograb", false},       {"dograb", false},
};

// The parser with every option this program understands, ours and Qt's.
class Options
{
public:
    Options()
    {
        // Makes "-platform" one long option; by default the parser would read it as the short
        // options p, l, a and so on.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QStringLiteral(
            "%1: system monitoring and safe maintenance.\n"
            "Without options it starts the app. --report gathers the PC Config facts\n"
            "without opening a window; as no window system is used, its Display rows\n"
            "read Unknown unless Qt's -platform option names one.")
                                             .arg(QLatin1String(kProductName)));
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(report);
        parser.addOption(json);
        for (const QtOption &option : kQtOptions) {
            // A non-empty value name is what makes the option expect a value.
            auto &added = qtOptions.emplace_back(std::make_unique<QCommandLineOption>(
                QString::fromLatin1(option.name), QString(), option.takesValue ? QStringLiteral("value") : QString()));
            // Set before addOption, which stores a copy: a flag set later would not reach the
            // parser.
            added->setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(*added);
        }
    }

    QCommandLineParser parser;
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit.")};
    const QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit.")};
    const QCommandLineOption report{QStringLiteral("report"),
                                    QStringLiteral("Print the PC Config report to standard output and exit.")};
    const QCommandLineOption json{QStringLiteral("json"), QStringLiteral("With --report: print it as JSON.")};

private:
    std::vector<std::unique_ptr<QCommandLineOption>> qtOptions;
};

CommandLineRequest usage(const QString &error)
{
    CommandLineRequest request;
    request.kind = CommandLineRequest::Kind::Usage;
    request.error = error;
    return request;
}

// QJsonObject sorts by key, so the page's order of sections and rows is not kept. A repeated title
// or key replaces the earlier entry.
QByteArray reportJson(const PCConfigPage &page)
{
    QJsonObject sections;
    for (const PCConfigPage::ReportSection &section : page.reportSections()) {
        QJsonObject rows;
        for (const auto &[key, value] : section.rows)
            rows.insert(key, value);
        sections.insert(section.title, rows);
    }
    const QJsonObject root{
        {QStringLiteral("application"), QLatin1String(kProductName)},
        {QStringLiteral("version"), QStringLiteral(VEYRA_VERSION)},
        {QStringLiteral("generated"), QDateTime::currentDateTime().toString(Qt::ISODate)},
        {QStringLiteral("sections"), sections},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

CommandLineAnswer pcConfigReport(bool json)
{
    // The page gathers every fact in its constructor; it is never shown.
    PCConfigPage page;
    // The offscreen platform has no real display behind it, so what was read from its screen is
    // dropped before either form of the report is built.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        page.forgetScreenFacts();
    CommandLineAnswer answer;
    answer.out = json ? reportJson(page) : page.buildReport().toUtf8();
    return answer;
}

} // namespace

CommandLineRequest parseCommandLine(const QStringList &arguments)
{
    Options options;
    // parse returns false on an error, where process would exit by itself. It skips the first
    // argument, the program name.
    if (!options.parser.parse(arguments))
        return usage(options.parser.errorText());
    if (!options.parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("Unexpected argument '%1'.").arg(options.parser.positionalArguments().first()));

    CommandLineRequest request;
    request.platformChosen = options.parser.isSet(QStringLiteral("platform"));
    request.json = options.parser.isSet(options.json);
    // The first match wins: "--report --help" gives Help. --json is refused when none of the three
    // is set, while "--version --json" gives Version and the flag has no effect.
    if (options.parser.isSet(options.help))
        request.kind = CommandLineRequest::Kind::Help;
    else if (options.parser.isSet(options.version))
        request.kind = CommandLineRequest::Kind::Version;
    else if (options.parser.isSet(options.report))
        request.kind = CommandLineRequest::Kind::Report;
    else if (request.json)
        return usage(QStringLiteral("--json only goes with --report."));
    return request;
}

CommandLineAnswer answerCommandLine(const CommandLineRequest &request, const QString &programName)
{
    CommandLineAnswer answer;
    switch (request.kind) {
    // The default answer stays: no output and exit code 0.
    case CommandLineRequest::Kind::StartApp:
        break;
    case CommandLineRequest::Kind::Help:
        answer.out = Options().parser.helpText().toUtf8();
        break;
    case CommandLineRequest::Kind::Version:
        answer.out = QStringLiteral("%1 %2\n").arg(QLatin1String(kProductName), QStringLiteral(VEYRA_VERSION)).toUtf8();
        break;
    case CommandLineRequest::Kind::Report:
        answer = pcConfigReport(request.json);
        break;
    case CommandLineRequest::Kind::Usage:
        answer.exitCode = kUsageExitCode;
        // Both texts go into one arg call, so a "%1" inside the quoted argument is kept as typed
        // instead of being replaced by a later pass.
        answer.err = QStringLiteral("%1: %2\nUsage: %1 [--help] [--version] [--report [--json]]\n")
                         .arg(programName, request.error)
                         .toUtf8();
        break;
    }
    return answer;
}
