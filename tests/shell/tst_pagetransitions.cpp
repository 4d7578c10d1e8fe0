/*
 * Checks the fade and slide that brings in a page of a QStackedWidget: bad requests leave
 * everything alone, good ones switch at once, animate the page and clean up after themselves. Each
 * test builds a shown stack, notes where the layout put the pages, runs one PageTransitions object
 * on it and compares the pages with those resting places.
 */
#include "shell/pagetransitions.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

// Also serves as the first index past the end in the table of invalid requests.
constexpr int kPages = 3;

// A shown stack of three plain pages with page 1 current, laid out.
struct Stack
{
    QStackedWidget stack;
    QList<QWidget *> pages;
    QList<QPoint> restingPositions;

    Stack()
    {
        for (int i = 0; i < kPages; ++i) {
            auto *page = new QWidget;
            stack.addWidget(page);
            pages.append(page);
        }
        stack.setCurrentIndex(1);
        stack.resize(320, 200);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        // Positions are recorded only once the window is exposed, when the layout has placed the
        // pages. Taken earlier, they would be no measure of where a slide has to end.
        for (QWidget *page : std::as_const(pages))
            restingPositions.append(page->pos());
    }

    // True only if every page has no graphics effect, sits at its recorded position and owns no
    // animation, not even one that has stopped but is not yet deleted.
    bool untouched() const
    {
        for (int i = 0; i < kPages; ++i) {
            if (pages[i]->graphicsEffect() || pages[i]->pos() != restingPositions[i]
                || !pages[i]->findChildren<QAbstractAnimation *>().isEmpty())
                return false;
        }
        return true;
    }
};

} // namespace

class TestPageTransitions : public QObject
{
    Q_OBJECT

private slots:
    void invalidRequestsChangeNothing_data();
    void invalidRequestsChangeNothing();
    void switchFadesAndSlidesIn();
    void currentIndexReplays();
    void quickReplayEndsInPlace();
};

// -1 and 3 lie just outside the valid range 0 to 2. The null row uses the valid index 0, so only
// the missing stack can be the reason for doing nothing.
void TestPageTransitions::invalidRequestsChangeNothing_data()
{
    QTest::addColumn<bool>("nullStack");
    QTest::addColumn<int>("index");

    QTest::newRow("null stack") << true << 0;
    QTest::newRow("minus one") << false << -1;
    QTest::newRow("page count") << false << kPages;
}

void TestPageTransitions::invalidRequestsChangeNothing()
{
    QFETCH(bool, nullStack);
    QFETCH(int, index);

    Stack fixture;
    PageTransitions transitions;
    transitions.switchTo(nullStack ? nullptr : &fixture.stack, index);
    QCOMPARE(fixture.stack.currentIndex(), 1);
    QVERIFY(fixture.untouched());

    transitions.animateIn(nullptr);
    QVERIFY(fixture.untouched());
}

void TestPageTransitions::switchFadesAndSlidesIn()
{
    Stack fixture;
    PageTransitions transitions;
    QWidget *page = fixture.pages[2];
    const QPoint rest = fixture.restingPositions[2];

    transitions.switchTo(&fixture.stack, 2);
    QCOMPARE(fixture.stack.currentIndex(), 2);

    // The event loop has not run since the switch, so this sees the start of the animation: mostly
    // transparent and at most 12 pixels to the right, with the height unchanged.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
    QVERIFY(effect);
    QVERIFY(effect->opacity() < 0.5);
    QVERIFY(page->pos().x() > rest.x());
    QVERIFY(page->pos().x() <= rest.x() + 12);
    QCOMPARE(page->pos().y(), rest.y());

    auto *group = page->findChild<QParallelAnimationGroup *>();
    QVERIFY(group);
    // The fade and the slide run side by side, so the group lasts as long as the longer of them,
    // not their sum.
    QCOMPARE(group->duration(), 220);
    QCOMPARE(group->animationCount(), 2);

    // The effect must go and the page must be home when the animation ends. The animation object
    // itself is deleted later through the event loop, so it gets its own wait.
    QTRY_VERIFY_WITH_TIMEOUT(!page->graphicsEffect(), 1000);
    QCOMPARE(page->pos(), rest);
    QTRY_VERIFY(page->findChildren<QAbstractAnimation *>().isEmpty()); // deleted when stopped
    // The other pages were never touched.
    QVERIFY(!fixture.pages[0]->graphicsEffect());
    QVERIFY(!fixture.pages[1]->graphicsEffect());
}

// Asking for the page already shown leaves the index as it is but still plays the animation.
void TestPageTransitions::currentIndexReplays()
{
    Stack fixture;
    PageTransitions transitions;
    QWidget *page = fixture.pages[1];

    transitions.switchTo(&fixture.stack, 1);
    QCOMPARE(fixture.stack.currentIndex(), 1);
    QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect()));
    auto *group = page->findChild<QParallelAnimationGroup *>();
    QVERIFY(group);
    QCOMPARE(group->state(), QAbstractAnimation::Running);

    QTRY_VERIFY_WITH_TIMEOUT(!page->graphicsEffect(), 1000);
    QCOMPARE(page->pos(), fixture.restingPositions[1]);
}

void TestPageTransitions::quickReplayEndsInPlace()
{
    // A second request while the first slide is still moving the page must
    // not take the displaced position as the page's place.
    Stack fixture;
    PageTransitions transitions;
    QWidget *page = fixture.pages[0];
    const QPoint rest = fixture.restingPositions[0];

    transitions.switchTo(&fixture.stack, 0);
    // 60 of the 220 ms leave the slide well under way, and the next check makes sure the page
    // really is displaced when the second request comes.
    QTest::qWait(60);
    QVERIFY(page->pos() != rest);
    transitions.switchTo(&fixture.stack, 0);

    // Waits until no animation is left on the page, including the one that the second request
    // replaced.
    QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<QAbstractAnimation *>().isEmpty(), 1500);
    QCOMPARE(page->pos(), rest);
    QVERIFY(!page->graphicsEffect());
}

QTEST_MAIN(TestPageTransitions)
#include "tst_pagetransitions.moc"
