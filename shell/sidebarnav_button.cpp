/*
 * Implements a hand-painted button whose look is driven by three eased numbers for hover, press
 * depth and label opacity. Mouse events start the hover and press animations, while setExpanded
 * starts the label's fade. Each animation step goes through a setter that clamps the value and
 * asks for a repaint, and paintEvent derives its geometry and alphas from the current numbers and
 * the active and expanded flags.
 */
#include "shell/sidebarnav_button.h"
#include "shell/sidebarnav_paint.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRadialGradient>

#include <algorithm>

namespace {

using sidebarpaint::makeAnimation;
using sidebarpaint::withAlpha;

void restart(QPropertyAnimation *anim, double from, double to)
{
    anim->stop();
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->start();
}

} // namespace

NavButton::NavButton(const QString &text, const QIcon &icon, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_icon(icon)
{
    hoverAnim = makeAnimation(this, "hoverStrength", "hoverAnim", 150);
    pressAnim = makeAnimation(this, "pressOffset", "pressAnim", 100);
    textAnim = makeAnimation(this, "textOpacity", "textAnim", 160);

    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(54);
}

void NavButton::setAccentColor(const QColor &color)
{
    accent = color;
    update();
}

void NavButton::setActive(bool on)
{
    if (active == on)
        return;
    active = on;
    update();
}

void NavButton::setExpanded(bool on)
{
    if (expanded == on)
        return;
    expanded = on;
    // sizeHint depends on the flag just set, so the layout has to be told to ask again.
    updateGeometry();
    restart(textAnim, m_textOpacity, on ? 1.0 : 0.0);
}

void NavButton::animateHover(double target)
{
    restart(hoverAnim, m_hoverStrength, target);
}

void NavButton::animatePress(double target, int durationMs)
{
    pressAnim->stop();
    // The same animation serves sinking and rising at different speeds, so its duration is set
    // anew for each run.
    pressAnim->setDuration(durationMs);
    restart(pressAnim, m_pressOffset, target);
}

void NavButton::setHoverStrength(double value)
{
    m_hoverStrength = std::clamp(value, 0.0, 1.0);
    update();
}

void NavButton::setPressOffset(double value)
{
    m_pressOffset = std::clamp(value, 0.0, 2.0);
    update();
}

void NavButton::setTextOpacity(double value)
{
    m_textOpacity = std::clamp(value, 0.0, 1.0);
    update();
}

QSize NavButton::sizeHint() const
{
    // Both widths are the strip's 190 and 82 less its two 10 px margins.
    return expanded ? QSize(170, 54) : QSize(62, 54);
}

void NavButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // QWidget's handler ignores the event, so other mouse buttons pass on to the parent.
        QWidget::mousePressEvent(event);
        return;
    }
    animatePress(2.0, 70);
    event->accept();
}

void NavButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    animatePress(0.0, 120);
    // Qt keeps sending the mouse to the pressed widget until release, so letting go outside
    // arrives here too and must not count as a click.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
    event->accept();
}

void NavButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    animateHover(1.0);
}

void NavButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    animateHover(0.0);
    // A press dragged out must not stay sunk.
    animatePress(0.0, 100);
}

void NavButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const double hs = m_hoverStrength;
    const double po = m_pressOffset;
    // Hover lifts the body by 1.2 px and a press sinks it by up to 2. At a height of 54 the sunk
    // body ends at 4 + 2 + 46 = 52 and the glow, 2 px larger, at 54, just inside the widget.
    const QRectF b(6, 4 - 1.2 * hs + po, width() - 12, height() - 8);

    // An active button stays brighter than a hovered one: a full hover reaches 100 for the glow
    // and 155 for the fill, against 120 and 168.
    const int glowAlpha = active ? 120 : int(34 + 66 * hs);
    const int fillAlpha = active ? 168 : int(110 + 45 * hs);

    QRadialGradient glow(b.center(), 0.72 * b.width());
    glow.setColorAt(0.0, withAlpha(accent, glowAlpha));
    glow.setColorAt(1.0, withAlpha(accent, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawRoundedRect(b.adjusted(-2, -2, 2, 2), 15, 15);

    QLinearGradient fill(b.topLeft(), b.bottomRight());
    fill.setColorAt(0.0, QColor(22, 42, 70, fillAlpha));
    fill.setColorAt(1.0, QColor(12, 24, 46, fillAlpha - 14));
    painter.setBrush(fill);
    painter.setPen(QPen(withAlpha(accent, int(90 * hs) + (active ? 110 : 75)), 1));
    painter.drawRoundedRect(b, 14, 14);

    QLinearGradient sheen(b.topLeft(), b.bottomLeft());
    sheen.setColorAt(0.0, QColor(255, 255, 255, int(50 * hs) + 48));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sheen);
    painter.drawRoundedRect(QRectF(b.x() + 1, b.y() + 1, b.width() - 2, 0.55 * b.height() - 1), 13, 13);

    const QPixmap glyph = m_icon.pixmap(QSize(18, 18), QIcon::Normal);
    const int iconX = expanded ? int(b.x() + 14) : int(b.center().x()) - 9;
    const int iconY = int(b.center().y()) - 9;
    painter.drawPixmap(iconX, iconY, glyph);

    if (m_textOpacity > 0.01) {
        painter.setPen(QColor(235, 246, 255, int(m_textOpacity * 240)));
        QFont labelFont = font();
        labelFont.setPointSize(11);
        labelFont.setWeight(active ? QFont::Bold : QFont::Normal);
        painter.setFont(labelFont);
        // QRect takes both corners as inclusive, hence the - 1 on the bottom. At 170 px wide the
        // label runs from x 46 to 155.
        const QRect textRect(QPoint(int(b.x()) + 40, int(b.y())),
                             QPoint(int(b.x()) + int(b.width()) - 9, int(b.y()) + int(b.height()) - 1));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }
}
