/*
 * Builds a notification popup, fills it with a title, text and result state, and animates it in
 * and out. setPayload belongs before the first show, because it sizes the widget to its text and
 * callers place it by that size. The close button and the end of animateHide both emit
 * closeRequested; nothing here hides or deletes the widget, so the receiver of that signal must.
 */
#include "toast/desktop_toast.h"

#include "effects/styledbackground.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPoint>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The selectors match the object names set in the constructor. A name changed on one side only
// loses its styling without any error.
const char *const kToastStyleSheet =
    "QWidget#desktopToast{background:rgba(7,16,32,225);border:1px solid rgba(165,205,255,180);"
    "border-radius:12px;}"
    "QLabel#toastTitle{font-weight:700;color:#eef7ff;}"
    "QLabel#toastText{color:#d3e8ff;}"
    "QLabel#toastState{font-weight:600;color:#91beff;}"
    "QPushButton#toastClose{background:rgba(255,255,255,24);border:1px solid rgba(210,228,255,120);"
    "border-radius:4px;color:#fff;}"
    "QPushButton#toastClose:hover{background:rgba(255,255,255,42);}";

const char *const kSuccessStateStyle = "color:#8ff8c0;";
const char *const kFailureStateStyle = "color:#ff9ca3;";

constexpr int kToastWidth = 330;
constexpr int kShowDurationMs = 200;
constexpr int kHideDurationMs = 170;

} // namespace

DesktopToast::DesktopToast(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Lets the desktop show through the panel's alpha and outside its rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("desktopToast"));
    setFixedWidth(kToastWidth);

    iconLabel = new QLabel(this);
    iconLabel->setFixedSize(18, 18);

    headingLabel = new QLabel(this);
    headingLabel->setObjectName(QStringLiteral("toastTitle"));

    bodyLabel = new QLabel(this);
    bodyLabel->setObjectName(QStringLiteral("toastText"));
    bodyLabel->setWordWrap(true);

    stateLabel = new QLabel(this);
    stateLabel->setObjectName(QStringLiteral("toastState"));

    closeButton = new QPushButton(QStringLiteral("x"), this);
    closeButton->setObjectName(QStringLiteral("toastClose"));
    closeButton->setFixedSize(20, 20);
    closeButton->setCursor(Qt::PointingHandCursor);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    root->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel, 0, Qt::AlignTop);
    header->addWidget(headingLabel, 1);
    header->addWidget(closeButton, 0, Qt::AlignTop);

    root->addLayout(header);
    root->addWidget(bodyLabel);
    root->addWidget(stateLabel);

    setStyleSheet(QString::fromLatin1(kToastStyleSheet));

    connect(closeButton, &QPushButton::clicked, this, [this] { emit closeRequested(this); });
}

void DesktopToast::setPayload(const QString &title, const QString &text, const QString &state, bool success)
{
    headingLabel->setText(title);
    bodyLabel->setText(text);
    stateLabel->setText(state);
    // The label's own style sheet wins over the panel's toastState colour, while the bold weight
    // still comes from the panel's rule.
    stateLabel->setStyleSheet(QString::fromLatin1(success ? kSuccessStateStyle : kFailureStateStyle));

    const QStyle::StandardPixmap icon = success ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning;
    iconLabel->setPixmap(style()->standardIcon(icon).pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off));

    // The width is fixed, so new text changes the height, which the manager reads for stacking.
    adjustSize();
}

QString DesktopToast::title() const
{
    return headingLabel->text();
}

// Qt does not draw a style sheet background for a QWidget subclass by itself; without this
// override only the labels and button would show.
void DesktopToast::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void DesktopToast::animateShow(const QPoint &from, const QPoint &to)
{
    // Position and zero opacity are set before show(), so no opaque frame flashes up at an old
    // place.
    move(from);
    setWindowOpacity(0.0);
    show();

    auto *slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(kShowDurationMs);
    slide->setStartValue(from);
    slide->setEndValue(to);

    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kShowDurationMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);

    // start() returns at once, so slide and fade run side by side. Each animation deletes itself
    // when done, or goes with the toast, its parent.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void DesktopToast::animateHide()
{
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kHideDurationMs);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    // Until the receiver acts on this, the toast is still a shown window, merely at zero opacity.
    connect(fade, &QPropertyAnimation::finished, this, [this] { emit closeRequested(this); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
