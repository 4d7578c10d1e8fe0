/*
 * Creates toasts, keeps them newest first and works out where each one goes. showToast places a
 * new toast beyond those already up; relayout, run after a removal or a change of position or
 * offset, re-stacks them all with the newest at the edge. Toasts without auto-dismiss are also
 * listed as waiting until they are removed. Both lists hold guarded pointers that turn null when a
 * toast is deleted. The static functions do the arithmetic for both paths.
 */
#include "toast/desktop_toast_manager.h"

#include "toast/desktop_toast.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <utility>

DesktopToastManager::DesktopToastManager(QObject *parent)
    : QObject(parent)
{
}

DesktopToastManager::~DesktopToastManager()
{
    // The toasts have no parent to delete them. They are hidden first because deleteLater only
    // takes effect once an event loop runs.
    for (const QPointer<DesktopToast> &toast : std::as_const(toasts)) {
        if (toast) {
            toast->hide();
            toast->deleteLater();
        }
    }
}

void DesktopToastManager::showToast(const QString &title, const QString &text, const QString &state,
                                    bool success, bool autoDismiss)
{
    auto *toast = new DesktopToast(nullptr);
    toast->setPayload(title, text, state, success);
    connect(toast, &DesktopToast::closeRequested, this, &DesktopToastManager::removeToast);
    toasts.prepend(toast);

    const QRect area = activeScreenGeometry();
    // Takes the larger of the current size and the layout's wish, separately for width and height.
    const QSize size = toast->size().expandedTo(toast->sizeHint());

    int stack = 0;
    // Sums what the other toasts occupy. With toasts 80 and 100 high, stack is 80 + 10 + 100 + 10
    // = 200, and the new one lands 200 pixels further from the edge than its anchor.
    for (const QPointer<DesktopToast> &other : std::as_const(toasts)) {
        if (other && other != toast)
            stack += other->height() + kStackGap;
    }

    const QPoint finalPoint = stackedPoint(position, offsetX, offsetY, size, area, stack);
    toast->animateShow(slideStart(position, finalPoint), finalPoint);

    if (autoDismiss) {
        // The toast is the timer's context, so a toast closed early cancels it.
        QTimer::singleShot(kAutoDismissMs, toast, [toast] { toast->animateHide(); });
    } else {
        waiting.append(toast);
    }
}

bool DesktopToastManager::closeWaiting(const QString &title)
{
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        DesktopToast *toast = *it;
        if (!toast || toast->title() != title)
            continue;
        // The pointer was copied out first, and the loop is left right after this, as removeToast
        // changes the same list and would invalidate the iterator.
        waiting.erase(it);
        // Gone at once: the result slides into the place it leaves.
        toast->hide();
        removeToast(toast);
        return true;
    }
    return false;
}

void DesktopToastManager::setPosition(Position newPosition)
{
    position = newPosition;
    relayout();
}

void DesktopToastManager::setOffset(int x, int y)
{
    offsetX = x;
    offsetY = y;
    relayout();
}

void DesktopToastManager::removeToast(DesktopToast *toast)
{
    // Only a toast still listed is known to be alive: a second request for the
    // same toast may come after it has been deleted, and must not touch it.
    bool listedAlive = false;
    for (auto it = toasts.begin(); it != toasts.end();) {
        // With a null argument this matches entries whose toast is already gone, so they are
        // dropped and nothing is deleted.
        if (*it == toast) {
            listedAlive = listedAlive || !it->isNull();
            it = toasts.erase(it);
        } else {
            ++it;
        }
    }
    waiting.removeAll(toast);
    waiting.removeAll(nullptr);
    // The request usually comes from the toast's own signal, so deletion waits until that call has
    // unwound.
    if (toast && listedAlive)
        toast->deleteLater();
    relayout();
}

