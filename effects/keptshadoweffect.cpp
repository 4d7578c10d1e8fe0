#include "effects/keptshadoweffect.h"

#include "effects/dropshadow.h"

#include <QPainter>
#include <QTransform>

KeptShadowEffect::KeptShadowEffect(QObject *parent)
    : QGraphicsDropShadowEffect(parent)
{
    connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, [this] { invalidate(); });
    connect(this, &QGraphicsDropShadowEffect::colorChanged, this, [this] { invalidate(); });
    connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, [this] { invalidate(); });
}

void KeptShadowEffect::sourceChanged(ChangeFlags flags)
{
    QGraphicsDropShadowEffect::sourceChanged(flags);
    invalidate();
}

void KeptShadowEffect::draw(QPainter *painter)
{
    // Without blur or offset Qt draws the source plainly; nothing to keep.
    if (blurRadius() <= 0 && offset().isNull()) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    QPoint at;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &at, PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    ++m_paints;
    if (m_shadow.isNull() || m_shadow.size() != pixmap.size()
        || m_shadow.devicePixelRatio() != pixmap.devicePixelRatioF() || !m_age.isValid()
        || m_age.elapsed() >= m_refreshMs) {
        m_shadow = dropShadowImage(pixmap, offset(), blurRadius(), color());
        m_age.start();
        ++m_blurs;
    }
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(at, m_shadow);
    painter->drawPixmap(at, pixmap);
    painter->setWorldTransform(restore);
}
