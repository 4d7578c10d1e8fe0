/*
 * Exercises the stacking, timing and lifetime of toasts through the manager's public calls. The
 * placement arithmetic is checked first with plain rectangles and sizes; the later tests show real
 * toasts on a fixed desktop and compare their positions with the same sums. Toasts are found by
 * searching the application's top-level widgets, a list shared by the whole process, so cleanup()
 * empties it after each test. Removed toasts are hidden at once but deleted later, which is why
 * tests hold them in a QPointer and flush the pending deletions before they expect null.
 */
#include "toast/desktop_toast.h"
#include "toast/desktop_toast_manager.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

using Position = DesktopToastManager::Position;

namespace {

// A manager on a fixed desktop, so stacking does not depend on the test screen.
class FixedAreaManager : public DesktopToastManager
{
public:
    explicit FixedAreaManager(const QRect &desktop)
        : area(desktop)
    {
    }
    // The manager asks this virtual for the desktop to place toasts on, so overriding it is enough
    // to make expected positions independent of the real screen.
    QRect activeScreenGeometry() const override { return area; }

    QRect area;
};

// QRect's right() and bottom() are inclusive, so the last column is 1919 and the last row 1039.
// The expected positions below count from those, not from 1920 and 1040.
const QRect kDesktop(0, 0, 1920, 1040);

// Includes hidden toasts and those whose deletion is still pending, so a removed toast is listed
// until flushDeferredDeletes() or the event loop has destroyed it. The order is unspecified; tests
// compare the whole list only when one toast is left.
QList<DesktopToast *> liveToasts()
{
    QList<DesktopToast *> found;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *toast = qobject_cast<DesktopToast *>(window))
            found.append(toast);
    }
    return found;
}

// With several toasts of one title it returns whichever comes first in that unspecified order. Use
// showWaiting() where titles repeat.
DesktopToast *toastTitled(const QString &title)
{
    const auto toasts = liveToasts();
    for (DesktopToast *toast : toasts) {
        if (toast->findChild<QLabel *>(QStringLiteral("toastTitle"))->text() == title)
            return toast;
    }
    return nullptr;
}

// Shows a toast and waits until it has slid into place.
DesktopToast *showAndSettle(DesktopToastManager &manager, const QString &title, const QString &text = QStringLiteral("Done"))
{
    manager.showToast(title, text, QStringLiteral("Done [OK]"), true, false);
    DesktopToast *toast = toastTitled(title);
    // A toast's animations are its children and go away when they stop, so an empty list means it
    // has arrived. Returns null if that takes longer than two seconds, and callers must check for
    // it.
    if (toast && !QTest::qWaitFor([toast] { return toast->findChildren<QAbstractAnimation *>().isEmpty(); }, 2000))
        return nullptr;
    return toast;
}

