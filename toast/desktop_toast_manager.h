#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVector>

class DesktopToast;
class QScreen;
class QString;

// Places toasts in one corner or edge of the screen under the mouse cursor and
// stacks them, newest nearest the edge once re-stacked.
class DesktopToastManager : public QObject
{
    Q_OBJECT

public:
    // Values are the indexes of the Settings "Notifications" combo box.
    enum Position {
        TopRight = 0,
        TopLeft = 1,
        BottomRight = 2,
        BottomLeft = 3,
        TopCenter = 4,
        BottomCenter = 5,
    };
    Q_ENUM(Position)

    static constexpr int kStackGap = 10;
    static constexpr int kSlideDistance = 22;
    static constexpr int kAutoDismissMs = 3200;
    static constexpr QRect kFallbackArea{0, 0, 1920, 1080};

    explicit DesktopToastManager(QObject *parent = nullptr);
    ~DesktopToastManager() override;

    void showToast(const QString &title, const QString &text, const QString &state, bool success,
                   bool autoDismiss);
    void setPosition(Position position);
    void setOffset(int x, int y);
    void removeToast(DesktopToast *toast);
    void relayout();
    // Takes down the oldest toast of this title that is waiting for its
    // result (one shown without auto-dismiss), so the result can take its
    // place; false when none is waiting.
    bool closeWaiting(const QString &title);

    // Available area of the screen under the cursor, else the primary one,
    // else the fallback. Virtual only so tests can supply a fixed area.
    virtual QRect activeScreenGeometry() const;
    QPoint anchorPoint(const QSize &toastSize, const QRect &area) const;

    // Placement arithmetic, free of any screen or widget.
    static bool stacksDownwards(Position position);
    static QPoint anchorPoint(Position position, int offsetX, int offsetY, const QSize &toastSize,
                              const QRect &area);
    // Where a toast goes when the toasts nearer the edge take up `stack` pixels.
    static QPoint stackedPoint(Position position, int offsetX, int offsetY, const QSize &toastSize,
                               const QRect &area, int stack);
    // One point per size, the first (newest) nearest the edge.
    static QVector<QPoint> stackedPoints(Position position, int offsetX, int offsetY,
                                         const QVector<QSize> &newestFirst, const QRect &area);
    static QPoint slideStart(Position position, const QPoint &finalPoint);
    static QRect availableArea(const QScreen *underCursor, const QScreen *primary);

private:
    QList<QPointer<DesktopToast>> toasts;
    // The toasts shown without auto-dismiss, oldest first.
    QList<QPointer<DesktopToast>> waiting;
    Position position = TopRight;
    int offsetX = 16;
    int offsetY = 16;
};
