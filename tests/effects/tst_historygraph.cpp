/*
 * Checks the history graph at three levels: the pixels it draws, the texts it derives from its
 * points, and when and where it repaints. Pixel tests hand the widget fixed points and compare it
 * with a second drawing made here from the same points. Refresh tests instead attach a series and
 * a clock the test moves, push points, and let the graph's timer pick them up while it is visible
 * and allowed to draw. The last two put graphs above other painted layers and log which region of
 * the bottom layer is painted again, since a refresh should cost no more than the graphs' own
 * rectangles.
 */
#include "support/image_compare.h"
#include "support/paint_log.h"
#include "effects/backdropshadoweffect.h"
#include "effects/glasscard.h"
#include "effects/historygraph.h"
#include "effects/keptshadoweffect.h"
#include "effects/particlecanvas.h"
#include "effects/theme.h"
#include "history/series.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

using history::Measure;
using history::Point;

// Lets QTest's data tables carry a vector of points through addColumn and QFETCH. It has to stand
// at global scope, ahead of the code that uses the type in a column.
Q_DECLARE_METATYPE(std::vector<Point>)

namespace {

const QColor kAccent = QColor::fromHsv(205, 133, 255);
// A fixed now in milliseconds, so that positions in the plot don't depend on when the test runs.
// It exceeds the longest span used, 300000, which keeps the stamps positive.
constexpr std::int64_t kNow = 1'000'000;

// Takes an age rather than a time: at(59000, 90) is stamped 941000. A negative age lies after
// kNow, as in at(-1000, 55), stamped 1001000.
Point at(std::int64_t agoMs, float value, bool afterGap = false)
{
    return Point{kNow - agoMs, value, afterGap};
}

QImage rendered(QWidget &widget, qreal dpr)
{
    // The image is sized in device pixels but painted in logical ones: a 300 x 130 widget at a
    // ratio of 2 fills 600 x 260 pixels.
    QImage image(widget.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so pixels the widget doesn't paint stay
    // transparent, as they do in the reference.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The look written down once more, independently of the widget: each run of
// points without a gap is a line in the light accent over a fill that fades
// from the accent to almost nothing, over a faint grid in the full look, in a plot inset 1.5 pixels (and below
// an 18-pixel band of texts in the full look), time running from the span's
// start at the left edge to now at the right, 0 at the bottom and the
// scale's top at the top. A line runs in from the last point before the span.
QImage reference(const QSize &size, qreal dpr, bool full, const std::vector<Point> &points, std::int64_t spanMs,
                 double top)
{
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // For the 300 x 130 graph this ends as x 1.5 to 298.5 and y 19.5 to 128.5, a plot of 297 x
    // 109; the 140 x 32 sparkline gets 137 x 29.
    QRectF plot = QRectF(0, 0, size.width(), size.height()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (full)
        plot.adjust(0, 18, 0, 0);
    auto mapped = [&](const Point &p) {
        // With a minute's span in the 300 x 130 graph, a value of 60 one second ago lands at x =
        // 298.5 - 297 / 60 = 293.55 and y = 128.5 - 0.6 * 109 = 63.1. The value is clamped to the
        // scale but the time is not, so a point older than the span lands left of the plot and its
        // line still comes in at the right slope.
        return QPointF(plot.right() - double(kNow - p.atMs) / double(spanMs) * plot.width(),
                       plot.bottom() - std::clamp(p.value / top, 0.0, 1.0) * plot.height());
    };
    if (full) {
        // One-pixel rows and columns on whole pixels: quarters of the height,
        // and every ten seconds (every minute over five).
        const QColor grid(150, 190, 255, 26);
        // Rounded outwards to whole pixels, here x 1 to 299 and y 19 to 129, so the grid reaches
        // past the fractional edges of the plot.
        const QRect box = plot.toAlignedRect();
        for (int row = 0; row <= 4; ++row)
            painter.fillRect(QRect(box.left(), int(std::floor(plot.top() + plot.height() * row / 4)), box.width(), 1),
                             grid);
        const std::int64_t step = spanMs <= 60000 ? 10000 : 60000;
        // Both ends are included: a minute gets seven columns, five minutes six.
        for (std::int64_t back = 0; back <= spanMs; back += step)
            painter.fillRect(QRect(int(std::floor(plot.right() - double(back) / double(spanMs) * plot.width())),
                                   box.top(), 1, box.height()),
                             grid);
    }
    // Gives back the 1.5-pixel inset so that strokes and dots on the plot's edge are not cut in
    // half, while still trimming a line that comes in from before the span and keeping clear of
    // the text band.
    painter.setClipRect(plot.adjusted(-1.5, -1.5, 1.5, 1.5));
    const QColor line = theme::lightAccent(theme::normalizedAccent(kAccent));
    QPen linePen(line, 1.0);
    // A cosmetic pen is one device pixel wide whatever the scaling, so at a ratio of 2 the line
    // covers half a logical pixel.
    linePen.setCosmetic(true);
    // Tied to the plot rather than to each run's shape, so equal heights have equal shades in
    // every run.
    QLinearGradient fill(plot.topLeft(), plot.bottomLeft());
    QColor fillTop = kAccent;
    fillTop.setAlpha(120);
    QColor fillBottom = kAccent;
    fillBottom.setAlpha(10);
    fill.setColorAt(0, fillTop);
    fill.setColorAt(1, fillBottom);

    std::vector<std::vector<Point>> runs;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A point exactly spanMs old counts as inside.
        const bool before = points[i].atMs < kNow - spanMs;
        const bool nextInside = i + 1 < points.size() && points[i + 1].atMs >= kNow - spanMs;
        // An older point is kept only as the start of a line into the span. In the entering row
        // the point 61 s back stays because the next, 59 s back, is inside; in the noEntry row
        // that next point follows a gap, so the older one is dropped too.
        if (before && !(nextInside && !points[i + 1].afterGap))
            continue;
        // The first kept point opens a run even without a gap flag; otherwise back() below would
        // be called on an empty vector.
        if (runs.empty() || points[i].afterGap)
            runs.emplace_back();
        runs.back().push_back(points[i]);
    }
    // The fill without smoothing, under a one-pixel smoothed line; a point
    // alone is a small dot.
    for (const std::vector<Point> &run : runs) {
        QPolygonF polyline;
        for (const Point &p : run)
            polyline << mapped(p);
        // A line and an area need at least two points, so a single reading between gaps would
        // otherwise leave no mark.
        if (polyline.size() == 1) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(line);
            painter.drawEllipse(polyline.first(), 1.6, 1.6);
            continue;
        }
        QPolygonF area = polyline;
        // Closes the shape down to the plot's bottom under the last point and back under the
        // first, so the fill ends where the run does and a gap stays open.
        area << QPointF(polyline.last().x(), plot.bottom()) << QPointF(polyline.first().x(), plot.bottom());
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(area);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(linePen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(polyline);
    }
    return image;
}

// A graph that follows a series of its own on a clock the test moves,
// refreshing every 100 ms.
struct Following
{
    // The series and clock value are declared before the graph and so outlive it: the graph is
    // given a pointer to one and a clock function that reads the other.
    history::Series series{301};
    std::int64_t now = kNow;
    HistoryGraph graph;

    explicit Following(HistoryGraph::Look look = HistoryGraph::Look::Graph, QWidget *parent = nullptr)
        : graph(look, parent)
    {
        graph.resize(300, 130);
        graph.setClocks([this] { return now; }, [] { return QDateTime::currentDateTime(); });
        graph.setRefreshInterval(100);
        graph.setSeries(&series);
    }
};

} // namespace

class TestHistoryGraph : public QObject
{
    Q_OBJECT

private slots:
    void matchesAReferenceDrawnFromThePoints_data();
    void matchesAReferenceDrawnFromThePoints();
    void cornerTextsFollowTheShownPoints_data();
    void cornerTextsFollowTheShownPoints();
    void hoverNamesValueAndTime();
    void followsItsSeriesWhileShown();
    void lowMemoryStopsDrawingWhileTheSeriesFill();
    void refreshRepaintsOnlyItsRectOverTheKeptLayers();
    void graphsOfOneIntervalRepaintInOnePass();
};

void TestHistoryGraph::matchesAReferenceDrawnFromThePoints_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<std::int64_t>("spanMs");
    QTest::addColumn<std::vector<Point>>("points");

    std::vector<Point> ramp;
    // Oldest first, the order the reference relies on when it looks at the next point. The sine
    // keeps the values between 10 and 90, clear of the clamping at 0 and 100.
    for (int s = 59; s >= 0; --s)
        ramp.push_back(at(s * 1000, float(50 + 40 * std::sin(s / 6.0))));
    // Four runs of 3, 2, 1 and 1 points, so the row covers lines and lone dots, one of them right
    // at the plot's edge.
    std::vector<Point> gapped = {at(50000, 20), at(49000, 30), at(48000, 25), at(30000, 80, true),
                                 at(29000, 70),  at(10000, 40, true), at(0, 45, true)};
    // Older than the span: only the last of them is drawn, running in from
    // the left edge; after a gap nothing runs in.
    std::vector<Point> entering = {at(90000, 99), at(61000, 10), at(59000, 90), at(1000, 60)};
    // Differs from entering only in the gap flag of the point 59 s back.
    std::vector<Point> noEntry = {at(90000, 99), at(61000, 10), at(59000, 90, true), at(1000, 60)};
    std::vector<Point> full300;
    for (int s = 299; s >= 0; --s)
        full300.push_back(at(s * 1000, float((s * 37) % 100)));

    for (qreal dpr : {1.0, 2.0}) {
        // Hides the at() helper for the rest of the loop body, which is why the point lists are
        // built before it.
        const QByteArray at = dpr == 1.0 ? " @1x" : " @2x";
        QTest::newRow("sparkline, a minute" + at) << false << dpr << std::int64_t(60000) << ramp;
        QTest::newRow("sparkline, gaps and a lone point" + at) << false << dpr << std::int64_t(60000) << gapped;
        QTest::newRow("graph, a line runs in" + at) << true << dpr << std::int64_t(60000) << entering;
        QTest::newRow("graph, no line across a gap" + at) << true << dpr << std::int64_t(60000) << noEntry;
        QTest::newRow("graph, 300 points in five minutes" + at) << true << dpr << std::int64_t(300000) << full300;
    }
}

void TestHistoryGraph::matchesAReferenceDrawnFromThePoints()
{
    QFETCH(bool, full);
    QFETCH(qreal, dpr);
    QFETCH(std::int64_t, spanMs);
    QFETCH(std::vector<Point>, points);

    HistoryGraph graph(full ? HistoryGraph::Look::Graph : HistoryGraph::Look::Sparkline);
    graph.resize(full ? QSize(300, 130) : QSize(140, 32));
    graph.setAccentColor(kAccent);
    graph.setSpanMs(spanMs);
    graph.setMeasure(Measure::Percent);
    graph.setPoints(points, {}, kNow);

    QImage ours = rendered(graph, dpr);
    // The scale's top can be given as a constant because the percent measure always spans 0 to
    // 100.
    const QImage expected = reference(graph.size(), dpr, full, points, spanMs, 100.0);
    if (full) {
        // The texts are compared as texts elsewhere; the band they sit in is
        // left out here.
        QPainter blank(&ours);
        // Source mode makes the transparent fill replace the pixels; under the default blending it
        // would change nothing.
        blank.setCompositionMode(QPainter::CompositionMode_Source);
        blank.fillRect(QRectF(0, 0, graph.width(), 18.0 + 1.5 - 1.0), Qt::transparent);
        blank.end();
        QImage cut = expected;
        QPainter blankExpected(&cut);
        blankExpected.setCompositionMode(QPainter::CompositionMode_Source);
        blankExpected.fillRect(QRectF(0, 0, graph.width(), 18.0 + 1.5 - 1.0), Qt::transparent);
        blankExpected.end();
        // No tolerance: the widget has to match to the last channel value, so a change to its
        // drawing needs the same change in the reference.
        QCOMPARE(maxChannelDifference(ours, cut), 0);
    } else {
        QCOMPARE(maxChannelDifference(ours, expected), 0);
    }
    // Not an empty picture matched against an empty one.
    int lit = 0;
    // The grid has an alpha of 26, and about 49 where two of its lines cross, so it can't reach
    // the threshold by itself. Counted pixels come from the lines, dots or the upper part of the
    // fill.
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            lit += qAlpha(ours.pixel(x, y)) > 100 ? 1 : 0;
    QVERIFY(lit > 20);
}

void TestHistoryGraph::cornerTextsFollowTheShownPoints_data()
{
    QTest::addColumn<int>("measure");
    QTest::addColumn<std::vector<Point>>("primary");
    QTest::addColumn<std::vector<Point>>("secondary");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("scale");

    // Byte measures count in steps of 1024, whereas the bit rates below are decimal: points hold
    // bytes per second, and 2.925e6 * 8 is shown as 23.4 Mbps.
    const double MB = 1024.0 * 1024.0;
    QTest::newRow("percent") << int(Measure::Percent) << std::vector<Point>{at(2000, 12), at(0, 37.4f)}
                             << std::vector<Point>{} << 0.0 << "37%"
                             << "100%";
    QTest::newRow("a spike older than the span leaves the scale")
        << int(Measure::ByteRate) << std::vector<Point>{at(120000, float(300 * MB)), at(1000, float(3 * MB))}
        << std::vector<Point>{} << 0.0 << "3.0 MB/s"
        << "5 MB/s";
    // The scale comes from the highest point of either line, not the current values: the upload of
    // 5e6 bytes a second ago is 40 Mbps, which takes the top to 50.
    QTest::newRow("download and upload share one scale")
        << int(Measure::BitRate) << std::vector<Point>{at(1000, 1e6f), at(0, 2.925e6f)}
        << std::vector<Point>{at(1000, 5e6f), at(0, 0.5e6f)} << 0.0 << "\u2193 23.4 Mbps  \u2191 4.0 Mbps"
        << "50 Mbps";
    QTest::newRow("memory spans its total")
        << int(Measure::Bytes) << std::vector<Point>{at(0, float(10.1 * 1024 * MB))} << std::vector<Point>{}
        << 16.0 * 1024 * MB << "10.1 GB"
        << "16.0 GB";
    // The only point is a second too old for the minute-long span, so there is a history but no
    // current value.
    QTest::newRow("nothing inside the span: no current value")
        << int(Measure::Percent) << std::vector<Point>{at(61000, 50)} << std::vector<Point>{} << 0.0 << "--"
        << "100%";
    QTest::newRow("nothing yet") << int(Measure::Milliseconds) << std::vector<Point>{} << std::vector<Point>{}
                                 << 0.0 << "--"
                                 << "10 ms";
}

void TestHistoryGraph::cornerTextsFollowTheShownPoints()
{
    QFETCH(int, measure);
    QFETCH(std::vector<Point>, primary);
    QFETCH(std::vector<Point>, secondary);
    QFETCH(double, total);
    QFETCH(QString, value);
    QFETCH(QString, scale);

    HistoryGraph graph;
    graph.setMeasure(Measure(measure));
    graph.setTotal(total);
    // The texts are ready as soon as the points are set; the graph is never shown or painted here.
    graph.setPoints(primary, secondary, kNow);
    QCOMPARE(graph.valueText(), value);
    QCOMPARE(graph.scaleText(), scale);
}

void TestHistoryGraph::hoverNamesValueAndTime()
{
    HistoryGraph graph;
    graph.resize(300, 130);
    // The first clock places points on the time axis, the second names them in local time: a point
    // 10 s before now is labelled 14:05:30 less 10 s, so 02:05:20 PM.
    graph.setClocks([] { return kNow; }, [] { return QDateTime(QDate(2025, 3, 4), QTime(14, 5, 30)); });
    graph.setMeasure(Measure::BitRate);
    // The upload has no point at 10 s, so hovering there must show a dash for it and still name
    // the download, 2.5e6 * 8 = 20.0 Mbps.
    graph.setPoints({at(20000, 1.25e6f), at(10000, 2.5e6f)}, {at(20000, 0.125e6f)}, kNow);
    graph.show();
    QVERIFY(QTest::qWaitForWindowExposed(&graph));

    // x of a point 10 s before now in a minute-wide plot inset 1.5 pixels.
    auto xOf = [&](std::int64_t agoMs) {
        const double width = graph.width() - 3.0;
        // Ten seconds is 49.5 pixels of the 297, giving x = 249; twenty seconds gives 199.5,
        // rounded to 200.
        return int(std::lround(1.5 + width - double(agoMs) / 60000.0 * width));
    };
    // A few pixels beside the point on purpose, and at a height unrelated to its value: the
    // nearest point in time is named, without an exact hit.
    QTest::mouseMove(&graph, QPoint(xOf(10000) + 3, 80));
    QCOMPARE(graph.hoverText(), QStringLiteral("\u2193 20.0 Mbps  \u2191 -- \u00b7 02:05:20 PM"));
    QTest::mouseMove(&graph, QPoint(xOf(20000) - 2, 40));
    QCOMPARE(graph.hoverText(), QStringLiteral("\u2193 10.0 Mbps  \u2191 1.0 Mbps \u00b7 02:05:10 PM"));
    // Far from every point: nothing named.
    QTest::mouseMove(&graph, QPoint(xOf(45000), 40));
    QCOMPARE(graph.hoverText(), QString());
    // Brings a label back first, so that the leave event has something to clear.
    QTest::mouseMove(&graph, QPoint(xOf(10000), 80));
    QVERIFY(!graph.hoverText().isEmpty());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&graph, &leave);
    QCOMPARE(graph.hoverText(), QString());

