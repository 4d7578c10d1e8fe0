// The particle background: its canvas, the settings that drive it and the
// timer's tick.

#include "shell/mainwindow.h"

#include "effects/backdropshadoweffect.h"
#include "effects/particlecanvas.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kMinParticles = 8;
constexpr double kMinSpeed = 0.1;

int particleCountFor(int density)
{
    return std::max(density, kMinParticles);
}

double speedFor(int sliderValue)
{
    return std::max(sliderValue / 10.0, kMinSpeed);
}

} // namespace

void MainWindow::buildParticleCanvas()
{
    particleCanvas = new ParticleCanvas(rootSurface);
    particleCanvas->setObjectName(QStringLiteral("particleCanvas"));
    particleCanvas->setAttribute(Qt::WA_TransparentForMouseEvents);
    particleCanvas->initParticles();
    particleCanvas->update();
    particleCanvas->setGeometry(0, 0, rootSurface->width(), rootSurface->height());
    particleCanvas->lower();
    contentLayer->raise();

    // The panel's glow, with the same look, in a form that does not render
    // the whole panel again each time dots move underneath it.
    if (auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(windowSurface->graphicsEffect())) {
        auto *cached = new BackdropShadowEffect(windowSurface);
        cached->setBlurRadius(glow->blurRadius());
        cached->setColor(glow->color());
        cached->setOffset(glow->offset());
        cached->setBackdrop(particleCanvas);
        windowSurface->setGraphicsEffect(cached);
    }

    particleTimer = new QTimer(this);
    particleTimer->setObjectName(QStringLiteral("particleTimer"));
    connect(particleTimer, &QTimer::timeout, this, &MainWindow::tickParticles);
}

void MainWindow::pushParticleSettings()
{
    if (particleTimer)
        particleTimer->start(16);
    if (!particleCanvas)
        return;
    if (densitySlider) {
        particleCanvas->setParticleCount(particleCountFor(densitySlider->value()));
        particleCanvas->initParticles();
        particleCanvas->update();
    }
    if (speedSlider)
        particleCanvas->setSpeed(speedFor(speedSlider->value()));
    if (particlesCheck) {
        particleCanvas->setParticlesEnabled(particlesCheck->isChecked());
        particleCanvas->update();
    }
    if (autoShiftCheck)
        particleCanvas->setAutoShift(autoShiftCheck->isChecked());
    particleCanvas->setAccent(accentColor);
    particleCanvas->update();
}

void MainWindow::onParticleDensityChanged(int value)
{
    if (!particleCanvas)
        return;
    particleCanvas->setParticleCount(particleCountFor(value));
    particleCanvas->initParticles();
    particleCanvas->update();
}

void MainWindow::onParticleSpeedChanged(int value)
{
    if (particleCanvas)
        particleCanvas->setSpeed(speedFor(value));
}

void MainWindow::onParticlesToggled(bool enabled)
{
    if (!particleCanvas)
        return;
    particleCanvas->setParticlesEnabled(enabled);
    particleCanvas->update();
}

void MainWindow::tickParticles()
{
    if (property("perfMode").toInt() == 0 || !particleCanvas)
        return;
    // Qt's setGeometry does work even when nothing moves.
    if (rootSurface && particleCanvas->geometry() != QRect(0, 0, rootSurface->width(), rootSurface->height()))
        particleCanvas->setGeometry(0, 0, rootSurface->width(), rootSurface->height());
    // Repaints only what the dots left and entered; with the dots off the
    // picture does not change, so nothing is repainted.
    particleCanvas->advance();
    if (contentLayer)
        contentLayer->raise();
}
