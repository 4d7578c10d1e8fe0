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
// the widget and lays it over the kept shadow. The alpha a label's text adds
// moves the true shadow by a level or two of 255, which the next blur settles.
class KeptShadowEffect : public QGraphicsDropShadowEffect
{
    Q_OBJECT

public:
    explicit KeptShadowEffect(QObject *parent = nullptr);

    int refreshInterval() const { return m_refreshMs; }
    // 0 blurs on every paint, as Qt does.
    void setRefreshInterval(int milliseconds) { m_refreshMs = milliseconds; }
    // Paints that blurred, and all paints.
    int blurs() const { return m_blurs; }
    int paints() const { return m_paints; }

protected:
    void draw(QPainter *painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    void invalidate() { m_shadow = QImage(); }

    QImage m_shadow;
    QElapsedTimer m_age;
    int m_refreshMs = 10000;
    int m_blurs = 0;
    int m_paints = 0;
};
