#include "app/commandline.h"
#include "app/launchscreen.h"
#include "effects/theme.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

bool writeAll(std::FILE *stream, const QByteArray &bytes)
{
    const auto size = static_cast<std::size_t>(bytes.size());
    return std::fwrite(bytes.constData(), 1, size, stream) == size && std::fflush(stream) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Lets Wayland compositors match the windows with the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(VEYRA_APP_ID));
    const CommandLineRequest request = parseCommandLine(argumentsOf(argc, argv));
    // Before any QApplication: the report builds the same widgets as the window.
    theme::prepareApplication();
    if (request.kind == CommandLineRequest::Kind::StartApp) {
        QApplication application(argc, argv);
        return runLaunch([] { return std::make_unique<MainWindow>(); });
    }

    // Nothing here opens a window: the report needs widgets but no window
    // system unless -platform asks for one; help and version need neither.
    std::unique_ptr<QCoreApplication> application;
    if (request.kind == CommandLineRequest::Kind::Report) {
        if (!request.platformChosen)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    } else if (request.kind != CommandLineRequest::Kind::Usage) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }

    const CommandLineAnswer answer =
        answerCommandLine(request, argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QString());
    const bool written = writeAll(stdout, answer.out);
    writeAll(stderr, answer.err);
    return written ? answer.exitCode : 1;
}
