/*
 * Builds the window's style sheets and works out the colours that keep text readable for a given
 * accent. An accent has to pass through normalizedAccent() first, since nothing further on does
 * it; styleSheetFor() then derives the light, figure and chunk colours from it and fills them into
 * the template's numbered placeholders. The figure and chunk colours come from a search that moves
 * brightness or saturation one unit at a time until a measured contrast is reached. The template
 * and the accent-free window sheet are built once, at first use, and handed out by reference,
 * while a filled sheet is a new string per call.
 */
#include "effects/theme.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace theme {
namespace {

// Applied to the root surface; every widget of the window is styled by it.
const QStringList kThemeRules = {
    QStringLiteral("QWidget#rootSurface { background: transparent; color: #f2f6ff; font-family: 'Segoe UI'; font-size: 13px;}"),
    QStringLiteral("QFrame#windowSurface { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(10, 18, 34, 175), stop:1 rgba(8, 14, 28, 160)); border: 1px solid rgba(188, 220, 255, 95); border-radius: 16px;}"),
    QStringLiteral("QFrame#titleBar { background: rgba(255, 255, 255, 20); border: 1px solid rgba(180, 210, 255, 80); border-radius: 10px;}"),
    QStringLiteral("QLabel#titleLabel { font-size: 14px; font-weight: 700; color: #f3f8ff;}"),
    QStringLiteral("QToolButton#titleBtn, QToolButton#titleBtnClose { background: rgba(255, 255, 255, 18); border: 1px solid rgba(187, 218, 255, 96); border-radius: 6px; color: #f3f8ff; font-weight: 700;}"),
    QStringLiteral("QToolButton#titleBtn:hover { background: rgba(%1, %2, %3, 80); border-color: rgba(%1, %2, %3, 190);}"),
    QStringLiteral("QToolButton#titleBtnClose:hover { background: rgba(220, 64, 72, 165); border-color: rgba(255, 174, 174, 205);}"),
    QStringLiteral("QWidget#contentLayer, QStackedWidget, QStackedWidget > QWidget { background: transparent;}"),
    QStringLiteral("QFrame#sidebar { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(8, 18, 38, 190), stop:1 rgba(8, 16, 30, 148)); border: 1px solid rgba(148, 190, 255, 96); border-radius: 10px;}"),
    QStringLiteral("QLabel#brandBadge { font-size: 19px; font-weight: 700; border-radius: 8px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(%1, %2, %3, 80), stop:1 rgba(%1, %2, %3, 30)); border: 1px solid rgba(215, 235, 255, 110);}"),
    QStringLiteral("QToolButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(18, 36, 64, 190), stop:1 rgba(13, 27, 49, 178)); border: 1px solid rgba(168, 205, 255, 95); border-radius: 12px; padding: 10px 12px; color: #eaf4ff; font-size: 13px; font-weight: 600;}"),
    QStringLiteral("QToolButton:checked { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(%1, %2, %3, 180), stop:1 rgba(%1, %2, %3, 95)); border-color: rgba(%1, %2, %3, 220); color: #ffffff;}"),
    QStringLiteral("QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(%1, %2, %3, 100), stop:1 rgba(20, 43, 72, 192)); border-color: rgba(%1, %2, %3, 205);}"),
    QStringLiteral("QToolButton:pressed { background: rgba(%1, %2, %3, 125); border-color: rgba(%1, %2, %3, 230); padding-top: 11px;}"),
    QStringLiteral("QFrame#glassCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(14, 27, 52, 128), stop:1 rgba(9, 20, 38, 114)); border: 1px solid rgba(176, 208, 255, 90); border-radius: 10px;}"),
    QStringLiteral("QLabel#cardTitle { font-size: 16px; font-weight: 700; letter-spacing: 0.6px; color: #eef6ff; background: transparent;}"),
    QStringLiteral("QFrame#cardAccentLine { border: none; border-radius: 1px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(%1, %2, %3, 210), stop:1 rgba(%1, %2, %3, 0));}"),
    QStringLiteral("QLabel#statValue { font-size: 24px; font-weight: 700; color: rgb(%7, %8, %9); padding-top: 2px; background: transparent;}"),
    QStringLiteral("QLabel { background: transparent;}"),
    QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(28, 118, 246, 148), stop:1 rgba(24, 95, 214, 112)); border: 1px solid rgba(193, 222, 255, 132); border-radius: 8px; padding: 10px 12px; min-height: 36px;}"),
    QStringLiteral("QPushButton:hover { border-color: rgba(%1, %2, %3, 205); background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(42, 136, 255, 164), stop:1 rgba(30, 106, 228, 132));}"),
    QStringLiteral("QPushButton:pressed { border-color: rgba(%1, %2, %3, 220); padding-top: 11px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(20, 96, 214, 180), stop:1 rgba(16, 80, 195, 146));}"),
    QStringLiteral("QTextEdit { background: rgba(9, 18, 34, 118); border: 1px solid rgba(193, 222, 255, 92); border-radius: 8px;}"),
    QStringLiteral("QProgressBar { background: rgba(8, 15, 28, 138); border: 1px solid rgba(193, 222, 255, 92); border-radius: 6px; text-align: center; min-height: 16px;}"),
    QStringLiteral("QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(%10, %11, %12, 255), stop:1 rgba(%10, %11, %12, 160)); border-radius: 5px;}"),
    QStringLiteral("QSlider::groove:horizontal { height: 6px; background: rgba(166, 204, 255, 68); border-radius: 3px;}"),
    QStringLiteral("QSlider::handle:horizontal { width: 14px; margin: -4px 0; background: rgb(%1, %2, %3); border: 1px solid rgba(255, 255, 255, 0.96); border-radius: 7px;}"),
    QStringLiteral("QSlider::handle:horizontal:hover { width: 16px; margin: -5px 0; border: 1px solid rgba(255, 255, 255, 1.0); background: rgb(%4, %5, %6);}"),
    QStringLiteral("QSlider::handle:horizontal:pressed { width: 17px; margin: -6px 0; background: rgb(%1, %2, %3); border: 1px solid rgba(255, 255, 255, 1.0);}"),
    QStringLiteral("QComboBox { background: rgba(20, 34, 58, 170); border: 1px solid rgba(170, 205, 255, 135); border-radius: 7px; padding: 6px 8px; min-height: 28px;}"),
    QStringLiteral("QComboBox::drop-down { border: none; width: 20px;}"),
    QStringLiteral("QCheckBox::indicator { width: 38px; height: 18px; border-radius: 9px; background: rgba(100, 120, 150, 120); border: 1px solid rgba(180, 200, 230, 140);}"),
    QStringLiteral("QCheckBox::indicator:checked { background: rgba(%1, %2, %3, 170); border: 1px solid rgba(%1, %2, %3, 220);}"),
    // Where the rules below carry the accent; the rest of their widgets' look
    // holds none and is set once on the window (kGlassRules).
    QStringLiteral("QLineEdit, QAbstractItemView { selection-background-color: rgba(%10, %11, %12, 230);}"),
    QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed { background: rgba(%1, %2, %3, 190);}"),
    QStringLiteral("QMenu::item:selected { background: rgba(%10, %11, %12, 230); color: #ffffff;}"),
};

