// What the missing system frame would do: dragging by the title bar, the
// rounded mask, the system blur behind the window, and the hover lift.

#include "shell/mainwindow.h"

#include "platform/window_effects.h"
#include "shell/appsettings.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPolygon>
#include <QPushButton>
#include <QRegion>

namespace {

// In the same units as width() and height(), which updateWindowMask uses it with.
constexpr double kMaskRadius = 16.0;
// A dynamic property marks the widgets that take part in the hover lift, so eventFilter needs no
// list of them and nothing has to be cleaned up when one is destroyed.
const char kHoverLiftProperty[] = "hoverLift";

// Changes blur and colour but not the offset, which is set once when the effect is made. Only red,
// green and blue come from the accent; its own alpha is replaced.
void setLift(QGraphicsDropShadowEffect *effect, const QColor &accent, double blur, int alpha)
{
    effect->setBlurRadius(blur);
    effect->setColor(QColor(accent.red(), accent.green(), accent.blue(), alpha));
}

} // namespace

// Looks up cards and buttons that exist at this moment, at any depth under rootSurface. It
// therefore has to run after the pages are built, as widgets added later are not registered.
void MainWindow::installChromeHooks()
{
    for (QWidget *handle : {static_cast<QWidget *>(titleBar), static_cast<QWidget *>(titleLabel)}) {
        if (!handle)
            continue;
        // With tracking on, moves arrive even with no button held, which is why eventFilter checks
        // both the dragging flag and the left button.
        handle->setAttribute(Qt::WA_MouseTracking);
        handle->installEventFilter(this);
    }
    qApp->installEventFilter(this);

    if (!rootSurface)
        return;
    const auto frames = rootSurface->findChildren<QFrame *>();
    for (QFrame *frame : frames)
        if (frame->objectName() == QLatin1String("glassCard"))
            registerHoverLift(frame);
    const auto buttons = rootSurface->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        registerHoverLift(button);
}

void MainWindow::registerHoverLift(QWidget *widget)
{
    if (!widget)
        return;
    widget->setProperty(kHoverLiftProperty, true);
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
}

void MainWindow::startDrag(const QPointF &globalPosition)
{
    dragging = true;
    // Remembers where in the window the pointer took hold. With the pointer at (500, 120) and the
    // frame at (300, 100) the offset is (200, 20); when the pointer reaches (510, 125), dragTo
    // moves the window to (310, 105).
    dragOffset = globalPosition.toPoint() - frameGeometry().topLeft();
}

void MainWindow::dragTo(const QPointF &globalPosition)
{
    move(globalPosition.toPoint() - dragOffset);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The null test on watched matters while titleBar or titleLabel is null, as two null pointers
    // would compare equal. Returning true consumes the event, so the title widgets do not handle
    // it as well.
    if (watched && (watched == titleBar || watched == titleLabel)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                startDrag(mouse->globalPosition());
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (dragging && (mouse->buttons() & Qt::LeftButton)) {
                dragTo(mouse->globalPosition());
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            dragging = false;
            return true;
        default:
            break;
        }
    }

    // Every event of the application passes here; only a registered widget's
    // Enter and Leave do anything, so the property is read for those alone.
    const QEvent::Type type = event->type();
    if (type != QEvent::Enter && type != QEvent::Leave)
        return QMainWindow::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->property(kHoverLiftProperty).toBool() != true)
        return QMainWindow::eventFilter(watched, event);
    // In low-memory mode no shadow is created or changed; one made earlier stays as it was.
    if (m_settings->lowMemory())
        return QMainWindow::eventFilter(watched, event);

    if (type == QEvent::Enter) {
        // The cast gives null both for no effect and for an effect of another kind. In either case
        // a new shadow is set; the widget takes ownership of it and deletes the effect it
        // replaces.
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect());
        if (!shadow) {
            shadow = new QGraphicsDropShadowEffect(widget);
            shadow->setOffset(0, 4);
            widget->setGraphicsEffect(shadow);
        }
        setLift(shadow, m_settings->accent(), 26, 85);
    } else {
        // Leaving dims the shadow to a resting level instead of removing it, so the next Enter
        // reuses it. A widget without one gets none here.
        if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect()))
            setLift(shadow, m_settings->accent(), 16, 45);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && titleBar) {
        // Tests the position in the title bar's own coordinates, so it holds wherever the bar sits
        // in the window. This covers presses over the bar that reach the window itself instead of
        // being consumed in eventFilter.
        const QPoint inBar = titleBar->mapFromGlobal(event->globalPosition().toPoint());
        if (titleBar->rect().contains(inBar)) {
            startDrag(event->globalPosition());
            event->accept();
            return;
        }
    }
    QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        dragTo(event->globalPosition());
        event->accept();
        return;
    }
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends the drag for a release of any button, wherever the pointer is.
    dragging = false;
    QMainWindow::mouseReleaseEvent(event);
}

void MainWindow::updateWindowMask()
{
    QPainterPath path;
    // The mask is built from the current size, so it has to be rebuilt after each resize. With a
    // radius of 16 the pixel at (0, 0) lies about 22.6 from the corner's centre at (16, 16) and is
    // cut off.
    path.addRoundedRect(QRectF(0, 0, width(), height()), kMaskRadius, kMaskRadius, Qt::AbsoluteSize);
    const QPolygon polygon = path.toFillPolygon(QTransform()).toPolygon();
    setMask(QRegion(polygon, Qt::OddEvenFill));
}

void MainWindow::applyNativeAcrylic()
{
    // winId() creates the native window if there is none yet, so calling this has that side
    // effect.
    const auto handle = static_cast<std::uintptr_t>(winId());
    if (handle == 0)
        return;
    platform::windowEffects().applyBackdrop(handle, m_settings->lowMemory());
}
