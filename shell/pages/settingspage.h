#pragma once

#include "shell/pages/shellpage.h"

class AppSettings;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;

// "Settings": the controls of the settings object, which they write and
// follow, and the fixed safety policy.
class SettingsPage : public ShellPage
{
    Q_OBJECT

public:
    SettingsPage(AppSettings *settings, QWidget *parent);

    QSlider *hueSlider() const { return m_hue; }
    QSlider *saturationSlider() const { return m_saturation; }
    QSlider *brightnessSlider() const { return m_brightness; }
    QSlider *densitySlider() const { return m_density; }
    QSlider *speedSlider() const { return m_speed; }
    QCheckBox *particlesCheck() const { return m_particles; }
    QCheckBox *autoShiftCheck() const { return m_autoShift; }
    QCheckBox *onlineLookupsCheck() const { return m_onlineLookups; }
    QPushButton *randomizeButton() const { return m_randomize; }
    QComboBox *performanceModeCombo() const { return m_performanceMode; }
    QComboBox *notifPositionCombo() const { return m_notifPosition; }
    QSlider *notifOffsetXSlider() const { return m_offsetX; }
    QSlider *notifOffsetYSlider() const { return m_offsetY; }

public slots:
    // Hue, saturation and brightness drawn anew, always bright enough to read.
    void onRandomizeTheme();

private:
    void connectControls();
    void followSettings();
    // The accent from the three sliders as they stand.
    void applyAccentSliders();

    AppSettings *m_settings;
    QSlider *m_hue = nullptr;
    QSlider *m_saturation = nullptr;
    QSlider *m_brightness = nullptr;
    QSlider *m_density = nullptr;
    QSlider *m_speed = nullptr;
    QCheckBox *m_particles = nullptr;
    QCheckBox *m_autoShift = nullptr;
    QCheckBox *m_onlineLookups = nullptr;
    QPushButton *m_randomize = nullptr;
    QComboBox *m_performanceMode = nullptr;
    QComboBox *m_notifPosition = nullptr;
    QSlider *m_offsetX = nullptr;
    QSlider *m_offsetY = nullptr;
};
