/*
 * Checks how a card's hover progress drives its drop shadow, and how the card and the glow helper
 * share a widget's single graphics effect. The progress, a number from 0 to 1, sets the shadow's
 * blur and alpha; tests either write it directly or let hand-sent enter and leave events animate
 * it. The remaining tests cover ownership of the effect: a card must cope with its shadow having
 * been replaced, while the glow helper replaces a plain widget's effect but leaves a card's alone.
 */
#include "effects/glasscard.h"
#include "effects/glow.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Gives null both for a widget without an effect and for one whose effect is of another class, so
// a non-null result also proves the kind of effect.
QGraphicsDropShadowEffect *shadowOf(QWidget *w)
{
    return qobject_cast<QGraphicsDropShadowEffect *>(w->graphicsEffect());
}

// Delivered synchronously, so the widget's handlers have run when this returns and no real cursor
// move is needed.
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

} // namespace

class TestGlassCard : public QObject
{
    Q_OBJECT

private slots:
    void restingCard();
    void hoverProgressDrivesShadow_data();
    void hoverProgressDrivesShadow();
    void cursorAnimatesBothWays();
    void replacedEffectIsNotTouched();
    void titledCard();
    void applyGlowOnPlainWidget();
    void applyGlowLeavesCardShadowAlone();
};

void TestGlassCard::restingCard()
{
    GlassCard card;
    QCOMPARE(card.objectName(), QStringLiteral("glassCard"));
    QCOMPARE(card.frameShape(), QFrame::NoFrame);
    QVERIFY(card.testAttribute(Qt::WA_Hover));
    QVERIFY(card.hasMouseTracking());
    QCOMPARE(card.hoverProgress(), 0.0);
    auto *shadow = shadowOf(&card);
    QVERIFY(shadow);
    QCOMPARE(shadow->offset(), QPointF(0, 4));
    QCOMPARE(shadow->blurRadius(), 18.0);
    QCOMPARE(shadow->color(), QColor(72, 140, 255, 38));
}

void TestGlassCard::hoverProgressDrivesShadow_data()
{
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("blur");
    QTest::addColumn<int>("alpha");

    // Blur follows 18 + 14 * progress and alpha 38 + 70 * progress: half way gives 18 + 7 = 25 and
    // 38 + 35 = 73. Input outside 0 to 1 lands on the nearer end, so 1.7 reads back as 1.0.
    QTest::newRow("rest") << 0.0 << 0.0 << 18.0 << 38;
    QTest::newRow("half") << 0.5 << 0.5 << 25.0 << 73;
    QTest::newRow("full") << 1.0 << 1.0 << 32.0 << 108;
    QTest::newRow("above one clamps") << 1.7 << 1.0 << 32.0 << 108;
    QTest::newRow("negative clamps") << -0.4 << 0.0 << 18.0 << 38;
}

void TestGlassCard::hoverProgressDrivesShadow()
{
    QFETCH(double, input);
    QFETCH(double, stored);
    QFETCH(double, blur);
    QFETCH(int, alpha);

    GlassCard card;
    card.setHoverProgress(input);
    QCOMPARE(card.hoverProgress(), stored);
    QCOMPARE(card.property("hoverProgress").toDouble(), stored);
    auto *shadow = shadowOf(&card);
    QCOMPARE(shadow->blurRadius(), blur);
    QCOMPARE(shadow->color(), QColor(72, 140, 255, alpha));
    QCOMPARE(shadow->offset(), QPointF(0, 4));
}