void flushDeferredDeletes()
{
    // A null receiver means every object with a pending deleteLater(). Tests need this because
    // such deletions otherwise wait for control to return to an event loop, which does not happen
    // between two statements.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Shows a toast that waits for its result and returns it, told apart from
// any other of the same title.
DesktopToast *showWaiting(DesktopToastManager &manager, const QString &title)
{
    // The toasts alive beforehand are remembered, and the one missing from that list is the new
    // one. Addresses are enough to tell them apart, since a living toast's address cannot be
    // reused.
    const QList<DesktopToast *> before = liveToasts();
    // The last argument, false, is what makes the toast wait: with true it would leave by itself
    // and closeWaiting() would not match it.
    manager.showToast(title, QStringLiteral("Running..."), QStringLiteral("Running..."), true, false);
    for (DesktopToast *toast : liveToasts())
        if (!before.contains(toast))
            return toast;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calls cleanup() after each, and
// feeds anchorPoint() from the function with the _data suffix.
class TestDesktopToastManager : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void anchorPoint_data();
    void anchorPoint();
    void stackingArithmetic();
    void availableAreaFallsBack();

    void firstToastSlidesIntoTopRight();
    void secondToastStacksAndMovesUpWhenFirstCloses();
    void offsetChangeRestacksNewestNearestEdge();
    void setPositionMovesAllAtOnce();
    void autoDismiss();
    void closeRequestedTwiceIsHarmless();
    void removingTwiceIsHarmless();
    void destroyingManagerDeletesToasts();
    void showingDoesNotTakeFocus();
    void closeWaitingTakesTheOldestOfItsTitle();
    void waitingToastClosedByItsButtonIsNotWaitingAnyMore();
};

// Also runs when a check failed and returned early. By then the test's local manager is gone and
// its toasts are merely scheduled for deletion; deleting them here keeps them out of the next
// test's liveToasts().
void TestDesktopToastManager::cleanup()
{
    qDeleteAll(liveToasts());
    flushDeferredDeletes();
}

// Offsets push a toast inwards from the edge or corner it is anchored to. The expected points are
// partly spelled out as sums, partly given as results, so that both the formula and the final
// number are visible.
void TestDesktopToastManager::anchorPoint_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<Position>("position");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");

    const QSize toast(330, 90);
    // R = 1919, B = 1039.
    QTest::newRow("primary top-right") << kDesktop << DesktopToastManager::TopRight << QPoint(16, 16) << toast << QPoint(1573, 16);
    QTest::newRow("primary top-left") << kDesktop << DesktopToastManager::TopLeft << QPoint(16, 16) << toast << QPoint(16, 16);
    // Right edge: 1919 - 330 - 16 = 1573. Bottom edge: 1039 - 90 - 16 = 933.
    QTest::newRow("primary bottom-right") << kDesktop << DesktopToastManager::BottomRight << QPoint(16, 16) << toast << QPoint(1573, 933);
    QTest::newRow("primary bottom-left") << kDesktop << DesktopToastManager::BottomLeft << QPoint(16, 16) << toast << QPoint(16, 933);
    // The centre is (0 + 1919) / 2 = 959 in integer division. Half the width, 165, comes off and
    // the x offset is added, so in centred positions it shifts the toast to the right.
    QTest::newRow("primary top-centre") << kDesktop << DesktopToastManager::TopCenter << QPoint(16, 16) << toast << QPoint(959 - 165 + 16, 16);
    QTest::newRow("primary bottom-centre") << kDesktop << DesktopToastManager::BottomCenter << QPoint(16, 16) << toast << QPoint(810, 933);
    QTest::newRow("primary centre, x offset 120") << kDesktop << DesktopToastManager::TopCenter << QPoint(120, 0) << toast << QPoint(914, 0);

    // A second monitor to the right and above: L = 1920, T = -200, R = 3199, B = 823.
    const QRect second(1920, -200, 1280, 1024);
    // The area's own left and top count, not zero: y is -200 + 8 = -192, and a toast placed from
    // the origin would land on the wrong monitor.
    QTest::newRow("second top-right") << second << DesktopToastManager::TopRight << QPoint(40, 8) << toast << QPoint(3199 - 330 - 40, -192);
    QTest::newRow("second top-left") << second << DesktopToastManager::TopLeft << QPoint(40, 8) << toast << QPoint(1960, -192);
    QTest::newRow("second bottom-right") << second << DesktopToastManager::BottomRight << QPoint(40, 8) << toast << QPoint(2829, 823 - 90 - 8);
    QTest::newRow("second bottom-left") << second << DesktopToastManager::BottomLeft << QPoint(40, 8) << toast << QPoint(1960, 725);
    // (1920 + 3199) / 2 = 2559, so x becomes 2559 - 165 + 40 = 2434, the number the next row gives
    // directly.
    QTest::newRow("second top-centre") << second << DesktopToastManager::TopCenter << QPoint(40, 8) << toast << QPoint(2559 - 165 + 40, -192);
    QTest::newRow("second bottom-centre") << second << DesktopToastManager::BottomCenter << QPoint(40, 8) << toast << QPoint(2434, 725);

    // Monitor left of the primary: L + R = -1923, which truncates to -961
    // (flooring would give -962); an odd width 331 halves to 165.
    const QRect left(-1921, 0, 1920, 1080);
    QTest::newRow("negative centre truncates") << left << DesktopToastManager::TopCenter << QPoint(0, 16) << QSize(331, 90) << QPoint(-961 - 165, 16);
    QTest::newRow("negative centre, offset") << left << DesktopToastManager::BottomCenter << QPoint(16, 16) << QSize(331, 90) << QPoint(-1110, 1079 - 90 - 16);
    // Extreme coordinates: the centre sum must not overflow.
    const QRect far(2147483647 - 2000, 0, 1000, 1000);
    // Left 2147481647 plus right 2147482646 is 4294964293, about twice what an int can hold. Half
    // of it, 2147482146, fits again, so the sum needs a wider type.
    QTest::newRow("far right desktop") << far << DesktopToastManager::TopCenter << QPoint(0, 0) << QSize(330, 90) << QPoint(2147483647 - 2000 + 499 - 165, 0);
}

