/*
 * Builds the settings controls and ties them to the settings object in both directions. Each
 * control starts from the stored value; connectControls then sends user changes to the settings,
 * and followSettings brings changes made elsewhere back to the controls. The way back goes through
 * the setQuietly helpers, which mute the control so that an update isn't written back as if the
 * user had made it. Hue, saturation and brightness are three sliders for one stored accent, so a
 * move of one of them writes the colour made from all three.
 */
#include "shell/pages/settingspage.h"

#include "effects/glasscard.h"
#include "effects/glow.h"
#include "shell/appsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QVBoxLayout>

#include <utility>

namespace {

using PerformanceMode = AppSettings::PerformanceMode;

const QStringList kSafetyPolicyLines = {
    QStringLiteral("This optimizer intentionally limits features to safe operations:"),
    QStringLiteral("- Temp clean"),
    QStringLiteral("- Recycle Bin empty"),
    QStringLiteral("- DNS flush"),
    QString(),
    QStringLiteral("No registry cleaning."),
    QStringLiteral("No fake RAM boost features."),
};

// The range has to come before the value: a new QSlider spans 0 to 99, so a value of 200 set first
// would be cut to 99. A value outside the given range is moved to the nearer end.
QSlider *createSlider(QWidget *parent, int minimum, int maximum, int value)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    return slider;
}

QCheckBox *addCheck(GlassCard *card, const QString &text, bool checked)
{
    auto *check = new QCheckBox(text, card);
    check->setChecked(checked);
    static_cast<QBoxLayout *>(card->layout())->addWidget(check);
    return check;
}

// A uniform integer in 0..range-1 from one 32-bit draw.
int scaled(quint32 draw, int range)
{
    // The product needs 64 bits, as a 32-bit one would overflow. With range 360, a draw of
    // 2147483648 gives 180 and the largest draw, 4294967295, gives 359, so range itself is never
    // reached.
    return int((quint64(draw) * quint64(range)) >> 32);
}

// Qt reports hue -1 for greys, which have none. The slider would clamp that to 0, which is red, so
// a grey accent shows the start hue instead.
int hueOf(const QColor &accent)
{
    const int hue = accent.hsvHue();
    return hue < 0 ? AppSettings::kStartHue : hue;
}

// The combo box's order: "Low Memory", "Middle", "High".
PerformanceMode modeAt(int index)
{
    // An index other than 0 or 1 gives High, and that includes the -1 a combo box reports when
    // nothing is selected.
    return index == 0 ? PerformanceMode::LowMemory : index == 1 ? PerformanceMode::Middle : PerformanceMode::High;
}

// The slider still moves and repaints, but valueChanged reaches nobody. The blocker restores the
// earlier signal state when it leaves scope.
void setQuietly(QSlider *slider, int value)
{
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

void setQuietly(QCheckBox *check, bool checked)
{
    const QSignalBlocker blocker(check);
    check->setChecked(checked);
}

void setQuietly(QComboBox *combo, int index)
{
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
}

} // namespace

