/*
 * Checks the chain from a bound widget's events to the glow of the frame around it. Hover and
 * focus events move two counters, the counters and mouse presses choose a mode (Idle, Hover or
 * Focus), the mode sets a strength level the frame animates to, and strength and mode together
 * shape the shadow. Counters and mode change at once, so they can be compared directly after an
 * event sent by hand, while the strength needs time and is polled. The shadow mapping is tested
 * apart from the events, with the animation stopped.
 */
#include "effects/glowframe.h"

#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVariantAnimation>
#include <QtTest>

#include <memory>

namespace {

QGraphicsDropShadowEffect *shadowOf(QWidget *w)
{
    return qobject_cast<QGraphicsDropShadowEffect *>(w->graphicsEffect());
}

// A launch-panel-like frame with two bound buttons, shown so that the cursor
// produces real Enter/HoverEnter pairs.
struct Panel
{
    // The window owns the frame and buttons through Qt parenting, so the raw pointers below are
    // valid as long as the panel and are never deleted by hand.
    QWidget window;
    GlowFrame *frame = nullptr;
    QPushButton *signIn = nullptr;
    QPushButton *exit = nullptr;

    Panel()
    {
        window.resize(400, 200);
        frame = new GlowFrame(&window);
        frame->setGeometry(20, 20, 360, 160);
        auto *row = new QHBoxLayout(frame);
        signIn = new QPushButton(QStringLiteral("Sign In"), frame);
        exit = new QPushButton(QStringLiteral("Exit"), frame);
        row->addWidget(signIn);
        row->addWidget(exit);
        // Bound without focus awareness, so a button that gets keyboard focus when the window is
        // shown cannot turn the mode to Focus in a test about hovering.
        frame->bindInteractive(signIn, false);
        frame->bindInteractive(exit, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    QPoint centreOf(QWidget *w) const { return w->mapTo(&window, w->rect().center()); }
};

} // namespace

class TestGlowFrame : public QObject
{
    Q_OBJECT

private slots:
    void freshFrame();
    void strengthDrivesShadow_data();
    void strengthDrivesShadow();
    void hoverCountersStayBalanced();
    void pressGivesHoverUnlessFocused_data();
    void pressGivesHoverUnlessFocused();
    void focusOutNeverGoesNegative();
};

void TestGlowFrame::freshFrame()
{
    GlowFrame frame;
    QCOMPARE(frame.objectName(), QStringLiteral("loginPanel"));
    QCOMPARE(frame.frameShape(), QFrame::NoFrame);
    QVERIFY(!frame.autoFillBackground());
    QVERIFY(frame.testAttribute(Qt::WA_Hover));
    QCOMPARE(frame.glowMode(), GlowFrame::Idle);
    QCOMPARE(frame.glowStrength(), 0.0);
    auto *shadow = shadowOf(&frame);
    QVERIFY(shadow);
    QCOMPARE(shadow->offset(), QPointF(0, 6));
    QCOMPARE(shadow->blurRadius(), 30.0);
    QCOMPARE(shadow->color(), QColor(80, 140, 255, 90));

    // The button has no parent: a widget can be bound without being a child of the frame.
    QPushButton button;
    frame.bindInteractive(&button, true);
    QCOMPARE(button.property("glowFocusAware").toBool(), true);
    QVERIFY(button.testAttribute(Qt::WA_Hover));
    QVERIFY(button.hasMouseTracking());
    frame.bindInteractive(nullptr, true); // ignored
}

void TestGlowFrame::strengthDrivesShadow_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("offsetY");
    QTest::addColumn<double>("blur");
    QTest::addColumn<int>("alpha");

