#include "effects/particlecanvas.h"

#include "effects/backdropshadoweffect.h"
#include "effects/pixelimage.h"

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
constexpr int kRasterBand = 8;
const QColor kDefaultDotColor(120, 195, 255);

double uniformReal(QRandomGenerator *random, double low, double high)
{
    return low + random->generateDouble() * (high - low);
}

// Qt's own source-over arithmetic (premultiplied, x * a / 255 rounded), so
// the composed pixels equal those of painting one layer over the other.
inline QRgb byteMul(QRgb x, uint a)
{
    QRgb t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

inline QRgb sourceOver(QRgb source, QRgb destination)
{
    const uint alpha = qAlpha(source);
    return alpha == 255 ? source : source + byteMul(destination, 255 - alpha);
}

// (above over below) over what the target holds, in one pass. On an opaque
// target the result is opaque, as Qt keeps it.
void composeRow(QRgb *out, const QRgb *above, const QRgb *below, int count, QRgb opaqueBits)
{
    for (int i = 0; i < count; ++i)
        out[i] = sourceOver(sourceOver(above[i], below[i]), out[i]) | opaqueBits;
}

// How much of a pixel whose centre lies at (dx, dy) from a disc's centre the
// disc covers near its edge: a linear ramp one pixel wide across the edge,
// which holds the disc's area and looks like Qt's own antialiased ellipse
// (rim pixels differ by a few levels of 255).
uint rimCoverage(double dx, double dy, double radius)
{
    const double inside = radius + 0.5 - std::sqrt(dx * dx + dy * dy);
    return uint(std::clamp(inside, 0.0, 1.0) * 255.0 + 0.5);
}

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

// Which 8-pixel tiles the dots touched. A region made of tile runs has a few
// hundred rectangles at most; one made of every dot's own rectangle has
// thousands once Qt bands it, and each region operation pays for them.
// Smaller tiles repaint less area, larger ones fewer pieces; 8 measured best.
// Kept by the canvas so that its storage outlives a frame.
class ParticleCanvas::TileMask
{
public:
    void reset(const QSize &area)
    {
        bounds = QRect(QPoint(0, 0), area);
        columns = (area.width() + kTile - 1) / kTile;
        rows = (area.height() + kTile - 1) / kTile;
        tiles.assign(std::size_t(std::max(columns, 0)) * std::size_t(std::max(rows, 0)), 0);
    }

    void mark(const QRect &r)
    {
        const QRect clipped = r & bounds;
        if (clipped.isEmpty())
            return;
        for (int y = clipped.top() / kTile; y <= clipped.bottom() / kTile; ++y)
            std::memset(tiles.data() + std::size_t(y) * columns + clipped.left() / kTile, 1,
                        std::size_t(clipped.right() / kTile - clipped.left() / kTile + 1));
    }

    QRegion region()
    {
        // Rows of non-touching runs, sorted by y then x: what setRects needs.
        rects.clear();
        for (int y = 0; y < rows; ++y) {
            const unsigned char *row = tiles.data() + std::size_t(y) * columns;
            int x = 0;
            while (x < columns) {
                const void *hit = std::memchr(row + x, 1, std::size_t(columns - x));
                if (!hit)
                    break;
                const int start = int(static_cast<const unsigned char *>(hit) - row);
                x = start;
                while (x < columns && row[x])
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
    int columns = 0;
    int rows = 0;
    std::vector<unsigned char> tiles;
    std::vector<QRect> rects;
};

ParticleCanvas::ParticleCanvas(QWidget *parent)
    : QWidget(parent), m_touched(std::make_unique<TileMask>())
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

ParticleCanvas::~ParticleCanvas() = default;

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
    TileMask &touched = *m_touched;
    touched.reset(size());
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
    // Read in scattered pieces by every frame of dots.
    QImage image = largePixelImage(size * devicePixelRatio, devicePixelRatio);
    if (image.isNull())
        return image;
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

const ParticleCanvas::DotRaster &ParticleCanvas::dotRaster()
{
    // Kept between frames so that its lists keep their storage.
    DotRaster &raster = m_raster;
    raster.dots.clear();
    raster.bandStart.clear();
    raster.bandDots.clear();
    if (!m_enabled)
        return raster;
    const QColor color = dotColor();
    const int bands = (height() + kRasterBand - 1) / kRasterBand;
    raster.bandStart.assign(std::size_t(std::max(bands, 0)) + 1, 0);
    const QRect area = rect();
    raster.dots.reserve(m_particles.size());
    for (const Particle &p : m_particles) {
        const QRect box = dotBounds(p) & area;
        if (box.isEmpty())
            continue;
        RasterDot dot;
        dot.box = box;
        dot.cx = p.x;
        dot.cy = p.y;
        dot.radius = p.radius;
        dot.inner2 = p.radius > 0.5 ? (p.radius - 0.5) * (p.radius - 0.5) : -1.0;
        dot.outer2 = (p.radius + 0.5) * (p.radius + 0.5);
        dot.color = qPremultiply(qRgba(color.red(), color.green(), color.blue(), dotAlpha(p.phase)));
        raster.dots.push_back(dot);
    }
    // Dots listed per band of rows, in their painting order.
    for (const RasterDot &dot : raster.dots)
        for (int b = dot.box.top() / kRasterBand; b <= dot.box.bottom() / kRasterBand; ++b)
            ++raster.bandStart[std::size_t(b) + 1];
    for (std::size_t b = 1; b < raster.bandStart.size(); ++b)
        raster.bandStart[b] += raster.bandStart[b - 1];
    raster.bandDots.resize(raster.bandStart.back());
    raster.fill.assign(raster.bandStart.begin(), raster.bandStart.end() - 1);
    for (int i = 0; i < int(raster.dots.size()); ++i) {
        const QRect &box = raster.dots[std::size_t(i)].box;
        for (int b = box.top() / kRasterBand; b <= box.bottom() / kRasterBand; ++b)
            raster.bandDots[std::size_t(raster.fill[std::size_t(b)]++)] = i;
    }
    return raster;
}

bool ParticleCanvas::DotRaster::crossesBand(int y) const
{
    if (dots.empty())
        return false;
    const std::size_t band = std::size_t(y / kRasterBand);
    return bandStart[band] != bandStart[band + 1];
}

bool ParticleCanvas::DotRaster::paintRow(QRgb *row, int y, int x0, int x1) const
{
    if (dots.empty())
        return false;
    const std::size_t band = std::size_t(y / kRasterBand);
    bool painted = false;
    for (int k = bandStart[band]; k < bandStart[band + 1]; ++k) {
        const RasterDot &dot = dots[std::size_t(bandDots[std::size_t(k)])];
        if (y < dot.box.top() || y > dot.box.bottom())
            continue;
        const int from = std::max(x0, dot.box.left());
        const int to = std::min(x1, dot.box.right() + 1);
        if (from >= to)
            continue;
        const double dy = y + 0.5 - dot.cy;
        for (int x = from; x < to; ++x) {
            // Coverage of the pixel by the disc: full inside, none outside,
            // a one-pixel linear rim across the edge.
            const double dx = x + 0.5 - dot.cx;
            const double d2 = dx * dx + dy * dy;
            if (d2 >= dot.outer2)
                continue;
            const uint coverage = d2 <= dot.inner2 ? 255u : rimCoverage(dx, dy, dot.radius);
            if (coverage == 0)
                continue;
            QRgb &pixel = row[x - x0];
            pixel = sourceOver(coverage == 255 ? dot.color : byteMul(dot.color, coverage), pixel);
            painted = true;
        }
    }
    return painted;
}

void ParticleCanvas::paintLayers(QPainter &painter, const QRegion &region)
{
    // The blobs and grid with the dots over them, put together off screen,
    // then laid down piece by piece.
    if (m_frame.size() != size())
        m_frame = pixelImage(size());
    if (m_frame.isNull())
        return;
    const QImage &layer = staticLayer();
    const DotRaster &raster = dotRaster();
    for (const QRect &r : region) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(m_frame.scanLine(y)) + r.left();
            std::memcpy(row, reinterpret_cast<const QRgb *>(layer.constScanLine(y)) + r.left(),
                        std::size_t(r.width()) * 4);
            raster.paintRow(row, y, r.left(), r.right() + 1);
        }
    }
    for (const QRect &r : region)
        painter.drawImage(r.topLeft(), m_frame, r);
}

void ParticleCanvas::paintComposed(QImage &target, const QPoint &targetOffset, const QRegion &region,
                                   const QImage &cover, const QPoint &coverOffset)
{
    // Blobs and grid, the dots, then the panel above, in one pass per row
    // written straight into the window's pixels: each layer of its own
    // would touch every row again, and rows scattered over a large image
    // are what a frame pays for.
    const QImage &layer = staticLayer();
    const DotRaster &raster = dotRaster();
    if (m_row.size() < std::size_t(width()))
        m_row.resize(std::size_t(width()));
    uchar *const targetBits = const_cast<uchar *>(target.constBits()) + qsizetype(targetOffset.y()) * target.bytesPerLine()
        + qsizetype(targetOffset.x()) * 4;
    const qsizetype targetStride = target.bytesPerLine();
    const uchar *const coverBits =
        cover.constBits() + qsizetype(coverOffset.y()) * cover.bytesPerLine() + qsizetype(coverOffset.x()) * 4;
    const qsizetype coverStride = cover.bytesPerLine();
    const uchar *const layerBits = layer.constBits();
    const qsizetype layerStride = layer.bytesPerLine();
    const QRgb opaqueBits = target.hasAlphaChannel() ? 0 : 0xff000000;
    auto outAt = [&](int y, int x) { return reinterpret_cast<QRgb *>(targetBits + y * targetStride) + x; };
    auto aboveAt = [&](int y, int x) { return reinterpret_cast<const QRgb *>(coverBits + y * coverStride) + x; };
    auto belowAt = [&](int y, int x) { return reinterpret_cast<const QRgb *>(layerBits + y * layerStride) + x; };

    // In memory order: Qt's regions are bands of rectangles sharing their
    // rows, so a band is walked row by row across all its rectangles.
    for (auto band = region.begin(); band != region.end();) {
        auto bandEnd = band;
        while (bandEnd != region.end() && bandEnd->top() == band->top() && bandEnd->bottom() == band->bottom())
            ++bandEnd;
        for (int y = band->top(); y <= band->bottom(); ++y) {
            const bool crossed = raster.crossesBand(y);
            for (auto r = band; r != bandEnd; ++r) {
                const int x0 = r->left();
                const int x1 = r->right() + 1;
                const QRgb *below = belowAt(y, x0);
                if (crossed) {
                    std::memcpy(m_row.data(), below, std::size_t(x1 - x0) * 4);
                    if (raster.paintRow(m_row.data(), y, x0, x1))
                        below = m_row.data();
                }
                composeRow(outAt(y, x0), aboveAt(y, x0), below, x1 - x0, opaqueBits);
            }
        }
        band = bandEnd;
    }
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

    // Without its layer, for want of memory, this frame is skipped.
    const QImage &layer = staticLayer();
    if (layer.isNull())
        return;
    QPainter painter(this);
    const QRegion region = event->region() & rect();
    if (devicePixelRatioF() != 1.0) {
        for (const QRect &r : region)
            painter.drawImage(QRectF(r), layer, QRectF(r.topLeft() * layer.devicePixelRatio(),
                                                       r.size() * layer.devicePixelRatio()));
        if (m_enabled)
            paintDots(painter, region);
        return;
    }
    // Composed with the panel's kept picture only over a translucent
    // window's cleared pixels, where the result is the same as layer by layer.
    if (m_cover && window()->testAttribute(Qt::WA_TranslucentBackground) && (region - own).isEmpty()) {
        auto *target = dynamic_cast<QImage *>(painter.paintEngine()->paintDevice());
        const QTransform toDevice = painter.deviceTransform();
        if (target
            && (target->format() == QImage::Format_ARGB32_Premultiplied || target->format() == QImage::Format_RGB32)
            && toDevice.type() <= QTransform::TxTranslate) {
            const QPoint targetOffset(qRound(toDevice.dx()), qRound(toDevice.dy()));
            // The kept picture has the device's size, in window coordinates.
            const QRect bounds = region.boundingRect();
            if (target->rect().contains(bounds.translated(targetOffset))
                && target->rect().contains(bounds.translated(offset))) {
                if (const QImage *cover = m_cover->coverFor(target, region.translated(offset))) {
                    paintComposed(*target, targetOffset, region, *cover, offset);
                    return;
                }
            }
        }
    }
    paintLayers(painter, region);
}

void ParticleCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_static = QImage();
    initParticles();
}
