/*
 * Drives a real MainWindow with synthetic mouse and hover events, then checks how it reacts:
 * dragging by the title area, the rounded window mask, the hover shadow on a button, and the calls
 * made to the native backdrop service. The platform services are replaced by fakes for the
 * lifetime of the test object, and the backdrop fake records its calls for later comparison. Every
 * test function and data row starts with a window built by init() and ends with cleanup()
 * destroying it, so drag state, performance mode and accent do not carry over through the window.
 */
#include "platform/window_effects.h"
#include "shell/mainwindow.h"

#include "support/fake_platform.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Stands in for the native backdrop service. It records each call in order and reports success
// without touching the window, so a test can check both the number of calls and their arguments.
struct WindowEffects : platform::WindowEffectsServices
{
    std::vector<std::pair<std::uintptr_t, bool>> calls;
    bool applyBackdrop(std::uintptr_t nativeWindow, bool lowMemory) override
    {
        calls.emplace_back(nativeWindow, lowMemory);
        return true;
    }
};

// Mouse events carry explicit global positions: the window moves under the
// cursor during a drag, so positions derived from the widget would drift.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    // The local position is worked out at the moment of sending, from wherever the widget is now.
    // After a drag step has moved the window, the same global point therefore gives a different
    // local point, as it would with a real cursor.
    const QPointF local = target->mapFromGlobal(QPointF(global));
    // The held set describes the state after the event: a press includes its own button, a release
    // leaves it out, and a move passes NoButton as the button with the held ones in the set.
    QMouseEvent event(type, local, local, QPointF(global), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Recognises the combo box by its contents, three entries with "Low Memory" first, and returns
// null if none matches. The tests rely on that order when they use index 0 as the low memory mode.
QComboBox *perfModeCombo(QWidget *root)
{
    for (QComboBox *combo : root->findChildren<QComboBox *>())
        if (combo->count() == 3 && combo->itemText(0) == QLatin1String("Low Memory"))
            return combo;
    return nullptr;
}

// Delivers hover events straight to the widget, so the result does not depend on where the real
// cursor is. Any type other than Enter is sent as a Leave.
void sendEnterLeave(QWidget *widget, QEvent::Type type)
{
    if (type == QEvent::Enter) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), widget->mapToGlobal(QPointF(4, 4)));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

} // namespace

class TestMainWindowChrome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void leftDragMovesByCursorTravel_data();
    void leftDragMovesByCursorTravel();
    void rightPressStartsNoDrag();
    void anyReleaseEndsDrag();
    void titleButtonsStartNoDrag_data();
    void titleButtonsStartNoDrag();
    void doubleClickDoesNothing();
    void maskKeepsRoundedCorners_data();
    void maskKeepsRoundedCorners();
    void hoverLift_data();
    void hoverLift();
    void hoverLiftUsesNewAccent();
    void nativeBackdropFollowsPerformanceMode();

private:
    // Looks a widget up by its Qt object name, at any depth below the window; the result is null
    // when no child has that name.
    QWidget *child(const char *name) { return window->findChild<QWidget *>(QString::fromLatin1(name)); }
    QPushButton *cleanTempButton();

    // Declaration order matters from here on. Each fake precedes the guard that refers to it, and
    // the window comes last, so members are destroyed in reverse: window first, then each guard
    // before its fake.
    fake::Processes processes;
    fake::Installed<platform::ProcessServices> processGuard{processes};
    WindowEffects effects;
    platform::ScopedServiceOverride<platform::WindowEffectsServices> effectsGuard{effects};
    std::unique_ptr<MainWindow> window;
};

void TestMainWindowChrome::initTestCase()
{
    // Runs once, before init() creates the first window, so that paths taken from QStandardPaths
    // point to test locations rather than the user's own.
    QStandardPaths::setTestModeEnabled(true);
    processes.table = {{1, "init"}};
}

void TestMainWindowChrome::init()
{
    // Cleared before the window is built, because construction schedules a backdrop call that
    // nativeBackdropFollowsPerformanceMode() counts from zero.
    effects.calls.clear();
    window = std::make_unique<MainWindow>();
    window->move(200, 150);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestMainWindowChrome::cleanup()
{
    window.reset();
}

QPushButton *TestMainWindowChrome::cleanTempButton()
{
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == QLatin1String("Clean Temp"))
            return button;
    return nullptr;
}

void TestMainWindowChrome::leftDragMovesByCursorTravel_data()
{
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QPoint>("travel");
    QTest::newRow("title bar") << "titleBar" << QPoint(37, 21);
    QTest::newRow("title label") << "titleLabel" << QPoint(-55, 80);
}