SettingsPage::SettingsPage(AppSettings *settings, QWidget *parent) : ShellPage(parent), m_settings(settings)
{
    GlassCard *lab = createGlassCard(this, QStringLiteral("Customization Lab"));
    addWrappedLabel(lab, QStringLiteral("Particles are active globally on all pages by default."));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    const QColor accent = settings->accent();
    m_hue = createSlider(lab, 0, 359, hueOf(accent));
    // An accent outside these ranges is shown clamped: a saturation of 5 puts the handle at 20.
    // The stored accent isn't touched by that, but the next move of an accent slider writes the
    // 20.
    m_saturation = createSlider(lab, 20, 255, accent.hsvSaturation());
    m_brightness = createSlider(lab, 90, 255, accent.value());
    m_density = createSlider(lab, 10, 180, settings->particleDensity());
    m_speed = createSlider(lab, 1, 30, settings->particleSpeed());
    const std::pair<const char *, QSlider *> rows[] = {
        {"Hue", m_hue},
        {"Saturation", m_saturation},
        {"Brightness", m_brightness},
        {"Particle Density", m_density},
        {"Particle Speed", m_speed},
    };
    int row = 0;
    for (const auto &[text, slider] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(text), lab), row, 0);
        grid->addWidget(slider, row, 1);
        ++row;
    }
    for (QSlider *slider : {m_hue, m_saturation, m_brightness, m_density, m_speed})
        applySliderInteractionGlow(slider, accent);
    cardLayout(lab)->addLayout(grid);

    m_particles = addCheck(lab, QStringLiteral("Enable particles"), settings->particlesEnabled());
    m_autoShift = addCheck(lab, QStringLiteral("Auto color shift animation"), settings->colorShift());
    m_onlineLookups = addCheck(lab, QStringLiteral("Online look-ups"), settings->onlineLookups());
    m_randomize = new QPushButton(QStringLiteral("Randomize Theme"), lab);
    cardLayout(lab)->addWidget(m_randomize);

    addLabel(lab, QStringLiteral("Performance Mode"), "cardTitle");
    m_performanceMode = new QComboBox(lab);
    m_performanceMode->addItems({QStringLiteral("Low Memory"), QStringLiteral("Middle"), QStringLiteral("High")});
    // The enum value serves directly as the index, so the item order above, the enum and modeAt
    // must agree.
    m_performanceMode->setCurrentIndex(int(settings->performanceMode()));
    cardLayout(lab)->addWidget(m_performanceMode);

    addLabel(lab, QStringLiteral("Notifications"), "cardTitle");
    m_notifPosition = new QComboBox(lab);
    m_notifPosition->addItems({QStringLiteral("Top-Right"), QStringLiteral("Top-Left"),
                               QStringLiteral("Bottom-Right"), QStringLiteral("Bottom-Left"),
                               QStringLiteral("Top-Center"), QStringLiteral("Bottom-Center")});
    // The position is cast to an index here and the index is sent back as it is, so these items
    // must keep the order of the position enum.
    m_notifPosition->setCurrentIndex(int(settings->notificationPosition()));
    cardLayout(lab)->addWidget(m_notifPosition);

    addLabel(lab, QStringLiteral("Notification Offset X"));
    m_offsetX = createSlider(lab, 0, 120, settings->notificationOffsetX());
    cardLayout(lab)->addWidget(m_offsetX);
    addLabel(lab, QStringLiteral("Notification Offset Y"));
    m_offsetY = createSlider(lab, 0, 120, settings->notificationOffsetY());
    cardLayout(lab)->addWidget(m_offsetY);

    GlassCard *policy = createGlassCard(this, QStringLiteral("Safety Policy"));
    addWrappedLabel(policy, kSafetyPolicyLines.join(QLatin1Char('\n')));

    QVBoxLayout *layout = pageLayout();
    layout->addWidget(lab, 0);
    layout->addWidget(policy, 0);
    layout->addStretch(1);

    // Wiring comes last: the handlers read several controls, which must exist by then, and the
    // starting values set above are not written back to the settings.
    connectControls();
    followSettings();
}