    // The sparkline has no room for a label.
    HistoryGraph sparkline(HistoryGraph::Look::Sparkline);
    sparkline.resize(140, 32);
    sparkline.setPoints({at(10000, 50)}, {}, kNow);
    sparkline.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sparkline));
    // The only point is at x = 138.5 - 137 / 6 = 115.7, so the cursor rests about 4 pixels from it
    // and not in an empty stretch.
    QTest::mouseMove(&sparkline, QPoint(120, 16));
    QCOMPARE(sparkline.hoverText(), QString());
}

void TestHistoryGraph::followsItsSeriesWhileShown()
{
    Following following;
    HistoryGraph &graph = following.graph;
    history::Series &series = following.series;
    std::int64_t &now = following.now;
    QVERIFY(!graph.refreshing()); // not shown yet
    QCOMPARE(graph.valueText(), QStringLiteral("--"));

    graph.show();
    QVERIFY(QTest::qWaitForWindowExposed(&graph));
    QVERIFY(graph.refreshing());
    series.push(Point{now, 42.0f, false});
    // Polled, because a pushed point shows up only when the graph's 100 ms refresh next reads the
    // series.
    QTRY_COMPARE(graph.valueText(), QStringLiteral("42%"));
    const int paints = graph.paints();
    now += 1000;
    series.push(Point{now, 7.0f, false});
    QTRY_COMPARE(graph.valueText(), QStringLiteral("7%"));
    QTRY_VERIFY(graph.paints() > paints);

    graph.hide();
    QVERIFY(!graph.refreshing());
    series.push(Point{now + 1000, 99.0f, false});
    // Shown again, it catches up at once.
    graph.show();
    // Compared without polling: the catching up has to happen within show() itself, not at the
    // next refresh.
    QCOMPARE(graph.valueText(), QStringLiteral("99%"));
    QVERIFY(graph.refreshing());
}