void TestMainWindowChrome::leftDragMovesByCursorTravel()
{
    QFETCH(QString, handle);
    QFETCH(QPoint, travel);
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid for the whole child() call.
    QWidget *grip = child(handle.toLatin1().constData());
    QVERIFY(grip);
    const QPoint start = window->pos();
    QPoint cursor = grip->mapToGlobal(QPoint(grip->width() / 2 + 30, grip->height() / 2));
    if (handle == QLatin1String("titleLabel"))
        cursor = grip->mapToGlobal(QPoint(10, grip->height() / 2));

    sendMouse(grip, QEvent::MouseButtonPress, cursor, Qt::LeftButton, Qt::LeftButton);
    // Dividing a QPoint rounds each coordinate, so (37, 21) / 2 gives (19, 11). Using the same
    // expression for the cursor and the expected position keeps the comparison exact.
    sendMouse(grip, QEvent::MouseMove, cursor + travel / 2, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window->pos(), start + travel / 2);
    // This cursor position is measured from the press, not from the previous move. With a travel
    // of 37 the window must end 37 pixels from its start; adding the full travel to the half step
    // would give 56.
    sendMouse(grip, QEvent::MouseMove, cursor + travel, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window->pos(), start + travel);
    sendMouse(grip, QEvent::MouseButtonRelease, cursor + travel, Qt::LeftButton, Qt::NoButton);

    // Released: moving on no longer drags.
    sendMouse(grip, QEvent::MouseMove, cursor + travel + QPoint(50, 50), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window->pos(), start + travel);
}

void TestMainWindowChrome::rightPressStartsNoDrag()
{
    QWidget *bar = child("titleBar");
    const QPoint start = window->pos();
    const QPoint cursor = bar->mapToGlobal(QPoint(bar->width() / 2, 10));
    sendMouse(bar, QEvent::MouseButtonPress, cursor, Qt::RightButton, Qt::RightButton);
    // The left button is reported as held although only a right press was seen. A move handler
    // that looked at the held buttons alone, without a drag begun by a left press, would shift the
    // window here.
    sendMouse(bar, QEvent::MouseMove, cursor + QPoint(40, 40), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    QCOMPARE(window->pos(), start);
}

void TestMainWindowChrome::anyReleaseEndsDrag()
{
    QWidget *bar = child("titleBar");
    const QPoint start = window->pos();
    const QPoint cursor = bar->mapToGlobal(QPoint(bar->width() / 2, 10));
    sendMouse(bar, QEvent::MouseButtonPress, cursor, Qt::LeftButton, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, cursor + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window->pos(), start + QPoint(10, 0));
    // The right button is released while the left is still held. The next move also reports the
    // left button, so the window stays at 10 pixels only if the release itself ended the drag.
    sendMouse(bar, QEvent::MouseButtonRelease, cursor + QPoint(10, 0), Qt::RightButton, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, cursor + QPoint(60, 30), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window->pos(), start + QPoint(10, 0));
}

void TestMainWindowChrome::titleButtonsStartNoDrag_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("minimise") << "titleBtn";
    QTest::newRow("close") << "titleBtnClose";
}

void TestMainWindowChrome::titleButtonsStartNoDrag()
{
    QFETCH(QString, button);
    auto *target = qobject_cast<QToolButton *>(child(button.toLatin1().constData()));
    QVERIFY(target);
    QWidget *bar = child("titleBar");
    const QPoint start = window->pos();
    const QPoint onButton = target->mapToGlobal(target->rect().center());
    sendMouse(target, QEvent::MouseButtonPress, onButton, Qt::LeftButton, Qt::LeftButton);
    // Proves that the press reached the button; otherwise an unmoved window would say nothing
    // about the button keeping the drag from starting.
    QVERIFY(target->isDown());
    // The move goes to both the bar and the button, so a drag begun through either would show. No
    // release is sent, so the button is never clicked and the window should remain visible.
    sendMouse(bar, QEvent::MouseMove, onButton + QPoint(-80, 30), Qt::NoButton, Qt::LeftButton);
    sendMouse(target, QEvent::MouseMove, onButton + QPoint(-80, 30), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(window->pos(), start);
    QVERIFY(window->isVisible());
}

void TestMainWindowChrome::doubleClickDoesNothing()
{
    QWidget *bar = child("titleBar");
    const QRect before = window->geometry();
    const Qt::WindowStates state = window->windowState();
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 10));
    // Lets queued events run first, so that a delayed resize or state change would show up in the
    // comparisons.
    QCoreApplication::processEvents();
    QCOMPARE(window->geometry(), before);
    QCOMPARE(window->windowState(), state);
    QVERIFY(!window->isMaximized());
}

void TestMainWindowChrome::maskKeepsRoundedCorners_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(1300, 900);
    QTest::newRow("wider still") << QSize(1500, 1000);
}

