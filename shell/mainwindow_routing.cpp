// Every toast goes through the one manager: action outcomes, the maintenance
// library's announcements (from any thread) and the process watcher's requests.

#include "shell/mainwindow.h"

#include "core/optimizer_core.h"
#include "toast/desktop_toast_manager.h"

#include <QComboBox>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QTextEdit>

#include <algorithm>
#include <string>

namespace {

constexpr int kDefaultOffset = 16;

QString stateText(bool running, bool success)
{
    if (running)
        return QStringLiteral("Running...");
    return success ? QStringLiteral("Done [OK]") : QStringLiteral("Failed [X]");
}

DesktopToastManager::Position positionFromIndex(int index)
{
    return static_cast<DesktopToastManager::Position>(
        std::clamp(index, int(DesktopToastManager::TopRight), int(DesktopToastManager::BottomCenter)));
}

int sliderValue(const QSlider *slider)
{
    return slider ? slider->value() : kDefaultOffset;
}

// The window whose bridge is installed; only it may take the bridge down.
MainWindow *g_bridgeOwner = nullptr;

} // namespace

// A result replaces the oldest "Running..." toast of the same action, so two
// presses of one button are answered in the order they were made.
void MainWindow::showActionToast(const QString &title, const QString &text, bool running, bool success)
{
    if (!toastManager)
        return;
    if (!running)
        toastManager->closeWaiting(title);
    toastManager->showToast(title, text, stateText(running, success), success, !running);
}

void MainWindow::onProcessWatcherToast(const QString &title, const QString &text, const QString &state,
                                       bool success, bool autoDismiss)
{
    if (!toastManager)
        return;
    toastManager->showToast(title, text, state, success, autoDismiss);
    log(title + QStringLiteral(": ") + text);
}

void MainWindow::onNotifPositionChanged(int index)
{
    if (toastManager)
        toastManager->setPosition(positionFromIndex(index));
}

void MainWindow::onNotifOffsetXChanged(int value)
{
    if (toastManager)
        toastManager->setOffset(value, sliderValue(notifOffsetYSlider));
}

void MainWindow::onNotifOffsetYChanged(int value)
{
    if (toastManager)
        toastManager->setOffset(sliderValue(notifOffsetXSlider), value);
}

void MainWindow::onShowLogFromToast()
{
    if (!activityLogView)
        return;
    activityLogView->setFocus(Qt::OtherFocusReason);
    QScrollBar *bar = activityLogView->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void MainWindow::applyNotificationSettings()
{
    if (!toastManager)
        return;
    toastManager->setPosition(positionFromIndex(notifPositionCombo ? notifPositionCombo->currentIndex() : 0));
    toastManager->setOffset(sliderValue(notifOffsetXSlider), sliderValue(notifOffsetYSlider));
    toastManager->setOffset(sliderValue(notifOffsetXSlider), sliderValue(notifOffsetYSlider));
}

// The library calls this on the thread of the announcing operation, holding its
// lock: convert, post and return. The posted call belongs to the window, so it
// is dropped with it; the guard covers the call already running when it goes.
void MainWindow::installToastBridge()
{
    const QPointer<MainWindow> guard(this);
    MainWindow *window = this;
    OptimizerCore::setToastCallback(
        [guard, window](const std::string &title, const std::string &text, bool running, bool success) {
            const QString titleText = QString::fromStdString(title);
            const QString bodyText = QString::fromStdString(text);
            QMetaObject::invokeMethod(
                window,
                [guard, titleText, bodyText, running, success] {
                    if (guard)
                        guard->showActionToast(titleText, bodyText, running, success);
                },
                Qt::QueuedConnection);
        });
    g_bridgeOwner = this;
}

// Waits for a call in progress (the library holds its lock through it), so no
// announcement can reach this window once it is gone.
void MainWindow::removeToastBridge()
{
    if (g_bridgeOwner != this)
        return;
    OptimizerCore::setToastCallback({});
    g_bridgeOwner = nullptr;
}
