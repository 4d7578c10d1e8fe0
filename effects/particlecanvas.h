#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

// The background behind every page: two soft light blobs, a faint grid and a
// field of drifting, pulsing dots in the accent colour. Passive: the owner's
// timer calls advance(). The blobs and the grid live in an image rebuilt on
// resize, and a frame repaints only the areas the dots left and entered.
class BackdropShadowEffect;

class ParticleCanvas : public QWidget
{
    Q_OBJECT

public:
    struct Particle
    {
        double x = 0.0;
        double y = 0.0;
        double vx = 0.0;
        double vy = 0.0;
        double radius = 0.0;
        double phase = 0.0;
    };

    explicit ParticleCanvas(QWidget *parent = nullptr);
    ~ParticleCanvas() override;

    // Clears the field and generates particleCount() new dots.
    void initParticles();

    // One animation step: hue rotation, motion with the 20-pixel wrap and the
    // pulse, then a repaint of what changed. Nothing moves while the dots are
    // off or the canvas has no area.
    void advance();

    const QVector<Particle> &particles() const { return m_particles; }
    void setParticles(const QVector<Particle> &particles);

    int particleCount() const { return m_count; }
    void setParticleCount(int count) { m_count = count; }
    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; }
    bool particlesEnabled() const { return m_enabled; }
    void setParticlesEnabled(bool on) { m_enabled = on; }
    bool autoShift() const { return m_autoShift; }
    void setAutoShift(bool on) { m_autoShift = on; }
    int hueShift() const { return m_hueShift; }
    QColor accent() const { return m_accent; }
    void setAccent(const QColor &color) { m_accent = color; }

    // The colour every dot is filled with this frame, before its own alpha.
    QColor dotColor() const;
    static int dotAlpha(double phase);

    // Region this canvas asked to repaint for its dots and that its last
    // paint covered, in the window's coordinates, and a count of its paints.
    // Effects stacked above use them to tell the dots' repaints from others.
    const QRegion &lastOwnRepaint() const { return m_lastOwnRepaint; }
    quint64 paintSerial() const { return m_paintSerial; }
    // What advance() has asked to repaint since the last paint (canvas coordinates).
    const QRegion &pendingOwnRepaint() const { return m_pendingOwnRepaint; }

    // The blobs and the grid for the given size, painted once.
    static QImage paintStaticLayer(const QSize &size, qreal devicePixelRatio);

    // The glow of the panel above, whose kept picture a frame of dots alone
    // composes in one pass instead of leaving it to a second one.
    void setCover(BackdropShadowEffect *effect);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class TileMask;
    // The dots of one frame, listed per band of rows, painted row by row
    // onto premultiplied pixels.
    struct RasterDot
    {
        QRect box;
        double cx = 0.0;
        double cy = 0.0;
        double radius = 0.0;
        double inner2 = 0.0;
        double outer2 = 0.0;
        QRgb color = 0;
    };
    struct DotRaster
    {
        std::vector<RasterDot> dots;
        std::vector<int> bandStart;
        std::vector<int> bandDots;
        std::vector<int> fill;
        bool crossesBand(int y) const;
        // Paints the dots crossing row y between x0 and x1 (exclusive) over
        // row, which starts at x0. False when none touched it.
        bool paintRow(QRgb *row, int y, int x0, int x1) const;
    };

    QRect dotBounds(const Particle &particle) const;
    const QImage &staticLayer();
    const DotRaster &dotRaster();
    void paintDots(QPainter &painter, const QRegion &region) const;
    void paintLayers(QPainter &painter, const QRegion &region);
    void paintComposed(QImage &target, const QPoint &targetOffset, const QRegion &region, const QImage &cover,
                       const QPoint &coverOffset);

    QVector<Particle> m_particles;
    int m_count = 70;
    double m_speed = 1.0;
    bool m_enabled = true;
    bool m_autoShift = true;
    int m_hueShift = 0;
    QColor m_accent;

    QImage m_static;
    QImage m_frame;
    std::vector<QRgb> m_row;
    DotRaster m_raster;
    std::unique_ptr<TileMask> m_touched;
    QPointer<BackdropShadowEffect> m_cover;
    QRegion m_pendingOwnRepaint;
    QRegion m_lastOwnRepaint;
    quint64 m_paintSerial = 0;
};
