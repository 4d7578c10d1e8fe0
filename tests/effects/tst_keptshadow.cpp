/*
 * Draws the same card under KeptShadowEffect and under Qt's own drop shadow and compares the two
 * pictures channel by channel. Most tests apply each change to both scenes, then read the effect's
 * counters, because a matching picture alone cannot show whether a blur was made anew or reused.
 * The other tests exercise the image helpers with a counting memory service and a lowered size
 * limit. Service and limit are both set through scoped objects, so they act only on calls made
 * while those objects live.
 */
#include "support/image_compare.h"
#include "effects/glasscard.h"
#include "effects/keptshadoweffect.h"
#include "effects/pixelimage.h"
#include "platform/pixel_memory.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A translucent card with a label, its shadow set as a resting glass card's.
struct Scene
{
    // Held by value: when the scene ends, the window deletes the card and the label through Qt's
    // parent chain, so the pointers below are never deleted by hand.
    QWidget window;
    QFrame *card = nullptr;
    QLabel *label = nullptr;

    // The shadow must come from new, since the card takes it over. Offset, blur radius and colour
    // are overwritten here, so two scenes start with equal settings whatever effect they are
    // given.
    explicit Scene(QGraphicsDropShadowEffect *shadow)
    {
        window.resize(360, 240);
        card = new QFrame(&window);
        card->setGeometry(40, 40, 280, 150);
        card->setStyleSheet(QStringLiteral("QFrame { background: rgba(14, 27, 52, 126); border-radius: 18px; }"));
        label = new QLabel(QStringLiteral("12:00:00"), card);
        label->setGeometry(20, 30, 240, 60);
        // A QLabel is a QFrame, so the card's style rule matches it too; the transparent
        // background keeps it from laying a second tint over the card.
        label->setStyleSheet(QStringLiteral("color: white; font-size: 30px; background: transparent;"));
        shadow->setOffset(0, 4);
        shadow->setBlurRadius(18);
        shadow->setColor(QColor(72, 140, 255, 38));
        // Owned by the widget it decorates, as the cards' own are.
        shadow->setParent(card);
        card->setGraphicsEffect(shadow);
    }

