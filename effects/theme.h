#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The main window's style sheet: one fixed template whose %1..%3 carry the
// accent's red, green and blue and %4..%6 those of the light accent.
namespace theme {

// The template's rules in order, each one selector block.
const QStringList &templateRules();
// The rules joined without separators.
const QString &sheetTemplate();

// The accent kept within the sliders' ranges: hue 205 when it has none,
// saturation 20..255, value 90..255, opaque.
QColor normalizedAccent(const QColor &accent);
// HSV (h, max(s - 70, 15), min(v + 16, 255)) of a normalised accent.
QColor lightAccent(const QColor &normalized);
// The template filled for a normalised accent.
QString styleSheetFor(const QColor &normalized);

} // namespace theme