// The same input goes through the member, which uses the stored position and offset, and through
// the static function, which takes them as arguments. Both must agree.
void TestDesktopToastManager::anchorPoint()
{
    QFETCH(QRect, area);
    QFETCH(Position, position);
    QFETCH(QPoint, offset);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);

    DesktopToastManager manager;
    manager.setPosition(position);
    manager.setOffset(offset.x(), offset.y());
    QCOMPARE(manager.anchorPoint(size, area), expected);
    QCOMPARE(DesktopToastManager::anchorPoint(position, offset.x(), offset.y(), size, area), expected);
}

void TestDesktopToastManager::stackingArithmetic()
{
    // One toast of height 90 at the top right: ends at (1573, 16), starts 22 higher.
    const QPoint first = DesktopToastManager::stackedPoint(DesktopToastManager::TopRight, 16, 16, QSize(330, 90), kDesktop, 0);
    QCOMPARE(first, QPoint(1573, 16));
    // Top positions start 22 pixels above their goal: 16 - 22 = -6, so the toast begins partly
    // above the desktop.
    QCOMPARE(DesktopToastManager::slideStart(DesktopToastManager::TopRight, first), QPoint(1573, -6));

    // A second of height 70 is shown beyond the first ...
    QCOMPARE(DesktopToastManager::stackedPoint(DesktopToastManager::TopRight, 16, 16, QSize(330, 70), kDesktop, 90 + 10),
             QPoint(1573, 116));
    // ... and once alone it moves to the anchor.
    QCOMPARE(DesktopToastManager::stackedPoints(DesktopToastManager::TopRight, 16, 16, {QSize(330, 70)}, kDesktop),
             QVector<QPoint>({QPoint(1573, 16)}));

    // Bottom positions stack upwards and slide in from below.
    const QVector<QPoint> bottom = DesktopToastManager::stackedPoints(
        DesktopToastManager::BottomLeft, 16, 16, {QSize(330, 70), QSize(330, 90), QSize(330, 80)}, kDesktop);
    // Sizes are listed from the edge inwards. The first bottom toast starts at y = 953, the next
    // at 853 and the last at 763: each is moved by its own height plus the gap of 10, because
    // positions name the top-left corner.
    QCOMPARE(bottom, QVector<QPoint>({QPoint(16, 1039 - 70 - 16), QPoint(16, 953 - 10 - 90), QPoint(16, 853 - 10 - 80)}));
    QCOMPARE(DesktopToastManager::slideStart(DesktopToastManager::BottomCenter, QPoint(5, 500)), QPoint(5, 522));
    QCOMPARE(DesktopToastManager::slideStart(DesktopToastManager::TopCenter, QPoint(5, 500)), QPoint(5, 478));
}

void TestDesktopToastManager::availableAreaFallsBack()
{
    // With no screen at all the area falls back to a fixed 1920 x 1080, so placement still has a
    // rectangle to work with.
    QCOMPARE(DesktopToastManager::availableArea(nullptr, nullptr), QRect(0, 0, 1920, 1080));

    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(DesktopToastManager::availableArea(nullptr, screen), screen->availableGeometry());
    QCOMPARE(DesktopToastManager::availableArea(screen, nullptr), screen->availableGeometry());

    // A plain manager instead of the fixed one, so the real screen lookup runs.
    DesktopToastManager real;
    QCOMPARE(real.activeScreenGeometry(), screen->availableGeometry());
}

