#include "effects/particlecanvas.h"

#include "effects/backdropshadoweffect.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kMinArea = 20;
constexpr double kWrapMargin = 20.0;
constexpr int kGridStep = 24;
const QColor kDefaultDotColor(120, 195, 255);

double uniformReal(QRandomGenerator *random, double low, double high)
{
    return low + random->generateDouble() * (high - low);
}

// Which 8-pixel tiles the dots touched. A region made of tile runs has a few
// hundred rectangles at most; one made of every dot's own rectangle has
// thousands once Qt bands it, and each region operation pays for them.
// Smaller tiles repaint less area, larger ones fewer pieces; 8 measured best.
class TileMask
{
public:
    explicit TileMask(const QSize &area)
        : bounds(QPoint(0, 0), area), columns((area.width() + kTile - 1) / kTile),
          rows((area.height() + kTile - 1) / kTile), tiles(std::size_t(columns) * rows, false)
    {
    }

    void mark(const QRect &r)
    {
        const QRect clipped = r & bounds;
        if (clipped.isEmpty())
            return;
        for (int y = clipped.top() / kTile; y <= clipped.bottom() / kTile; ++y)
            for (int x = clipped.left() / kTile; x <= clipped.right() / kTile; ++x)
                tiles[std::size_t(y) * columns + x] = true;
    }

    QRegion region() const
    {
        // Rows of non-touching runs, sorted by y then x: what setRects needs.
        std::vector<QRect> rects;
        for (int y = 0; y < rows; ++y) {
            int x = 0;
            while (x < columns) {
                if (!tiles[std::size_t(y) * columns + x]) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < columns && tiles[std::size_t(y) * columns + x])
                    ++x;
                rects.push_back(QRect(start * kTile, y * kTile, (x - start) * kTile, kTile) & bounds);
            }
        }
        QRegion out;
        if (!rects.empty())
            out.setRects(rects.data(), int(rects.size()));
        return out;
    }

private:
    static constexpr int kTile = 8;
    QRect bounds;
    int columns;
    int rows;
    std::vector<bool> tiles;
};

void paintBlob(QPainter &painter, const QPointF &centre, double radius, const QColor &color)
{
    QColor transparent = color;
    transparent.setAlpha(0);
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0.0, color);
    gradient.setColorAt(1.0, transparent);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

ParticleCanvas::ParticleCanvas(QWidget *parent)
    : QWidget(parent)
{
    initParticles();
}

void ParticleCanvas::initParticles()
{
    m_particles.clear();
    m_particles.reserve(std::max(m_count, 0));
    const int w = std::max(width(), kMinArea);
    const int h = std::max(height(), kMinArea);
    QRandomGenerator *random = QRandomGenerator::global();
    for (int i = 0; i < m_count; ++i) {
        Particle p;
        p.x = random->bounded(w);
        p.y = random->bounded(h);
        p.vx = uniformReal(random, -1.2, 1.2);
        p.vy = uniformReal(random, -1.2, 1.2);
        p.radius = uniformReal(random, 1.6, 4.6);
        p.phase = uniformReal(random, 0.0, 6.28);
        m_particles.append(p);
    }
}

void ParticleCanvas::setParticles(const QVector<Particle> &particles)
{
    m_particles = particles;
    update();
}

void ParticleCanvas::advance()
{
    const int w = width();
    const int h = height();
    if (!m_enabled || w <= 0 || h <= 0)
        return;
    if (m_autoShift)
        m_hueShift = (m_hueShift + 1) % 360;
    TileMask touched(size());
    for (Particle &p : m_particles) {
        const QRect before = dotBounds(p);
        const double nx = p.x + p.vx * m_speed;
        const double ny = p.y + p.vy * m_speed;
        p.phase += 0.02;
        if (nx < -kWrapMargin)
            p.x = w + kWrapMargin;
        else if (nx > w + kWrapMargin)
            p.x = -kWrapMargin;
        else
            p.x = nx;
        if (ny < -kWrapMargin)
            p.y = h + kWrapMargin;
        else if (ny > h + kWrapMargin)
            p.y = -kWrapMargin;
        else
            p.y = ny;
        // Every dot's colour or pulse changes each step, so both where it
        // was and where it is now are repainted.
        touched.mark(before);
        touched.mark(dotBounds(p));
    }
    const QRegion dirty = touched.region();
    m_pendingOwnRepaint += dirty;
    update(dirty);
}

