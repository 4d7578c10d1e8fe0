/*
 * Paints a widget with a drop shadow whose blurred image is kept in m_shadow from one paint to the
 * next. draw() first tries drawPart(), which can only reuse a shadow and placement recorded by an
 * earlier full paint. When that declines, draw() fetches the whole source pixmap, blurs it if the
 * kept shadow no longer fits, records the placement and lays both down. A changed setting or
 * source empties m_shadow, which sends the next paint down the full path.
 */
#include "effects/keptshadoweffect.h"

#include "effects/dropshadow.h"
#include "effects/pixelimage.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <QWidget>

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

QWidget *KeptShadowEffect::sourceWidget() const
{
    return effectOwner(this);
}

bool KeptShadowEffect::shadowCurrent() const
{
    // With an interval of 0 no elapsed time is below it, so the shadow is never current.
    return !m_shadow.isNull() && m_age.isValid() && m_age.elapsed() < m_refreshMs;
}

bool KeptShadowEffect::drawPart(QPainter *painter)
{
    // Only what this paint covers of the widget is rendered, over the kept
    // shadow, when the shadow was laid out for this very device and place.
    QWidget *widget = sourceWidget();
    const QPaintEngine *engine = painter->paintEngine();
    // The code below uses device coordinates directly as pixel positions in m_shadow, which holds
    // only at a ratio of 1.
    if (!widget || !engine || !shadowCurrent() || m_shadow.devicePixelRatio() != 1.0)
        return false;
    const QPaintDevice *device = painter->device();
    if (device != m_device || QSize(device->width(), device->height()) != m_deviceSize
        || painter->worldTransform().type() > QTransform::TxTranslate
        || painter->worldTransform().map(QPoint()) != m_widgetAt || widget->size() != m_widgetSize)
        return false;
    const QRegion clip = engine->systemClip();
    if (clip.isEmpty())
        return false;
    const QRect shadowRect(m_shadowAt, m_shadow.size());
    const QRegion part = clip & shadowRect;
    // True tells draw() the paint is done: the clip misses the shadow's rectangle, so there is
    // nothing to lay down.
    if (part.isEmpty())
        return true;
    // For a 200 x 100 shadow, a part above 10000 pixels goes to the full paint.
    if (regionArea(part) * 2 > qint64(shadowRect.width()) * shadowRect.height())
        return false;

    const QRect bounds = part.boundingRect();
    QImage content = pixelImage(bounds.size());
    if (content.isNull())
        return true; // this frame is skipped
    content.fill(Qt::transparent);
    // Inside its own effect's drawing the widget renders itself plainly, as
    // it does for Qt's source pixmap.
    const QRegion inWidget = part.translated(-m_widgetAt) & widget->rect();
    // The target is relative to content's corner: with the widget at (100, 50) and bounds starting
    // at (90, 60), inWidget starts at (0, 10) and lands at (10, 0).
    if (!inWidget.isEmpty())
        widget->render(&content, inWidget.boundingRect().topLeft() + m_widgetAt - bounds.topLeft(), inWidget,
                       QWidget::DrawChildren);

    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    for (const QRect &r : part) {
        painter->drawImage(r.topLeft(), m_shadow, r.translated(-m_shadowAt));
        painter->drawImage(r.topLeft(), content, r.translated(-bounds.topLeft()));
    }
    painter->setWorldTransform(restore);
    ++m_parts;
    return true;
}

void KeptShadowEffect::draw(QPainter *painter)
{
    // Without blur or offset Qt draws the source plainly; nothing to keep.
    if (blurRadius() <= 0 && offset().isNull()) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    ++m_paints;
    if (drawPart(painter))
        return;
    QPoint at;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &at, PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    if (!shadowCurrent() || m_shadow.size() != pixmap.size()
        || m_shadow.devicePixelRatio() != pixmap.devicePixelRatioF()) {
        m_shadow = dropShadowImage(pixmap, offset(), blurRadius(), color());
        // Without the memory for it this frame is skipped.
        if (m_shadow.isNull())
            return;
        // Restarted only by a blur, so reusing the shadow does not prolong its life.
        m_age.start();
        ++m_blurs;
    }
    const QPaintDevice *device = painter->device();
    // Recorded even when the shadow was reused, since drawPart() compares the next paint with this
    // placement.
    m_device = device;
    m_deviceSize = QSize(device->width(), device->height());
    m_widgetAt = painter->worldTransform().map(QPoint());
    m_shadowAt = at;
    if (const QWidget *widget = sourceWidget())
        m_widgetSize = widget->size();

    const QTransform restore = painter->worldTransform();
    // at is in device coordinates, so the painter's own translation would shift the images twice.
    painter->setWorldTransform(QTransform());
    painter->drawImage(at, m_shadow);
    painter->drawPixmap(at, pixmap);
    painter->setWorldTransform(restore);
}
