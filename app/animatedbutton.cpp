/*
 * Paints a push button from two numbers, hover and press, which mouse events animate between 0 and
 * 1. An animation's value goes through setHover or setPress, which store it and ask for a repaint;
 * paintEvent then turns the stored pair into geometry and, through lookFor, into colours. lookFor
 * works from its arguments alone, so a state's colours can be had without a widget. For the
 * enabled primary look its last step moves the body colours until the label has enough contrast.
 */
#include "app/animatedbutton.h"

#include "effects/theme.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int kHoverMs = 180;
constexpr int kPressMs = 90;

QColor hsva(int h, int s, int v, int alpha)
{
    QColor color = QColor::fromHsv(h, s, v);
    color.setAlpha(alpha);
    return color;
}

const QColor kLightLabel(236, 245, 255);
const QColor kDarkLabel(8, 16, 30);
// 4.5:1 is the least a label may have; the body is a little translucent.
constexpr double kLabelRatio = 4.8;
// A light label keeps an accent body only this much darker; past it the
// accent is light enough to carry a dark label instead.
constexpr double kDeepestDarkening = 0.7;

// The hue goes to QColor::fromHsv as it is, so it has to be within 0 to 359. Hover must stay
// within 0 to 1: the value runs from 225 at rest to 255, the top of the range, when fully hovered.
QColor primaryStop0(int hue, double hover)
{
    return hsva(hue, 185, int(225 + 30 * hover), 245);
}

QColor primaryStop1(int hue, double hover)
{
    // Wrapped to stay a valid hue: 350 gives 368 % 360 = 8.
    return hsva((hue + 18) % 360, 170, int(208 + 30 * hover), 245);
}

// Decided on the body at rest, so the label does not flip while hovered.
bool takesDarkLabel(int hue)
{
    const QColor stop0 = primaryStop0(hue, 0.0);
    const QColor stop1 = primaryStop1(hue, 0.0);
    // stop0 has a value of 225 at rest, so if the light label needs it darkened below 157.5 (0.7 *
    // 225), the dark label is taken; for stop1 with 208 the limit is 145.6. One stop below its
    // limit is enough.
    return theme::darkenedBehind(stop0, kLightLabel, kLabelRatio).value() < kDeepestDarkening * stop0.value()
           || theme::darkenedBehind(stop1, kLightLabel, kLabelRatio).value() < kDeepestDarkening * stop1.value();
}

// The label has to read on the whole body, from one gradient stop to the
// other: the body is moved just as far as that takes.
void keepLabelReadable(AnimatedButton::Look &look, int hue)
{
    if (takesDarkLabel(hue)) {
        look.text = kDarkLabel;
        look.stop0 = theme::lightenedOver(look.stop0, kDarkLabel, kLabelRatio);
        look.stop1 = theme::lightenedOver(look.stop1, kDarkLabel, kLabelRatio);
    } else {
        look.stop0 = theme::darkenedBehind(look.stop0, look.text, kLabelRatio);
        look.stop1 = theme::darkenedBehind(look.stop1, look.text, kLabelRatio);
    }
}

QVariantAnimation *makeAnimation(QObject *parent, int durationMs)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    return animation;
}

} // namespace

AnimatedButton::AnimatedButton(const QString &text, bool primaryLook, QWidget *parent)
    : QPushButton(text, parent)
    , primary(primaryLook)
{
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setCheckable(false);
    setMinimumHeight(40);

    hoverAnim = makeAnimation(this, kHoverMs);
    connect(hoverAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setHover(value.toDouble()); });
    pressAnim = makeAnimation(this, kPressMs);
    connect(pressAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPress(value.toDouble()); });
}

AnimatedButton::Look AnimatedButton::lookFor(bool enabled, bool primary, int hue, double hover, double press)
{
    const double h = hover;
    Look look;
    if (!enabled) {
        look.stop0 = QColor(42, 66, 98, 170);
        look.stop1 = QColor(34, 53, 82, 170);
        look.border = QColor(126, 149, 181, 95);
        look.text = QColor(168, 186, 212);
    } else if (primary) {
        look.stop0 = primaryStop0(hue, h);
        look.stop1 = primaryStop1(hue, h);
        look.border = QColor(186, 219, 255, int(145 + 50 * h));
        look.text = kLightLabel;
        look.glow = hsva(hue, 170, 255, int(62 + 45 * h));
        look.hasGlow = true;
    } else {
        look.stop0 = QColor(20, 34, 58, int(190 + 20 * h));
        look.stop1 = QColor(15, 25, 44, int(188 + 20 * h));
        look.border = QColor(150, 183, 225, int(90 + 65 * h));
        look.text = kLightLabel;
    }
    // The disabled look stays as it is whatever the press says.
    if (enabled && press > 0.01) {
        // A fixed step, not scaled by press: darker(108) divides the value by 1.08, so 225 becomes
        // about 208.
        look.stop0 = look.stop0.darker(108);
        look.stop1 = look.stop1.darker(112);
    }
    // Runs after the press darkening, so the contrast also holds for the pressed body.
    if (enabled && primary)
        keepLabelReadable(look, hue);
    return look;
}

void AnimatedButton::setHover(double value)
{
    m_hover = value;
    update();
}

void AnimatedButton::setPress(double value)
{
    m_press = value;
    update();
}

void AnimatedButton::animate(QVariantAnimation *animation, double from, double to)
{
    // Starts from the present value, so a reversal midway does not jump: leaving at hover 0.4 runs
    // from 0.4 down to 0.
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

void AnimatedButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        animate(pressAnim, m_press, 1.0);
    QPushButton::mousePressEvent(event);
}

void AnimatedButton::mouseReleaseEvent(QMouseEvent *event)
{
    animate(pressAnim, m_press, 0.0);
    QPushButton::mouseReleaseEvent(event);
}

void AnimatedButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    animate(hoverAnim, m_hover, 1.0);
}

void AnimatedButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    animate(hoverAnim, m_hover, 0.0);
    animate(pressAnim, m_press, 0.0);
}

void AnimatedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const double h = m_hover;
    const double p = m_press;
    // Hover lifts the body by 2 and press lowers it by 1.5, so hovered and pressed together it
    // sits 0.5 above its place at rest.
    const QRectF r(1.5, 1.5 - 2.0 * h + 1.5 * p, width() - 3.0, height() - 3.0);
    const Look look = lookFor(isEnabled(), primary, hue, h, p);

    // Drawn before the body, which then covers the glow except for a rim of about 2 pixels.
    if (look.hasGlow) {
        QRadialGradient glow(r.center(), 0.8 * r.width());
        // Same colour with alpha 0, so the glow fades out without changing hue.
        QColor clear = look.glow;
        clear.setAlpha(0);
        glow.setColorAt(0.0, look.glow);
        glow.setColorAt(1.0, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawRoundedRect(r.adjusted(-2, -2, 2, 2), 11, 11);
    }

    QLinearGradient body(r.topLeft(), r.bottomRight());
    body.setColorAt(0.0, look.stop0);
    body.setColorAt(1.0, look.stop1);
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(body);
    painter.drawRoundedRect(r, 10, 10);

    QFont label = font();
    label.setWeight(QFont::Bold);
    label.setPointSize(11);
    painter.setFont(label);
    painter.setPen(look.text);
    // Uses the moved rectangle, so the label rises and dips with the body.
    painter.drawText(r.toRect(), Qt::AlignCenter, text());
}