void TestDesktopToastManager::firstToastSlidesIntoTopRight()
{
    FixedAreaManager manager(kDesktop);
    manager.showToast(QStringLiteral("A"), QStringLiteral("Done"), QStringLiteral("Done [OK]"), true, false);

    DesktopToast *toast = toastTitled(QStringLiteral("A"));
    QVERIFY(toast);
    QVERIFY(toast->isVisible());
    // Without a QObject parent, nothing deletes the toast automatically; that is left to the
    // manager, as destroyingManagerDeletesToasts() checks.
    QVERIFY(!toast->parent());
    // Read before the event loop has run, so this is the start of the slide, 22 pixels above the
    // anchor.
    QCOMPARE(toast->pos(), QPoint(1573, -6));
    QTRY_COMPARE_WITH_TIMEOUT(toast->pos(), QPoint(1573, 16), 1000);
}

void TestDesktopToastManager::secondToastStacksAndMovesUpWhenFirstCloses()
{
    FixedAreaManager manager(kDesktop);
    DesktopToast *a = showAndSettle(manager, QStringLiteral("A"), QStringLiteral("one line"));
    QVERIFY(a);
    DesktopToast *b = showAndSettle(manager, QStringLiteral("B"));
    QVERIFY(b);
    QCOMPARE(a->pos(), QPoint(1573, 16));
    QCOMPARE(b->pos(), QPoint(1573, 16 + a->height() + 10));

    QPointer<DesktopToast> guardA(a);
    QTest::mouseClick(a->findChild<QPushButton *>(QStringLiteral("toastClose")), Qt::LeftButton);
    // The second toast must already be in place when the click returns, before the first is
    // deleted: a closing toast gives up its room at once. From here the first is reached through
    // its QPointer, since the raw pointer is about to dangle.
    QCOMPARE(b->pos(), QPoint(1573, 16));
    QTRY_VERIFY_WITH_TIMEOUT(guardA.isNull(), 1000);
    QCOMPARE(liveToasts(), QList<DesktopToast *>({b}));
}

void TestDesktopToastManager::offsetChangeRestacksNewestNearestEdge()
{
    FixedAreaManager manager(kDesktop);
    manager.setPosition(DesktopToastManager::BottomLeft);
    DesktopToast *a = showAndSettle(manager, QStringLiteral("A"));
    // The longer text is there to make this toast taller than the others, so stacking with a
    // neighbour's height instead of its own would give wrong positions.
    DesktopToast *b = showAndSettle(manager, QStringLiteral("B"), QStringLiteral("a message long enough to need a second line of text here"));
    DesktopToast *c = showAndSettle(manager, QStringLiteral("C"));
    QVERIFY(a && b && c);
    // Shown one beyond the other: A nearest the edge, C farthest.
    QVERIFY(a->y() > b->y() && b->y() > c->y());

    // A new toast is placed beyond the ones already there, but a restack puts the newest nearest
    // the edge. The order therefore turns round here: C goes to the edge and A ends up farthest
    // from it. The checks follow directly, so the moves cannot be animated.
    manager.setOffset(30, 40);
    QCOMPARE(c->pos(), QPoint(30, 1039 - c->height() - 40));
    QCOMPARE(b->pos(), QPoint(30, c->y() - 10 - b->height()));
    QCOMPARE(a->pos(), QPoint(30, b->y() - 10 - a->height()));
}

