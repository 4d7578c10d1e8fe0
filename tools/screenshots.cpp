// Renders the main window's eight pages, the launch dialog, the startup popup
// and a toast to PNG files, offscreen, for the README:
//
//   build/tools/screenshots [output folder]      (default docs/screenshots)
//
// The pictures are what a user sees, theme and particles included, over a
// plain dark desktop. Proc Watch
// and PC Config show sample processes and hardware instead of this machine's.

#include "app/launchscreen.h"
#include "app/startuppopup.h"
#include "effects/theme.h"
#include "platform/inventory.h"
#include "shell/mainwindow.h"
#include "toast/desktop_toast.h"

#include "support/fake_platform.h"
#include "support/sample_inventory.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

const char *const kPageFiles[] = {"dashboard", "cleaner", "startup", "procwatch",
                                  "pcconfig",  "network", "settings", "logs"};

constexpr int kDesktopMargin = 24;
const QColor kDesktop(18, 24, 38);

void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window is translucent: shown over a plain dark desktop, as it would
// sit on one, instead of over whatever colour an image viewer picks.
bool save(QWidget &widget, const QString &path)
{
    const QPixmap window = widget.grab();
    QImage picture(window.size() + QSize(2 * kDesktopMargin, 2 * kDesktopMargin), QImage::Format_RGB32);
    picture.fill(kDesktop);
    QPainter painter(&picture);
    painter.drawPixmap(kDesktopMargin, kDesktopMargin, window);
    painter.end();
    const bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(QDir::toNativeSeparators(path)));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    theme::prepareApplication();
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }

    fake::Processes processes;
    std::uint64_t pid = 400;
    for (const char *name : {"explorer.exe", "chrome.exe", "Discord.exe", "steam.exe", "Code.exe",
                             "svchost.exe", "SearchHost.exe", "MsMpEng.exe", "dwm.exe", "spoolsv.exe"}) {
        fake::FakeProcess p;
        p.pid = static_cast<std::uint32_t>(pid);
        p.name = name;
        p.workingSet = (pid % 7 + 1) * 48ull * 1024 * 1024;
        p.cpuTime = pid * 100;
        processes.table.push_back(p);
        pid += 132;
    }
    fake::Installed<platform::ProcessServices> processGuard(processes);
    SampleInventory inventory;
    platform::ScopedServiceOverride<platform::InventoryServices> inventoryGuard(inventory);

    bool ok = true;
    {
        LaunchScreen launch;
        launch.dialog().show();
        settle(700);
        ok = save(launch.dialog(), folder + QStringLiteral("/launch.png")) && ok;
    }
    {
        QWidget *popup = showStartupPopup();
        settle(200);
        ok = save(*popup, folder + QStringLiteral("/startup-popup.png")) && ok;
        popup->close();

        DesktopToast toast;
        toast.setPayload(QStringLiteral("Flush DNS"), QStringLiteral("Done"), QStringLiteral("Done [OK]"), true);
        toast.show();
        settle(200);
        ok = save(toast, folder + QStringLiteral("/toast.png")) && ok;
    }

    MainWindow window;
    window.show();
    settle(1500);
    for (int index = 0; index < 8; ++index) {
        QMetaObject::invokeMethod(&window, "onNavChanged", Q_ARG(int, index));
        // The page fades in; the dots keep drifting meanwhile.
        settle(900);
        ok = save(window, folder + QStringLiteral("/%1-%2.png").arg(index + 1).arg(QLatin1String(kPageFiles[index])))
             && ok;
    }
    return ok ? 0 : 1;
}
