// Renders the main window's eight pages and the launch dialog to PNG files,
// offscreen, for the README:
//
//   build/tools/screenshots [output folder]      (default docs/screenshots)
//
// The pictures are what a user sees, theme and particles included, over a
// plain dark desktop. Proc Watch
// and PC Config show sample processes and hardware instead of this machine's.

#include "app/launchscreen.h"
#include "platform/inventory.h"
#include "shell/mainwindow.h"

#include "support/fake_platform.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace {

const char *const kPageFiles[] = {"dashboard", "cleaner", "startup", "procwatch",
                                  "pcconfig",  "network", "settings", "logs"};

constexpr int kDesktopMargin = 24;
const QColor kDesktop(18, 24, 38);

struct SampleInventory : platform::InventoryServices
{
    platform::InventoryAnswers readAll() override
    {
        using F = platform::InventoryFact;
        platform::InventoryAnswers answers;
        answers[F::OsName] = "Windows 11 Version 23H2";
        answers[F::OsVersion] = "Windows 10.0.22631";
        answers[F::OsBuild] = "10.0.22631";
        answers[F::OsKernel] = "winnt";
        answers[F::OsMachine] = "x86_64";
        answers[F::CpuName] = "AMD Ryzen 7 5800X 8-Core Processor";
        answers[F::CpuManufacturer] = "AuthenticAMD";
        answers[F::CpuCores] = "8";
        answers[F::CpuLogicalProcessors] = "16";
        answers[F::CpuMaxClockMhz] = "3801";
        answers[F::GpuName] = "NVIDIA GeForce RTX 3070";
        answers[F::GpuAdapterRamBytes] = "4293918720";
        answers[F::GpuDriverVersion] = "31.0.15.5222";
        answers[F::RamTotalBytes] = "34359738368";
        answers[F::RamAvailableBytes] = "21474836480";
        answers[F::RamSpeedMhz] = "3200";
        answers[F::RamTypeCode] = "26";
        answers[F::BoardManufacturer] = "ASUSTeK COMPUTER INC.";
        answers[F::BoardProduct] = "ROG STRIX B550-F GAMING";
        answers[F::BoardSerial] = "Default string";
        return answers;
    }
    std::optional<double> displayServerRefreshRateHz(const std::string &) override { return std::nullopt; }
};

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
        p.cpuTime = pid * 1000;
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