// No offset is set in this test, so the 16 in the expected values is the manager's default for
// both directions.
void TestDesktopToastManager::setPositionMovesAllAtOnce()
{
    FixedAreaManager manager(kDesktop);
    DesktopToast *a = showAndSettle(manager, QStringLiteral("A"));
    DesktopToast *b = showAndSettle(manager, QStringLiteral("B"));
    DesktopToast *c = showAndSettle(manager, QStringLiteral("C"));
    QVERIFY(a && b && c);

    manager.setPosition(DesktopToastManager::BottomCenter);
    const int x = 959 - 165 + 16;
    QCOMPARE(c->pos(), QPoint(x, 1039 - c->height() - 16));
    QCOMPARE(b->pos(), QPoint(x, c->y() - 10 - b->height()));
    QCOMPARE(a->pos(), QPoint(x, b->y() - 10 - a->height()));

    // At the top the stack grows downwards, so each y adds the height of the toast before it,
    // where the bottom positions subtracted the toast's own height.
    manager.setPosition(DesktopToastManager::TopLeft);
    QCOMPARE(c->pos(), QPoint(16, 16));
    QCOMPARE(b->pos(), QPoint(16, 16 + c->height() + 10));
    QCOMPARE(a->pos(), QPoint(16, b->y() + b->height() + 10));
}

void TestDesktopToastManager::autoDismiss()
{
    FixedAreaManager manager(kDesktop);
    // Started before the toasts are shown, so the measured time includes the slide-in and the
    // showing itself.
    QElapsedTimer clock;
    clock.start();
    manager.showToast(QStringLiteral("Stays"), QStringLiteral("Running..."), QStringLiteral("Running..."), true, false);
    manager.showToast(QStringLiteral("Goes"), QStringLiteral("Done"), QStringLiteral("Done [OK]"), true, true);
    QPointer<DesktopToast> stays(toastTitled(QStringLiteral("Stays")));
    QPointer<DesktopToast> goes(toastTitled(QStringLiteral("Goes")));
    QVERIFY(stays && goes);

    QTRY_VERIFY_WITH_TIMEOUT(goes && goes->windowOpacity() == 1.0, 1000);
    // The first opacity below 1.0 marks the start of the fade. The null check covers a toast that
    // is deleted between two polls, which would otherwise be dereferenced.
    QTRY_VERIFY_WITH_TIMEOUT(!goes || goes->windowOpacity() < 1.0, 5000);
    // The lower bound below, 3040 ms, is 3200 ms less 5%; the upper bound leaves room for a slow
    // machine and for the polling interval.
    const qint64 fadeSeenAt = clock.elapsed();
    // The dismiss timer is a coarse one, allowed to run up to 5% early.
    QVERIFY2(fadeSeenAt >= 3040 && fadeSeenAt < 3800, qPrintable(QString::number(fadeSeenAt)));

    QTRY_VERIFY_WITH_TIMEOUT(goes.isNull(), 1000);
    // Bounds the fade and the deletion together, counted from the moment the fade was first seen.
    QVERIFY2(clock.elapsed() - fadeSeenAt < 700, qPrintable(QString::number(clock.elapsed() - fadeSeenAt)));

    QVERIFY(stays);
    QVERIFY(stays->isVisible());
    QCOMPARE(stays->windowOpacity(), 1.0);
    QCOMPARE(stays->pos(), QPoint(1573, 16)); // re-stacked to the anchor when the other left
}

