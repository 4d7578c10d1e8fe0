/*
 * Draws a translucent rounded card whose fill, border and shadow grow stronger under the pointer.
 * Enter and leave events start one animation, whose values pass through setHoverProgress into
 * m_hoverProgress; the shadow is updated there, and paintEvent reads the same value for the rest.
 */
#include "effects/glasscard.h"

#include "effects/keptshadoweffect.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

GlassCard::GlassCard(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("glassCard"));
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_MouseTracking);

    // Cards hold labels that change every second; their shadow is kept.
    shadow = new KeptShadowEffect(this);
    // Offset aside, these are the values setHoverProgress gives at progress 0, so the first hover
    // starts without a jump. Change both places together.
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(18);
    shadow->setColor(QColor(72, 140, 255, 38));
    setGraphicsEffect(shadow);

    hoverAnim = new QVariantAnimation(this);
    hoverAnim->setObjectName(QStringLiteral("hoverAnim"));
    hoverAnim->setDuration(190);
    hoverAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(hoverAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setHoverProgress(value.toDouble()); });
}

void GlassCard::setHoverProgress(double progress)
{
    // The clamp keeps the blur within 18 to 32 and the shadow's alpha within 38 to 108. Halfway,
    // at 0.5, they are 25 and 73.
    m_hoverProgress = std::clamp(progress, 0.0, 1.0);
    if (shadow) {
        shadow->setBlurRadius(18.0 + 14.0 * m_hoverProgress);
        shadow->setColor(QColor(72, 140, 255, int(38.0 + 70.0 * m_hoverProgress)));
    }
    update();
}

void GlassCard::animateTo(double target)
{
    hoverAnim->stop();
    // Starting from the current progress lets a pointer that leaves midway reverse the effect
    // smoothly. The run takes the full 190 ms even when little distance is left.
    hoverAnim->setStartValue(m_hoverProgress);
    hoverAnim->setEndValue(target);
    hoverAnim->start();
}

void GlassCard::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    animateTo(1.0);
}

void GlassCard::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    animateTo(0.0);
}

void GlassCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const double p = m_hoverProgress;
    const QRectF r(0, 0, width(), height());
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    // At full hover the fill's alpha goes from 126 to 150 at the top left and from 114 to 136 at
    // the bottom right.
    fill.setColorAt(0.0, QColor(14, 27, 52, int(126 + 24 * p)));
    fill.setColorAt(1.0, QColor(9, 20, 38, int(114 + 22 * p)));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(176, 208, 255, int(90 + 58 * p)), 1));
    painter.drawRoundedRect(r, 18, 18);
}

// A given parent owns the card; without one the caller does. Further content goes below the accent
// line through the card's layout().
GlassCard *createGlassCard(QWidget *parent, const QString &title)
{
    auto *card = new GlassCard(parent);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);

    auto *titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    layout->addWidget(titleLabel);

    auto *accentLine = new QFrame(card);
    accentLine->setObjectName(QStringLiteral("cardAccentLine"));
    accentLine->setFixedHeight(2);
    layout->addWidget(accentLine);
    return card;
}
