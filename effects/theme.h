#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The main window's style sheet: one fixed template whose %1..%3 carry the
// accent's red, green and blue, %4..%6 those of the light accent, %7..%9 the
// figures' colour and %10..%12 the colour behind light text on an accent.
namespace theme {

// Call before the QApplication exists. The sheets are written for colours
// and fonts that reach every child of the widget a rule styles; Qt passes
// them on only when asked before any widget is made.
void prepareApplication();

// The template's rules in order, each one selector block.
const QStringList &templateRules();
// The rules joined without separators.
const QString &sheetTemplate();

// The accent kept within the sliders' ranges: hue 205 when it has none,
// saturation 20..255, value 90..255, opaque.
QColor normalizedAccent(const QColor &accent);
// HSV (h, max(s - 70, 15), min(v + 16, 255)) of a normalised accent.
QColor lightAccent(const QColor &normalized);
// The light accent, brightened and then paled just enough that the big
// figures read on a glass card whatever shows through it.
QColor figureColor(const QColor &normalized);
// The accent, darkened just enough for the sheet's light text to read on it
// (progress chunks, selections).
QColor chunkColor(const QColor &normalized);
// The template filled for a normalised accent.
QString styleSheetFor(const QColor &normalized);
// The rules that hold no accent, set once on the main window, from where they
// reach every widget and window below it: the glass look of the widgets the
// design leaves to the platform, and the message boxes.
const QString &windowSheet();

// WCAG 2 relative luminance and contrast ratio (1..21) of opaque colours.
double relativeLuminance(const QColor &colour);
double contrastRatio(const QColor &a, const QColor &b);
// The colour brightened, then paled, just enough to read on the background at
// the ratio; as it is when it already does. Hue and alpha stay.
QColor lightenedOver(const QColor &colour, const QColor &background, double ratio);
// The colour darkened just enough for the text to read on it at the ratio.
QColor darkenedBehind(const QColor &colour, const QColor &text, double ratio);

} // namespace theme
