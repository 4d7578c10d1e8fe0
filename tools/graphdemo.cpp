// Renders the history graphs, both looks, on glass cards over the particle
// background, to a PNG for looking at them:
//
//   build/tools/graphdemo [output.png] [scale]      (default graphs.png, scale 1)
//
// The points are made up (five minutes of a busy machine); one graph shows
// its hover label. Offscreen, so no display is needed.

#include "effects/backdropshadoweffect.h"
#include "effects/glasscard.h"
#include "effects/historygraph.h"
#include "effects/particlecanvas.h"
#include "effects/theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using history::Measure;
using history::Point;

// A fixed "now" in milliseconds, shared by the made-up points and the graphs' clock, so the newest
// reading is exactly zero seconds old.
constexpr std::int64_t kNow = 10'000'000;

// One reading a second for five minutes, shaped by f(seconds ago).
template <class F>
std::vector<Point> fiveMinutes(F f, std::int64_t gapFrom = -1, std::int64_t gapTo = -1)
{
    std::vector<Point> points;
    bool gapPending = false;
    for (int ago = 299; ago >= 0; --ago) {
        // Both bounds are seconds ago and inclusive, with gapFrom the older one. The defaults of
        // -1 never match, as ago stops at 0. For 31 and 30 two readings are left out, and the one
        // at 29 carries the gap flag.
        if (ago >= gapTo && ago <= gapFrom) {
            gapPending = true;
            continue;
        }
        // Points go in oldest first, from kNow - 299000 up to kNow. Shapes that dip below zero are
        // clipped to it.
        points.push_back(Point{kNow - ago * 1000LL, float(std::max(0.0, f(ago))), gapPending});
        gapPending = false;
    }
    return points;
}

HistoryGraph *addGraph(QWidget *parent, QGridLayout *grid, int row, int column, const QString &title,
                       HistoryGraph::Look look)
{
    GlassCard *card = createGlassCard(parent, title);
    auto *graph = new HistoryGraph(look, card);
    // Both clocks are frozen, the running one at kNow and the wall clock at a set date, so ages
    // and time labels don't depend on when the tool runs.
    graph->setClocks([] { return kNow; }, [] { return QDateTime(QDate(2025, 3, 4), QTime(14, 5, 30)); });
    graph->setMinimumHeight(look == HistoryGraph::Look::Graph ? 120 : 30);
    card->layout()->addWidget(graph);
    grid->addWidget(card, row, column);
    return graph;
}

} // namespace

