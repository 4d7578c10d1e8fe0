/*
 * Builds a self-managing notice window: style, contents and position are set first, then the close
 * button and a single-shot timer are both wired to close(), and the window is shown last. Closing
 * deletes the popup together with its child widgets and timer, so the returned pointer is valid
 * only until then.
 */
#include "app/startuppopup.h"

#include "effects/styledbackground.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int kWidth = 340;
constexpr int kHeight = 96;
constexpr int kEdgeGap = 16;
constexpr int kLifetimeMs = 10000;

// The selectors match the object names set in showStartupPopup(); renaming one side alone loses
// that part's styling.
const QString kPopupStyle = QStringLiteral(
    "QWidget#startupToast { background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 rgba(14,22,40,232), "
    "stop:1 rgba(10,16,30,228)); border: 1px solid rgba(126,182,255,165); border-radius: 12px;}"
    "QLabel#toastTitle { color:#f4f8ff; font-size:14px; font-weight:700; }"
    "QLabel#toastText { color:#c4d7f7; font-size:12px; }"
    "QToolButton#toastClose { background: rgba(30,44,72,180); border: 1px solid rgba(140,180,240,140); "
    "border-radius: 7px; min-width: 20px; min-height: 20px; color:#e4f0ff; font-weight:700;}"
    "QToolButton#toastClose:hover { background: rgba(210,74,85,190); border-color: rgba(255,188,192,220);}");

// Its panel and rounded corners come from the style sheet.
class StartupPopup : public QWidget
{
public:
    StartupPopup() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {}

protected:
    // A QWidget subclass does not draw its style sheet background by itself, so the panel has to
    // be painted here.
    void paintEvent(QPaintEvent *) override { paintStyledBackground(this); }
};

} // namespace

QWidget *showStartupPopup()
{
    auto *popup = new StartupPopup;
    // Set before the window is first shown, so that the area outside the rounded corners can be
    // see-through.
    popup->setAttribute(Qt::WA_TranslucentBackground);
    popup->setAttribute(Qt::WA_ShowWithoutActivating);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setObjectName(QStringLiteral("startupToast"));
    popup->setStyleSheet(kPopupStyle);

    auto *column = new QVBoxLayout(popup);
    column->setContentsMargins(12, 10, 10, 10);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Starting Veyra Premium Optimizer"), popup);
    title->setObjectName(QStringLiteral("toastTitle"));
    auto *close = new QToolButton(popup);
    close->setObjectName(QStringLiteral("toastClose"));
    close->setText(QStringLiteral("x"));
    close->setCursor(Qt::PointingHandCursor);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(close);
    column->addLayout(header);

    auto *text = new QLabel(QStringLiteral("Please wait 10-15 seconds. EXE launch depends on your PC config."), popup);
    text->setObjectName(QStringLiteral("toastText"));
    text->setWordWrap(true);
    column->addWidget(text);

    // The size comes before the placement, which subtracts the popup's width.
    popup->resize(kWidth, kHeight);
    placeStartupPopup(popup);

    QObject::connect(close, &QToolButton::clicked, popup, &QWidget::close);
    // As a child of the popup, the timer dies with it, so an early click on the button leaves no
    // timeout behind.
    auto *lifetime = new QTimer(popup);
    lifetime->setObjectName(QStringLiteral("startupToastLifetime"));
    lifetime->setSingleShot(true);
    // Qt's default coarse timer may be off by 5%, which is half a second over this lifetime.
    lifetime->setTimerType(Qt::PreciseTimer);
    QObject::connect(lifetime, &QTimer::timeout, popup, &QWidget::close);
    lifetime->start(kLifetimeMs);

    popup->show();
    return popup;
}

void placeStartupPopup(QWidget *popup)
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    // screenAt() gives null when the cursor's position lies on no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // QRect::right() is left + width - 1. On a 1920-pixel-wide area at the origin, a 340-pixel
    // popup goes to x = 1919 - 340 - 16 = 1563, y = 16. The available geometry leaves out space
    // reserved by panels and taskbars.
    popup->move(area.right() - popup->width() - kEdgeGap, area.top() + kEdgeGap);
}
