#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>

// The blurred, tinted shadow that Qt's drop shadow effect lays under its
// source pixmap, made by the very steps it takes: the pixmap moved by the
// offset, its alpha blurred, the colour put in. Same size as the pixmap.
QImage dropShadowImage(const QPixmap &source, const QPointF &offset, qreal blurRadius, const QColor &color);
