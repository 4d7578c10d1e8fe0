// A history graph's repaint with 300 points (five minutes at one a second):
//
//   build/bench/effects/bench_history_graph [repaints]      (default 2000)
//   QT_SCALE_FACTOR=2 build/bench/effects/bench_history_graph   (the window part at scale 2)
//
// 1. The graph alone, painted into an image at device pixel ratio 1 and 2,
//    both looks, new points each time: what its paintEvent costs.
// 2. The same graph in a card of the real main window (on this machine's own
//    platform backend, offline), repainted through the window the way a
//    refresh does: what the layers below it cost for its rectangle. The
//    particle timer is stopped for this part so that only the graph's own
//    repaints are timed; the canvas's and the panel glow's counters show
//    what each repaint made them do. For comparison, the same card's clock
//    label changing its text, as it does every second anyway.
//
// Median, 95th percentile and worst, in milliseconds.

#include "effects/backdropshadoweffect.h"
#include "effects/glasscard.h"
#include "effects/historygraph.h"
#include "effects/particlecanvas.h"
#include "shell/mainwindow.h"
#include "support/paint_log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using history::Point;

struct Figures
{
    double median;
    double p95;
    double worst;
};

Figures summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 95 / 100], samples.back()};
}

void print(const char *what, const Figures &f)
{
    std::printf("%-46s median %.3f ms  p95 %.3f ms  worst %.3f ms\n", what, f.median, f.p95, f.worst);
}

// 300 points one second apart ending at nowMs, a busy machine's CPU.
std::vector<Point> fiveMinutes(std::int64_t nowMs, int seed)
{
    std::vector<Point> points;
    points.reserve(300);
    for (int i = 299; i >= 0; --i) {
        const double t = (seed + 300 - i) * 0.1;
        const float value = float(45.0 + 30.0 * std::sin(t) + 15.0 * std::sin(t * 3.7 + 1.0));
        points.push_back(Point{nowMs - i * 1000, std::clamp(value, 0.0f, 100.0f), false});
    }
    return points;
}

