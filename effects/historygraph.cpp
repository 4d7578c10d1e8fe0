/*
 * Draws one or two time series as a graph or sparkline and keeps it current. A timer shared by
 * graphs of equal interval calls refresh(), which copies the series' points and the clock into the
 * widget; the scale, texts and hover label are then worked out from that copy, and painting uses
 * the stored results. Points must be in ascending time order, since the first shown point and the
 * matching second reading are found by binary search. Setters, show and hide events re-decide
 * whether the graph belongs on the timer.
 */
#include "effects/historygraph.h"

#include "effects/theme.h"
#include "history/machinehistory.h"
#include "history/series.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The texts' band above the plot, and the plot's inset from the edges.
constexpr double kTextBand = 18.0;
constexpr double kInset = 1.5;
constexpr int kRows = 4;
// The dot that stands for a point with no neighbour to draw a line to.
constexpr double kLoneRadius = 1.6;
const QColor kGridColor(150, 190, 255, 26);
const QColor kScaleColor(200, 220, 255, 190);
const QColor kSecondaryColor(236, 244, 255, 215);
const QColor kLabelFill(8, 16, 30, 225);
const QColor kLabelBorder(176, 208, 255, 130);

// Compares a point with a bare time, the form std::lower_bound needs to find the first point at or
// after that time.
bool earlier(const history::Point &point, std::int64_t atMs)
{
    return point.atMs < atMs;
}

// Both texts are filled in by one arg() call, so a percent sign followed by a digit in the first
// is not mistaken for a placeholder.
QString arrowed(const QString &down, const QString &up)
{
    return QStringLiteral("\u2193 %1  \u2191 %2").arg(down, up);
}

// One timer for all the graphs that refresh at the same interval: their
// repaints then fall into one pass through the window's layers instead of
// one pass each.
class RefreshTicker : public QObject
{
public:
    // Null when none runs at that interval and create is false.
    static RefreshTicker *forInterval(int milliseconds, bool create)
    {
        // The pointers are guarded because the application deletes the tickers as its children
        // while this static map lives on; a lookup then finds null instead of a dead object.
        static std::map<int, QPointer<RefreshTicker>> tickers;
        QPointer<RefreshTicker> &ticker = tickers[milliseconds];
        if (!ticker && create)
            ticker = new RefreshTicker(milliseconds); // owned by the application
        return ticker.data();
    }

    void add(HistoryGraph *graph)
    {
        if (!m_graphs.contains(graph))
            m_graphs.append(graph);
        // A running timer is left alone: restarting it whenever a graph joins would put off the
        // tick for the graphs already waiting.
        if (!m_timer.isActive())
            m_timer.start();
    }
    void remove(HistoryGraph *graph)
    {
        // Removing a graph that is not listed does nothing, so callers need not check. An emptied
        // ticker stops but stays in the map for the next graph with its interval.
        m_graphs.removeAll(graph);
        if (m_graphs.isEmpty())
            m_timer.stop();
    }
    bool has(const HistoryGraph *graph) const { return m_graphs.contains(graph); }

private:
    explicit RefreshTicker(int milliseconds)
        : QObject(QCoreApplication::instance())
    {
        m_timer.setInterval(milliseconds);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // A refresh never adds or removes graphs; a copy keeps it so.
            const QList<HistoryGraph *> graphs = m_graphs;
            for (HistoryGraph *graph : graphs)
                graph->refresh();
        });
    }

    QTimer m_timer;
    // Plain pointers, not owned; a graph takes itself off the list in its destructor.
    QList<HistoryGraph *> m_graphs;
};

} // namespace

