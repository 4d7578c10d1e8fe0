#pragma once

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPointer>

class ParticleCanvas;

// A drop shadow for a translucent panel that lies above the particle
// background. The plain effect renders the panel's whole subtree and blurs
// it on every paint that touches it, even when only dots moved underneath.
// This one keeps the finished shadow-plus-panel image and redraws it while
// the area being painted is exactly what the background itself repainted;
// any other repaint (the panel or a child changed) renders afresh.
class BackdropShadowEffect : public QGraphicsDropShadowEffect
{
    Q_OBJECT

public:
    explicit BackdropShadowEffect(QObject *parent = nullptr);

    void setBackdrop(ParticleCanvas *canvas);
    // Renders afresh on the next paint.
    void invalidate() { cache = QImage(); }
    // Paints that reused the image and paints that rendered afresh.
    int reusedPaints() const { return reused; }
    int freshPaints() const { return fresh; }

protected:
    void draw(QPainter *painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    bool canReuse(QPainter *painter) const;

    QPointer<ParticleCanvas> backdrop;
    QImage cache;
    const QPaintDevice *cacheDevice = nullptr;
    QSize cacheDeviceSize;
    QPoint cacheSourceOffset;
    quint64 consumedSerial = 0;
    int reused = 0;
    int fresh = 0;
};