// The widgets the design leaves to the platform's light look, without the
// accent: set once on the window, they reach every widget below it. Half the
// text colour is what Qt gives a placeholder: only a near-black field keeps
// that at 4.5:1.
const QStringList kGlassRules = {
    QStringLiteral("QLineEdit { background: rgba(4, 9, 18, 235); border: 1px solid rgba(170, 205, 255, 135); border-radius: 7px; padding: 5px 8px; color: #ffffff; selection-color: #ffffff;}"),
    QStringLiteral("QAbstractItemView { background: rgba(9, 18, 34, 118); alternate-background-color: rgba(255, 255, 255, 10); border: 1px solid rgba(193, 222, 255, 92); border-radius: 8px; gridline-color: rgba(176, 208, 255, 38); selection-color: #ffffff; outline: none;}"),
    QStringLiteral("QHeaderView { background: transparent; border: none; color: #eaf4ff; font-weight: 600;}"),
    QStringLiteral("QHeaderView::section { background: rgba(18, 36, 64, 205); border: none; border-right: 1px solid rgba(168, 205, 255, 45); border-bottom: 1px solid rgba(168, 205, 255, 90); padding: 5px 6px;}"),
    QStringLiteral("QTableCornerButton::section { background: rgba(18, 36, 64, 205); border: none; border-bottom: 1px solid rgba(168, 205, 255, 90);}"),
    QStringLiteral("QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport, QScrollArea > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; border: none;}"),
    QStringLiteral("QScrollBar:vertical { background: rgba(8, 15, 28, 90); width: 10px; margin: 2px; border: none; border-radius: 4px;}"),
    QStringLiteral("QScrollBar:horizontal { background: rgba(8, 15, 28, 90); height: 10px; margin: 2px; border: none; border-radius: 4px;}"),
    QStringLiteral("QScrollBar::handle { background: rgba(168, 205, 255, 95); border-radius: 3px; min-height: 24px; min-width: 24px;}"),
    QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: transparent;}"),
    QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: transparent;}"),
    QStringLiteral("QComboBox QAbstractItemView { background: rgb(12, 22, 40); color: #eaf4ff; border: 1px solid rgba(168, 205, 255, 150); border-radius: 0px; padding: 2px;}"),
    QStringLiteral("QMenu { background: rgb(12, 22, 40); border: 1px solid rgba(168, 205, 255, 130); padding: 4px; color: #eaf4ff;}"),
    QStringLiteral("QMenu::item { padding: 5px 24px 5px 12px; border-radius: 5px; background: transparent;}"),
    QStringLiteral("QMenu::item:disabled { color: #8d9bb3;}"),
    QStringLiteral("QMenu::separator { height: 1px; background: rgba(168, 205, 255, 60); margin: 4px 8px;}"),
    QStringLiteral("QToolTip { background: rgb(12, 22, 40); color: #eaf4ff; border: 1px solid rgba(168, 205, 255, 150); padding: 4px 6px;}"),
};

