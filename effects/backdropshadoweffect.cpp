#include "effects/backdropshadoweffect.h"

#include "effects/dropshadow.h"
#include "effects/particlecanvas.h"
#include "effects/pixelimage.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QWidget>


namespace {

// A change inside the panel may partly hide under the tiles the dots
// repainted in the same pass; what lies this close to the visible part of
// the change is rendered again too.
constexpr int kChangeMargin = 48;
// Above this share of the panel a change re-blurs the shadow: page switches,
// restyles and resizes change the panel's outline and most of its alpha.
constexpr qint64 kPartialShareDivisor = 4;

QRegion systemClipOf(const QPainter *painter)
{
    const QPaintEngine *engine = painter->paintEngine();
    return engine ? engine->systemClip() : QRegion();
}

} // namespace

BackdropShadowEffect::BackdropShadowEffect(QObject *parent)
    : QGraphicsDropShadowEffect(parent)
{
    // Blur, colour, offset and enabled changes repaint the whole effect area,
    // which renders afresh anyway; dropping the image keeps it simple.
    auto settingsChanged = [this] {
        blurred = QImage();
        invalidate();
    };
    connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, settingsChanged);
    connect(this, &QGraphicsDropShadowEffect::colorChanged, this, settingsChanged);
    connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, settingsChanged);
    connect(this, &QGraphicsEffect::enabledChanged, this, [this] { invalidate(); });
}

void BackdropShadowEffect::setBackdrop(ParticleCanvas *canvas)
{
    if (backdrop)
        backdrop->setCover(nullptr);
    backdrop = canvas;
    if (backdrop)
        backdrop->setCover(this);
    invalidate();
}

const QImage *BackdropShadowEffect::coverFor(const QPaintDevice *device, const QRegion &deviceRegion)
{
    QWidget *widget = sourceWidget();
    if (!backdrop || !widget || !widget->isVisible() || !isEnabled())
        return nullptr;
    if (blurRadius() <= 0 && offset().isNull())
        return nullptr;
    if (cache.isNull() || cache.devicePixelRatio() != 1.0 || !device || device != cacheDevice
        || QSize(device->width(), device->height()) != cacheDeviceSize)
        return nullptr;
    const QPoint at = widget->mapTo(widget->window(), QPoint());
    if (at != cacheSourceOffset || QRect(at, widget->size()) != cacheSourceRect)
        return nullptr;
    coveredSerial = backdrop->paintSerial();
    coveredRegion = deviceRegion;
    return &cache;
}

void BackdropShadowEffect::invalidate()
{
    cache = QImage();
    shadowLayer = QImage();
}

void BackdropShadowEffect::sourceChanged(ChangeFlags flags)
{
    QGraphicsDropShadowEffect::sourceChanged(flags);
    invalidate();
}

QWidget *BackdropShadowEffect::sourceWidget() const
{
    return effectOwner(this);
}

BackdropShadowEffect::Plan BackdropShadowEffect::planFor(QPainter *painter, const QRegion &clip,
                                                         QRegion *changed) const
{
    if (cache.isNull() || clip.isEmpty())
        return Plan::Fresh;
    const QPaintDevice *device = painter->device();
    if (device != cacheDevice || QSize(device->width(), device->height()) != cacheDeviceSize)
        return Plan::Fresh;
    if (painter->worldTransform().map(QPoint()) != cacheSourceOffset)
        return Plan::Fresh;
    if (sourceBoundingRect(Qt::DeviceCoordinates).toAlignedRect() != cacheSourceRect)
        return Plan::Fresh;

    // Whatever of this pass the background did not ask for is a change in
    // or around the panel.
    QRegion own;
    if (backdrop && backdrop->isVisible() && backdrop->paintSerial() != consumedSerial)
        own = backdrop->lastOwnRepaint();
    const qreal dpr = device->devicePixelRatioF();
    if (dpr != 1.0 && !own.isEmpty())
        own = QTransform::fromScale(dpr, dpr).map(own);
    const QRegion damage = clip - own;
    if (damage.isEmpty())
        return Plan::Reuse;
    // Partial renders need the shadow on its own (kept on unscaled screens).
    if (shadowLayer.isNull() || !sourceWidget())
        return Plan::Fresh;
    const qint64 panelArea = qint64(cacheSourceRect.width()) * cacheSourceRect.height();
    if (regionArea(damage & cacheSourceRect) * kPartialShareDivisor > panelArea)
        return Plan::Fresh;

    QRegion around;
    for (const QRect &r : damage)
        around += r.adjusted(-kChangeMargin, -kChangeMargin, kChangeMargin, kChangeMargin);
    *changed = clip & around;
    return Plan::Partial;
}

