// The accent colour and its style sheet, and the Performance Mode.

#include "shell/mainwindow.h"

#include "effects/particlecanvas.h"
#include "effects/theme.h"
#include "shell/sidebarnav.h"

#include <QCheckBox>
#include <QGraphicsEffect>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QTimer>

namespace {

// Stand in for a slider that does not exist, so moving one of the others still yields a complete
// HSV colour.
constexpr int kFallbackHue = 205;
constexpr int kFallbackSaturation = 133;
constexpr int kFallbackValue = 255;
constexpr int kWeatherIntervalMs = 900000;

// A uniform integer in 0..range-1 from one 32-bit draw.
int scaled(quint32 draw, int range)
{
    // The product needs 64 bits, and its upper half is the result: a draw of 2^31 with range 360
    // gives 180, and the largest draw gives 359, never 360.
    return int((quint64(draw) * quint64(range)) >> 32);
}

int valueOr(const QSlider *slider, int fallback)
{
    return slider ? slider->value() : fallback;
}

} // namespace

void MainWindow::applyTheme()
{
    if (!rootSurface)
        return;
    // Setting a style sheet restyles the widgets even when the text is the same, so both sheets
    // are compared first.
    if (styleSheet() != theme::windowSheet())
        setStyleSheet(theme::windowSheet());
    // The normalized colour is stored back, so the sheet, the navigation and later readers of
    // accentColor agree on one value.
    accentColor = theme::normalizedAccent(accentColor);
    const QString sheet = theme::styleSheetFor(accentColor);
    if (rootSurface->styleSheet() != sheet) {
        // Restyling asks every widget for a repaint; the whole window is
        // repainted once afterwards instead.
        const bool updates = rootSurface->updatesEnabled();
        // The earlier state is put back rather than plain true, so a surface whose updates were
        // already off stays that way.
        rootSurface->setUpdatesEnabled(false);
        rootSurface->setStyleSheet(sheet);
        rootSurface->setUpdatesEnabled(updates);
    }
    if (nav)
        nav->setAccentColor(accentColor);
}

// The slider handlers meet here, each passing its own new value and reading the other two sliders.
// The canvas comes after applyTheme because that call may change accentColor while normalizing it.
void MainWindow::setAccentFromSliders(int hue, int saturation, int value)
{
    accentColor = QColor::fromHsv(hue, saturation, value, 255);
    applyTheme();
    if (particleCanvas) {
        particleCanvas->setAccent(accentColor);
        particleCanvas->update();
    }
}

void MainWindow::onAccentHueChanged(int value)
{
    setAccentFromSliders(value, valueOr(saturationSlider, kFallbackSaturation),
                         valueOr(brightnessSlider, kFallbackValue));
}

void MainWindow::onAccentSaturationChanged(int value)
{
    setAccentFromSliders(valueOr(hueSlider, kFallbackHue), value, valueOr(brightnessSlider, kFallbackValue));
}

void MainWindow::onAccentValueChanged(int value)
{
    setAccentFromSliders(valueOr(hueSlider, kFallbackHue), valueOr(saturationSlider, kFallbackSaturation),
                         value);
}

void MainWindow::onRandomizeTheme()
{
    // All three numbers are drawn before any slider moves. Each setValue that changes a slider
    // runs its connected handler at once, so the theme may be applied up to three times, with
    // mixed colours in between.
    QRandomGenerator *random = QRandomGenerator::global();
    const quint32 hue = random->generate();
    const quint32 saturation = random->generate();
    const quint32 brightness = random->generate();
    if (hueSlider)
        hueSlider->setValue(scaled(hue, 360));
    // 90 plus 0..165 gives 90..255, which keeps out the greyest colours.
    if (saturationSlider)
        saturationSlider->setValue(90 + scaled(saturation, 166));
    // 160 plus 0..95 gives 160..255, which keeps out dark ones.
    if (brightnessSlider)
        brightnessSlider->setValue(160 + scaled(brightness, 96));
}

void MainWindow::onAutoColorShiftToggled(bool enabled)
{
    if (particleCanvas)
        particleCanvas->setAutoShift(enabled);
}

void MainWindow::connectAppearanceControls()
{
    const std::pair<QSlider *, void (MainWindow::*)(int)> sliders[] = {
        {hueSlider, &MainWindow::onAccentHueChanged},
        {saturationSlider, &MainWindow::onAccentSaturationChanged},
        {brightnessSlider, &MainWindow::onAccentValueChanged},
        {densitySlider, &MainWindow::onParticleDensityChanged},
        {speedSlider, &MainWindow::onParticleSpeedChanged},
    };
    // Controls that were not built are skipped.
    for (const auto &[slider, slot] : sliders)
        if (slider)
            connect(slider, &QSlider::valueChanged, this, slot);
    if (particlesCheck)
        connect(particlesCheck, &QCheckBox::toggled, this, &MainWindow::onParticlesToggled);
    if (autoShiftCheck)
        connect(autoShiftCheck, &QCheckBox::toggled, this, &MainWindow::onAutoColorShiftToggled);
    if (randomizeButton)
        connect(randomizeButton, &QPushButton::clicked, this, &MainWindow::onRandomizeTheme);
}

void MainWindow::onPerformanceModeChanged(int mode)
{
    // Mode 0 is low memory; mode 1 ticks the particles every 33 ms and any other mode every 16 ms,
    // about 30 and 60 times a second.
    const bool lowMemory = mode == 0;
    setProperty("perfMode", mode);
    setProperty("lowMemoryMode", lowMemory);

    // Effects are disabled, not removed, so leaving low memory can switch the same objects on
    // again.
    if (rootSurface) {
        const auto widgets = rootSurface->findChildren<QWidget *>();
        for (QWidget *widget : widgets)
            if (QGraphicsEffect *effect = widget->graphicsEffect())
                effect->setEnabled(!lowMemory);
    }
    // A disabled box can still be changed from code, so the setChecked calls below take effect and
    // emit toggled.
    for (QCheckBox *check : {particlesCheck, autoShiftCheck})
        if (check)
            check->setEnabled(!lowMemory);

    if (lowMemory) {
        if (particleTimer) {
            particleTimer->setInterval(100);
            particleTimer->stop();
        }
        if (particleCanvas)
            particleCanvas->hide();
        if (weatherTimer)
            weatherTimer->stop();
        // Unchecking runs the toggled handlers, which switch the canvas's
        // dots and colour shift off.
        if (autoShiftCheck)
            autoShiftCheck->setChecked(false);
        if (particlesCheck)
            particlesCheck->setChecked(false);
    } else {
        if (particleTimer)
            particleTimer->start(mode == 1 ? 33 : 16);
        if (particleCanvas)
            particleCanvas->show();
        if (weatherTimer)
            weatherTimer->start(kWeatherIntervalMs);
        // Mode 1 keeps the dots but gives up the colour shift.
        if (mode == 1 && autoShiftCheck)
            autoShiftCheck->setChecked(false);
        if (particleCanvas) {
            // The canvas takes its state from the boxes. Low memory unchecked them and nothing
            // here checks them again, so after mode 0 the dots stay off until the box is ticked.
            if (particlesCheck)
                particleCanvas->setParticlesEnabled(particlesCheck->isChecked());
            particleCanvas->update();
            if (mode != 1 && autoShiftCheck)
                particleCanvas->setAutoShift(autoShiftCheck->isChecked());
        }
    }

    // Comes last, when perfMode and lowMemoryMode already hold the new mode.
    applyNativeAcrylic();
}
