#include "effects/theme.h"

#include <algorithm>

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
    QStringLiteral("QLabel#statValue { font-size: 24px; font-weight: 700; color: rgb(%4, %5, %6); padding-top: 2px; background: transparent;}"),
    QStringLiteral("QLabel { background: transparent;}"),
    QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(28, 118, 246, 148), stop:1 rgba(24, 95, 214, 112)); border: 1px solid rgba(193, 222, 255, 132); border-radius: 8px; padding: 10px 12px; min-height: 36px;}"),
    QStringLiteral("QPushButton:hover { border-color: rgba(%1, %2, %3, 205); background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(42, 136, 255, 164), stop:1 rgba(30, 106, 228, 132));}"),
    QStringLiteral("QPushButton:pressed { border-color: rgba(%1, %2, %3, 220); padding-top: 11px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(20, 96, 214, 180), stop:1 rgba(16, 80, 195, 146));}"),
    QStringLiteral("QTextEdit { background: rgba(9, 18, 34, 118); border: 1px solid rgba(193, 222, 255, 92); border-radius: 8px;}"),
    QStringLiteral("QProgressBar { background: rgba(8, 15, 28, 138); border: 1px solid rgba(193, 222, 255, 92); border-radius: 6px; text-align: center; min-height: 16px;}"),
    QStringLiteral("QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgba(%1, %2, %3, 255), stop:1 rgba(%1, %2, %3, 160)); border-radius: 5px;}"),
    QStringLiteral("QSlider::groove:horizontal { height: 6px; background: rgba(166, 204, 255, 68); border-radius: 3px;}"),
    QStringLiteral("QSlider::handle:horizontal { width: 14px; margin: -4px 0; background: rgb(%1, %2, %3); border: 1px solid rgba(255, 255, 255, 0.96); border-radius: 7px;}"),
    QStringLiteral("QSlider::handle:horizontal:hover { width: 16px; margin: -5px 0; border: 1px solid rgba(255, 255, 255, 1.0); background: rgb(%4, %5, %6);}"),
    QStringLiteral("QSlider::handle:horizontal:pressed { width: 17px; margin: -6px 0; background: rgb(%1, %2, %3); border: 1px solid rgba(255, 255, 255, 1.0);}"),
    QStringLiteral("QComboBox { background: rgba(20, 34, 58, 170); border: 1px solid rgba(170, 205, 255, 135); border-radius: 7px; padding: 6px 8px; min-height: 28px;}"),
    QStringLiteral("QComboBox::drop-down { border: none; width: 20px;}"),
    QStringLiteral("QCheckBox::indicator { width: 38px; height: 18px; border-radius: 9px; background: rgba(100, 120, 150, 120); border: 1px solid rgba(180, 200, 230, 140);}"),
    QStringLiteral("QCheckBox::indicator:checked { background: rgba(%1, %2, %3, 170); border: 1px solid rgba(%1, %2, %3, 220);}"),
};

} // namespace

const QStringList &templateRules()
{
    return kThemeRules;
}

const QString &sheetTemplate()
{
    static const QString joined = kThemeRules.join(QString());
    return joined;
}

QColor normalizedAccent(const QColor &accent)
{
    const int hue = accent.hsvHue();
    const int h = hue < 0 ? 205 : hue;
    const int s = std::clamp(accent.hsvSaturation(), 20, 255);
    const int v = std::clamp(accent.value(), 90, 255);
    return QColor::fromHsv(h, s, v, 255);
}

QColor lightAccent(const QColor &normalized)
{
    const int h = std::max(normalized.hsvHue(), 0);
    return QColor::fromHsv(h, std::max(normalized.hsvSaturation() - 70, 15),
                           std::min(normalized.value() + 16, 255), 255);
}

QString styleSheetFor(const QColor &normalized)
{
    const QColor light = lightAccent(normalized);
    // Six single-argument substitutions in turn: each fills the lowest
    // remaining placeholder, so %1 gets the red and %6 the light blue.
    return sheetTemplate()
        .arg(normalized.red())
        .arg(normalized.green())
        .arg(normalized.blue())
        .arg(light.red())
        .arg(light.green())
        .arg(light.blue());
}

} // namespace theme
