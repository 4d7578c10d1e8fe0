/*
 * Checks the sidebar strip, which widens under the cursor, marks the selected item with a sliding
 * indicator and reports clicks. Tests drive it through setters and synthetic enter, leave and
 * mouse events, then wait for the strip's animations to settle before comparing. Clicking and
 * selecting are separate steps: a click only emits the item's id, and the selection moves when
 * setCurrentIndex() is called.
 */
#include "shell/sidebarnav.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int kItems = 8;

// Returns null if the window never becomes exposed, so callers check the result before using it.
// Ids run from 0 in the order of adding, which lets tests use an id as a position in navButtons().
std::unique_ptr<AnimatedNav> makeNav(int items = kItems)
{
    auto nav = std::make_unique<AnimatedNav>();
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
    for (int id = 0; id < items; ++id)
        nav->addItem(QStringLiteral("Item %1").arg(id), icon, id);
    nav->resize(nav->width(), 620);
    nav->show();
    if (!QTest::qWaitForWindowExposed(nav.get()))
        return nullptr;
    return nav;
}

// Finds an animation by object name among the direct children only, so one of the same name deeper
// down, in a button for example, is not picked up. The result is null if there is no such name.
QPropertyAnimation *anim(QObject *owner, const char *name)
{
    return owner->findChild<QPropertyAnimation *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// The indicator rests 7 pixels below the top of its button, measured in the strip's coordinates: a
// button at y 100 gives 107. The result follows the current layout, so it has to be worked out
// again after a resize.
double indicatorTargetFor(SidebarNav *nav, int index)
{
    NavButton *button = nav->navButtons().at(index);
    return button->mapTo(nav, QPoint(0, 0)).y() + 7.0;
}

// Delivers the event directly, whatever the real cursor is doing. sendEvent() returns after the
// widget has handled it, so callers can check the new state on the next line.
void sendEnter(QWidget *w)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(w, &enter);
}

void sendLeave(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

// Counts instead of stopping at the first, so that two buttons lit at once would be noticed.
int activeCount(SidebarNav *nav)
{
    int n = 0;
    for (NavButton *b : nav->navButtons())
        n += b->isActive() ? 1 : 0;
    return n;
}

} // namespace

class TestSidebarNav : public QObject
{
    Q_OBJECT

private slots:
    void freshStrip();
    void clickOnlyEmits();
    void selectionMovesIndicator();
    void selectionBeforeShowAligns();
    void sameIndexRestartsNothing();
    void unknownIndexDeactivatesAll();
    void widths_data();
    void widths();
    void reenterWithinDelayKeepsExpanded();
    void leaveCollapsesAfterDelay();
    void pressDraggedOutEmitsNoClick();
    void lateItemsFollowStripState_data();
    void lateItemsFollowStripState();
    void spotlightFollowsCursor();
    void accentReachesEveryButton();
    void settersClamp();
};

// The strip is never shown here, so these are the values set by construction. Equal minimum and
// maximum widths mean a fixed width of 82, and -1 means that nothing is selected yet.
void TestSidebarNav::freshStrip()
{
    AnimatedNav nav;
    QCOMPARE(nav.objectName(), QStringLiteral("sidebar"));
    QCOMPARE(nav.currentIndex(), -1);
    QVERIFY(!nav.isExpanded());
    QCOMPARE(nav.minimumWidth(), 82);
    QCOMPARE(nav.maximumWidth(), 82);
    QCOMPARE(nav.accentColor(), QColor(102, 217, 255));
    QCOMPARE(nav.spotlightPos(), QPointF(12, 60));
    auto *badge = nav.findChild<QLabel *>();
    QVERIFY(badge);
    QCOMPARE(badge->text(), QStringLiteral("VXR"));
    QVERIFY(qobject_cast<SidebarNav *>(&nav));
}

void TestSidebarNav::clickOnlyEmits()
{
    auto nav = makeNav();
    QVERIFY(nav);
    nav->setCurrentIndex(1);
    // Waits for the indicator to come to rest, so that any later movement could only be caused by
    // the click.
    QTRY_COMPARE(anim(nav.get(), "indicatorAnim")->state(), QAbstractAnimation::Stopped);
    const double indicatorBefore = nav->indicatorY();

    QSignalSpy spy(nav.get(), &SidebarNav::navSelected);
    NavButton *target = nav->navButtons().at(5);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 5);
    // The selection is the receiver's business.
    QCOMPARE(nav->currentIndex(), 1);
    QVERIFY(!target->isActive());
    QVERIFY(nav->navButtons().at(1)->isActive());
    QCOMPARE(anim(nav.get(), "indicatorAnim")->state(), QAbstractAnimation::Stopped);
    QCOMPARE(nav->indicatorY(), indicatorBefore);

    // Only the left button clicks.
    QTest::mouseClick(target, Qt::RightButton, {}, target->rect().center());
    QCOMPARE(spy.count(), 1);
}