// Message boxes are windows of their own: opaque, and styled the same whether
// they belong to the main window or to a page.
const QStringList kDialogRules = {
    QStringLiteral("QMessageBox { background: rgb(12, 22, 40); color: #f2f6ff; font-size: 13px;}"),
    QStringLiteral("QMessageBox QLabel { background: transparent; color: #f2f6ff;}"),
    QStringLiteral("QMessageBox QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(28, 100, 220, 230), stop:1 rgba(24, 84, 190, 230)); border: 1px solid rgba(193, 222, 255, 132); border-radius: 8px; padding: 6px 16px; min-width: 72px; min-height: 22px; color: #ffffff;}"),
    QStringLiteral("QMessageBox QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(36, 112, 232, 240), stop:1 rgba(30, 96, 206, 240)); border-color: rgba(220, 236, 255, 200);}"),
};

// Colours texts are measured against: the body text of the sheet, and the
// lightest a figure's background gets (a card over the window surface with a
// white desktop and a bright dot behind).
const QColor kBodyText(0xf2, 0xf6, 0xff);
const QColor kFigureBackdrop(56, 66, 84);
// The backdrop's luminance is about 0.054, so a figure's colour has to reach about 0.29: 3.3 *
// (0.054 + 0.05) - 0.05. White gives about 10:1 there, so the search in lightenedOver() can meet
// this ratio for any hue.
constexpr double kFigureRatio = 3.3; // large text needs 3:1
// The body text's luminance is about 0.92, so a colour behind it may have at most about 0.144:
// (0.92 + 0.05) / 5 - 0.05. Black gives about 19:1, so darkenedBehind() can meet this for any
// accent.
constexpr double kBodyRatio = 5.0;   // body text needs 4.5:1

