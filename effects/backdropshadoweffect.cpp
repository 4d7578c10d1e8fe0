#include "effects/backdropshadoweffect.h"

#include "effects/particlecanvas.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

BackdropShadowEffect::BackdropShadowEffect(QObject *parent)
    : QGraphicsDropShadowEffect(parent)
{
    // Blur, colour, offset and enabled changes repaint the whole effect area,
    // which renders afresh anyway; dropping the image keeps it simple.
    connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, [this] { invalidate(); });
    connect(this, &QGraphicsDropShadowEffect::colorChanged, this, [this] { invalidate(); });
    connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, [this] { invalidate(); });
    connect(this, &QGraphicsEffect::enabledChanged, this, [this] { invalidate(); });
}

void BackdropShadowEffect::setBackdrop(ParticleCanvas *canvas)
{
    backdrop = canvas;
    invalidate();
}

void BackdropShadowEffect::sourceChanged(ChangeFlags flags)
{
    QGraphicsDropShadowEffect::sourceChanged(flags);
    invalidate();
}

bool BackdropShadowEffect::canReuse(QPainter *painter) const
{
    if (cache.isNull() || !backdrop || !backdrop->isVisible())
        return false;
    const QPaintDevice *device = painter->device();
    if (device != cacheDevice || QSize(device->width(), device->height()) != cacheDeviceSize)
        return false;
    if (painter->worldTransform().map(QPoint()) != cacheSourceOffset)
        return false;
    // The background painted in this pass, and nothing outside what it asked
    // for needs painting: whatever lies above it is unchanged.
    if (backdrop->paintSerial() == consumedSerial)
        return false;
    const QPaintEngine *engine = painter->paintEngine();
    const QRegion clip = engine ? engine->systemClip() : QRegion();
    if (clip.isEmpty())
        return false;
    QRegion own = backdrop->lastOwnRepaint();
    const qreal dpr = device->devicePixelRatioF();
    if (dpr != 1.0)
        own = QTransform::fromScale(dpr, dpr).map(own);
    return (clip - own).isEmpty();
}

void BackdropShadowEffect::draw(QPainter *painter)
{
    // Without blur or offset the base draws the source straight onto the
    // painter it is given; there is nothing worth keeping.
    if (blurRadius() <= 0 && offset().isNull()) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    const bool reuse = canReuse(painter);
    if (backdrop)
        consumedSerial = backdrop->paintSerial();

    if (!reuse) {
        ++fresh;
        const QPaintDevice *device = painter->device();
        QImage image(QSize(device->width(), device->height()), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(device->devicePixelRatioF());
        image.fill(Qt::transparent);
        QPainter layer(&image);
        QGraphicsDropShadowEffect::draw(&layer);
        layer.end();
        cache = image;
        cacheDevice = device;
        cacheDeviceSize = QSize(device->width(), device->height());
        cacheSourceOffset = painter->worldTransform().map(QPoint());
    } else {
        ++reused;
    }

    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    const QPaintEngine *engine = painter->paintEngine();
    const QRegion clip = engine ? engine->systemClip() : QRegion();
    const qreal dpr = cache.devicePixelRatio();
    if (clip.isEmpty() || dpr != 1.0) {
        painter->drawImage(QPoint(0, 0), cache);
    } else {
        // Piece by piece: one draw over the whole image with a clip of many
        // small rectangles costs the whole image's height in span work.
        for (const QRect &r : clip)
            painter->drawImage(r.topLeft(), cache, r);
    }
    painter->setWorldTransform(restore);
}
