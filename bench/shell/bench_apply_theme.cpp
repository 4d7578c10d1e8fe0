// One accent change with every page built: the hue slider's slot, which
// rebuilds the theme sheet, restyles the whole window and recolours the
// sidebar and the particles (what a slider drag runs on every step).
//
//   build/bench/shell/bench_apply_theme [steps]      (default 60)
//
// QT_QPA_PLATFORM defaults to offscreen. The window is shown, so restyling
// reaches every visible widget as it does for a user.

#include "effects/theme.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    theme::prepareApplication(); // as the app does
    QApplication app(argc, argv);
    const int steps = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;

    MainWindow window;
    window.show();
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();

    QSlider *hue = nullptr;
    for (QSlider *slider : window.findChildren<QSlider *>())
        if (slider->minimum() == 0 && slider->maximum() == 359)
            hue = slider;
    if (!hue) {
        std::fprintf(stderr, "no hue slider\n");
        return 1;
    }
    std::vector<double> restyle, withPaint;
    QElapsedTimer timer;
    for (int i = 0; i < steps; ++i) {
        timer.start();
        hue->setValue((hue->value() + 7) % 360);
        restyle.push_back(static_cast<double>(timer.nsecsElapsed()) / 1.0e6);
        QCoreApplication::processEvents(); // the repaint that follows
        withPaint.push_back(static_cast<double>(timer.nsecsElapsed()) / 1.0e6);
    }
    for (auto *samples : {&restyle, &withPaint})
        std::sort(samples->begin(), samples->end());
    std::printf("accent change, %d steps: restyle median %.2f ms (max %.2f); with the repaint median %.2f ms (max %.2f)\n",
                steps, restyle[restyle.size() / 2], restyle.back(), withPaint[withPaint.size() / 2], withPaint.back());
    return 0;
}