void TestMainWindowChrome::maskKeepsRoundedCorners()
{
    QFETCH(QSize, size);
    window->resize(size);
    // A top-level resize may take effect only after the window system responds, so this waits for
    // the size before the mask is read.
    QTRY_COMPARE(window->size(), size);
    const QRegion mask = window->mask();
    const int w = window->width();
    const int h = window->height();
    QCOMPARE(mask.boundingRect(), QRect(0, 0, w, h));
    // The arcs of a 16-pixel radius: the very corners are cut, their
    // diagonal at 16 - 16/sqrt(2) ~ 4.7 pixels is the edge, 8 pixels in is inside.
    for (const QPoint &corner : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)})
        QVERIFY2(!mask.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
    // Offsets from the far edges mirror the near ones, since the last pixel is w - 1: at width
    // 1300, w - 9 is 1291, matching 8 on the left. The edge midpoints show that only the corners
    // are cut.
    for (const QPoint &inside : {QPoint(8, 8), QPoint(w - 9, 8), QPoint(8, h - 9), QPoint(w - 9, h - 9),
                                 QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w / 2, h / 2)})
        QVERIFY2(mask.contains(inside), qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
    // Pixel (3, 3) has its centre at 3.5, which is 12.5 from the arc centre at 16 on each axis.
    // That is about 17.7 pixels diagonally, beyond the radius of 16, so it is cut.
    QVERIFY(!mask.contains(QPoint(3, 3)));
}

void TestMainWindowChrome::hoverLift_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("lifts");
    QTest::newRow("High") << 2 << true;
    QTest::newRow("Middle") << 1 << true;
    QTest::newRow("Low Memory") << 0 << false;
}

void TestMainWindowChrome::hoverLift()
{
    QFETCH(int, mode);
    QFETCH(bool, lifts);
    QComboBox *combo = perfModeCombo(window.get());
    QVERIFY(combo);
    if (combo->currentIndex() != mode)
        combo->setCurrentIndex(mode);
    QPushButton *button = cleanTempButton();
    QVERIFY(button);
    QCOMPARE(button->property("hoverLift"), QVariant(true));
    QVERIFY(button->testAttribute(Qt::WA_Hover));
    // The effect is created by the first hover, so a button that has not been entered carries
    // none.
    QVERIFY(!button->graphicsEffect());

    // The accent expected while the hue slider is untouched. The comparisons below rebuild it from
    // red, green and blue because QColor equality also compares the colour model, and an HSV
    // colour would not equal an RGB one.
    const QColor accent = QColor::fromHsv(205, 133, 255);
    sendEnterLeave(button, QEvent::Enter);
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(button->graphicsEffect());
    if (!lifts) {
        QVERIFY(!button->graphicsEffect());
        sendEnterLeave(button, QEvent::Leave);
        QVERIFY(!button->graphicsEffect());
        return;
    }
    QVERIFY(shadow);
    QCOMPARE(shadow->offset(), QPointF(0, 4));
    QCOMPARE(shadow->blurRadius(), 26.0);
    QCOMPARE(shadow->color(), QColor(accent.red(), accent.green(), accent.blue(), 85));

    sendEnterLeave(button, QEvent::Leave);
    // Leaving restyles the existing effect instead of replacing it. Checking this first matters,
    // because a widget deletes its old effect when given another, which would leave the shadow
    // pointer dangling.
    QCOMPARE(button->graphicsEffect(), shadow);
    QCOMPARE(shadow->blurRadius(), 16.0);
    QCOMPARE(shadow->color(), QColor(accent.red(), accent.green(), accent.blue(), 45));
}

void TestMainWindowChrome::hoverLiftUsesNewAccent()
{
    QSlider *hue = nullptr;
    for (QSlider *slider : window->findChildren<QSlider *>())
        if (slider->minimum() == 0 && slider->maximum() == 359)
            hue = slider;
    QVERIFY(hue);
    QPushButton *button = cleanTempButton();
    sendEnterLeave(button, QEvent::Enter);
    // The hue changes between Enter and Leave, so the resting shadow must pick up the new accent,
    // and the second Enter must use it too. Only the alpha differs between the two: 45 at rest, 85
    // when hovered.
    hue->setValue(90);
    const QColor accent = QColor::fromHsv(90, 133, 255);
    sendEnterLeave(button, QEvent::Leave);
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(button->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->color(), QColor(accent.red(), accent.green(), accent.blue(), 45));
    sendEnterLeave(button, QEvent::Enter);
    QCOMPARE(shadow->color(), QColor(accent.red(), accent.green(), accent.blue(), 85));
}

void TestMainWindowChrome::nativeBackdropFollowsPerformanceMode()
{
    // The call scheduled at construction runs once the loop runs.
    QTRY_COMPARE(effects.calls.size(), std::size_t(1));
    const auto handle = static_cast<std::uintptr_t>(window->winId());
    QVERIFY(handle != 0);
    QCOMPARE(effects.calls.at(0), std::make_pair(handle, false));

    QComboBox *combo = perfModeCombo(window.get());
    // A combo box signals only a real change of index, so the sequence 0, 1, 2 makes each step
    // count. With the initial call that gives four entries, flagged false, true, false, false.
    // They are compared without waiting, so a mode change must call the service before
    // setCurrentIndex() returns.
    combo->setCurrentIndex(0);
    combo->setCurrentIndex(1);
    combo->setCurrentIndex(2);
    QCOMPARE(effects.calls.size(), std::size_t(4));
    QCOMPARE(effects.calls.at(1), std::make_pair(handle, true));
    QCOMPARE(effects.calls.at(2), std::make_pair(handle, false));
    QCOMPARE(effects.calls.at(3), std::make_pair(handle, false));
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TestMainWindowChrome)
#include "tst_mainwindow_chrome.moc"