HistoryGraph::HistoryGraph(Look look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_clock([] { return history::machineHistory().nowMs(); })
    , m_wallClock([] { return QDateTime::currentDateTime(); })
{
    // Only the full look names the point under the cursor.
    setMouseTracking(look == Look::Graph);
    setAccentColor(QColor::fromHsv(205, 133, 255));
    // With no points yet this sets the value text to "--" and gives the scale a first state, so
    // the getters and a first paint have something to use.
    updateTexts();
}

HistoryGraph::~HistoryGraph()
{
    // The ticker would otherwise call refresh() on a destroyed graph. Passing false keeps a graph
    // that never refreshed from creating a ticker just to leave it.
    if (RefreshTicker *ticker = RefreshTicker::forInterval(m_refreshMs, false))
        ticker->remove(this);
}

void HistoryGraph::setMeasure(history::Measure measure)
{
    m_measure = measure;
    updateTexts();
    update();
}

void HistoryGraph::setTotal(double total)
{
    m_total = total;
    updateTexts();
    update();
}

void HistoryGraph::setSpanMs(std::int64_t spanMs)
{
    // The lower limit of one second also keeps xFor and paintGrid from dividing by zero.
    m_spanMs = std::max<std::int64_t>(spanMs, 1000);
    m_hoverIndex = -1;
    m_hoverText.clear();
    updateTexts();
    update();
}

void HistoryGraph::setAccentColor(const QColor &accent)
{
    m_accent = theme::normalizedAccent(accent);
    m_lineColor = theme::lightAccent(m_accent);
    update();
}

void HistoryGraph::setSeries(const history::Series *primary, const history::Series *secondary)
{
    // Only the pointers are kept, so a series must outlive its use here or be replaced first.
    // Passing null for both stops the refreshing but leaves the last copied points on show.
    m_primarySource = primary;
    m_secondarySource = secondary;
    updateRefreshTimer();
    refresh();
}

void HistoryGraph::setClocks(std::function<std::int64_t()> now, std::function<QDateTime()> wallNow)
{
    // Both functions are called without a check, the first on a refresh with a series and the
    // second for a hover label, so neither may be empty.
    m_clock = std::move(now);
    m_wallClock = std::move(wallNow);
}

void HistoryGraph::setPoints(std::vector<history::Point> primary, std::vector<history::Point> secondary,
                             std::int64_t nowMs)
{
    // Dropping the sources first takes the graph off the timer and makes a later refresh() keep
    // these points instead of copying over them.
    m_primarySource = nullptr;
    m_secondarySource = nullptr;
    updateRefreshTimer();
    m_primary = std::move(primary);
    m_secondary = std::move(secondary);
    m_nowMs = nowMs;
    m_hoverIndex = -1;
    m_hoverText.clear();
    updateTexts();
    update();
}

void HistoryGraph::setDrawingEnabled(bool on)
{
    if (m_drawing == on)
        return;
    m_drawing = on;
    m_hoverIndex = -1;
    m_hoverText.clear();
    updateRefreshTimer();
    if (m_drawing)
        refresh();
    else
        update(); // once, to take the graph off
}

void HistoryGraph::setRefreshInterval(int milliseconds)
{
    // The interval is the key to the ticker, so the graph must leave the old one before
    // m_refreshMs changes. Going from 1000 to 500 in the other order would leave it listed under
    // 1000, and it would be refreshed by both.
    if (RefreshTicker *ticker = RefreshTicker::forInterval(m_refreshMs, false))
        ticker->remove(this);
    m_refreshMs = std::max(milliseconds, 100);
    updateRefreshTimer();
}

bool HistoryGraph::refreshing() const
{
    const RefreshTicker *ticker = RefreshTicker::forInterval(m_refreshMs, false);
    return ticker && ticker->has(this);
}

void HistoryGraph::updateRefreshTimer()
{
    // Call this after a change to any of these conditions. Adding twice and removing twice are
    // harmless, so callers need not know the present state.
    const bool wanted = m_drawing && isVisible() && (m_primarySource || m_secondarySource);
    if (wanted)
        RefreshTicker::forInterval(m_refreshMs, true)->add(this);
    else if (RefreshTicker *ticker = RefreshTicker::forInterval(m_refreshMs, false))
        ticker->remove(this);
}

void HistoryGraph::refresh()
{
    if (!m_drawing)
        return;
    if (m_primarySource || m_secondarySource) {
        if (m_primarySource)
            m_primarySource->copyTo(m_primary);
        else
            m_primary.clear();
        if (m_secondarySource)
            m_secondarySource->copyTo(m_secondary);
        else
            m_secondary.clear();
        // Read after the copies, so that with a clock that only moves forward no copied point is
        // newer than "now" and falls to the right of the plot.
        m_nowMs = m_clock();
    }
    // Runs even without a source, for points given by setPoints; their "now" stays as it was set.
    updateTexts();
    // The points moved under a cursor that stayed where it was.
    if (m_hoverX >= 0.0)
        hoverAt(m_hoverX);
    update();
}

void HistoryGraph::updateTexts()
{
    // The points inside the span set the scale; the one a line runs in from
    // is clipped at the edge, and an old spike must not squash today's line.
    const std::int64_t from = m_nowMs - m_spanMs;
    double peak = 0.0;
    for (const std::vector<history::Point> *points : {&m_primary, &m_secondary})
        for (auto p = std::lower_bound(points->begin(), points->end(), from, earlier); p != points->end(); ++p)
            peak = std::max(peak, double(p->value));
    // The peak covers both series, so their lines share one scale and can be compared by height.
    // It is 0 when nothing lies inside the span.
    m_scale = history::scaleFor(m_measure, peak, m_total);
    m_scaleText = QString::fromStdString(m_scale.topText);

    // A reading older than the span is no current value.
    auto latest = [&](const std::vector<history::Point> &points) {
        return points.empty() || points.back().atMs < from
            ? QStringLiteral("--")
            : QString::fromStdString(history::valueText(m_measure, points.back().value));
    };
    // A second series being followed shows its arrow even before its first reading, as "--"; the
    // layout of the text then does not change when data arrives.
    m_valueText = m_secondarySource || !m_secondary.empty() ? arrowed(latest(m_primary), latest(m_secondary))
                                                            : latest(m_primary);
}

// With points at 10, 20 and 30 s and from at 25 s, the search finds index 2 and steps back to 1,
// so the line enters from the point at 20 s. If the point at 30 s follows a gap, the result stays
// 2. When all points are too old it is points.size(), which callers treat as nothing to show.
int HistoryGraph::firstShown(const std::vector<history::Point> &points, std::int64_t from)
{
    const auto inside = std::lower_bound(points.begin(), points.end(), from, earlier);
    int index = int(inside - points.begin());
    if (index > 0 && index < int(points.size()) && !points[std::size_t(index)].afterGap)
        --index;
    return index;
}

// A Graph of 280 by 120 has its plot from (1.5, 19.5) to (278.5, 118.5). Grid, lines and hover all
// measure from this rectangle, so they stay aligned.
QRectF HistoryGraph::plotRect() const
{
    const QRectF whole = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    if (m_look == Look::Sparkline)
        return whole;
    return whole.adjusted(0, kTextBand, 0, 0);
}

// "Now" is the right edge and age runs left: with a 60000 ms span and a plot 300 wide, a point
// 15000 ms old lies 75 left of it. Older points than the span get an x outside the plot and rely
// on clipping.
double HistoryGraph::xFor(std::int64_t atMs, const QRectF &plot) const
{
    return plot.right() - double(m_nowMs - atMs) / double(m_spanMs) * plot.width();
}

double HistoryGraph::yFor(double value, const QRectF &plot) const
{
    // A value of 25 under a top of 100 rises a quarter of the height. Values beyond the top are
    // held at the upper edge, and a top of 0 puts everything on the base line instead of dividing
    // by it.
    const double share = m_scale.top > 0.0 ? std::clamp(value / m_scale.top, 0.0, 1.0) : 0.0;
    return plot.bottom() - share * plot.height();
}

QSize HistoryGraph::sizeHint() const
{
    return m_look == Look::Graph ? QSize(280, 120) : QSize(120, 28);
}

QSize HistoryGraph::minimumSizeHint() const
{
    return m_look == Look::Graph ? QSize(120, 60) : QSize(40, 16);
}

void HistoryGraph::paintGrid(QPainter &painter, const QRectF &plot) const
{
    // One-pixel rectangles on whole pixels: sharp, and far cheaper than lines.
    const QRect box = plot.toAlignedRect();
    // Inclusive, so four rows get five lines, the last on the bottom edge.
    for (int row = 0; row <= kRows; ++row) {
        const int y = int(std::floor(plot.top() + plot.height() * row / kRows));
        painter.fillRect(QRect(box.left(), y, box.width(), 1), kGridColor);
    }
    // A line every ten seconds of a minute, every minute of five.
    const std::int64_t step = m_spanMs <= kOneMinuteMs ? 10'000 : 60'000;
    // Lines are counted back from the right edge, not tied to clock times, so they stand still
    // while the points move. That is what lets grid() keep the picture. One minute gives 7 lines,
    // five minutes 6.
    for (std::int64_t back = 0; back <= m_spanMs; back += step) {
        const int x = int(std::floor(plot.right() - double(back) / double(m_spanMs) * plot.width()));
        painter.fillRect(QRect(x, box.top(), 1, box.height()), kGridColor);
    }
}

void HistoryGraph::paintSeries(QPainter &painter, const std::vector<history::Point> &points, const QRectF &plot,
                               bool filled)
{
    const int count = int(points.size());
    int start = firstShown(points, m_nowMs - m_spanMs);
    const QColor lineColor = filled ? m_lineColor : kSecondaryColor;
    // The gradient spans the whole plot, not the single run, so equal heights get equal tints
    // across gaps.
    QLinearGradient fill(plot.topLeft(), plot.bottomLeft());
    if (filled) {
        QColor top = m_accent;
        top.setAlpha(120);
        QColor bottom = m_accent;
        bottom.setAlpha(10);
        fill.setColorAt(0.0, top);
        fill.setColorAt(1.0, bottom);
    }
    // A one-pixel cosmetic pen: Qt's fast line path. A wider pen goes
    // through the general stroker, which costs ten times as much for 300
    // points.
    QPen pen(lineColor, 1.0);
    pen.setCosmetic(true);
    // One run per stretch of points without a gap between them.
    while (start < count) {
        // The run's first point is taken without looking at its own gap flag, so each pass
        // advances by at least one. With five points and a gap before index 3, the runs are 0 to 2
        // and 3 to 4.
        int end = start + 1;
        while (end < count && !points[std::size_t(end)].afterGap)
            ++end;
        m_line.clear();
        for (int i = start; i < end; ++i) {
            const history::Point &p = points[std::size_t(i)];
            m_line.append(QPointF(xFor(p.atMs, plot), yFor(p.value, plot)));
        }
        if (m_line.size() == 1) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(lineColor);
            painter.drawEllipse(m_line.first(), kLoneRadius, kLoneRadius);
        } else {
            if (filled) {
                // Without antialiasing: its top edge lies under the line,
                // and a smoothed edge would cost most of the paint.
                m_area = m_line;
                // The two base corners are added right then left, continuing the outline from the
                // line's newest point back under its oldest, so the polygon does not cross itself.
                m_area.append(QPointF(m_line.last().x(), plot.bottom()));
                m_area.append(QPointF(m_line.first().x(), plot.bottom()));
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawPolygon(m_area);
            }
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(m_line);
        }
        start = end;
    }
}