void TestDesktopToastManager::closeRequestedTwiceIsHarmless()
{
    FixedAreaManager manager(kDesktop);
    DesktopToast *a = showAndSettle(manager, QStringLiteral("A"));
    DesktopToast *b = showAndSettle(manager, QStringLiteral("B"));
    QVERIFY(a && b);
    QPointer<DesktopToast> guardB(b);

    // A click during the fade-out: the click and the fade's end both ask.
    b->animateHide();
    QTest::mouseClick(b->findChild<QPushButton *>(QStringLiteral("toastClose")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(guardB.isNull(), 1000);
    // The toast is gone by now; the extra wait gives a late second request time to arrive and do
    // damage before the remaining toast is checked.
    QTest::qWait(300);
    QCOMPARE(liveToasts(), QList<DesktopToast *>({a}));
    QCOMPARE(a->pos(), QPoint(1573, 16));
}

// Goes through the three states in which a removal can find a toast: deletion pending, already
// deleted by the manager, and deleted by someone else.
void TestDesktopToastManager::removingTwiceIsHarmless()
{
    FixedAreaManager manager(kDesktop);
    DesktopToast *a = showAndSettle(manager, QStringLiteral("A"));
    DesktopToast *b = showAndSettle(manager, QStringLiteral("B"));
    QVERIFY(a && b);
    QPointer<DesktopToast> guardA(a);

    manager.removeToast(a);
    manager.removeToast(a); // still alive, deletion pending
    QVERIFY(guardA);
    flushDeferredDeletes();
    QVERIFY(guardA.isNull());
    // The other toast moved up when the first was removed, and the repeated call did not move it
    // again.
    QCOMPARE(b->pos(), QPoint(1573, 16));

    // A late request for a toast already deleted must not touch it.
    manager.removeToast(a);
    // A null toast is accepted too and leaves the stack as it is.
    manager.removeToast(nullptr);
    flushDeferredDeletes();
    QCOMPARE(liveToasts(), QList<DesktopToast *>({b}));
    QCOMPARE(b->pos(), QPoint(1573, 16));

    // A toast deleted behind the manager's back is skipped, not dereferenced.
    DesktopToast *c = showAndSettle(manager, QStringLiteral("C"));
    QVERIFY(c);
    // Deleted directly, without telling the manager, so its list still has an entry for this toast
    // when relayout() runs. That entry must take up no room, or C would not reach the anchor.
    delete b;
    manager.relayout();
    QCOMPARE(c->pos(), QPoint(1573, 16));
    manager.showToast(QStringLiteral("D"), QStringLiteral("Done"), QStringLiteral("Done [OK]"), true, false);
    DesktopToast *d = toastTitled(QStringLiteral("D"));
    QVERIFY(d);
    // D lands directly beyond C, so showing a toast also leaves out the deleted one when it adds
    // up the room taken.
    QTRY_COMPARE_WITH_TIMEOUT(d->pos(), QPoint(1573, 16 + c->height() + 10), 1000);
}

void TestDesktopToastManager::destroyingManagerDeletesToasts()
{
    // Held by a unique_ptr so that the test can destroy the manager while its toasts are still on
    // screen.
    auto manager = std::make_unique<FixedAreaManager>(kDesktop);
    manager->showToast(QStringLiteral("Running"), QStringLiteral("Running..."), QStringLiteral("Running..."), true, false);
    manager->showToast(QStringLiteral("Done"), QStringLiteral("Done"), QStringLiteral("Done [OK]"), true, true);
    QPointer<DesktopToast> running(toastTitled(QStringLiteral("Running")));
    QPointer<DesktopToast> done(toastTitled(QStringLiteral("Done")));
    QVERIFY(running && done);
    QVERIFY(running->isVisible() && done->isVisible());

    manager.reset();
    // Both toasts are still sliding in, and one has its automatic dismissal ahead of it. They must
    // vanish at once, yet live until the deferred deletion, which has to work without the manager.
    QVERIFY(running && done);
    QVERIFY(!running->isVisible());
    QVERIFY(!done->isVisible());
    flushDeferredDeletes();
    QVERIFY(running.isNull());
    QVERIFY(done.isNull());
    QVERIFY(liveToasts().isEmpty());
}

void TestDesktopToastManager::showingDoesNotTakeFocus()
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    window.resize(300, 100);
    window.show();
    window.activateWindow();
    // A widget has the application's focus only while its window is active, so the focus check
    // below would fail without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), edit);

    FixedAreaManager manager(kDesktop);
    manager.showToast(QStringLiteral("A"), QStringLiteral("Done"), QStringLiteral("Done [OK]"), true, false);
    DesktopToast *toast = toastTitled(QStringLiteral("A"));
    QVERIFY(toast);
    // The native window handle exists once the toast has been shown; the checks below dereference
    // it.
    QVERIFY(toast->windowHandle());
    // What the window system is told when the toast is shown.
    QVERIFY(toast->testAttribute(Qt::WA_ShowWithoutActivating));
    // This is a property name internal to Qt, through which the widget attribute reaches the
    // platform plugin, so it depends on the Qt version in use.
    QVERIFY(toast->windowHandle()->property("_q_showWithoutActivating").toBool());
    QCOMPARE(toast->windowHandle()->type(), Qt::Tool);
    QCOMPARE(toast->focusPolicy(), Qt::NoFocus);

    // The offscreen platform activates every window it shows, whatever it is
    // asked; on a real window system the active window must not change.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        // Activation arrives as an event, so the test waits to catch a focus change that comes
        // late.
        QTest::qWait(300);
        QCOMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), edit);
    }
}

