// CPU the whole application uses while it sits on the Dashboard in one
// Performance Mode, as a share of one core, from the process's own CPU time
// (all threads: the GUI, the process sampler, Qt's helpers).
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/bench/shell/bench_idle_cpu high|middle|low [seconds]
//
// Defaults: 30 s measured after a 3 s settle. Needs a display (Xvfb); under
// the offscreen platform nothing reaches a screen and the figure means less.

#include "effects/backdropshadoweffect.h"
#include "effects/particlecanvas.h"
#include "platform/processes.h"
#include "effects/theme.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

std::optional<double> ownCpuSeconds()
{
    auto query = platform::processes().openForQuery(static_cast<std::uint32_t>(QCoreApplication::applicationPid()));
    if (!query)
        return std::nullopt;
    const auto used = query->cpuTime();
    if (!used)
        return std::nullopt;
    return std::chrono::duration<double>(*used).count();
}

QComboBox *perfModeCombo(MainWindow &window)
{
    const auto combos = window.findChildren<QComboBox *>();
    for (QComboBox *combo : combos)
        if (combo->count() == 3 && combo->itemText(0) == QLatin1String("Low Memory"))
            return combo;
    return nullptr;
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    theme::prepareApplication(); // as the app does
    QApplication app(argc, argv);
    int mode = 2;
    if (argc > 1 && std::strcmp(argv[1], "middle") == 0)
        mode = 1;
    else if (argc > 1 && std::strcmp(argv[1], "low") == 0)
        mode = 0;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;

    MainWindow window;
    window.show();
    QComboBox *combo = perfModeCombo(window);
    if (!combo) {
        std::fprintf(stderr, "no Performance Mode box found\n");
        return 1;
    }
    combo->setCurrentIndex(mode);
    runFor(3000);

    auto *surface = window.findChild<QFrame *>(QStringLiteral("windowSurface"));
    auto *glow = surface ? qobject_cast<BackdropShadowEffect *>(surface->graphicsEffect()) : nullptr;
    const int reusedBefore = glow ? glow->reusedPaints() : 0;
    const int coveredBefore = glow ? glow->coveredPaints() : 0;
    const int partialBefore = glow ? glow->partialPaints() : 0;
    const int freshBefore = glow ? glow->freshPaints() : 0;

    auto *canvas = window.findChild<ParticleCanvas *>();
    const quint64 canvasBefore = canvas ? canvas->paintSerial() : 0;
    const auto cpuBefore = ownCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const auto cpuAfter = ownCpuSeconds();
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1.0e9;
    if (!cpuBefore || !cpuAfter) {
        std::fprintf(stderr, "own CPU time not readable\n");
        return 1;
    }
    const double used = *cpuAfter - *cpuBefore;
    std::printf("%-11s %5.1f s on the Dashboard: CPU %.2f s = %5.2f %% of one core\n",
                combo->currentText().toUtf8().constData(), elapsed, used, 100.0 * used / elapsed);
    if (glow)
        std::printf("  panel glow: %d paints from its kept image (%d composed by the background), %d rendered in "
                    "part, %d rendered afresh\n",
                    glow->reusedPaints() - reusedBefore, glow->coveredPaints() - coveredBefore,
                    glow->partialPaints() - partialBefore,
                    glow->freshPaints() - freshBefore);
    if (canvas)
        std::printf("  background: %llu paints\n", static_cast<unsigned long long>(canvas->paintSerial() - canvasBefore));
    return 0;
}
