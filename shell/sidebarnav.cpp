/*
 * Draws and drives a vertical strip that widens under the cursor, lights a spot behind it and
 * slides a bar to the selected entry. Selection runs in a loop: a button click emits navSelected,
 * the receiver calls setCurrentIndex, and that marks the buttons and sends the bar to its new
 * place. Three animations change width, bar position and spot strength; each step asks for a
 * repaint, and paintEvent draws from the current values. buttons and itemIds are parallel lists
 * filled together in addItem. Add the items before selecting one, since setCurrentIndex marks just
 * the buttons that exist at that moment.
 */
#include "shell/sidebarnav.h"
#include "shell/sidebarnav_paint.h"

#include <QEasingCurve>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char kBadgeStyle[] =
    "QLabel { color: #e8f3ff; font-size: 22px; font-weight: 800; border-radius: 12px; "
    "border: 1px solid rgba(188,220,255,90); background: qlineargradient(x1:0,y1:0,x2:1,y2:1, "
    "stop:0 rgba(44,74,112,130), stop:1 rgba(21,38,63,110));}";

using sidebarpaint::makeAnimation;
using sidebarpaint::withAlpha;

// Callers pass the value currently shown as from, so a change of direction midway carries on from
// there instead of jumping. Stopping first keeps the new end points out of a run still in
// progress.
void restart(QPropertyAnimation *anim, const QVariant &from, const QVariant &to)
{
    anim->stop();
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->start();
}

// The strip's own resize does not cover every layout change: a selection made
// before the first show would leave the indicator at the top, because the
// buttons get their places only after the strip's first resize.
class LayoutMoveWatcher : public QObject
{
public:
    explicit LayoutMoveWatcher(SidebarNav *nav)
        : QObject(nav)
        , m_nav(nav)
    {
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt has already stored the new position when it sends Move, so y() is current here. The
        // bar jumps rather than slides, because the layout moved and not the selection.
        if (event->type() == QEvent::Move)
            m_nav->updateIndicatorTarget(false);
        return false;
    }

private:
    SidebarNav *m_nav;
};

} // namespace

SidebarNav::SidebarNav(QWidget *parent)
    : QFrame(parent)
{
    itemHost = new QWidget(this);
    // The host lies between the buttons and the strip. Qt delivers moves with no mouse button held
    // only to widgets that track the mouse, so it needs tracking for such moves to travel up to
    // mouseMoveEvent.
    itemHost->setMouseTracking(true);
    layoutWatcher = new LayoutMoveWatcher(this);
    itemHost->installEventFilter(layoutWatcher);
    itemLayout = new QVBoxLayout(itemHost);
    itemLayout->setContentsMargins(0, 4, 0, 4);
    itemLayout->setSpacing(8);

    widthAnim = makeAnimation(this, "minimumWidth", "widthAnim", 210);
    indicatorAnim = makeAnimation(this, "indicatorY", "indicatorAnim", 200);
    spotlightAnim = makeAnimation(this, "spotlightAlpha", "spotlightAnim", 170);
    // Leaving starts this single shot and re-entering stops it, so a cursor that slips out for
    // less than 160 ms does not make the strip fold and unfold.
    collapseTimer = new QTimer(this);
    collapseTimer->setObjectName(QStringLiteral("collapseTimer"));
    collapseTimer->setSingleShot(true);
    collapseTimer->setInterval(160);

    setObjectName(QStringLiteral("sidebar"));
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_Hover);
    setMinimumWidth(m_collapsedWidth);
    setMaximumWidth(m_collapsedWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    auto *badge = new QLabel(QStringLiteral("VXR"), this);
    badge->setMinimumHeight(58);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QLatin1String(kBadgeStyle));
    layout->addWidget(badge);
    layout->addWidget(itemHost);
    layout->addStretch(1);

    // Minimum and maximum move together so the layout gives exactly this width.
    connect(widthAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setMaximumWidth(value.toInt());
        update();
    });
    connect(collapseTimer, &QTimer::timeout, this, [this] { setExpanded(false, true); });
}

void SidebarNav::addItem(const QString &text, const QIcon &icon, int id)
{
    auto *button = new NavButton(text, icon, itemHost);
    button->setAccentColor(accent);
    button->setExpanded(expanded);
    button->installEventFilter(layoutWatcher);
    itemLayout->addWidget(button);
    buttons.append(button);
    itemIds.append(id);
    connect(button, &NavButton::clicked, this, [this, id] { emit navSelected(id); });
}

