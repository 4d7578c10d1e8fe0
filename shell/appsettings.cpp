/*
 * Stores the settings of one run and announces changes. Setters compare first, then store, then
 * emit, so a slot reading back sees the new value and setting the same value again ends there
 * instead of looping. Slider values are kept as given, and their lower limits are applied only
 * when the background's figures are read.
 */
#include "shell/appsettings.h"

#include "effects/theme.h"

#include <algorithm>

namespace {

// True when the value was different and is now the new one.
template <class T>
bool change(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

AppSettings::AppSettings(QObject *parent) : QObject(parent), m_accent(theme::normalizedAccent(startAccent())) {}

QColor AppSettings::startAccent()
{
    return QColor::fromHsv(kStartHue, kStartSaturation, kStartValue, 255);
}

void AppSettings::setAccent(const QColor &accent)
{
    const QColor normalized = theme::normalizedAccent(accent);
    // Compared after normalizing, so two different inputs that normalize to the same accent count
    // as no change.
    if (normalized == m_accent)
        return;
    m_accent = normalized;
    emit accentChanged(m_accent);
}

void AppSettings::setParticleDensity(int density)
{
    if (change(m_density, density))
        emit particleDensityChanged(density);
}

void AppSettings::setParticleSpeed(int speed)
{
    if (change(m_speed, speed))
        emit particleSpeedChanged(speed);
}

int AppSettings::particleCount() const
{
    // The floor leaves the stored density alone: a density of 3 stays 3 and gives 8 particles.
    return std::max(m_density, kMinParticles);
}

double AppSettings::particleSpeedFactor() const
{
    // Dividing by 10.0 keeps the fraction: speed 9 gives 0.9, and speed 0 gives 0.1.
    return std::max(m_speed / 10.0, kMinSpeed);
}

void AppSettings::setParticlesEnabled(bool enabled)
{
    if (change(m_particles, enabled))
        emit particlesEnabledChanged(enabled);
}

void AppSettings::setColorShift(bool enabled)
{
    if (change(m_colorShift, enabled))
        emit colorShiftChanged(enabled);
}

void AppSettings::setPerformanceMode(PerformanceMode mode)
{
    if (mode == m_mode)
        return;
    // Stored before the switches below, so slots they trigger already read the new mode. The
    // mode's own signal comes last, when the dependent settings have settled.
    m_mode = mode;
    if (mode != PerformanceMode::High)
        setColorShift(false);
    if (mode == PerformanceMode::LowMemory)
        setParticlesEnabled(false);
    emit performanceModeChanged(mode);
}

void AppSettings::setNotificationPosition(DesktopToastManager::Position position)
{
    if (change(m_position, position))
        emit notificationPositionChanged(position);
}

void AppSettings::setNotificationPosition(int index)
{
    // Clamped before the cast, which relies on TopRight being the lowest position and BottomCenter
    // the highest.
    setNotificationPosition(static_cast<DesktopToastManager::Position>(
        std::clamp(index, int(DesktopToastManager::TopRight), int(DesktopToastManager::BottomCenter))));
}

void AppSettings::setNotificationOffset(int x, int y)
{
    if (x == m_offsetX && y == m_offsetY)
        return;
    // Both offsets are stored before the one signal, so no slot sees a new x with an old y.
    m_offsetX = x;
    m_offsetY = y;
    emit notificationOffsetChanged(x, y);
}

void AppSettings::setOnlineLookups(bool enabled)
{
    if (change(m_onlineLookups, enabled))
        emit onlineLookupsChanged(enabled);
}
