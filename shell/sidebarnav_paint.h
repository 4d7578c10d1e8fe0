#pragma once

// Small pieces the sidebar strip and its buttons share.

#include <QColor>
#include <QEasingCurve>
#include <QLatin1String>
#include <QPropertyAnimation>

#include <algorithm>

namespace sidebarpaint {

inline QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

// The sidebar's animations are all OutCubic and found by name in tests.
inline QPropertyAnimation *makeAnimation(QObject *target, const char *property, const char *name, int durationMs)
{
    auto *anim = new QPropertyAnimation(target, property, target);
    anim->setObjectName(QLatin1String(name));
    anim->setDuration(durationMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    return anim;
}

} // namespace sidebarpaint