// Three toasts wait for a result, two of them with the same title, and a fourth with that title
// leaves by itself. Matching must look at the title, the age and whether the toast is waiting.
void TestDesktopToastManager::closeWaitingTakesTheOldestOfItsTitle()
{
    FixedAreaManager manager(kDesktop);
    QPointer<DesktopToast> first(showWaiting(manager, QStringLiteral("Flush DNS")));
    QPointer<DesktopToast> other(showWaiting(manager, QStringLiteral("Renew IP")));
    QPointer<DesktopToast> second(showWaiting(manager, QStringLiteral("Flush DNS")));
    manager.showToast(QStringLiteral("Flush DNS"), QStringLiteral("Done"), QStringLiteral("Done [OK]"), true, true);
    QVERIFY(first && other && second);
    QCOMPARE(liveToasts().size(), 4);

    // The first press is answered first, and at once: the result takes its place.
    QVERIFY(manager.closeWaiting(QStringLiteral("Flush DNS")));
    QVERIFY(first && !first->isVisible());
    QVERIFY(second->isVisible() && other->isVisible());
    flushDeferredDeletes();
    QVERIFY(first.isNull());

    // The second call must find the second press, not the hidden first toast again.
    QVERIFY(manager.closeWaiting(QStringLiteral("Flush DNS")));
    flushDeferredDeletes();
    QVERIFY(second.isNull());
    QVERIFY(other && other->isVisible());
    // A toast that leaves by itself is not waiting for anything.
    QVERIFY(!manager.closeWaiting(QStringLiteral("Flush DNS")));
    QVERIFY(!manager.closeWaiting(QStringLiteral("Clean Temp")));
    // The waiting toast of the other title and the self-dismissing result are left; a failed match
    // must close neither.
    QCOMPARE(liveToasts().size(), 2);

    // What is left re-stacks: the newest nearest the edge.
    QTRY_VERIFY_WITH_TIMEOUT(other->findChildren<QAbstractAnimation *>().isEmpty(), 2000);
    // The result toast is newer and takes the anchor at y = 16, so the other one must lie below
    // it. The wait before this lets its slide end, which could otherwise still move it.
    manager.relayout();
    QCOMPARE(other->pos().x(), 1573);
    QVERIFY(other->pos().y() > 16);
}

// An action that never reports leaves its toast until the user closes it.
void TestDesktopToastManager::waitingToastClosedByItsButtonIsNotWaitingAnyMore()
{
    FixedAreaManager manager(kDesktop);
    QPointer<DesktopToast> stuck(showWaiting(manager, QStringLiteral("Renew IP")));
    QVERIFY(stuck);
    QTest::mouseClick(stuck->findChild<QPushButton *>(QStringLiteral("toastClose")), Qt::LeftButton);
    flushDeferredDeletes();
    QVERIFY(stuck.isNull());
    // Closing by the button must also end the waiting. If the entry stayed behind, a result that
    // comes late would be matched to a toast that no longer exists.
    QVERIFY(!manager.closeWaiting(QStringLiteral("Renew IP")));

    // A later run of the same action pairs with its own toast.
    QPointer<DesktopToast> again(showWaiting(manager, QStringLiteral("Renew IP")));
    // Succeeds for the new toast although an earlier one of the same title was closed by hand, so
    // no stale entry is taken first.
    QVERIFY(manager.closeWaiting(QStringLiteral("Renew IP")));
    flushDeferredDeletes();
    QVERIFY(again.isNull());
    QVERIFY(liveToasts().isEmpty());
}

QTEST_MAIN(TestDesktopToastManager)
#include "tst_desktop_toast_manager.moc"