const QImage &HistoryGraph::grid(qreal dpr)
{
    const QSize pixels = size() * dpr;
    // Size, pixel ratio and span are what the grid's picture depends on; a new input to paintGrid
    // or plotRect that can change must be compared here too, or a stale image is shown.
    if (m_grid.size() != pixels || m_grid.devicePixelRatio() != dpr || m_gridSpanMs != m_spanMs) {
        m_grid = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so paintGrid works in the widget's own coordinates: at ratio 2 a
        // 280 by 120 widget uses an image of 560 by 240 pixels.
        m_grid.setDevicePixelRatio(dpr);
        m_grid.fill(Qt::transparent);
        QPainter painter(&m_grid);
        paintGrid(painter, plotRect());
        m_gridSpanMs = m_spanMs;
    }
    return m_grid;
}

void HistoryGraph::paintTexts(QPainter &painter) const
{
    const QRectF band = QRectF(rect()).adjusted(kInset + 2, 0, -kInset - 2, 0);
    // Both texts use this one line, the value at its left end and the scale at its right.
    const QRectF line(band.left(), band.top(), band.width(), kTextBand);
    QFont valueFont = font();
    valueFont.setPixelSize(12);
    valueFont.setBold(true);
    painter.setFont(valueFont);
    painter.setPen(m_lineColor);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_valueText);
    QFont scaleFont = font();
    scaleFont.setPixelSize(11);
    painter.setFont(scaleFont);
    painter.setPen(kScaleColor);
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, m_scaleText);
}

