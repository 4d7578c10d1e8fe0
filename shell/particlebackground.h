#pragma once

#include <QObject>

class AppSettings;
class ParticleCanvas;
class QTimer;
class QWidget;

// The particle field behind every page: a canvas filling the surface, moved
// by a timer whose pace the Performance Mode sets (stopped and hidden in Low
// Memory), drawn with the particle settings and the accent.
class ParticleBackground : public QObject
{
    Q_OBJECT

public:
    static constexpr int kHighIntervalMs = 16;
    static constexpr int kMiddleIntervalMs = 33;
    // What a stopped timer keeps, should anything start it again.
    static constexpr int kLowMemoryIntervalMs = 100;

    // The canvas lies below everything on the surface; the layer stays above it.
    ParticleBackground(AppSettings *settings, QWidget *surface, QWidget *layerAbove, QObject *parent);

    ParticleCanvas *canvas() const { return m_canvas; }
    QTimer *timer() const { return m_timer; }

    // Keeps the canvas the surface's size.
    void fitSurface();

public slots:
    // One step of the dots; nothing in Low Memory.
    void tickParticles();

private:
    void onPerformanceModeChanged();

    AppSettings *m_settings;
    QWidget *m_surface;
    QWidget *m_layerAbove;
    ParticleCanvas *m_canvas = nullptr;
    QTimer *m_timer = nullptr;
};