void SettingsPage::connectControls()
{
    // One slot serves the three sliders, because the settings hold a single accent and not its
    // parts.
    for (QSlider *slider : {m_hue, m_saturation, m_brightness})
        connect(slider, &QSlider::valueChanged, this, &SettingsPage::applyAccentSliders);
    connect(m_density, &QSlider::valueChanged, m_settings, &AppSettings::setParticleDensity);
    connect(m_speed, &QSlider::valueChanged, m_settings, &AppSettings::setParticleSpeed);
    connect(m_particles, &QCheckBox::toggled, m_settings, &AppSettings::setParticlesEnabled);
    connect(m_autoShift, &QCheckBox::toggled, m_settings, &AppSettings::setColorShift);
    connect(m_onlineLookups, &QCheckBox::toggled, m_settings, &AppSettings::setOnlineLookups);
    connect(m_randomize, &QPushButton::clicked, this, &SettingsPage::onRandomizeTheme);
    connect(m_performanceMode, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_settings->setPerformanceMode(modeAt(index)); });
    connect(m_notifPosition, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_settings->setNotificationPosition(index); });
    // The settings take both offsets in one call, so the moved axis comes from the signal and the
    // other from its slider as it stands.
    connect(m_offsetX, &QSlider::valueChanged, this,
            [this](int x) { m_settings->setNotificationOffset(x, m_offsetY->value()); });
    connect(m_offsetY, &QSlider::valueChanged, this,
            [this](int y) { m_settings->setNotificationOffset(m_offsetX->value(), y); });
}

// Changes made elsewhere show here without being written back.
void SettingsPage::followSettings()
{
    connect(m_settings, &AppSettings::accentChanged, this, [this](const QColor &accent) {
        // Muting matters most here. If the hue slider spoke up, applyAccentSliders would join the
        // new hue to the old saturation and brightness and store that mixture before the next two
        // lines ran.
        setQuietly(m_hue, hueOf(accent));
        setQuietly(m_saturation, accent.hsvSaturation());
        setQuietly(m_brightness, accent.value());
    });
    connect(m_settings, &AppSettings::particleDensityChanged, this, [this](int value) { setQuietly(m_density, value); });
    connect(m_settings, &AppSettings::particleSpeedChanged, this, [this](int value) { setQuietly(m_speed, value); });
    connect(m_settings, &AppSettings::particlesEnabledChanged, this, [this](bool on) { setQuietly(m_particles, on); });
    connect(m_settings, &AppSettings::colorShiftChanged, this, [this](bool on) { setQuietly(m_autoShift, on); });
    connect(m_settings, &AppSettings::onlineLookupsChanged, this,
            [this](bool on) { setQuietly(m_onlineLookups, on); });
    // Low Memory keeps the particles and the colour shift off.
    connect(m_settings, &AppSettings::performanceModeChanged, this, [this](PerformanceMode mode) {
        setQuietly(m_performanceMode, int(mode));
        for (QCheckBox *check : {m_particles, m_autoShift})
            check->setEnabled(mode != PerformanceMode::LowMemory);
    });
    connect(m_settings, &AppSettings::notificationPositionChanged, this,
            [this](DesktopToastManager::Position position) { setQuietly(m_notifPosition, int(position)); });
    connect(m_settings, &AppSettings::notificationOffsetChanged, this, [this](int x, int y) {
        // Both axes are set silently for the same reason: a signal from X would send the new x
        // together with the old y.
        setQuietly(m_offsetX, x);
        setQuietly(m_offsetY, y);
    });
}

void SettingsPage::applyAccentSliders()
{
    // The slider ranges keep the parts within what fromHsv accepts, hue 0 to 359 and the others up
    // to 255. The last argument makes the accent opaque.
    m_settings->setAccent(QColor::fromHsv(m_hue->value(), m_saturation->value(), m_brightness->value(), 255));
}

void SettingsPage::onRandomizeTheme()
{
    QRandomGenerator *random = QRandomGenerator::global();
    const quint32 hue = random->generate();
    const quint32 saturation = random->generate();
    const quint32 brightness = random->generate();
    // Each setValue that moves its slider runs applyAccentSliders before the next line, so the
    // settings can pass through mixed colours before the final one. A slider already at its drawn
    // value emits nothing.
    m_hue->setValue(scaled(hue, 360));
    // Saturation lands in 90 to 255 and brightness in 160 to 255, both inside their sliders'
    // ranges. A middle draw of 2147483648 gives 90 + 83 = 173 and 160 + 48 = 208.
    m_saturation->setValue(90 + scaled(saturation, 166));
    m_brightness->setValue(160 + scaled(brightness, 96));
}
