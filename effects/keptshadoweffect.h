#pragma once

#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QImage>

// Qt's drop shadow, keeping its blurred shadow between paints. Qt's own
// effect renders its widget and blurs the result on every paint, so a card
// whose label changes each second blurs the whole card each second. This one
// blurs again when the widget's size, the device's scale or the shadow's
// settings change (a hover animation changes them every step), or when the
// kept shadow has grown older than refreshInterval(); in between it renders
// the widget and lays it over the kept shadow, and a paint of a small part
// (a label that changed) renders only that part. The alpha a label's text
// adds moves the true shadow by a level or two of 255, which the next blur
// settles. Partial paints need the effect to be a child of its widget.
class KeptShadowEffect : public QGraphicsDropShadowEffect
{
    Q_OBJECT

public:
    explicit KeptShadowEffect(QObject *parent = nullptr);

    int refreshInterval() const { return m_refreshMs; }
    // 0 blurs on every paint, as Qt does.
    void setRefreshInterval(int milliseconds) { m_refreshMs = milliseconds; }
    // Paints that blurred, that rendered only a part of the widget, and all.
    int blurs() const { return m_blurs; }
    int partPaints() const { return m_parts; }
    int paints() const { return m_paints; }

protected:
    void draw(QPainter *painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    void invalidate() { m_shadow = QImage(); }
    QWidget *sourceWidget() const;
    // Kept, and younger than the refresh interval.
    bool shadowCurrent() const;
    bool drawPart(QPainter *painter);

    QImage m_shadow;
    // Where the kept shadow was laid out: device, widget and shadow origins.
    const QPaintDevice *m_device = nullptr;
    QSize m_deviceSize;
    QPoint m_widgetAt;
    QSize m_widgetSize;
    QPoint m_shadowAt;
    QElapsedTimer m_age;
    int m_refreshMs = 10000;
    int m_blurs = 0;
    int m_parts = 0;
    int m_paints = 0;
};