void HistoryGraph::paintHover(QPainter &painter, const QRectF &plot)
{
    // Checked against the present list, since the index is stored separately from the points it
    // refers to.
    if (m_hoverIndex < 0 || m_hoverIndex >= int(m_primary.size()))
        return;
    const history::Point &p = m_primary[std::size_t(m_hoverIndex)];
    const QPointF at(xFor(p.atMs, plot), yFor(p.value, plot));
    painter.setPen(QPen(QColor(220, 235, 255, 120), 1.0));
    // The half puts the centre of the line in the middle of a pixel: 100.3 becomes 100.5, and the
    // line covers 100 to 101 instead of blurring over two columns.
    painter.drawLine(QPointF(std::floor(at.x()) + 0.5, plot.top()), QPointF(std::floor(at.x()) + 0.5, plot.bottom()));
    painter.setPen(QPen(m_lineColor, 1.5));
    painter.setBrush(m_accent);
    painter.drawEllipse(at, 3.0, 3.0);

    QFont labelFont = font();
    labelFont.setPixelSize(11);
    painter.setFont(labelFont);
    const QFontMetricsF metrics(labelFont);
    const QSizeF size(metrics.horizontalAdvance(m_hoverText) + 12.0, metrics.height() + 6.0);
    // Beside the cursor, on whichever side has room, inside the plot.
    double left = at.x() + 8.0;
    // With the plot ending at 278.5, a point at 250 and a label 90 wide, the right side would
    // reach 348, so the label starts at 152 instead.
    if (left + size.width() > plot.right())
        left = at.x() - 8.0 - size.width();
    left = std::max(left, plot.left());
    const QRectF box(left, plot.top() + 4.0, size.width(), size.height());
    painter.setPen(QPen(kLabelBorder, 1.0));
    painter.setBrush(kLabelFill);
    painter.drawRoundedRect(box, 5.0, 5.0);
    painter.setPen(QColor(238, 246, 255));
    painter.drawText(box, Qt::AlignCenter, m_hoverText);
}