// Moves the selection from the first item to the seventh and follows the indicator there. The
// Running check comes before the event loop turns, so the animation has to start inside
// setCurrentIndex().
void TestSidebarNav::selectionMovesIndicator()
{
    auto nav = makeNav();
    QVERIFY(nav);
    nav->setCurrentIndex(0);
    QTRY_COMPARE(nav->indicatorY(), indicatorTargetFor(nav.get(), 0));

    nav->setCurrentIndex(6);
    QCOMPARE(nav->currentIndex(), 6);
    QCOMPARE(activeCount(nav.get()), 1);
    QVERIFY(nav->navButtons().at(6)->isActive());
    QCOMPARE(anim(nav.get(), "indicatorAnim")->state(), QAbstractAnimation::Running);
    QTRY_COMPARE_WITH_TIMEOUT(nav->indicatorY(), indicatorTargetFor(nav.get(), 6), 1000);

    // A resize realigns without animating.
    nav->resize(nav->width(), 700);
    // Nothing is awaited after the resize: the indicator must already be in place when resize()
    // returns.
    QCOMPARE(anim(nav.get(), "indicatorAnim")->state(), QAbstractAnimation::Stopped);
    QCOMPARE(nav->indicatorY(), indicatorTargetFor(nav.get(), 6));
}

void TestSidebarNav::selectionBeforeShowAligns()
{
    // The main window selects its first page before the window is shown.
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *nav = new AnimatedNav(&window);
    row->addWidget(nav);
    row->addWidget(new QWidget(&window), 1);
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_TrashIcon);
    for (int id = 0; id < kItems; ++id)
        nav->addItem(QStringLiteral("Item %1").arg(id), icon, id);
    // The buttons have no final positions yet, so a target computed now would be wrong once the
    // layout runs. The strip has to correct the indicator when it is laid out.
    nav->setCurrentIndex(2);
    window.resize(900, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(nav->indicatorY(), indicatorTargetFor(nav, 2), 1000);
    // Guards the comparison above: with all buttons still at y 0 both sides would be 7, and the
    // test would pass without proving anything.
    QVERIFY(indicatorTargetFor(nav, 2) > 100.0); // below the badge and two buttons
    QCOMPARE(nav->width(), 82);
}

// Repeats the same selection twice, once while the indicator is moving and once after it has
// settled. Neither may start the animation again.
void TestSidebarNav::sameIndexRestartsNothing()
{
    auto nav = makeNav();
    QVERIFY(nav);
    QPropertyAnimation *indicator = anim(nav.get(), "indicatorAnim");

    nav->setCurrentIndex(4);
    // Lets the animation get some way, so that a restart would show as a current time below the
    // one noted here.
    QTest::qWait(60);
    const int elapsed = indicator->currentTime();
    QVERIFY(elapsed > 0);
    nav->setCurrentIndex(4);
    QCOMPARE(indicator->state(), QAbstractAnimation::Running);
    QVERIFY(indicator->currentTime() >= elapsed); // not restarted from 0

    QTRY_COMPARE(indicator->state(), QAbstractAnimation::Stopped);
    const double settled = nav->indicatorY();
    nav->setCurrentIndex(4);
    QCOMPARE(indicator->state(), QAbstractAnimation::Stopped);
    QCOMPARE(nav->indicatorY(), settled);
    QCOMPARE(activeCount(nav.get()), 1);
}

// An id without a button is still stored as the current index, but no button lights up. The
// indicator has no target, so it stays beside item 2.
void TestSidebarNav::unknownIndexDeactivatesAll()
{
    auto nav = makeNav();
    QVERIFY(nav);
    nav->setCurrentIndex(2);
    QTRY_COMPARE(anim(nav.get(), "indicatorAnim")->state(), QAbstractAnimation::Stopped);
    const double y = nav->indicatorY();

    nav->setCurrentIndex(42);
    QCOMPARE(nav->currentIndex(), 42);
    QCOMPARE(activeCount(nav.get()), 0);
    QCOMPARE(anim(nav.get(), "indicatorAnim")->state(), QAbstractAnimation::Stopped);
    QCOMPARE(nav->indicatorY(), y);
}

