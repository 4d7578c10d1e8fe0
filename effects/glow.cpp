/*
 * Gives widgets a drop-shadow glow, either a fixed one or one that pulses while a slider is held.
 * For the slider, a press starts a looping animation, each value it sends becomes a blur radius
 * and an alpha for the shadow, and the release stops it and restores the resting look. Effects and
 * animation are children of the widget, so they are destroyed with it.
 */
#include "effects/glow.h"

#include "effects/glasscard.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QPointer>
#include <QSlider>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

void setShadow(QGraphicsDropShadowEffect *effect, const QColor &base, double blur, int alpha)
{
    QColor c = base;
    c.setAlpha(alpha);
    effect->setBlurRadius(blur);
    effect->setColor(c);
}

} // namespace

void applyGlow(QWidget *widget, const QColor &color, int blurRadius)
{
    // Cards animate their own shadow; a second one would fight it.
    if (!widget || qobject_cast<GlassCard *>(widget))
        return;
    auto *effect = new QGraphicsDropShadowEffect(widget);
    effect->setBlurRadius(blurRadius);
    effect->setColor(color);
    effect->setOffset(0, 0);
    // The widget takes ownership here and deletes any effect it had before.
    widget->setGraphicsEffect(effect);
}

void applySliderInteractionGlow(QSlider *slider, const QColor &color)
{
    if (!slider)
        return;
    const QColor base = color.toRgb();

    auto *effect = new QGraphicsDropShadowEffect(slider);
    effect->setOffset(0, 0);
    setShadow(effect, base, 10, 70);
    slider->setGraphicsEffect(effect);
    // The theme or another caller may replace the slider's effect later.
    QPointer<QGraphicsDropShadowEffect> glow(effect);

    auto *pulse = new QVariantAnimation(slider);
    pulse->setObjectName(QStringLiteral("sliderGlowPulse"));
    pulse->setStartValue(0.0);
    pulse->setEndValue(1.0);
    pulse->setDuration(820);
    pulse->setEasingCurve(QEasingCurve::InOutSine);
    // A count of -1 loops until stop() is called, so the release handler has to end it.
    pulse->setLoopCount(-1);

    QObject::connect(pulse, &QVariantAnimation::valueChanged, slider,
                     [glow, base](const QVariant &value) {
                         if (!glow)
                             return;
                         const double v = value.toDouble();
                         // Alpha swings around 120 once per loop: v = 0.25 gives about 190, while
                         // v = 0.75 gives 50, which the clamp lifts to 90.
                         const int alpha = std::clamp(int(120.0 + 70.0 * std::sin(v * 6.28318)), 90, 220);
                         setShadow(glow, base, 18.0 + 8.0 * v, alpha);
                     });
    QObject::connect(slider, &QSlider::sliderPressed, slider, [glow, base, pulse] {
        if (glow)
            setShadow(glow, base, 22, 145);
        pulse->start();
    });
    QObject::connect(slider, &QSlider::sliderReleased, slider, [glow, base, pulse] {
        // Stopped first, so that no later pulse value overwrites the resting blur of 10 and alpha
        // of 70.
        pulse->stop();
        if (glow)
            setShadow(glow, base, 10, 70);
    });
}