    // DrawChildren alone leaves out the window's own background, so alpha outside the card comes
    // from the shadow. The window need not be shown for this.
    QImage render()
    {
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

// Counts what it hands out; can be told to refuse.
struct CountingPixelMemory : platform::PixelMemoryServices
{
    int allocated = 0;
    int released = 0;
    bool refuse = false;

    // A refused or empty request leaves the count alone. The block is zeroed, which reads as
    // transparent pixels.
    void *allocate(std::size_t bytes) override
    {
        if (refuse || bytes == 0)
            return nullptr;
        ++allocated;
        return std::calloc(1, bytes);
    }
    void release(void *block, std::size_t) noexcept override
    {
        ++released;
        std::free(block);
    }
};

} // namespace

// Tests build their own scenes, so no kept blur or count passes from one to the next. A slot
// ending in _data supplies the rows for which Qt Test repeats the slot of the same name.
class TestKeptShadow : public QObject
{
    Q_OBJECT

private slots:
    void cardsKeepTheirShadow();
    void firstPaintIsQtsOwn();
    void contentChangeReusesTheBlur();
    void smallRepaintRendersOnlyItsPart();
    void settingsSizeAndAgeBlurAgain();
    void largePixelImageOwnsItsBlock();
    void largePixelImageWithoutPixelMemory();
    void imagesBeyondTheLimitAreRefused_data();
    void imagesBeyondTheLimitAreRefused();
    void shadowWithoutItsImagesSkipsTheFrame_data();
    void shadowWithoutItsImagesSkipsTheFrame();
};

// qobject_cast gives null both for a missing effect and for one of another class, so either fails.
void TestKeptShadow::cardsKeepTheirShadow()
{
    GlassCard card;
    QVERIFY(qobject_cast<KeptShadowEffect *>(card.graphicsEffect()));
}

void TestKeptShadow::firstPaintIsQtsOwn()
{
    auto *kept = new KeptShadowEffect;
    Scene ours(kept);
    Scene qts(new QGraphicsDropShadowEffect);
    const QImage expected = qts.render();
    // Without this, two pictures lacking a shadow would also compare equal. The card begins at x
    // 40, so x 35 is 5 pixels outside it, well within the blur radius of 18.
    QVERIFY(qAlpha(expected.pixel(35, 120)) > 0); // the halo left of the card
    QCOMPARE(maxChannelDifference(ours.render(), expected), 0);
    QCOMPARE(kept->blurs(), 1);
}

void TestKeptShadow::contentChangeReusesTheBlur()
{
    auto *kept = new KeptShadowEffect;
    Scene ours(kept);
    Scene qts(new QGraphicsDropShadowEffect);
    const QImage before = ours.render();
    ours.label->setText(QStringLiteral("23:59:58"));
    qts.label->setText(QStringLiteral("23:59:58"));
    const QImage after = ours.render();
    QCOMPARE(kept->blurs(), 1);
    // Two paints but one blur: the second drew the new text over the shadow kept from the first.
    QCOMPARE(kept->paints(), 2);
    // The new text is there; the shadow under it is off by a level or two.
    QVERIFY(maxChannelDifference(before, after) > 50);
    const int off = maxChannelDifference(after, qts.render());
    QVERIFY2(off <= 2, qPrintable(QString::number(off)));

    // Told to refresh at once, it blurs every paint and is Qt's own again.
    kept->setRefreshInterval(0);
    QCOMPARE(maxChannelDifference(ours.render(), qts.render()), 0);
    QCOMPARE(kept->blurs(), 2);
}

void TestKeptShadow::smallRepaintRendersOnlyItsPart()
{
    auto *kept = new KeptShadowEffect;
    Scene ours(kept);
    Scene qts(new QGraphicsDropShadowEffect);
    // One picture repainted in place, as a window's is.
    QImage screen(ours.window.size(), QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::transparent);
    ours.window.render(&screen, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage before = screen.copy();
    ours.label->setText(QStringLiteral("23:59:58"));
    qts.label->setText(QStringLiteral("23:59:58"));
    // What the window repaints after the label's change: the label alone.
    const QRect labelArea(ours.label->mapTo(&ours.window, QPoint()), ours.label->size());
    {
        // Source mode replaces pixels; blending a transparent colour would leave the old text
        // standing. The painter's scope closes before the render below opens another on the same
        // image.
        QPainter clear(&screen);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(labelArea, Qt::transparent);
    }
    // render() puts the region's top left corner at the given offset, so the area's own corner is
    // passed to keep the label in place. The area is 240 by 60, about a third of the 280 by 150
    // card.
    ours.window.render(&screen, labelArea.topLeft(), QRegion(labelArea), QWidget::DrawChildren);
    QCOMPARE(kept->partPaints(), 1);
    QCOMPARE(kept->blurs(), 1);
    QVERIFY(maxChannelDifference(before, screen) > 50);
    const int off = maxChannelDifference(screen, qts.render());
    QVERIFY2(off <= 2, qPrintable(QString::number(off)));

    // A repaint of most of the card renders all of it, the way Qt does.
    ours.window.render(&screen, QPoint(), QRegion(ours.window.rect()), QWidget::DrawChildren);
    // Still one part paint, while paints() reaches 3: the first whole render, the label's part and
    // this one.
    QCOMPARE(kept->partPaints(), 1);
    QCOMPARE(kept->paints(), 3);
}

void TestKeptShadow::settingsSizeAndAgeBlurAgain()
{
    auto *kept = new KeptShadowEffect;
    Scene ours(kept);
    auto *qtShadow = new QGraphicsDropShadowEffect;
    Scene qts(qtShadow);
    ours.render();
    QCOMPARE(kept->blurs(), 1);

    kept->setBlurRadius(30);
    kept->setColor(QColor(72, 140, 255, 108));
    qtShadow->setBlurRadius(30);
    qtShadow->setColor(QColor(72, 140, 255, 108));
    QCOMPARE(maxChannelDifference(ours.render(), qts.render()), 0);
    // Radius and colour both changed, yet only one blur was added: the work is done at the paint,
    // not in the setters.
    QCOMPARE(kept->blurs(), 2);

    ours.card->resize(300, 160);
    qts.card->resize(300, 160);
    QCOMPARE(maxChannelDifference(ours.render(), qts.render()), 0);
    QCOMPARE(kept->blurs(), 3);

    kept->setRefreshInterval(50);
    ours.label->setText(QStringLiteral("later"));
    qts.label->setText(QStringLiteral("later"));
    // 80 ms outlasts the interval of 50 ms, so the kept blur is too old to serve; within the
    // interval a text change alone would reuse it.
    QTest::qWait(80);
    QCOMPARE(maxChannelDifference(ours.render(), qts.render()), 0);
    QCOMPARE(kept->blurs(), 4);
}

void TestKeptShadow::largePixelImageOwnsItsBlock()
{
    // Declared ahead of the override, so that it is destroyed after it and the service never
    // points at a dead object.
    CountingPixelMemory memory;
    platform::ScopedServiceOverride<platform::PixelMemoryServices> use(memory);
    {
        QImage image = largePixelImage(QSize(301, 20));
        QCOMPARE(memory.allocated, 1);
        QCOMPARE(image.size(), QSize(301, 20));
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        // 301 pixels of 4 bytes make 1204, which is no multiple of 64, so this holds only if rows
        // are padded, to 1216 at the least.
        QCOMPARE(image.bytesPerLine() % 64, 0);
        QCOMPARE(image.pixel(300, 19), qRgba(0, 0, 0, 0));

        // A shared copy written to gets its own pixels; the block stays
        // until the last image that uses it is gone.
        QImage copy = image;
        copy.fill(Qt::red);
        QCOMPARE(image.pixel(0, 0), qRgba(0, 0, 0, 0));
        QPainter(&image).fillRect(0, 0, 4, 4, Qt::blue);
        QCOMPARE(image.pixel(1, 1), qRgb(0, 0, 255));
        QCOMPARE(memory.released, 0);
    }
    QCOMPARE(memory.released, 1);
    QVERIFY(largePixelImage(QSize(0, 10)).isNull());
    // Still one: neither the copy that got its own pixels nor the empty size took a block.
    QCOMPARE(memory.allocated, 1);
}

void TestKeptShadow::largePixelImageWithoutPixelMemory()
{
    CountingPixelMemory memory;
    memory.refuse = true;
    platform::ScopedServiceOverride<platform::PixelMemoryServices> use(memory);
    QImage image = largePixelImage(QSize(40, 30), 2.0);
    QCOMPARE(image.size(), QSize(40, 30));
    QCOMPARE(image.devicePixelRatio(), 2.0);
    QCOMPARE(image.pixel(39, 29), qRgba(0, 0, 0, 0));
    QCOMPARE(memory.released, 0);
}

void TestKeptShadow::imagesBeyondTheLimitAreRefused_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<bool>("pixelMemory");
    QTest::addColumn<bool>("large");
    QTest::addColumn<bool>("plain");

    const qsizetype defaultLimit = pixelImageLimit();
    // 16 pixels make a 64-byte row either way.
    QTest::newRow("window size") << QSize(1920, 1080) << defaultLimit << true << true << true;
    // 16 pixels of 4 bytes times 10 rows is exactly 640, and the limit itself is still allowed.
    QTest::newRow("at the limit") << QSize(16, 10) << qsizetype(640) << true << true << true;
    QTest::newRow("one byte over") << QSize(16, 10) << qsizetype(639) << true << false << false;
    QTest::newRow("over, without pixel memory") << QSize(16, 10) << qsizetype(639) << false << false << false;
    // The two helpers part here: 15 pixels take 60 bytes, so plain rows come to 600 and fit, while
    // rows padded to 64 come to 640 and do not.
    QTest::newRow("rows round up to 64 bytes") << QSize(15, 10) << qsizetype(600) << true << false << true;
    // This would be 40,000,000,000 bytes, more than 32 bits can count.
    QTest::newRow("absurd size") << QSize(100000, 100000) << defaultLimit << true << false << false;
    QTest::newRow("largest widget") << QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) << defaultLimit << true << false
                                    << false;
    QTest::newRow("empty") << QSize(0, 10) << defaultLimit << true << false << false;
    QTest::newRow("no limit left") << QSize(1, 1) << qsizetype(0) << true << false << false;
}