// In both states the buttons are 20 pixels narrower than the strip: 82 and 62, 190 and 170. The
// collapsed row asks for the state the strip is already in.
void TestSidebarNav::widths_data()
{
    QTest::addColumn<bool>("expand");
    QTest::addColumn<bool>("animate");
    QTest::addColumn<int>("stripWidth");
    QTest::addColumn<int>("buttonWidth");

    QTest::newRow("collapsed") << false << false << 82 << 62;
    QTest::newRow("expanded at once") << true << false << 190 << 170;
    QTest::newRow("expanded, animated") << true << true << 190 << 170;
}

void TestSidebarNav::widths()
{
    QFETCH(bool, expand);
    QFETCH(bool, animate);
    QFETCH(int, stripWidth);
    QFETCH(int, buttonWidth);

    auto nav = makeNav();
    QVERIFY(nav);
    nav->setExpanded(expand, animate);
    QTRY_COMPARE_WITH_TIMEOUT(nav->width(), stripWidth, 1000);
    // Once the width has settled the limits must match it again, or a surrounding layout could
    // stretch or squeeze the strip.
    QCOMPARE(nav->minimumWidth(), stripWidth);
    QCOMPARE(nav->maximumWidth(), stripWidth);
    for (NavButton *b : nav->navButtons()) {
        // The real width arrives with the layout and may take a moment; the size hint and the
        // expanded flag must be right without waiting.
        QTRY_COMPARE(b->width(), buttonWidth);
        QCOMPARE(b->sizeHint(), QSize(buttonWidth, 54));
        QCOMPARE(b->isExpanded(), expand);
    }
}

void TestSidebarNav::reenterWithinDelayKeepsExpanded()
{
    auto nav = makeNav();
    QVERIFY(nav);
    sendEnter(nav.get());
    QVERIFY(nav->isExpanded());
    // Waits for the full width before leaving, so that a stopped width animation at the end means
    // that no collapse was started.
    QTRY_COMPARE_WITH_TIMEOUT(nav->width(), 190, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(nav->spotlightAlpha(), 1.0, 1000);

    auto *timer = nav->findChild<QTimer *>(QStringLiteral("collapseTimer"));
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 160);
    sendLeave(nav.get());
    QVERIFY(timer->isActive());
    // 30 ms is well inside the 160 ms delay, so the timer is still pending when the cursor comes
    // back and must be stopped.
    QTest::qWait(30);
    sendEnter(nav.get());
    QVERIFY(!timer->isActive());

    // Well past the 160 ms the strip never started collapsing.
    QTest::qWait(250);
    QVERIFY(nav->isExpanded());
    QCOMPARE(nav->width(), 190);
    QCOMPARE(anim(nav.get(), "widthAnim")->state(), QAbstractAnimation::Stopped);
}