void HistoryGraph::paintEvent(QPaintEvent *)
{
    if (!m_drawing)
        return;
    ++m_paints;
    QPainter painter(this);
    const QRectF plot = plotRect();
    if (m_look == Look::Graph) {
        // The painter's own device is this widget; its engine's is what the
        // pixels go to (the window's backing store, or an image).
        const QPaintDevice *target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
        painter.drawImage(QPointF(0, 0), grid(target ? target->devicePixelRatioF() : devicePixelRatioF()));
    }
    painter.save();
    // Points just outside the span run in from the left edge.
    painter.setClipRect(plot.adjusted(-kInset, -kInset, kInset, kInset));
    paintSeries(painter, m_primary, plot, true);
    if (!m_secondary.empty())
        paintSeries(painter, m_secondary, plot, false);
    // Lifts the clip before the texts, which lie above the plot and would be cut away. It also
    // restores the render hints, so antialiasing is set again below.
    painter.restore();
    if (m_look == Look::Graph) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintTexts(painter);
        paintHover(painter, plot);
    }
}

void HistoryGraph::hoverAt(double x)
{
    m_hoverIndex = -1;
    m_hoverText.clear();
    const QRectF plot = plotRect();
    if (!m_drawing || m_look != Look::Graph || x < plot.left() - kInset || x > plot.right() + kInset)
        return;
    // The point nearest the cursor across the graph, within the span.
    const int first = firstShown(m_primary, m_nowMs - m_spanMs);
    // Shrinks to the best distance so far. On a tie the later point wins: with points at 100 and
    // 110 and the cursor at 105, the one at 110 is chosen.
    double best = 12.0; // pixels; farther than this from any point shows nothing
    for (int i = first; i < int(m_primary.size()); ++i) {
        const double distance = std::abs(xFor(m_primary[std::size_t(i)].atMs, plot) - x);
        // The second test leaves out the point before the span that firstShown may return, because
        // it lies left of the plot.
        if (distance <= best && xFor(m_primary[std::size_t(i)].atMs, plot) >= plot.left()) {
            best = distance;
            m_hoverIndex = i;
        }
    }
    if (m_hoverIndex < 0)
        return;
    const history::Point &p = m_primary[std::size_t(m_hoverIndex)];
    QString value = QString::fromStdString(history::valueText(m_measure, p.value));
    if (!m_secondary.empty()) {
        // The other series' reading taken at the same moment, if there is one.
        const auto same = std::lower_bound(m_secondary.begin(), m_secondary.end(), p.atMs, earlier);
        const QString other = same != m_secondary.end() && same->atMs == p.atMs
                                  ? QString::fromStdString(history::valueText(m_measure, same->value))
                                  : QStringLiteral("--");
        value = arrowed(value, other);
    }
    // The points' clock need not be wall time, so only the difference is used: a point at 45000
    // with "now" at 60000 is named 15 seconds before the current wall time.
    const QDateTime when = m_wallClock().addMSecs(p.atMs - m_nowMs);
    m_hoverText = value + QStringLiteral(" \u00b7 ")
        + QLocale(QLocale::English).toString(when.time(), QStringLiteral("hh:mm:ss AP"));
}

void HistoryGraph::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    // Remembered so that refresh() can look again under a resting cursor once the points have
    // moved.
    m_hoverX = event->position().x();
    const int before = m_hoverIndex;
    hoverAt(m_hoverX);
    // The label is placed by the point, not by the cursor, so moving within reach of the same
    // point needs no repaint.
    if (m_hoverIndex != before)
        update();
}

void HistoryGraph::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // A negative position tells refresh() that the cursor is gone; without it the next tick would
    // bring the label back.
    m_hoverX = -1.0;
    if (m_hoverIndex >= 0) {
        m_hoverIndex = -1;
        m_hoverText.clear();
        update();
    }
}

void HistoryGraph::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateRefreshTimer();
    // The timer skipped this graph while it was hidden, so it catches up now instead of showing
    // old points until the next tick.
    if (m_primarySource || m_secondarySource)
        refresh();
}

void HistoryGraph::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateRefreshTimer();
}
