/*
 * Sets up a canvas at the bottom of a surface and keeps it in step with the settings. Starting
 * values are copied in once, and signals carry later changes over. The performance mode decides
 * whether the timer runs and how fast; each tick refits the canvas, advances the dots and lifts
 * the layer above back to the top.
 */
#include "shell/particlebackground.h"

#include "effects/particlecanvas.h"
#include "shell/appsettings.h"

#include <QTimer>

ParticleBackground::ParticleBackground(AppSettings *settings, QWidget *surface, QWidget *layerAbove,
                                       QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_surface(surface)
    , m_layerAbove(layerAbove)
{
    m_canvas = new ParticleCanvas(surface);
    m_canvas->setObjectName(QStringLiteral("particleCanvas"));
    // Mouse events pass through the canvas to what lies beneath it.
    m_canvas->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_canvas->setParticleCount(settings->particleCount());
    m_canvas->setSpeed(settings->particleSpeedFactor());
    m_canvas->setParticlesEnabled(settings->particlesEnabled());
    m_canvas->setAutoShift(settings->colorShift());
    m_canvas->setAccent(settings->accent());
    m_canvas->initParticles();
    m_canvas->update();
    fitSurface();
    m_canvas->lower();
    layerAbove->raise();

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("particleTimer"));
    connect(m_timer, &QTimer::timeout, this, &ParticleBackground::tickParticles);
    // Called by hand because the signal tells only of later changes; this first call sets the
    // interval and starts the timer unless the mode is Low Memory.
    onPerformanceModeChanged();

    connect(settings, &AppSettings::accentChanged, m_canvas, [this](const QColor &accent) {
        m_canvas->setAccent(accent);
        m_canvas->update();
    });
    // A new count needs the dots set up again, while a new speed, below, applies to the dots
    // already there.
    connect(settings, &AppSettings::particleDensityChanged, m_canvas, [this] {
        m_canvas->setParticleCount(m_settings->particleCount());
        m_canvas->initParticles();
        m_canvas->update();
    });
    connect(settings, &AppSettings::particleSpeedChanged, m_canvas,
            [this] { m_canvas->setSpeed(m_settings->particleSpeedFactor()); });
    connect(settings, &AppSettings::particlesEnabledChanged, m_canvas, [this](bool enabled) {
        m_canvas->setParticlesEnabled(enabled);
        m_canvas->update();
    });
    connect(settings, &AppSettings::colorShiftChanged, m_canvas, &ParticleCanvas::setAutoShift);
    connect(settings, &AppSettings::performanceModeChanged, this, &ParticleBackground::onPerformanceModeChanged);
}

void ParticleBackground::fitSurface()
{
    const QRect area(0, 0, m_surface->width(), m_surface->height());
    // Qt's setGeometry does work even when nothing moves.
    if (m_canvas->geometry() != area)
        m_canvas->setGeometry(area);
}

void ParticleBackground::onPerformanceModeChanged()
{
    switch (m_settings->performanceMode()) {
    case AppSettings::PerformanceMode::LowMemory:
        // Setting the interval leaves a running timer running, so the stop is still needed.
        m_timer->setInterval(kLowMemoryIntervalMs);
        m_timer->stop();
        m_canvas->hide();
        return;
    case AppSettings::PerformanceMode::Middle:
        // Starting a timer that already runs restarts it at the new pace, so switching between
        // Middle and High needs no stop.
        m_timer->start(kMiddleIntervalMs);
        break;
    case AppSettings::PerformanceMode::High:
        m_timer->start(kHighIntervalMs);
        break;
    }
    m_canvas->show();
    m_canvas->update();
}

void ParticleBackground::tickParticles()
{
    if (m_settings->lowMemory())
        return;
    // Checking the size here lets the canvas catch up with a resized surface at the next tick.
    fitSurface();
    // Repaints only what the dots left and entered; with the dots off the
    // picture does not change, so nothing is repainted.
    m_canvas->advance();
    // Repeated each tick so that a sibling raised or added since doesn't stay over the layer.
    m_layerAbove->raise();
}
