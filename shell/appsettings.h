#pragma once

#include "toast/desktop_toast_manager.h"

#include <QColor>
#include <QObject>

// What the Settings page controls, for the length of one run: the accent,
// the particle background, the Performance Mode, where toasts go and whether
// anything is looked up online. The pages, the window and the background read
// it and follow its signals; each signal is emitted only on a change.
class AppSettings : public QObject
{
    Q_OBJECT

public:
    enum class PerformanceMode { LowMemory = 0, Middle = 1, High = 2 };
    Q_ENUM(PerformanceMode)

    static constexpr int kStartHue = 205;
    static constexpr int kStartSaturation = 133;
    static constexpr int kStartValue = 255;
    static constexpr int kStartDensity = 110;
    static constexpr int kStartSpeed = 9;
    static constexpr int kStartOffset = 16;
    // Fewer dots than this never show, whatever the density says.
    static constexpr int kMinParticles = 8;
    static constexpr double kMinSpeed = 0.1;

    explicit AppSettings(QObject *parent = nullptr);

    static QColor startAccent();

    // Always within the theme's ranges (hue 205 when the colour has none,
    // saturation 20..255, value 90..255), opaque.
    QColor accent() const { return m_accent; }
    void setAccent(const QColor &accent);

    // The Settings slider values; what the background makes of them below.
    int particleDensity() const { return m_density; }
    void setParticleDensity(int density);
    int particleSpeed() const { return m_speed; }
    void setParticleSpeed(int speed);
    // At least kMinParticles dots; a tenth of the speed, at least kMinSpeed.
    int particleCount() const;
    double particleSpeedFactor() const;
    bool particlesEnabled() const { return m_particles; }
    void setParticlesEnabled(bool enabled);
    bool colorShift() const { return m_colorShift; }
    void setColorShift(bool enabled);

    // Low Memory also switches the particles and the colour shift off,
    // Middle the colour shift; coming back switches neither on again.
    PerformanceMode performanceMode() const { return m_mode; }
    void setPerformanceMode(PerformanceMode mode);
    bool lowMemory() const { return m_mode == PerformanceMode::LowMemory; }

    DesktopToastManager::Position notificationPosition() const { return m_position; }
    void setNotificationPosition(DesktopToastManager::Position position);
    // An index of the Notifications choice; anything outside them is the nearest one.
    void setNotificationPosition(int index);
    int notificationOffsetX() const { return m_offsetX; }
    int notificationOffsetY() const { return m_offsetY; }
    void setNotificationOffset(int x, int y);

    // Off: location, weather and the gateway echo stay off the network.
    bool onlineLookups() const { return m_onlineLookups; }
    void setOnlineLookups(bool enabled);

signals:
    void accentChanged(const QColor &accent);
    void particleDensityChanged(int density);
    void particleSpeedChanged(int speed);
    void particlesEnabledChanged(bool enabled);
    void colorShiftChanged(bool enabled);
    void performanceModeChanged(AppSettings::PerformanceMode mode);
    void notificationPositionChanged(DesktopToastManager::Position position);
    void notificationOffsetChanged(int x, int y);
    void onlineLookupsChanged(bool enabled);

private:
    QColor m_accent;
    int m_density = kStartDensity;
    int m_speed = kStartSpeed;
    bool m_particles = true;
    bool m_colorShift = true;
    PerformanceMode m_mode = PerformanceMode::High;
    DesktopToastManager::Position m_position = DesktopToastManager::TopRight;
    int m_offsetX = kStartOffset;
    int m_offsetY = kStartOffset;
    bool m_onlineLookups = true;
};