int main(int argc, char *argv[])
{
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("graphs.png");
    const QByteArray scale = argc > 2 ? QByteArray(argv[2]) : QByteArray("1");
    // Qt reads both variables while QApplication is constructed, so they must be set before it.
    // The scale replaces one already in the environment; the platform is only filled in when
    // empty.
    qputenv("QT_SCALE_FACTOR", scale);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QColor accent = QColor::fromHsv(205, 133, 255);
    QWidget window;
    window.setObjectName(QStringLiteral("rootSurface"));
    window.resize(980, 620);
    window.setStyleSheet(theme::styleSheetFor(theme::normalizedAccent(accent)));
    // Created before the surface, its sibling, so it lies underneath.
    auto *canvas = new ParticleCanvas(&window);
    canvas->setGeometry(window.rect());
    canvas->setParticleCount(110);
    canvas->setAccent(accent);
    canvas->initParticles();
    auto *surface = new QFrame(&window);
    surface->setObjectName(QStringLiteral("windowSurface"));
    // Leaves a 16 pixel border on each side, making the surface 948 by 588, where the glow can
    // show around it.
    surface->setGeometry(window.rect().adjusted(16, 16, -16, -16));
    auto *glow = new BackdropShadowEffect(surface);
    glow->setBlurRadius(46);
    glow->setColor(QColor(20, 70, 150, 145));
    glow->setOffset(0, 0);
    glow->setBackdrop(canvas);
    surface->setGraphicsEffect(glow);
    auto *grid = new QGridLayout(surface);
    grid->setContentsMargins(18, 18, 18, 18);
    grid->setSpacing(14);

    HistoryGraph *cpu = addGraph(surface, grid, 0, 0, QStringLiteral("CPU"), HistoryGraph::Look::Graph);
    cpu->setMeasure(Measure::Percent);
    cpu->setSpanMs(HistoryGraph::kOneMinuteMs);
    // A wave between 10 and 46 with 35 added every 17th second. The series is five minutes long
    // though the span here is one.
    cpu->setPoints(fiveMinutes([](int s) { return 28 + 18 * std::sin(s / 5.0) + (s % 17 == 3 ? 35 : 0); }), {}, kNow);

    HistoryGraph *ram = addGraph(surface, grid, 0, 1, QStringLiteral("RAM"), HistoryGraph::Look::Graph);
    const double gib = 1024.0 * 1024.0 * 1024.0;
    ram->setMeasure(Measure::Bytes);
    ram->setTotal(16 * gib);
    ram->setSpanMs(HistoryGraph::kFiveMinutesMs);
    // s counts backwards, so use climbs towards now: about 9.9 GiB a minute ago and 10.4 GiB at
    // the right end, out of 16.
    ram->setPoints(fiveMinutes([&](int s) { return (9.6 + 0.8 * std::exp(-s / 60.0)) * gib; }), {}, kNow);

    HistoryGraph *network = addGraph(surface, grid, 1, 0, QStringLiteral("Network"), HistoryGraph::Look::Graph);
    network->setMeasure(Measure::BitRate);
    network->setSpanMs(HistoryGraph::kFiveMinutesMs);
    // This graph alone gets a second series; the others pass an empty one.
    network->setPoints(fiveMinutes([](int s) { return 2.6e6 + 1.9e6 * std::sin(s / 23.0) * std::sin(s / 7.0); }),
                       fiveMinutes([](int s) { return 0.4e6 + 0.3e6 * std::cos(s / 11.0); }), kNow);

    HistoryGraph *ping = addGraph(surface, grid, 1, 1, QStringLiteral("Ping"), HistoryGraph::Look::Graph);
    ping->setMeasure(Measure::Milliseconds);
    ping->setSpanMs(HistoryGraph::kOneMinuteMs);
    // Two echoes went unanswered 30 seconds ago: the line breaks there.
    ping->setPoints(fiveMinutes([](int s) { return 12 + 6 * std::sin(s / 3.0); }, 31, 30), {}, kNow);

    auto *sparks = new QHBoxLayout;
    sparks->setSpacing(14);
    grid->addLayout(sparks, 2, 0, 1, 2);
    // The order matters: the lambda below picks its curve by index, 1 for RAM, 2 for disk, 3 for
    // network and otherwise CPU. Moving or adding an entry means changing those branches and the
    // loop's count of 4.
    const struct
    {
        const char *title;
        Measure measure;
    } small[] = {{"CPU %", Measure::Percent}, {"RAM", Measure::Bytes}, {"Disk I/O", Measure::ByteRate},
                 {"Network", Measure::BitRate}};
    for (int i = 0; i < 4; ++i) {
        GlassCard *card = createGlassCard(surface, QString::fromLatin1(small[i].title));
        auto *graph = new HistoryGraph(HistoryGraph::Look::Sparkline, card);
        graph->setMinimumHeight(30);
        graph->setMeasure(small[i].measure);
        graph->setTotal(16 * gib);
        graph->setSpanMs(HistoryGraph::kOneMinuteMs);
        // Every branch must return a double, since a lambda with differing return types does not
        // compile.
        graph->setPoints(fiveMinutes([i, gib](int s) {
                             if (i == 1)
                                 return 10.1 * gib;
                             // The eighth power flattens all but the peaks, giving short bursts up
                             // to 6e6 about every 12.6 seconds with near silence between.
                             if (i == 2)
                                 return 6e6 * std::pow(std::sin(s / 4.0), 8);
                             if (i == 3)
                                 return 2e6 + 1.5e6 * std::sin(s / 6.0);
                             return 30 + 20 * std::sin(s / 3.0);
                         }),
                         {}, kNow);
        card->layout()->addWidget(graph);
        sparks->addWidget(card);
    }

    window.show();
    // Lets the layouts settle first, as the hover position is worked out from the graph's final
    // size.
    QCoreApplication::processEvents();
    // A cursor 20 seconds back on the network graph.
    const QRect plot = network->rect();
    // Measured back from the right end, with 1.5 pixels inset on each side. 20000 of 300000 ms is
    // a fifteenth of the width: for a graph 453 wide, 450 / 15 = 30 pixels, so x is 452 - 1.5 - 30
    // = 420.5. The 300000 has to match the span set on this graph.
    const QPointF at(plot.right() - 1.5 - (plot.width() - 3.0) * 20000.0 / 300000.0, plot.height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, network->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Delivered straight to the widget, so no real pointer is needed; the events processed next
    // include the repaint it asks for.
    QCoreApplication::sendEvent(network, &move);
    QCoreApplication::processEvents();

    const QPixmap shot = window.grab();
    QImage picture(shot.size(), QImage::Format_RGB32);
    // shot.size() is in device pixels. At scale 2 the picture is 1960 by 1240, and without the
    // same ratio the shot would fill only its top left quarter.
    picture.setDevicePixelRatio(shot.devicePixelRatio());
    // The format has no alpha, so this dark colour stands behind whatever the window leaves
    // translucent.
    picture.fill(QColor(18, 24, 38));
    // The temporary painter ends with this statement, so drawing is finished before the save.
    QPainter(&picture).drawPixmap(0, 0, shot);
    const bool ok = picture.save(output);
    // The hover text is printed too, which tells whether the simulated mouse move took effect
    // without opening the picture.
    std::printf("%s %s (%dx%d, scale %s, hover: %s)\n", ok ? "wrote" : "FAILED", qPrintable(output), picture.width(),
                picture.height(), scale.constData(), qPrintable(network->hoverText()));
    return ok ? 0 : 1;
}
