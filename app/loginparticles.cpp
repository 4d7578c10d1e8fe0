/*
 * Drives a layer of drifting, glowing blobs from one timer. A resize rebuilds the blobs at random
 * for the new size; each tick then moves them, turns the shared hue cycle and requests a repaint,
 * and the paint handler draws whatever state it finds. The constructor creates no blobs, so ticks
 * do nothing until the first resize gives the widget an area.
 */
#include "app/loginparticles.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// Leaving one side by more than the radius re-enters from the other.
double wrapped(double position, double step, double radius, double extent)
{
    // At extent 400 and radius 50, a step from -49.8 by -0.45 gives -50.25, so the blob re-enters
    // at 450. It is fully out of view at both ends, which hides the jump.
    const double next = position + step;
    if (next < -radius)
        return extent + radius;
    if (next > extent + radius)
        return -radius;
    return next;
}

} // namespace

LoginParticles::LoginParticles(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then fills nothing beforehand, so the half-transparent gradient blends with what lies
    // beneath.
    setAttribute(Qt::WA_NoSystemBackground);
    timer.setInterval(kTickMs);
    connect(&timer, &QTimer::timeout, this, [this] { tick(); });
    timer.start();
}

void LoginParticles::initParticles()
{
    particles.clear();
    // bounded() needs a positive limit. Clearing first means no blobs of an earlier size survive.
    if (width() <= 0 || height() <= 0)
        return;
    QRandomGenerator *random = QRandomGenerator::global();
    particles.reserve(kBlobCount);
    for (int i = 0; i < kBlobCount; ++i) {
        Particle blob;
        blob.x = random->bounded(width());
        blob.y = random->bounded(height());
        // Gives -0.45 to 0.45 pixels a tick, at most about 28 pixels a second.
        blob.vx = (random->bounded(91) - 45) / 100.0;
        blob.vy = (random->bounded(71) - 35) / 100.0;
        blob.radius = random->bounded(42, 125);
        particles.append(blob);
    }
}

void LoginParticles::tick()
{
    if (particles.isEmpty())
        return;
    for (Particle &blob : particles) {
        blob.x = wrapped(blob.x, blob.vx, blob.radius, width());
        blob.y = wrapped(blob.y, blob.vy, blob.radius, height());
    }
    hueCycle = (hueCycle + 1) % 360;
    update();
}

int LoginParticles::blobHue(int index) const
{
    // With hue 212 and hueCycle 0, blob 25 gets 362 % 360 = 2. A negative hue could leave the
    // 0-359 range that fromHsv expects.
    return (hueCycle + hue + 6 * index) % 360;
}

void LoginParticles::setFrame(int border, int radius)
{
    frameBorder = border;
    frameRadius = radius;
    update();
}

void LoginParticles::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (frameRadius > 0) {
        QPainterPath inside;
        // The clip follows the frame's inner edge: radius 12 with border 1 leaves corners of 11.
        const double inner = std::max(frameRadius - frameBorder, 0);
        inside.addRoundedRect(QRectF(rect()).adjusted(frameBorder, frameBorder, -frameBorder, -frameBorder), inner,
                              inner);
        painter.setClipPath(inside);
    }

    QLinearGradient background(0, 0, width() - 1, height() - 1);
    background.setColorAt(0.0, QColor(8, 14, 28, 190));
    background.setColorAt(1.0, QColor(10, 22, 44, 170));
    painter.fillRect(rect(), background);

    painter.setPen(Qt::NoPen);
    for (int i = 0; i < particles.size(); ++i) {
        const Particle &blob = particles.at(i);
        const QPointF centre(blob.x, blob.y);
        QColor core = QColor::fromHsv(blobHue(i), 170, 255);
        core.setAlpha(92);
        QColor rim = core;
        // Same colour at zero alpha, so the glow fades out before the ellipse's edge.
        rim.setAlpha(0);
        QRadialGradient glow(centre, blob.radius);
        glow.setColorAt(0.0, core);
        glow.setColorAt(1.0, rim);
        painter.setBrush(glow);
        painter.drawEllipse(centre, blob.radius, blob.radius);
    }
}

void LoginParticles::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    initParticles();
}
