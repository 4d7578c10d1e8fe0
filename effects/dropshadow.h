#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRegion>

class QGraphicsEffect;
class QWidget;

// The blurred, tinted shadow that Qt's drop shadow effect lays under its
// source pixmap, made by the very steps it takes: the pixmap moved by the
// offset, its alpha blurred, the colour put in. Same size as the pixmap;
// null when the memory for it cannot be had.
QImage dropShadowImage(const QPixmap &source, const QPointF &offset, qreal blurRadius, const QColor &color);

// The widget an effect decorates, when the effect is its child and in use
// on it: Qt does not hand the source widget to an effect.
QWidget *effectOwner(const QGraphicsEffect *effect);

// Pixels a region covers; the kept effects weigh a repaint by it.
qint64 regionArea(const QRegion &region);
