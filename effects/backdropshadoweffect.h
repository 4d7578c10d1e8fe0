#pragma once

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPointer>
#include <QRegion>

class ParticleCanvas;

// A drop shadow for a translucent panel that lies above the particle
// background. The plain effect renders the panel's whole subtree and blurs
// it on every paint that touches it, even when only dots moved underneath
// or one label changed. This one keeps the finished shadow-plus-panel image
// and the shadow alone:
// - a paint of exactly what the background repainted redraws the image;
// - a small change inside the panel (a label, a bar, a hover) renders the
//   panel again only there, over the kept shadow;
// - anything larger, a move or a resize, or new shadow settings render the
//   whole panel; its shadow is blurred afresh unless the panel's alpha, and
//   so the shadow, is what it was (a restyle that only changes colours).
// The kept shadow follows the panel's content only at whole renders; the
// alpha a label's text adds under a 46-pixel blur moves the shadow by about
// one level of 255, so a small change does not re-blur.
class BackdropShadowEffect : public QGraphicsDropShadowEffect
{
    Q_OBJECT

public:
    explicit BackdropShadowEffect(QObject *parent = nullptr);

    void setBackdrop(ParticleCanvas *canvas);
    // Renders the whole panel afresh on the next paint.
    void invalidate();
    // Paints that reused the image (of them, those the background composed
    // with the dots), that rendered part of the panel, and that rendered all
    // of it and blurred it.
    int reusedPaints() const { return reused; }
    int coveredPaints() const { return covered; }
    int partialPaints() const { return partial; }
    int freshPaints() const { return fresh; }
    // Whole renders that blurred the shadow again (the others found the
    // panel's alpha unchanged).
    int shadowBlurs() const { return blurs; }

    // The kept picture, when the background's repaint of the given region of
    // the given device may compose it itself: nothing above the dots changed
    // there. This pass's own draw then has nothing left to do.
    const QImage *coverFor(const QPaintDevice *device, const QRegion &deviceRegion);

protected:
    void draw(QPainter *painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    enum class Plan { Reuse, Partial, Fresh };
    Plan planFor(QPainter *painter, const QRegion &clip, QRegion *changed) const;
    // False when an image it needs cannot be had.
    bool renderFresh(QPainter *painter);
    void renderPart(const QRegion &area);
    QWidget *sourceWidget() const;

    QPointer<ParticleCanvas> backdrop;
    QImage cache;
    QImage shadowLayer;
    // The last blurred shadow, the panel alpha it came from and where.
    QImage blurred;
    QImage blurredAlpha;
    QPoint blurredAt;
    const QPaintDevice *cacheDevice = nullptr;
    QSize cacheDeviceSize;
    QPoint cacheSourceOffset;
    QRect cacheSourceRect;
    quint64 consumedSerial = 0;
    quint64 coveredSerial = 0;
    QRegion coveredRegion;
    int reused = 0;
    int covered = 0;
    int partial = 0;
    int fresh = 0;
    int blurs = 0;
};
