#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>

// A translucent window as grab() sees it, alpha kept: what its own painting
// puts on the desktop and what it leaves clear.
inline QImage windowPicture(QWidget *window)
{
    return window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline bool near(const QColor &seen, const QColor &wanted, int tolerance = 3)
{
    return std::abs(seen.red() - wanted.red()) <= tolerance && std::abs(seen.green() - wanted.green()) <= tolerance
           && std::abs(seen.blue() - wanted.blue()) <= tolerance && std::abs(seen.alpha() - wanted.alpha()) <= tolerance;
}
