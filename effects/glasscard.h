#pragma once

#include <QFrame>
#include <QPointer>

class QGraphicsDropShadowEffect;
class QVariantAnimation;

// Translucent rounded card every page section sits in; its soft shadow grows
// while the cursor is over it.
class GlassCard : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(double hoverProgress READ hoverProgress WRITE setHoverProgress)

public:
    explicit GlassCard(QWidget *parent = nullptr);

    double hoverProgress() const { return m_hoverProgress; }
    void setHoverProgress(double progress);
    void animateTo(double target);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double m_hoverProgress = 0.0;
    // Guarded: others may replace the card's effect (which deletes ours).
    QPointer<QGraphicsDropShadowEffect> shadow;
    QVariantAnimation *hoverAnim = nullptr;
};

// A titled card: vertical layout (18, 16, 18, 16, spacing 10) holding the
// "cardTitle" label and the "cardAccentLine"; callers append the section's
// content to card->layout().
GlassCard *createGlassCard(QWidget *parent, const QString &title);