QRect ParticleCanvas::dotBounds(const Particle &p) const
{
    // One pixel more on each side for the antialiased rim.
    const double r = p.radius + 1.0;
    return QRectF(p.x - r, p.y - r, 2.0 * r, 2.0 * r).toAlignedRect();
}

QColor ParticleCanvas::dotColor() const
{
    QColor color = m_accent.isValid() ? m_accent : kDefaultDotColor;
    if (m_autoShift) {
        const int hue = color.hsvHue();
        color = QColor::fromHsv(((hue % 360) + 360 + m_hueShift) % 360, color.hsvSaturation(), color.value(),
                                255);
    }
    return color;
}

int ParticleCanvas::dotAlpha(double phase)
{
    return std::clamp(int((std::sin(phase) + 1.0) * 55.0) + 70, 20, 180);
}

QImage ParticleCanvas::paintStaticLayer(const QSize &size, qreal devicePixelRatio)
{
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double w = size.width();
    const double h = size.height();

    painter.setPen(Qt::NoPen);
    paintBlob(painter, QPointF(0.18 * w, 0.68 * h), 0.38 * w, QColor(55, 132, 255, 72));
    paintBlob(painter, QPointF(0.83 * w, 0.28 * h), 0.30 * w, QColor(95, 170, 255, 64));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(150, 190, 255, 20), 1));
    for (int x = 0; x < size.width(); x += kGridStep)
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
    for (int y = 0; y < size.height(); y += kGridStep)
        painter.drawLine(QPointF(0, y), QPointF(w, y));
    return image;
}

const QImage &ParticleCanvas::staticLayer()
{
    const qreal dpr = devicePixelRatioF();
    if (m_static.isNull() || m_static.size() != size() * dpr || m_static.devicePixelRatio() != dpr)
        m_static = paintStaticLayer(size(), dpr);
    return m_static;
}

void ParticleCanvas::setCover(BackdropShadowEffect *effect)
{
    m_cover = effect;
}

void ParticleCanvas::paintDots(QPainter &painter, const QRegion &region) const
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    QColor color = dotColor();
    const QRect bounds = region.boundingRect();
    for (const Particle &p : m_particles) {
        const QRect dot = dotBounds(p);
        if (!bounds.intersects(dot) || !region.intersects(dot))
            continue;
        color.setAlpha(dotAlpha(p.phase));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(p.x, p.y), p.radius, p.radius);
    }
}

void ParticleCanvas::paintComposed(QPainter &painter, const QRegion &region, const QImage &cover,
                                   const QPoint &offset)
{
    // The same layers in the same order, put together off screen where no
    // clip has to be honoured, then laid down once.
    if (m_frame.size() != size())
        m_frame = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    const QImage &layer = staticLayer();
    for (const QRect &r : region) {
        const qsizetype bytes = qsizetype(r.width()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(m_frame.scanLine(y) + qsizetype(r.left()) * 4, layer.constScanLine(y) + qsizetype(r.left()) * 4,
                        bytes);
    }
    QPainter frame(&m_frame);
    if (m_enabled)
        paintDots(frame, region);
    frame.setRenderHints(QPainter::RenderHints());
    for (const QRect &r : region)
        frame.drawImage(r.topLeft(), cover, r.translated(offset));
    frame.end();
    for (const QRect &r : region)
        painter.drawImage(r.topLeft(), m_frame, r);
}

void ParticleCanvas::paintEvent(QPaintEvent *event)
{
    const QPoint offset = mapTo(window(), QPoint());
    const QRegion own = m_pendingOwnRepaint;
    m_lastOwnRepaint = own.translated(offset);
    m_pendingOwnRepaint = QRegion();
    ++m_paintSerial;
    if (width() <= 0 || height() <= 0)
        return;

    QPainter painter(this);
    const QRegion region = event->region();
    // Composed off screen only over a translucent window's cleared pixels,
    // where the result is the same to the last bit as layer by layer.
    if (m_cover && devicePixelRatioF() == 1.0 && window()->testAttribute(Qt::WA_TranslucentBackground)
        && (region - own).isEmpty()) {
        if (const QImage *cover = m_cover->coverFor(painter.paintEngine()->paintDevice(), region.translated(offset))) {
            paintComposed(painter, region, *cover, offset);
            return;
        }
    }

    const QImage &layer = staticLayer();
    for (const QRect &r : region)
        painter.drawImage(QRectF(r), layer, QRectF(r.topLeft() * layer.devicePixelRatio(),
                                                   r.size() * layer.devicePixelRatio()));
    if (m_enabled)
        paintDots(painter, region);
}

void ParticleCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_static = QImage();
    initParticles();
}
