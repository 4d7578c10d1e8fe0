#pragma once

#include <QColor>

class QSlider;
class QWidget;

// Static drop shadow (offset 0, 0) for a plain widget; a GlassCard keeps its
// own shadow and is left alone. A null widget is ignored.
void applyGlow(QWidget *widget, const QColor &color, int blurRadius);

// Accent glow that pulses while the slider is held. The colour is copied now;
// later accent changes do not reach it. A null slider is ignored.
void applySliderInteractionGlow(QSlider *slider, const QColor &color);