// Leaving only starts the delay, so the strip is still expanded right after the event. When the
// delay has passed the flag changes first, and the width, the spotlight and the button texts then
// run down to their collapsed values.
void TestSidebarNav::leaveCollapsesAfterDelay()
{
    auto nav = makeNav();
    QVERIFY(nav);
    sendEnter(nav.get());
    QTRY_COMPARE_WITH_TIMEOUT(nav->width(), 190, 1000);

    sendLeave(nav.get());
    QVERIFY(nav->isExpanded()); // not yet
    QTRY_VERIFY_WITH_TIMEOUT(!nav->isExpanded(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(nav->width(), 82, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(nav->spotlightAlpha(), 0.0, 1000);
    for (NavButton *b : nav->navButtons())
        QTRY_COMPARE(b->textOpacity(), 0.0);
}

void TestSidebarNav::pressDraggedOutEmitsNoClick()
{
    auto nav = makeNav();
    QVERIFY(nav);
    NavButton *button = nav->navButtons().at(3);
    QSignalSpy clicked(button, &NavButton::clicked);
    QSignalSpy selected(nav.get(), &SidebarNav::navSelected);

    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    // 2.0 is the full depth of a pressed button. Waiting for it makes sure there is something to
    // rise from when the button is let go.
    QTRY_COMPARE(button->pressOffset(), 2.0);

    // A point 30 pixels past the right edge at half height. The release still goes to the pressed
    // button, which has to see that the point lies outside and emit nothing.
    const QPoint outside(button->width() + 30, button->height() / 2);
    QTest::mouseRelease(button, Qt::LeftButton, {}, outside);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(selected.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(button->pressOffset(), 0.0, 1000);

    // Leaving while held also lets the body rise again.
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    QTRY_COMPARE(button->pressOffset(), 2.0);
    // Only the button gets the leave event, with the mouse button still held, so the rise cannot
    // be put down to a release.
    sendLeave(button);
    QTRY_COMPARE_WITH_TIMEOUT(button->pressOffset(), 0.0, 1000);
    QTest::mouseRelease(button, Qt::LeftButton, {}, outside);
    QCOMPARE(clicked.count(), 0);
}

void TestSidebarNav::lateItemsFollowStripState_data()
{
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<double>("opacity");

    QTest::newRow("expanded") << true << 1.0;
    QTest::newRow("collapsed") << false << 0.0;
}

// Adds an item after the strip has taken its state, so the new button has to adopt that state on
// its own. Its id is 9 while its position is 2, which shows that the signal carries the id and not
// the position.
void TestSidebarNav::lateItemsFollowStripState()
{
    QFETCH(bool, expanded);
    QFETCH(double, opacity);

    auto nav = makeNav(2);
    QVERIFY(nav);
    nav->setExpanded(expanded, false);
    nav->addItem(QStringLiteral("Late"), QIcon(), 9);
    NavButton *late = nav->navButtons().last();
    QCOMPARE(late->text(), QStringLiteral("Late"));
    QCOMPARE(nav->navItemIds().last(), 9);
    QCOMPARE(late->isExpanded(), expanded);
    QTRY_COMPARE_WITH_TIMEOUT(late->textOpacity(), opacity, 1000);

    QSignalSpy spy(nav.get(), &SidebarNav::navSelected);
    // A child added to a window already on screen becomes visible only when the event loop runs,
    // and the click needs a visible button.
    QTRY_VERIFY(late->isVisible());
    QTest::mouseClick(late, Qt::LeftButton, {}, late->rect().center());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 9);
}

void TestSidebarNav::spotlightFollowsCursor()
{
    auto nav = makeNav();
    QVERIFY(nav);
    // Let the strip finish widening first, so the spotlight's x is stable.
    sendEnter(nav.get());
    QTRY_COMPARE_WITH_TIMEOUT(nav->width(), 190, 1000);
    QTest::mouseMove(nav.get(), QPoint(20, nav->height() - 20));
    // Only the height follows the cursor. The spotlight stays in the middle of the strip, at 190 /
    // 2 = 95, although the cursor is at x 20.
    QTRY_COMPARE(nav->spotlightPos(), QPointF(95, nav->height() - 20));

    // Moves over a button reach the strip too.
    NavButton *button = nav->navButtons().at(4);
    const QPoint overButton = button->mapTo(nav.get(), button->rect().center());
    QTest::mouseMove(nav.get(), overButton);
    QTRY_COMPARE(nav->spotlightPos().y(), double(overButton.y()));
    QCOMPARE(nav->spotlightPos().x(), 95.0);
}

// The colour has to reach the buttons that exist when it is set, and also one added afterwards, so
// the strip must remember it.
void TestSidebarNav::accentReachesEveryButton()
{
    auto nav = makeNav(3);
    QVERIFY(nav);
    const QColor accent = QColor::fromHsv(120, 200, 230);
    nav->setAccentColor(accent);
    QCOMPARE(nav->accentColor(), accent);
    for (NavButton *b : nav->navButtons())
        QCOMPARE(b->accentColor(), accent);
    nav->addItem(QStringLiteral("Late"), QIcon(), 3);
    QCOMPARE(nav->navButtons().last()->accentColor(), accent);
}

// Works on a plain SidebarNav and a lone button, neither of them shown. Spotlight alpha and hover
// strength are held between 0 and 1, the press offset between 0 and 2, and text opacity does not
// fall below 0. The indicator position takes any value, negative ones included.
void TestSidebarNav::settersClamp()
{
    SidebarNav nav;
    nav.setSpotlightAlpha(1.8);
    QCOMPARE(nav.spotlightAlpha(), 1.0);
    nav.setSpotlightAlpha(-1);
    QCOMPARE(nav.spotlightAlpha(), 0.0);
    nav.setIndicatorY(-25.5); // not clamped
    QCOMPARE(nav.indicatorY(), -25.5);

    NavButton button(QStringLiteral("X"), QIcon());
    button.setHoverStrength(3);
    QCOMPARE(button.hoverStrength(), 1.0);
    button.setPressOffset(5);
    QCOMPARE(button.pressOffset(), 2.0);
    button.setPressOffset(-1);
    QCOMPARE(button.pressOffset(), 0.0);
    button.setTextOpacity(-0.5);
    QCOMPARE(button.textOpacity(), 0.0);
    // Without a focus policy a click on a button does not take the keyboard focus from the page in
    // use.
    QCOMPARE(button.focusPolicy(), Qt::NoFocus);
    QCOMPARE(button.minimumHeight(), 54);
}

// Supplies the QApplication that the widgets and the standard icons in makeNav() depend on.
QTEST_MAIN(TestSidebarNav)
#include "tst_sidebarnav.moc"
