// One frame of the particle background at the window's canvas size: the
// dots' step and the repaint of what they touched, painted the way the
// window's backing store paints it (only the requested region).
//
//   build/bench/effects/bench_particle_frame [frames]      (default 2000)
//
// Also reports a whole-canvas repaint (what a frame cost when everything was
// painted each time) and the one-off cost of the cached blobs and grid.

#include "effects/particlecanvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QSize kCanvasSize(1076, 656);

struct Figures
{
    double medianMs;
    double meanMs;
    double p95Ms;
};

Figures summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples)
        sum += s;
    return {samples[samples.size() / 2], sum / samples.size(), samples[samples.size() * 95 / 100]};
}

// Paints like the backing store does: the region the canvas asked for.
void paintRegion(ParticleCanvas &canvas, QImage &target, const QRegion &region)
{
    canvas.render(&target, QPoint(), region, QWidget::DrawWindowBackground);
}

Figures frames(int dots, int count, bool wholeCanvas)
{
    ParticleCanvas canvas;
    canvas.resize(kCanvasSize);
    canvas.setParticleCount(dots);
    canvas.initParticles();
    canvas.setAccent(QColor::fromHsv(205, 133, 255));
    QImage target(kCanvasSize, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    paintRegion(canvas, target, QRegion(canvas.rect())); // builds the cached layer

    std::vector<double> samples;
    samples.reserve(count);
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        canvas.advance();
        const QRegion region = wholeCanvas ? QRegion(canvas.rect()) : canvas.pendingOwnRepaint();
        paintRegion(canvas, target, region);
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1.0e6);
    }
    return summarise(samples);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;

    QElapsedTimer timer;
    timer.start();
    const QImage layer = ParticleCanvas::paintStaticLayer(kCanvasSize, 1.0);
    std::printf("blobs and grid, built once per size: %7.2f ms\n", static_cast<double>(timer.nsecsElapsed()) / 1.0e6);

    for (int dots : {110, 180}) {
        const Figures f = frames(dots, count, false);
        std::printf("%3d dots, %d frames, dirty regions: median %.3f ms  mean %.3f ms  p95 %.3f ms\n", dots, count,
                    f.medianMs, f.meanMs, f.p95Ms);
    }
    for (int dots : {110, 180}) {
        const Figures f = frames(dots, std::max(10, count / 20), true);
        std::printf("%3d dots, whole canvas each frame:    median %.3f ms  mean %.3f ms  p95 %.3f ms\n", dots,
                    f.medianMs, f.meanMs, f.p95Ms);
    }
    return 0;
}
