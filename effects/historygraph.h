#pragma once

#include "history/ring.h"
#include "history/scale.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPolygonF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace history {
class Series;
}

// A figure's recent past in the glass style: a filled line in the accent
// over a faint grid, the current value and the scale's top in the upper
// corners, and the value and time of the point under the cursor. The
// sparkline look is the line and its fill alone, for small cards. Painted
// with QPainter on a widget that lets what lies below show through, so a
// refresh repaints only this widget's rectangle: the particle background
// and the panel's glow redraw that rectangle from the layers they keep.
class HistoryGraph : public QWidget
{
    Q_OBJECT

public:
    enum class Look { Graph, Sparkline };

    static constexpr std::int64_t kOneMinuteMs = 60'000;
    static constexpr std::int64_t kFiveMinutesMs = 300'000;

    explicit HistoryGraph(Look look = Look::Graph, QWidget *parent = nullptr);
    ~HistoryGraph() override;

    Look look() const { return m_look; }
    void setMeasure(history::Measure measure);
    // What a size spans (the memory's total); 0 lets the scale follow the values.
    void setTotal(double total);
    // How far back the graph reaches.
    void setSpanMs(std::int64_t spanMs);
    std::int64_t spanMs() const { return m_spanMs; }
    void setAccentColor(const QColor &accent);

    // Series to follow, read again on every refresh; the second one (upload
    // beside download) is drawn as a line over the first.
    void setSeries(const history::Series *primary, const history::Series *secondary = nullptr);
    // The clock the points were stamped with (the app's history's by
    // default) and the wall clock that names their times.
    void setClocks(std::function<std::int64_t()> now, std::function<QDateTime()> wallNow);
    // Shows these points as they stand at nowMs instead of following series.
    void setPoints(std::vector<history::Point> primary, std::vector<history::Point> secondary, std::int64_t nowMs);

    // Off in "Low Memory": nothing is painted or refreshed. The series keep
    // filling meanwhile, and all of it shows again once drawing is back on.
    void setDrawingEnabled(bool on);
    bool drawingEnabled() const { return m_drawing; }

    // A shown, drawing graph re-reads its series this often, on a timer it
    // shares with every graph of the same interval, so that they repaint
    // together.
    void setRefreshInterval(int milliseconds);
    int refreshInterval() const { return m_refreshMs; }
    bool refreshing() const;

    // Reads the series again and repaints this widget.
    void refresh();

    QString valueText() const { return m_valueText; }
    QString scaleText() const { return m_scaleText; }
    // What the cursor points at: value and time; empty when nothing.
    QString hoverText() const { return m_hoverText; }
    // Paints of the graph itself (not the ones skipped while drawing is off).
    int paints() const { return m_paints; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Run
    {
        int first = 0;
        int last = 0; // inclusive
    };

    QRectF plotRect() const;
    double xFor(std::int64_t atMs, const QRectF &plot) const;
    double yFor(double value, const QRectF &plot) const;
    // Index of the first point that shows: the oldest inside the span, or the
    // one just before it that a line runs in from.
    static int firstShown(const std::vector<history::Point> &points, std::int64_t from);
    void updateTexts();
    void updateRefreshTimer();
    void hoverAt(double x);
    void paintSeries(QPainter &painter, const std::vector<history::Point> &points, const QRectF &plot,
                     bool filled);
    void paintGrid(QPainter &painter, const QRectF &plot) const;
    // The grid for this size, span and device pixel ratio, painted once.
    const QImage &grid(qreal dpr);
    void paintTexts(QPainter &painter) const;
    void paintHover(QPainter &painter, const QRectF &plot);

    Look m_look;
    history::Measure m_measure = history::Measure::Percent;
    double m_total = 0.0;
    std::int64_t m_spanMs = kOneMinuteMs;
    QColor m_accent;
    QColor m_lineColor;

    const history::Series *m_primarySource = nullptr;
    const history::Series *m_secondarySource = nullptr;
    std::function<std::int64_t()> m_clock;
    std::function<QDateTime()> m_wallClock;

    std::vector<history::Point> m_primary;
    std::vector<history::Point> m_secondary;
    std::int64_t m_nowMs = 0;
    history::Scale m_scale;
    QString m_valueText;
    QString m_scaleText;

    bool m_drawing = true;
    int m_refreshMs = 1000;

    // The hovered point's index in m_primary, or -1.
    int m_hoverIndex = -1;
    double m_hoverX = -1.0;
    QString m_hoverText;

    QImage m_grid;
    std::int64_t m_gridSpanMs = 0;
    // Kept between paints so that their storage is reused.
    QPolygonF m_line;
    QPolygonF m_area;
    int m_paints = 0;
};
