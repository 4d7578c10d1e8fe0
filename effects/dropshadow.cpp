/*
 * Makes a shadow image from a pixmap in three passes, shift, blur and tint, and gives effects two
 * helpers, one to find their widget and one to measure a repaint.
 */
#include "effects/dropshadow.h"

#include "effects/pixelimage.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QWidget>
#include <QtWidgets/qtwidgetsglobal.h>

QT_BEGIN_NAMESPACE
// The blur QGraphicsDropShadowEffect itself uses; exported by Qt Widgets.
Q_WIDGETS_EXPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly,
                                   int transposed);
QT_END_NAMESPACE

QImage dropShadowImage(const QPixmap &source, const QPointF &offset, qreal blurRadius, const QColor &color)
{
    const qreal dpr = source.devicePixelRatioF();
    QImage shifted = pixelImage(source.size());
    QImage blurred = pixelImage(source.size());
    if (shifted.isNull() || blurred.isNull())
        return QImage();
    shifted.setDevicePixelRatio(dpr);
    shifted.fill(0);
    QPainter shiftPainter(&shifted);
    shiftPainter.setCompositionMode(QPainter::CompositionMode_Source);
    shiftPainter.drawPixmap(offset, source);
    shiftPainter.end();

    blurred.setDevicePixelRatio(dpr);
    blurred.fill(0);
    QPainter blurPainter(&blurred);
    // Blurring alpha alone is enough, because the tint below replaces the colour.
    qt_blurImage(&blurPainter, shifted, blurRadius, false, true, 0);
    blurPainter.end();

    QPainter tint(&blurred);
    // SourceIn scales the colour by the alpha already there: a tint of alpha 38 stays 38 where the
    // blur is opaque and drops to about 19 where it is half transparent.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(blurred.rect(), color);
    tint.end();
    return blurred;
}

QWidget *effectOwner(const QGraphicsEffect *effect)
{
    auto *widget = effect ? qobject_cast<QWidget *>(effect->parent()) : nullptr;
    // Being the parent is not enough; the widget must also have this effect installed.
    return widget && widget->graphicsEffect() == effect ? widget : nullptr;
}

qint64 regionArea(const QRegion &region)
{
    qint64 area = 0;
    // The rectangles of a QRegion do not overlap, so no pixel is counted twice.
    for (const QRect &r : region)
        area += qint64(r.width()) * r.height();
    return area;
}