Figures paintAlone(HistoryGraph::Look look, const QSize &size, qreal dpr, int count)
{
    HistoryGraph graph(look);
    graph.resize(size);
    graph.setSpanMs(HistoryGraph::kFiveMinutesMs);
    QImage target(size * dpr, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(dpr);
    std::vector<double> samples;
    samples.reserve(std::size_t(count));
    QElapsedTimer timer;
    for (int i = 0; i < count + 20; ++i) {
        graph.setPoints(fiveMinutes(1'000'000 + i * 1000, i), {}, 1'000'000 + i * 1000);
        target.fill(Qt::transparent);
        timer.start();
        graph.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (i >= 20) // warm caches first (fonts, gradients)
            samples.push_back(ms);
    }
    return summarise(samples);
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

GlassCard *cardTitled(MainWindow &window, const QString &title)
{
    for (QLabel *label : window.findChildren<QLabel *>(QStringLiteral("cardTitle")))
        if (label->text() == title)
            return qobject_cast<GlassCard *>(label->parentWidget());
    return nullptr;
}

int inWindow(int count)
{
    MainWindow window;
    GlassCard *card = cardTitled(window, QStringLiteral("Live Info"));
    if (!card || !card->layout()) {
        std::fprintf(stderr, "no \"Live Info\" card found\n");
        return 1;
    }
    auto *graph = new HistoryGraph(HistoryGraph::Look::Graph, card);
    graph->setSpanMs(HistoryGraph::kFiveMinutesMs);
    graph->setMinimumHeight(120);
    card->layout()->addWidget(graph);
    graph->setPoints(fiveMinutes(1'000'000, 0), {}, 1'000'000);
    window.show();
    runFor(1500);
    if (auto *particles = window.findChild<QTimer *>(QStringLiteral("particleTimer")))
        particles->stop();
    runFor(200);

    auto *surface = window.findChild<QFrame *>(QStringLiteral("windowSurface"));
    auto *glow = surface ? qobject_cast<BackdropShadowEffect *>(surface->graphicsEffect()) : nullptr;
    auto *canvas = window.findChild<ParticleCanvas *>();
    if (!glow || !canvas) {
        std::fprintf(stderr, "the window's panel glow or background is missing\n");
        return 1;
    }
    PaintLog canvasPaints;
    canvas->installEventFilter(&canvasPaints);
    const int freshBefore = glow->freshPaints();
    const int partialBefore = glow->partialPaints();
    const int reusedBefore = glow->reusedPaints();
    const int graphPaintsBefore = graph->paints();

    std::vector<double> samples;
    samples.reserve(std::size_t(count));
    QElapsedTimer timer;
    for (int i = 1; i <= count; ++i) {
        const std::int64_t now = 1'000'000 + i * 1000;
        std::vector<Point> points = fiveMinutes(now, i);
        timer.start();
        // What a refresh does with a series' new copy: new points, then the
        // window repaints the graph's rectangle.
        graph->setPoints(std::move(points), {}, now);
        graph->repaint();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    canvas->removeEventFilter(&canvasPaints);

    const QRect graphRect(graph->mapTo(&window, QPoint()), graph->size());
    long long canvasArea = 0;
    int outside = 0;
    for (const QRegion &region : canvasPaints.regions) {
        for (const QRect &r : region)
            canvasArea += qint64(r.width()) * r.height();
        if (!(region - QRegion(graphRect.translated(-canvas->mapTo(&window, QPoint())))).isEmpty())
            ++outside;
    }
    std::printf("\nin the main window at device pixel ratio %.1f, graph %dx%d in a %dx%d window:\n",
                graph->devicePixelRatioF(), graph->width(), graph->height(), window.width(), window.height());
    print("  refresh and repaint through the window", summarise(samples));
    std::printf("  per repaint: background painted %.0f px (graph %d px, whole canvas %d px), %d of %d paints "
                "reached outside the graph\n",
                double(canvasArea) / double(std::max<std::size_t>(canvasPaints.regions.size(), 1)),
                graphRect.width() * graphRect.height(), canvas->width() * canvas->height(), outside,
                int(canvasPaints.regions.size()));
    std::printf("  panel glow: %d rendered in part, %d afresh, %d reused; graph painted %d times for %d repaints\n",
                glow->partialPaints() - partialBefore, glow->freshPaints() - freshBefore,
                glow->reusedPaints() - reusedBefore, graph->paints() - graphPaintsBefore, count);

    QLabel *clock = card->findChild<QLabel *>(QStringLiteral("statValue"));
    if (!clock) {
        std::fprintf(stderr, "no clock label in the card\n");
        return 1;
    }
    const int labelFreshBefore = glow->freshPaints();
    const int labelPartialBefore = glow->partialPaints();
    samples.clear();
    for (int i = 1; i <= count; ++i) {
        timer.start();
        clock->setText(i % 2 ? QStringLiteral("01:00:00 PM") : QStringLiteral("01:00:01 PM"));
        clock->repaint();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    print("  the card's clock label, for comparison", summarise(samples));
    std::printf("  panel glow: %d rendered in part, %d afresh\n", glow->partialPaints() - labelPartialBefore,
                glow->freshPaints() - labelFreshBefore);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(20, std::atoi(argv[1])) : 2000;

    std::printf("300 points, %d repaints each:\n", count);
    for (qreal dpr : {1.0, 2.0}) {
        char label[96];
        std::snprintf(label, sizeof label, "graph 420x150 at dpr %.0f", dpr);
        print(label, paintAlone(HistoryGraph::Look::Graph, QSize(420, 150), dpr, count));
        std::snprintf(label, sizeof label, "sparkline 160x36 at dpr %.0f", dpr);
        print(label, paintAlone(HistoryGraph::Look::Sparkline, QSize(160, 36), dpr, count));
    }
    return inWindow(std::max(20, count / 4));
}