void TestKeptShadow::imagesBeyondTheLimitAreRefused()
{
    QFETCH(QSize, size);
    QFETCH(qsizetype, limit);
    QFETCH(bool, pixelMemory);
    QFETCH(bool, large);
    QFETCH(bool, plain);

    CountingPixelMemory memory;
    memory.refuse = !pixelMemory;
    platform::ScopedServiceOverride<platform::PixelMemoryServices> use(memory);
    ScopedPixelImageLimit lowered(limit);
    const QImage fromPixelMemory = largePixelImage(size);
    QCOMPARE(!fromPixelMemory.isNull(), large);
    if (large)
        QCOMPARE(fromPixelMemory.size(), size);
    // Refused before anything is asked of the platform.
    QCOMPARE(memory.allocated, large && pixelMemory ? 1 : 0);
    const QImage image = pixelImage(size);
    QCOMPARE(!image.isNull(), plain);
    if (plain)
        QCOMPARE(image.size(), size);
}

void TestKeptShadow::shadowWithoutItsImagesSkipsTheFrame_data()
{
    QTest::addColumn<bool>("partOfIt");
    QTest::newRow("whole card") << false;
    QTest::newRow("a small part of the card") << true;
}

void TestKeptShadow::shadowWithoutItsImagesSkipsTheFrame()
{
    QFETCH(bool, partOfIt);
    // The pattern matches any warning that has text, so a painter opened on a null image would
    // fail the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    auto *kept = new KeptShadowEffect;
    Scene ours(kept);
    Scene qts(new QGraphicsDropShadowEffect);
    QImage screen(ours.window.size(), QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::transparent);
    QRect area = ours.window.rect();
    if (partOfIt) {
        // A whole paint first, so the effect already has a kept shadow when only the label's area
        // is asked for.
        ours.window.render(&screen, QPoint(), QRegion(), QWidget::DrawChildren);
        area = QRect(ours.label->mapTo(&ours.window, QPoint()), ours.label->size());
        QPainter clear(&screen);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(area, Qt::transparent);
    }
    const QImage before = screen.copy();
    const int paints = kept->paints();
    {
        ScopedPixelImageLimit none(0);
        ours.window.render(&screen, area.topLeft(), QRegion(area), QWidget::DrawChildren);
    }
    // Asked to paint, it drew nothing and broke nothing: the next frame is
    // whole again.
    QCOMPARE(kept->paints(), paints + 1);
    // The skipped frame counts as a paint but not as a part paint, even when only a part was asked
    // for.
    QCOMPARE(kept->partPaints(), 0);
    QCOMPARE(maxChannelDifference(screen, before), 0);
    screen.fill(Qt::transparent);
    ours.window.render(&screen, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(maxChannelDifference(screen, qts.render()), 0);
}

QTEST_MAIN(TestKeptShadow)
#include "tst_keptshadow.moc"