void TestHistoryGraph::lowMemoryStopsDrawingWhileTheSeriesFill()
{
    Following following;
    HistoryGraph &graph = following.graph;
    history::Series &series = following.series;
    std::int64_t &now = following.now;
    series.push(Point{now, 10.0f, false});
    graph.show();
    QVERIFY(QTest::qWaitForWindowExposed(&graph));
    // Something must have been painted first, or the later check that the picture is gone would
    // prove nothing.
    QTRY_VERIFY(graph.paints() > 0);

    graph.setDrawingEnabled(false);
    QVERIFY(!graph.refreshing());
    // Handles paint events still queued from before the switch, so they don't count against the
    // baseline taken next.
    QCoreApplication::processEvents();
    const int paints = graph.paints();
    for (int i = 1; i <= 5; ++i)
        series.push(Point{now + i * 1000, float(10 + i), false});
    // Even an explicit repaint must not count as a paint while drawing is off.
    graph.repaint();
    QTest::qWait(350); // three refresh intervals
    QCOMPARE(graph.paints(), paints);
    // The text keeps the last value shown, although the series already holds five newer points.
    QCOMPARE(graph.valueText(), QStringLiteral("10%"));
    // What was painted is gone: the widget leaves its area to what lies below.
    QImage blank(graph.size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    QCOMPARE(maxChannelDifference(rendered(graph, 1.0), blank), 0);

    // Moves the clock to the stamp of the last pushed point, whose value is 10 + 5 = 15.
    now += 5000;
    graph.setDrawingEnabled(true);
    QVERIFY(graph.refreshing());
    QCOMPARE(graph.valueText(), QStringLiteral("15%"));
    QTRY_VERIFY(graph.paints() > paints);
}

void TestHistoryGraph::refreshRepaintsOnlyItsRectOverTheKeptLayers()
{
    // The main window's layers: the particle background, a panel whose glow
    // keeps its picture, a glass card with its kept shadow, and the graph
    // inside the card, at the window's proportions (a change of more than a
    // quarter of the panel renders the whole panel again, by design).
    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(1000, 640);
    auto *canvas = new ParticleCanvas(&window);
    canvas->setGeometry(window.rect());
    canvas->setParticleCount(60);
    canvas->initParticles();
    auto *panel = new QFrame(&window);
    panel->setGeometry(30, 30, 940, 580);
    panel->setStyleSheet(QStringLiteral("QFrame { background: rgba(10, 18, 34, 170); border-radius: 16px; }"));
    auto *glow = new BackdropShadowEffect(panel);
    glow->setBlurRadius(46);
    glow->setColor(QColor(20, 70, 150, 145));
    glow->setOffset(0, 0);
    glow->setBackdrop(canvas);
    panel->setGraphicsEffect(glow);
    GlassCard *card = createGlassCard(panel, QStringLiteral("History"));
    // The whole card is 420 x 220 in a panel of 940 x 580, about 17 percent, so a change inside it
    // stays under the quarter that would render the panel afresh.
    card->setGeometry(20, 20, 420, 220);
    auto *graph = new HistoryGraph(HistoryGraph::Look::Graph, card);
    card->layout()->addWidget(graph);
    std::vector<Point> points;
    for (int s = 59; s >= 0; --s)
        points.push_back(at(s * 1000, float(s % 7) * 10));
    graph->setPoints(points, {}, kNow);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Lets the first paints finish before the counters are read; a late one would look like a cost
    // of the refresh.
    QTest::qWait(50);
    QCoreApplication::processEvents();

    auto *shadow = qobject_cast<KeptShadowEffect *>(card->graphicsEffect());
    QVERIFY(shadow);
    PaintLog canvasPaints;
    canvas->installEventFilter(&canvasPaints);
    const int fresh = glow->freshPaints();
    const int partial = glow->partialPaints();
    const int blurs = glow->shadowBlurs();
    const int cardBlurs = shadow->blurs();
    const int graphPaints = graph->paints();

    points.push_back(at(-1000, 55));
    // The new point and the new now are both a second later than before, so the point sits at the
    // right edge and the whole curve moves left.
    graph->setPoints(points, {}, kNow + 1000);
    QCoreApplication::processEvents();

    // The canvas covers the window from its corner.
    const QRect graphInCanvas(graph->mapTo(&window, QPoint()), graph->size());
    QCOMPARE(canvasPaints.regions.size(), std::size_t(1));
    // Exactly the graph's rectangle: a larger region would mean that the card, shadow or glow had
    // widened the update on its way down.
    QCOMPARE(canvasPaints.regions.front(), QRegion(graphInCanvas));
    QCOMPARE(glow->freshPaints(), fresh);
    // One partial paint and no fresh one: the panel's kept picture is patched under the graph, and
    // neither shadow is blurred again.
    QCOMPARE(glow->partialPaints(), partial + 1);
    QCOMPARE(glow->shadowBlurs(), blurs);
    QCOMPARE(shadow->blurs(), cardBlurs);
    QVERIFY(graph->paints() > graphPaints);
    canvas->removeEventFilter(&canvasPaints);
}

void TestHistoryGraph::graphsOfOneIntervalRepaintInOnePass()
{
    // Two graphs on one timer: one pass through the layers below for both.
    QWidget window;
    window.resize(600, 300);
    auto *canvas = new ParticleCanvas(&window);
    canvas->setGeometry(window.rect());
    canvas->setParticleCount(0);
    canvas->initParticles();
    // Both are declared after the window, so they are destroyed before it and detach themselves;
    // otherwise the window would try to delete graphs that are members of objects on the stack.
    Following cpu(HistoryGraph::Look::Graph, &window);
    Following ram(HistoryGraph::Look::Sparkline, &window);
    // The two rectangles don't touch, so the region expected below has two separate parts and a
    // repaint of their bounding box would not match it.
    cpu.graph.setGeometry(20, 20, 300, 130);
    ram.graph.setGeometry(360, 200, 140, 32);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    PaintLog canvasPaints;
    canvas->installEventFilter(&canvasPaints);
    // Both points are in place before the event loop runs again, so the next tick finds news for
    // both graphs.
    cpu.series.push(Point{cpu.now, 30.0f, false});
    ram.series.push(Point{ram.now, 60.0f, false});
    QTRY_VERIFY(!canvasPaints.regions.empty());
    // The first logged pass must already hold both rectangles. With a timer for each graph, it
    // would hold just one.
    QCOMPARE(canvasPaints.regions.front(), QRegion(cpu.graph.geometry()) + QRegion(ram.graph.geometry()));
    QCOMPARE(cpu.graph.valueText(), QStringLiteral("30%"));
    canvas->removeEventFilter(&canvasPaints);
}

QTEST_MAIN(TestHistoryGraph)
#include "tst_historygraph.moc"