// The index is an item id, not a position in the list. With duplicate ids every match becomes
// active, but the bar goes to the first; an id without a button deactivates all of them and leaves
// the bar's position unchanged.
void SidebarNav::setCurrentIndex(int id)
{
    if (id == m_currentIndex)
        return;
    m_currentIndex = id;
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setActive(itemIds[i] == id);
    updateIndicatorTarget(true);
}

void SidebarNav::updateIndicatorTarget(bool animate)
{
    if (buttons.isEmpty())
        return;
    const int i = itemIds.indexOf(m_currentIndex);
    if (i < 0)
        return;
    // The button's y is relative to the host, so the host's own y is added to get strip
    // coordinates. With the host at 78 and the button at 66 the bar starts at 78 + 66 + 7 = 151.
    const double target = itemHost->y() + buttons[i]->y() + 7.0;
    if (animate) {
        restart(indicatorAnim, m_indicatorY, target);
    } else {
        setIndicatorY(target);
    }
}

void SidebarNav::setExpanded(bool on, bool animate)
{
    if (expanded == on)
        return;
    expanded = on;
    for (NavButton *button : std::as_const(buttons))
        button->setExpanded(on);

    const int target = on ? m_expandedWidth : m_collapsedWidth;
    // A run left going would overwrite the fixed widths set below on its next step.
    widthAnim->stop();
    if (!animate) {
        setMinimumWidth(target);
        setMaximumWidth(target);
        return;
    }
    restart(widthAnim, width(), target);
}

void SidebarNav::setAccentColor(const QColor &color)
{
    accent = color;
    for (NavButton *button : std::as_const(buttons))
        button->setAccentColor(color);
    update();
}

void SidebarNav::setIndicatorY(double y)
{
    m_indicatorY = y;
    update();
}

void SidebarNav::setSpotlightAlpha(double alpha)
{
    m_spotlightAlpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

void SidebarNav::mouseMoveEvent(QMouseEvent *event)
{
    m_spotlightPos = QPointF(width() * 0.5, event->position().y());
    update();
    QFrame::mouseMoveEvent(event);
}

void SidebarNav::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    collapseTimer->stop();
    setExpanded(true, true);
    restart(spotlightAnim, m_spotlightAlpha, 1.0);
}

void SidebarNav::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    collapseTimer->start();
    restart(spotlightAnim, m_spotlightAlpha, 0.0);
}

void SidebarNav::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();

    const QRectF body(1, 1, w - 2, h - 2);
    QLinearGradient fill(body.topLeft(), body.bottomRight());
    fill.setColorAt(0.0, QColor(10, 22, 42, 188));
    fill.setColorAt(0.6, QColor(10, 20, 38, 165));
    fill.setColorAt(1.0, QColor(8, 16, 30, 152));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(188, 220, 255, 84), 1));
    painter.drawRoundedRect(body, 12, 12);

    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(3, 3, w - 6, h - 6), 11, 11);
    painter.setClipPath(clip);

    painter.setPen(QPen(QColor(150, 190, 245, 16), 1));
    for (int y = 6; y < h; y += 20)
        painter.drawLine(QPointF(4, y), QPointF(w - 4, y));
    for (int x = 6; x < w; x += 20)
        painter.drawLine(QPointF(x, 4), QPointF(x, h - 4));

    if (m_spotlightAlpha > 0.01) {
        // A collapsed strip of 82 px gives 69.7, so the floor of 90 applies; at 190 px the radius
        // is 161.5.
        const double radius = std::max(w * 0.85, 90.0);
        QRadialGradient spot(m_spotlightPos, radius);
        spot.setColorAt(0.0, withAlpha(accent, int(m_spotlightAlpha * 48)));
        spot.setColorAt(1.0, withAlpha(accent, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(spot);
        painter.drawEllipse(m_spotlightPos, radius, radius);
    }

    if (m_currentIndex >= 0 && !buttons.isEmpty()) {
        // The bar spans x 6 to 10, inside the layout's left margin of 10. Child widgets paint over
        // the strip, so further right the buttons could cover it.
        const QRectF bar(6, m_indicatorY, 4, 44);
        QLinearGradient grad(QPointF(6, m_indicatorY), QPointF(6, m_indicatorY + 44));
        grad.setColorAt(0.0, withAlpha(accent, 240));
        grad.setColorAt(1.0, withAlpha(accent, 130));
        painter.setPen(Qt::NoPen);
        painter.setBrush(grad);
        painter.drawRoundedRect(bar, 2, 2);
    }
    painter.restore();
}

void SidebarNav::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    updateIndicatorTarget(false);
}