void DesktopToastManager::relayout()
{
    QVector<DesktopToast *> live;
    QVector<QSize> sizes;
    // Dead entries are skipped, leaving no hole in the stack. live and sizes grow together, so
    // points[i] belongs to live[i].
    for (const QPointer<DesktopToast> &toast : std::as_const(toasts)) {
        if (toast) {
            live.append(toast);
            sizes.append(toast->size());
        }
    }
    const QVector<QPoint> points = stackedPoints(position, offsetX, offsetY, sizes, activeScreenGeometry());
    for (int i = 0; i < live.size(); ++i)
        live[i]->move(points[i]);
}

QRect DesktopToastManager::activeScreenGeometry() const
{
    return availableArea(QGuiApplication::screenAt(QCursor::pos()), QGuiApplication::primaryScreen());
}

QPoint DesktopToastManager::anchorPoint(const QSize &toastSize, const QRect &area) const
{
    return anchorPoint(position, offsetX, offsetY, toastSize, area);
}

bool DesktopToastManager::stacksDownwards(Position position)
{
    return position == TopRight || position == TopLeft || position == TopCenter;
}

QPoint DesktopToastManager::anchorPoint(Position position, int offsetX, int offsetY, const QSize &toastSize,
                                        const QRect &area)
{
    const int w = toastSize.width();
    const int h = toastSize.height();
    const int left = area.left();
    const int top = area.top();
    const int right = area.right();   // last pixel column: left + width - 1
    const int bottom = area.bottom(); // last pixel row: top + height - 1

    // Results are the toast's top-left corner. For a 330 by 80 toast in a 1920 by 1080 area at 0,0
    // with both offsets 16: rightX is 1919 - 330 - 16 = 1573, centreX is 959 - 165 + 16 = 810 and
    // bottomY is 1079 - 80 - 16 = 983.
    const int rightX = right - w - offsetX;
    const int leftX = left + offsetX;
    // In 64 bits so that far-off virtual desktops cannot overflow the sum;
    // C++ division truncates towards zero, as wanted.
    const int centreX = int((qint64(left) + qint64(right)) / 2) - w / 2 + offsetX;
    const int topY = top + offsetY;
    const int bottomY = bottom - h - offsetY;

    switch (position) {
    case TopRight:
        return {rightX, topY};
    case TopLeft:
        return {leftX, topY};
    case BottomRight:
        return {rightX, bottomY};
    case BottomLeft:
        return {leftX, bottomY};
    case TopCenter:
        return {centreX, topY};
    case BottomCenter:
        return {centreX, bottomY};
    }
    // Reached only by a value outside the enum, which is treated as TopRight.
    return {rightX, topY};
}

QPoint DesktopToastManager::stackedPoint(Position position, int offsetX, int offsetY, const QSize &toastSize,
                                         const QRect &area, int stack)
{
    const QPoint anchor = anchorPoint(position, offsetX, offsetY, toastSize, area);
    return stacksDownwards(position) ? QPoint(anchor.x(), anchor.y() + stack)
                                     : QPoint(anchor.x(), anchor.y() - stack);
}

QVector<QPoint> DesktopToastManager::stackedPoints(Position position, int offsetX, int offsetY,
                                                   const QVector<QSize> &newestFirst, const QRect &area)
{
    QVector<QPoint> points;
    points.reserve(newestFirst.size());
    int stack = 0;
    for (const QSize &size : newestFirst) {
        points.append(stackedPoint(position, offsetX, offsetY, size, area, stack));
        // Added after the point is taken, so the first toast sits on its anchor. Heights 80, 100
        // and 60 give stacks of 0, 90 and 200.
        stack += size.height() + kStackGap;
    }
    return points;
}

QPoint DesktopToastManager::slideStart(Position position, const QPoint &finalPoint)
{
    // Toasts enter from the side of their edge: at the top they start 22 pixels higher and slide
    // down, at the bottom 22 lower and slide up.
    const int dy = stacksDownwards(position) ? -kSlideDistance : kSlideDistance;
    return finalPoint + QPoint(0, dy);
}

QRect DesktopToastManager::availableArea(const QScreen *underCursor, const QScreen *primary)
{
    // screenAt gives null when the cursor is on no screen, hence the second choice and the fixed
    // area.
    if (underCursor)
        return underCursor->availableGeometry();
    if (primary)
        return primary->availableGeometry();
    return kFallbackArea;
}