void TestGlassCard::cursorAnimatesBothWays()
{
    GlassCard card;
    card.resize(200, 120);
    card.show();

    sendEnter(&card);
    QTRY_COMPARE_WITH_TIMEOUT(card.hoverProgress(), 1.0, 1000);
    QCOMPARE(shadowOf(&card)->blurRadius(), 32.0);

    // Leaving mid-way reverses from wherever the card is.
    sendLeave(&card);
    // The fall must have begun before the next enter, or the card would still sit at 1.0 and the
    // turn-around would go untested.
    QTRY_VERIFY_WITH_TIMEOUT(card.hoverProgress() < 1.0, 500);
    sendEnter(&card);
    QTRY_COMPARE_WITH_TIMEOUT(card.hoverProgress(), 1.0, 1000);
    sendLeave(&card);
    QTRY_COMPARE_WITH_TIMEOUT(card.hoverProgress(), 0.0, 1000);
    QCOMPARE(shadowOf(&card)->blurRadius(), 18.0);
    QCOMPARE(shadowOf(&card)->color().alpha(), 38);
}

void TestGlassCard::replacedEffectIsNotTouched()
{
    GlassCard card;
    auto *other = new QGraphicsOpacityEffect(&card);
    card.setGraphicsEffect(other); // deletes the card's own shadow
    card.setHoverProgress(0.8);
    // The progress is stored even with no shadow to show it.
    QCOMPARE(card.hoverProgress(), 0.8);
    QCOMPARE(card.graphicsEffect(), other);
}

void TestGlassCard::titledCard()
{
    QWidget parent;
    GlassCard *card = createGlassCard(&parent, QStringLiteral("Quick Actions"));
    QVERIFY(card);
    QCOMPARE(card->parentWidget(), &parent);

    auto *layout = qobject_cast<QVBoxLayout *>(card->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(18, 16, 18, 16));
    QCOMPARE(layout->spacing(), 10);
    QCOMPARE(layout->count(), 2);

    auto *title = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
    QVERIFY(title);
    QCOMPARE(title->objectName(), QStringLiteral("cardTitle"));
    QCOMPARE(title->text(), QStringLiteral("Quick Actions"));

    auto *line = qobject_cast<QFrame *>(layout->itemAt(1)->widget());
    QVERIFY(line);
    QCOMPARE(line->objectName(), QStringLiteral("cardAccentLine"));
    // Equal minimum and maximum pin the line at 2 pixels, whatever height the layout has to give.
    QCOMPARE(line->minimumHeight(), 2);
    QCOMPARE(line->maximumHeight(), 2);

    // Callers append their content below the accent line.
    auto *content = new QLabel(QStringLiteral("content"), card);
    layout->addWidget(content);
    QCOMPARE(layout->indexOf(content), 2);
}

void TestGlassCard::applyGlowOnPlainWidget()
{
    QFrame surface;
    // Starts with a foreign effect in place, to show that the glow takes over the slot instead of
    // giving up when it is occupied.
    surface.setGraphicsEffect(new QGraphicsOpacityEffect(&surface));
    applyGlow(&surface, QColor(20, 70, 150, 145), 46);

    auto *shadow = shadowOf(&surface);
    QVERIFY(shadow);
    QCOMPARE(shadow->parent(), &surface);
    QCOMPARE(shadow->blurRadius(), 46.0);
    QCOMPARE(shadow->color(), QColor(20, 70, 150, 145));
    QCOMPARE(shadow->offset(), QPointF(0, 0));

    applyGlow(nullptr, Qt::red, 10); // ignored
}

void TestGlassCard::applyGlowLeavesCardShadowAlone()
{
    GlassCard card;
    auto *own = shadowOf(&card);
    applyGlow(&card, QColor(20, 70, 150, 145), 46);
    // Identity is checked before own is used again: a replaced shadow would have been deleted, and
    // a failed compare leaves the test here.
    QCOMPARE(card.graphicsEffect(), own);
    QCOMPARE(own->blurRadius(), 18.0);
    QCOMPARE(own->color(), QColor(72, 140, 255, 38));
    QCOMPARE(own->offset(), QPointF(0, 4));

    // The card keeps driving the same shadow afterwards.
    card.setHoverProgress(1.0);
    QCOMPARE(own->blurRadius(), 32.0);
}

QTEST_MAIN(TestGlassCard)
#include "tst_glasscard.moc"
