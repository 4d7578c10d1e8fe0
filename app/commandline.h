#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the command line asks for. It is read before any application object
// exists, because that choice decides which one to build: the app as usual,
// a plain core application for help and version, or an offscreen one for the
// report.
struct CommandLineRequest
{
    enum class Kind { StartApp, Help, Version, Report, Usage };

    Kind kind = Kind::StartApp;
    bool json = false;
    // Qt's own -platform option named a window system for this run.
    bool platformChosen = false;
    // Why the arguments were refused (Usage).
    QString error;
};

struct CommandLineAnswer
{
    int exitCode = 0;
    QByteArray out;
    QByteArray err;
};

inline constexpr int kUsageExitCode = 2;

// The arguments as the process got them, program name first. Qt's own
// options (-platform, -style, ...) are accepted and left to the application
// object; anything else unknown is a usage error.
CommandLineRequest parseCommandLine(const QStringList &arguments);

// Help, version and usage need no application object; the report needs a
// QApplication and gathers the PC Config facts without showing a window.
CommandLineAnswer answerCommandLine(const CommandLineRequest &request, const QString &programName);