    // At strength s the offset is 6 - 2s. Blur is 30 + 10s and alpha 90 + 65s for Hover, against
    // 30 + 14s and 90 + 90s for Focus. Half strength in Hover gives 5, 35 and 90 + 32.5 = 122.5,
    // which is expected as 122, so the alpha drops its fraction.
    QTest::newRow("1.5 clamps, hover") << int(GlowFrame::Hover) << 1.5 << 1.0 << 4.0 << 40.0 << 155;
    QTest::newRow("1.5 clamps, focus") << int(GlowFrame::Focus) << 1.5 << 1.0 << 4.0 << 44.0 << 180;
    QTest::newRow("negative clamps") << int(GlowFrame::Idle) << -0.5 << 0.0 << 6.0 << 30.0 << 90;
    QTest::newRow("half, hover") << int(GlowFrame::Hover) << 0.5 << 0.5 << 5.0 << 35.0 << 122;
    QTest::newRow("half, focus") << int(GlowFrame::Focus) << 0.5 << 0.5 << 5.0 << 37.0 << 135;
}

void TestGlowFrame::strengthDrivesShadow()
{
    QFETCH(int, mode);
    QFETCH(double, input);
    QFETCH(double, stored);
    QFETCH(double, offsetY);
    QFETCH(double, blur);
    QFETCH(int, alpha);

    GlowFrame frame;
    frame.setGlowMode(GlowFrame::GlowMode(mode));
    // Stopped so that the animation towards the mode's own level cannot overwrite the strength set
    // below.
    frame.findChild<QVariantAnimation *>(QStringLiteral("glowAnim"))->stop();
    QCOMPARE(frame.glowMode(), GlowFrame::GlowMode(mode));

    frame.setGlowStrength(input);
    QCOMPARE(frame.glowStrength(), stored);
    auto *shadow = shadowOf(&frame);
    QCOMPARE(shadow->offset(), QPointF(0, offsetY));
    QCOMPARE(shadow->blurRadius(), blur);
    QCOMPARE(shadow->color(), QColor(80, 140, 255, alpha));
}

void TestGlowFrame::hoverCountersStayBalanced()
{
    Panel panel;
    // Parks the cursor outside the frame, which starts at (20, 20), so the count begins at 0
    // wherever the pointer was before.
    QTest::mouseMove(&panel.window, QPoint(5, 5));
    QCOMPARE(panel.frame->hoverCount(), 0);

    QTest::mouseMove(&panel.window, panel.centreOf(panel.signIn));
    QTRY_COMPARE(panel.frame->hoverCount(), 2); // Enter and HoverEnter
    QCOMPARE(panel.frame->glowMode(), GlowFrame::Hover);
    QTRY_COMPARE_WITH_TIMEOUT(panel.frame->glowStrength(), 0.62, 1000);

    // Straight onto the other bound button: leave then enter.
    QTest::mouseMove(&panel.window, panel.centreOf(panel.exit));
    // Still 2 and not 4: the button left behind takes back its own two counts as the new one adds
    // two.
    QTRY_COMPARE(panel.frame->hoverCount(), 2);
    QCOMPARE(panel.frame->glowMode(), GlowFrame::Hover);
    // The brief Idle restarts from the current strength, so the glow barely dips.
    QVERIFY(panel.frame->glowStrength() > 0.5);

    // Off the frame's widgets entirely.
    QTest::mouseMove(&panel.window, QPoint(5, 5));
    QTRY_COMPARE(panel.frame->hoverCount(), 0);
    QCOMPARE(panel.frame->glowMode(), GlowFrame::Idle);
    // Idle after a hover settles at 0.25, unlike the 0.0 of a frame that has never changed mode.
    QTRY_COMPARE_WITH_TIMEOUT(panel.frame->glowStrength(), 0.25, 1000);

    // A stray leave never drives the count below zero.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel.exit, &leave);
    QCOMPARE(panel.frame->hoverCount(), 0);
}

void TestGlowFrame::pressGivesHoverUnlessFocused_data()
{
    QTest::addColumn<bool>("focusAware");
    QTest::addColumn<int>("focusCount");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("level");

    // The same focus-in and press are sent in both rows. Without focus awareness the focus is not
    // counted and the press brings Hover at 0.62; with it the count is 1 and the press leaves
    // Focus at 1.0.
    QTest::newRow("not focus-aware") << false << 0 << int(GlowFrame::Hover) << 0.62;
    QTest::newRow("focus-aware") << true << 1 << int(GlowFrame::Focus) << 1.0;
}

void TestGlowFrame::pressGivesHoverUnlessFocused()
{
    QFETCH(bool, focusAware);
    QFETCH(int, focusCount);
    QFETCH(int, mode);
    QFETCH(double, level);

    GlowFrame frame;
    // Declared after its parent, so it is destroyed first and takes itself off the frame's
    // children. The other way round, the frame would try to delete an object on the stack.
    QLineEdit field(&frame);
    frame.bindInteractive(&field, focusAware);

    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&field, &focusIn);
    QCOMPARE(frame.focusCount(), focusCount);

    QTest::mousePress(&field, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(frame.glowMode(), GlowFrame::GlowMode(mode));
    QTRY_COMPARE_WITH_TIMEOUT(frame.glowStrength(), level, 1000);
    QTest::mouseRelease(&field, Qt::LeftButton, {}, QPoint(3, 3));
}

void TestGlowFrame::focusOutNeverGoesNegative()
{
    GlowFrame frame;
    QLineEdit field(&frame);
    frame.bindInteractive(&field, true);

    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &focusIn);
    QCOMPARE(frame.glowMode(), GlowFrame::Focus);
    QCoreApplication::sendEvent(&field, &focusOut);
    // The second focus-out has no focus-in to match; the count stays at 0 instead of reaching -1.
    QCoreApplication::sendEvent(&field, &focusOut);
    QCOMPARE(frame.focusCount(), 0);
    QCOMPARE(frame.glowMode(), GlowFrame::Idle);
}

QTEST_MAIN(TestGlowFrame)
#include "tst_glowframe.moc"