bool BackdropShadowEffect::renderFresh(QPainter *painter)
{
    const QPaintDevice *device = painter->device();
    const QSize deviceSize(device->width(), device->height());
    const qreal dpr = device->devicePixelRatioF();

    // The kept picture is read in scattered pieces by every frame of dots.
    QImage image = largePixelImage(deviceSize, dpr);
    if (image.isNull())
        return false;
    QImage shadow;
    if (dpr != 1.0) {
        // Only whole renders on scaled screens: the base effect does it all.
        QPainter layer(&image);
        QGraphicsDropShadowEffect::draw(&layer);
    } else {
        shadow = pixelImage(deviceSize);
        if (shadow.isNull())
            return false;
        shadow.fill(Qt::transparent);
        // The steps of Qt's own drop shadow, with the shadow kept on its own
        // so that a partial render can put the panel back over it.
        QPoint at;
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &at, PadToEffectiveBoundingRect);
        if (!pixmap.isNull()) {
            // The shadow depends only on the panel's alpha: a restyle that
            // changes colours alone (an accent step) leaves it as it was.
            QImage alpha = pixmap.toImage().convertToFormat(QImage::Format_Alpha8);
            if (alpha.isNull())
                return false;
            if (blurred.isNull() || at != blurredAt || alpha != blurredAlpha) {
                blurred = dropShadowImage(pixmap, offset(), blurRadius(), color());
                if (blurred.isNull())
                    return false;
                blurredAlpha = std::move(alpha);
                blurredAt = at;
                ++blurs;
            }
            QPainter shadowPainter(&shadow);
            shadowPainter.drawImage(at, blurred);
            shadowPainter.end();

            QPainter imagePainter(&image);
            imagePainter.setCompositionMode(QPainter::CompositionMode_Source);
            imagePainter.drawImage(0, 0, shadow);
            imagePainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            imagePainter.drawPixmap(at, pixmap);
            imagePainter.end();
        }
    }

    cache = image;
    shadowLayer = shadow;
    cacheDevice = device;
    cacheDeviceSize = deviceSize;
    cacheSourceOffset = painter->worldTransform().map(QPoint());
    cacheSourceRect = sourceBoundingRect(Qt::DeviceCoordinates).toAlignedRect();
    return true;
}

void BackdropShadowEffect::renderPart(const QRegion &area)
{
    QWidget *widget = sourceWidget();
    QPainter restore(&cache);
    restore.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : area)
        restore.drawImage(r.topLeft(), shadowLayer, r);
    restore.end();
    // Inside the effect's own drawing the widget renders itself plainly, as
    // it does for Qt's source pixmap.
    const QRegion inWidget = area.translated(-cacheSourceOffset) & widget->rect();
    if (!inWidget.isEmpty())
        widget->render(&cache, cacheSourceOffset + inWidget.boundingRect().topLeft(), inWidget,
                       QWidget::DrawChildren);
}

void BackdropShadowEffect::draw(QPainter *painter)
{
    // Without blur or offset the base draws the source straight onto the
    // painter it is given; there is nothing worth keeping.
    if (blurRadius() <= 0 && offset().isNull()) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    QRegion clip = systemClipOf(painter);
    if (backdrop && backdrop->paintSerial() == coveredSerial && coveredSerial != consumedSerial) {
        // The background laid the kept picture down with the dots; only what
        // it did not paint is left, if anything.
        consumedSerial = coveredSerial;
        const QPaintDevice *device = painter->device();
        const QRegion whole = clip.isEmpty() ? QRegion(0, 0, device->width(), device->height()) : clip;
        clip = whole - coveredRegion;
        if (clip.isEmpty()) {
            ++reused;
            ++covered;
            return;
        }
    }
    QRegion changed;
    const Plan plan = planFor(painter, clip, &changed);
    if (backdrop)
        consumedSerial = backdrop->paintSerial();

    switch (plan) {
    case Plan::Reuse:
        ++reused;
        break;
    case Plan::Partial:
        ++partial;
        renderPart(changed);
        break;
    case Plan::Fresh:
        ++fresh;
        if (!renderFresh(painter)) {
            // Without the memory for it this frame is skipped; the next
            // starts afresh.
            invalidate();
            return;
        }
        break;
    }

    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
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