// Undoes the sRGB encoding of one 0..255 component, giving linear light from 0 to 1. Luminance has
// to be summed from linear values; weighting the stored bytes directly would give wrong ratios.
double channel(int value)
{
    const double c = value / 255.0;
    // Near black the curve is a straight line: 10 / 255 = 0.0392 still takes the division, 11 /
    // 255 = 0.0431 the power.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

void prepareApplication()
{
    // The attribute is static and needs no application object, which is what lets this run first.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
}

// Order counts when adding a rule: between selectors of equal weight the later one wins.
// QToolButton:hover follows :checked, so a checked button still reacts to the mouse, and :pressed
// follows both.
const QStringList &templateRules()
{
    // A page's message box takes the rules from here, nearer than the window's.
    static const QStringList rules = kThemeRules + kDialogRules;
    return rules;
}

// Still holds its placeholders, so it is no usable sheet until styleSheetFor() has filled it.
// Rules can be joined with nothing between them because each ends in its closing brace.
const QString &sheetTemplate()
{
    static const QString joined = templateRules().join(QString());
    return joined;
}

// A mid-range colour keeps its hue, saturation and value; only its alpha is replaced. Black comes
// out as HSV (205, 20, 90) and white as (205, 20, 255).
QColor normalizedAccent(const QColor &accent)
{
    const int hue = accent.hsvHue();
    // Greys report a hue of -1. Since the next line raises their saturation to at least 20, some
    // real hue has to be chosen for them to show.
    const int h = hue < 0 ? 205 : hue;
    const int s = std::clamp(accent.hsvSaturation(), 20, 255);
    const int v = std::clamp(accent.value(), 90, 255);
    return QColor::fromHsv(h, s, v, 255);
}

// HSV (210, 200, 245) becomes (210, 130, 255): the saturation drops by 70 and the value stops at
// 255 instead of reaching 261, which would be out of range.
QColor lightAccent(const QColor &normalized)
{
    // A normalised accent has a hue, so this bound does not touch it. A bare grey passed in here
    // would turn faintly red: hue 0 at saturation 15.
    const int h = std::max(normalized.hsvHue(), 0);
    return QColor::fromHsv(h, std::max(normalized.hsvSaturation() - 70, 15),
                           std::min(normalized.value() + 16, 255), 255);
}

// Pure blue shows why paling is needed: HSV (240, 255, 255) has the light accent (240, 185, 255),
// which reaches only about 1.7:1 on the backdrop. Its value cannot rise further, so the saturation
// falls to about 121 before 3.3:1 is met.
QColor figureColor(const QColor &normalized)
{
    return lightenedOver(lightAccent(normalized), kFigureBackdrop, kFigureRatio);
}

// Depends on the hue as much as on the brightness. Pure blue already gives the body text about
// 7.9:1 and stays as it is, while pure red starts at about 3.7:1 and is darkened to value 214.
QColor chunkColor(const QColor &normalized)
{
    return darkenedBehind(normalized, kBodyText, kBodyRatio);
}

// Expects an accent from normalizedAccent() and does not check it. The order of the arguments
// below is tied to the placeholder numbers in kThemeRules, so the two have to change together.
QString styleSheetFor(const QColor &normalized)
{
    // %4 to %6 occur in a single rule, the slider handle's hover, and %7 to %9 in another,
    // QLabel#statValue. If such a rule were removed without its arguments, the light accent's
    // numbers would slide into the next group, because arg() looks for the lowest number left, not
    // for a fixed one.
    const QColor light = lightAccent(normalized);
    const QColor figure = figureColor(normalized);
    const QColor chunk = chunkColor(normalized);
    // Single-argument substitutions in turn: each fills the lowest remaining
    // placeholder, so %1 gets the accent's red and %12 the chunk's blue.
    return sheetTemplate()
        .arg(normalized.red())
        .arg(normalized.green())
        .arg(normalized.blue())
        .arg(light.red())
        .arg(light.green())
        .arg(light.blue())
        .arg(figure.red())
        .arg(figure.green())
        .arg(figure.blue())
        .arg(chunk.red())
        .arg(chunk.green())
        .arg(chunk.blue());
}

// Nothing in these rules is a placeholder, so the text is ready for use and stays valid when the
// accent changes. A rule that needs the accent belongs in kThemeRules, as a %1 here would never be
// filled.
const QString &windowSheet()
{
    static const QString joined = (kGlassRules + kDialogRules).join(QString());
    return joined;
}

// The weights add up to 1, so black gives 0 and white 1. Green counts about ten times as much as
// blue, which is why hues of equal HSV value differ so much in contrast. Alpha is ignored: a
// translucent colour is measured as if it were opaque.
double relativeLuminance(const QColor &colour)
{
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

// The order of the arguments makes no difference, since the lighter colour is put on top whichever
// it is.
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 on both sides keeps the divisor above zero for black: white on black is 1.05 / 0.05
    // = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Meant for backgrounds darker than the colour, where every step adds contrast. If the ratio is
// out of reach the loop still ends, after at most 510 steps, and the result is white; a caller
// that must have the ratio has to choose a background that allows it.
QColor lightenedOver(const QColor &colour, const QColor &background, double ratio)
{
    // A grey has no hue (-1). Taking 0, which is red, does not tint it, because its saturation is
    // 0 and the loop never raises that.
    const int hue = std::max(colour.hsvHue(), 0);
    int saturation = colour.hsvSaturation();
    int value = colour.value();
    QColor result = colour;
    // Brighter first, which keeps the hue's strength; paler only once it is at full brightness.
    while (contrastRatio(result, background) < ratio && (value < 255 || saturation > 0)) {
        // Full value alone may not be enough, as with blue, whose luminance is low even at its
        // brightest. Lowering the saturation then raises the weaker components towards white.
        if (value < 255)
            ++value;
        else
            --saturation;
        // Built from the counters at each step, with the caller's alpha carried over; the contrast
        // test does not see that alpha.
        result = QColor::fromHsv(hue, saturation, value, colour.alpha());
    }
    return result;
}

// The counterpart of lightenedOver() for a fill behind light text. It has one stage, since
// lowering the value alone leads to black; hue and saturation are kept, so the fill still looks
// like the accent.
QColor darkenedBehind(const QColor &colour, const QColor &text, double ratio)
{
    const int hue = std::max(colour.hsvHue(), 0);
    const int saturation = colour.hsvSaturation();
    int value = colour.value();
    QColor result = colour;
    // Stops at the first value that meets the ratio, so the colour loses no more brightness than
    // it must. At value 0 it gives up and returns black, even if the text is too dark to read on
    // it.
    while (contrastRatio(text, result) < ratio && value > 0)
        result = QColor::fromHsv(hue, saturation, --value, colour.alpha());
    return result;
}

} // namespace theme
