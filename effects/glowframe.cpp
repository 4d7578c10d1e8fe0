/*
 * Turns hover, press and focus events of bound widgets into one glow on the panel around them. The
 * event filter keeps a hover and a focus count, the counts choose a mode, and the mode gives the
 * animation its target strength. Each animation step goes through setGlowStrength, which restyles
 * the shadow and asks for a repaint, and paintEvent derives the fill and border from that same
 * strength.
 */
#include "effects/glowframe.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace {

const char kFocusAwareProperty[] = "glowFocusAware";

double levelOf(GlowFrame::GlowMode mode)
{
    switch (mode) {
    case GlowFrame::Focus:
        return 1.0;
    case GlowFrame::Hover:
        return 0.62;
    case GlowFrame::Idle:
        break;
    }
    return 0.25;
}

// Linear mix, truncated to an int: 150 towards 125 at t = 0.62 gives 134.
int blend(int from, int to, double t)
{
    return int(from + (to - from) * t);
}

} // namespace

GlowFrame::GlowFrame(QWidget *parent)
    : QFrame(parent)
{
    shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(30);
    shadow->setColor(QColor(80, 140, 255, 90));
    setGraphicsEffect(shadow);

    glowAnim = new QVariantAnimation(this);
    glowAnim->setObjectName(QStringLiteral("glowAnim"));
    glowAnim->setDuration(190);
    glowAnim->setEasingCurve(QEasingCurve::OutCubic);
    connect(glowAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setGlowStrength(value.toDouble()); });

    setObjectName(QStringLiteral("loginPanel"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_MouseTracking);
}

void GlowFrame::bindInteractive(QWidget *widget, bool focusAware)
{
    if (!widget)
        return;
    // The flag lives on the widget itself and is read when a focus event arrives, so binding again
    // with another value changes the behaviour from then on.
    widget->setProperty(kFocusAwareProperty, focusAware);
    widget->setAttribute(Qt::WA_Hover);
    widget->setAttribute(Qt::WA_MouseTracking);
    widget->installEventFilter(this);
}

void GlowFrame::setGlowMode(GlowMode newMode)
{
    // A request for the current mode is dropped only once its animation has finished; while it
    // runs, the animation starts over from the strength reached.
    if (newMode == mode && glowAnim->state() != QAbstractAnimation::Running)
        return;
    mode = newMode;
    glowAnim->stop();
    // Starting from the present strength, not from the old mode's level, avoids a jump when a fade
    // is interrupted.
    glowAnim->setStartValue(m_glowStrength);
    glowAnim->setEndValue(levelOf(mode));
    glowAnim->start();
}

void GlowFrame::setGlowStrength(double strength)
{
    const double g = std::clamp(strength, 0.0, 1.0);
    m_glowStrength = g;
    if (shadow) {
        const bool focus = mode == Focus;
        // The mode switches these factors at once while g eases. Hover settling at 0.62 gives blur
        // 36.2 and alpha 130; Focus at 1.0 gives blur 44 and alpha 180.
        shadow->setBlurRadius(focus ? 30.0 + 14.0 * g : 30.0 + 10.0 * g);
        shadow->setOffset(0, 6.0 - 2.0 * g);
        const int alpha = std::clamp(focus ? int(90.0 + 90.0 * g) : int(90.0 + 65.0 * g), 70, 220);
        shadow->setColor(QColor(80, 140, 255, alpha));
    }
    update();
}

void GlowFrame::updateModeFromCounters()
{
    // Focus outranks hover, so moving the cursor away from a focused field leaves the glow at full
    // strength.
    if (m_focusCount > 0)
        setGlowMode(Focus);
    else if (m_hoverCount > 0)
        setGlowMode(Hover);
    else
        setGlowMode(Idle);
}

bool GlowFrame::eventFilter(QObject *watched, QEvent *event)
{
    const auto focusAware = [watched] { return watched->property(kFocusAwareProperty).toBool(); };
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        // A widget with WA_Hover can get both Enter and HoverEnter, so one visit may count twice;
        // the two leave events take both off again.
        ++m_hoverCount;
        updateModeFromCounters();
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        // Held at 0 because a widget bound while the cursor is already over it sends a leave
        // without a counted enter.
        m_hoverCount = std::max(0, m_hoverCount - 1);
        updateModeFromCounters();
        break;
    case QEvent::FocusIn:
        if (focusAware()) {
            ++m_focusCount;
            updateModeFromCounters();
        }
        break;
    case QEvent::FocusOut:
        if (focusAware()) {
            m_focusCount = std::max(0, m_focusCount - 1);
            updateModeFromCounters();
        }
        break;
    case QEvent::MouseButtonPress:
        // A press sets the mode without touching the counts, so the next counted event decides
        // afresh.
        setGlowMode(m_focusCount > 0 ? Focus : Hover);
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void GlowFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF r(0, 0, width(), height());
    // At strength 0.62, k is 11 and the top-left colour becomes (14, 26, 52), a little brighter
    // than (11, 21, 41) at rest.
    const int k = int(18.0 * m_glowStrength);
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0.0, QColor(11 + k / 3, 21 + k / 2, 41 + k, 122));
    fill.setColorAt(1.0, QColor(8 + k / 4, 16 + k / 3, 34 + k / 2, 116));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(r, 18, 18);

    if (m_glowStrength > 0.01) {
        const QColor &target = mode == Focus ? focusColor : hoverColor;
        const double t = std::min(m_glowStrength, 1.0);
        const QColor border(blend(idleColor.red(), target.red(), t),
                            blend(idleColor.green(), target.green(), t),
                            blend(idleColor.blue(), target.blue(), t),
                            int(55.0 * m_glowStrength));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, 1));
        painter.drawRoundedRect(r, 18, 18);
    }
}
