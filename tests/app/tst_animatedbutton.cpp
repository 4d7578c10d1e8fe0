/*
 * Checks AnimatedButton at two levels. The static lookFor is called with made-up states to compare
 * its colours for enabled, disabled, hovered and pressed buttons, which needs no widget or event.
 * Other tests work on real buttons: some are rendered into an image to read single pixels, others
 * are shown in a Host window to follow hover and press while events arrive. Hover and press run
 * from 0 to 1, and tests that involve animation give the event loop time to run before they judge
 * the end state.
 */
#include "app/animatedbutton.h"
#include "effects/theme.h"

#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

namespace {

QImage rendered(QWidget &widget)
{
    // The image starts transparent, so a pixel's alpha tells whether the button painted there.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
    return image;
}

// A shown window holding one button, so that mouse and crossing events reach it.
struct Host
{
    QWidget window;
    AnimatedButton *button;

    explicit Host(bool primary)
    {
        auto *row = new QHBoxLayout(&window);
        // The window is the button's parent and deletes it, so the pointer is good for as long as
        // the Host lives.
        button = new AnimatedButton(QStringLiteral("Sign In"), primary, &window);
        button->setFixedWidth(128);
        row->addWidget(button);
        window.show();
    }
};

} // namespace

class TestAnimatedButton : public QObject
{
    Q_OBJECT

private slots:
    void constructionSettings();
    void disabledLookWhateverHoverAndPress_data();
    void disabledLookWhateverHoverAndPress();
    void enabledLooks();
    void primaryLabelReadsOnItsBody_data();
    void primaryLabelReadsOnItsBody();
    void disabledPaintsNoGlow();
    void leavingWhilePressedReturnsTheDip();
    void onlyTheLeftButtonDips();
};

void TestAnimatedButton::constructionSettings()
{
    AnimatedButton primary(QStringLiteral("Sign In"), true);
    AnimatedButton plain(QStringLiteral("Exit"), false);
    QVERIFY(primary.isPrimary());
    QVERIFY(!plain.isPrimary());
    for (AnimatedButton *b : {&primary, &plain}) {
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(b->isFlat());
        QVERIFY(!b->isCheckable());
        QCOMPARE(b->minimumHeight(), 40);
        QCOMPARE(b->hue, 212);
        QCOMPARE(b->hover(), 0.0);
        QCOMPARE(b->press(), 0.0);
    }
}

void TestAnimatedButton::disabledLookWhateverHoverAndPress_data()
{
    QTest::addColumn<bool>("primary");
    QTest::addColumn<double>("hover");
    QTest::addColumn<double>("press");
    // 2 kinds, 3 hover values and 2 press values give 12 rows, named like "plain h0.5 p1.0".
    for (bool primary : {true, false})
        for (double hover : {0.0, 0.5, 1.0})
            for (double press : {0.0, 1.0})
                QTest::addRow("%s h%.1f p%.1f", primary ? "primary" : "plain", hover, press)
                    << primary << hover << press;
}

void TestAnimatedButton::disabledLookWhateverHoverAndPress()
{
    QFETCH(bool, primary);
    QFETCH(double, hover);
    QFETCH(double, press);

    // The varied arguments must not show: the same four colours and the missing glow are expected
    // in all rows.
    const AnimatedButton::Look look = AnimatedButton::lookFor(false, primary, 0, hover, press);
    QCOMPARE(look.stop0, QColor(42, 66, 98, 170));
    QCOMPARE(look.stop1, QColor(34, 53, 82, 170));
    QCOMPARE(look.border, QColor(126, 149, 181, 95));
    QCOMPARE(look.text, QColor(168, 186, 212));
    QVERIFY(!look.hasGlow);
}

void TestAnimatedButton::enabledLooks()
{
    // Primary: accent body and a glow that strengthens with the hover. Blue
    // is dark enough for the light label as designed.
    const AnimatedButton::Look rest = AnimatedButton::lookFor(true, true, 350, 0.0, 0.0);
    const AnimatedButton::Look lifted = AnimatedButton::lookFor(true, true, 350, 1.0, 0.0);
    QVERIFY(rest.hasGlow);
    // A full hover adds 45 to the glow's alpha and 50 to that of the border below.
    QCOMPARE(rest.glow.alpha(), 62);
    QCOMPARE(lifted.glow.alpha(), 107);
    QCOMPARE(rest.stop0.hsvHue(), 350);
    QCOMPARE(rest.stop1.hsvHue(), 8); // (350 + 18) mod 360
    const AnimatedButton::Look blue = AnimatedButton::lookFor(true, true, 230, 0.0, 0.0);
    const AnimatedButton::Look blueLifted = AnimatedButton::lookFor(true, true, 230, 1.0, 0.0);
    // QColor equality also compares the colour model, so the expected value is built from HSV too.
    // The second stop sits 18 degrees further on, at 230 + 18 = 248.
    QCOMPARE(blue.stop0, QColor::fromHsv(230, 185, 225, 245));
    QCOMPARE(blue.stop1, QColor::fromHsv(248, 170, 208, 245));
    QVERIFY(blueLifted.stop0.value() > blue.stop0.value());
    QCOMPARE(blue.text, QColor(236, 245, 255));
    QCOMPARE(rest.border, QColor(186, 219, 255, 145));
    QCOMPARE(lifted.border, QColor(186, 219, 255, 195));

    // Plain: dark body, never a glow.
    const AnimatedButton::Look plain = AnimatedButton::lookFor(true, false, 350, 1.0, 0.0);
    QVERIFY(!plain.hasGlow);
    QCOMPARE(plain.stop0, QColor(20, 34, 58, 210));
    QCOMPARE(plain.border, QColor(150, 183, 225, 155));

    // The press darkens both stops, by different factors.
    const AnimatedButton::Look pressed = AnimatedButton::lookFor(true, false, 350, 0.0, 0.5);
    const AnimatedButton::Look released = AnimatedButton::lookFor(true, false, 350, 0.0, 0.0);
    // darker(108) divides the brightness by 1.08; half a press thus takes about 7 percent off the
    // first stop and about 11 off the second.
    QCOMPARE(pressed.stop0, released.stop0.darker(108));
    QCOMPARE(pressed.stop1, released.stop1.darker(112));
    // A trace of press, 0.01, leaves the colour exactly as it was at rest.
    QCOMPARE(AnimatedButton::lookFor(true, false, 350, 0.0, 0.01).stop0, released.stop0);
}

void TestAnimatedButton::primaryLabelReadsOnItsBody_data()
{
    QTest::addColumn<double>("hover");
    QTest::addColumn<double>("press");
    QTest::newRow("rest") << 0.0 << 0.0;
    QTest::newRow("hovered") << 1.0 << 0.0;
    QTest::newRow("pressed") << 0.0 << 1.0;
    QTest::newRow("hovered and pressed") << 1.0 << 1.0;
}

// At every hue the slider reaches, the label keeps 4.5:1 on both ends of the
// body, which keeps its hue: a deeper body under the light label where a
// little darkening does it (the default blue), a dark label on light hues.
void TestAnimatedButton::primaryLabelReadsOnItsBody()
{
    QFETCH(double, hover);
    QFETCH(double, press);
    for (int hue = 0; hue < 360; ++hue) {
        const AnimatedButton::Look look = AnimatedButton::lookFor(true, true, hue, hover, press);
        for (const QColor &stop : {look.stop0, look.stop1}) {
            const double ratio = theme::contrastRatio(look.text, stop);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("hue %1: %2 on %3 is %4:1")
                                                  .arg(hue).arg(look.text.name(), stop.name()).arg(ratio)));
        }
        // The hue may come back off by one, and the circle wraps: 0 read back as 359 differs by
        // 359 and still passes.
        QVERIFY(std::abs(look.stop0.hsvHue() - hue) <= 1 || std::abs(look.stop0.hsvHue() - hue) >= 359);
    }
    const AnimatedButton::Look standard = AnimatedButton::lookFor(true, true, 212, hover, press);
    QCOMPARE(standard.text, QColor(236, 245, 255));
    // At rest the first stop must be darker than 225, the value hue 230 keeps in enabledLooks; at
    // full hover the limit is 255.
    QVERIFY(standard.stop0.value() < int(225 + 30 * hover));
    const AnimatedButton::Look yellow = AnimatedButton::lookFor(true, true, 60, hover, press);
    QVERIFY(yellow.text.value() < 40);
}

void TestAnimatedButton::disabledPaintsNoGlow()
{
    AnimatedButton button(QStringLiteral("Sign In"), true);
    button.resize(128, 40);
    button.setHover(1.0); // body lifted: the row just under it shows only the glow
    // The body's lower edge sits at 36.5 released and at 38 pressed.
    for (const auto &[press, rowBelow] : {std::pair{0.0, 38}, std::pair{1.0, 39}}) {
        button.setPress(press);
        button.setEnabled(true);
        // The enabled button comes first to prove that this row does catch the glow; otherwise the
        // zero below would mean nothing.
        QVERIFY(qAlpha(rendered(button).pixel(64, rowBelow)) > 0);
        button.setEnabled(false);
        const QImage image = rendered(button);
        QCOMPARE(qAlpha(image.pixel(64, rowBelow)), 0);
        QVERIFY(qAlpha(image.pixel(64, 20)) > 0); // the body is still drawn
    }
}

void TestAnimatedButton::leavingWhilePressedReturnsTheDip()
{
    Host host(true);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    AnimatedButton *button = host.button;
    QSignalSpy clicked(button, &QPushButton::clicked);

    // The enter and leave events are sent by hand, so the test need not move a real cursor.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(button, &enter);
    QTRY_COMPARE_WITH_TIMEOUT(button->hover(), 1.0, 1000);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_COMPARE_WITH_TIMEOUT(button->press(), 1.0, 1000);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    QVERIFY(button->press() > 0.5); // it eases back rather than jumping
    QTRY_COMPARE_WITH_TIMEOUT(button->press(), 0.0, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(button->hover(), 0.0, 1000);
    // No release has been sent yet, so nothing may have clicked.
    QCOMPARE(clicked.count(), 0);

    // A plain press and release clicks and leaves no dip behind.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(clicked.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(button->press(), 0.0, 1000);
}

void TestAnimatedButton::onlyTheLeftButtonDips()
{
    Host host(false);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QTest::mousePress(host.button, Qt::RightButton, {}, QPoint(20, 20));
    // A dip is animated and would still read 0 right after the press; the wait gives it time to
    // show.
    QTest::qWait(150);
    QCOMPARE(host.button->press(), 0.0);
    QTest::mouseRelease(host.button, Qt::RightButton, {}, QPoint(20, 20));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output is included at the end for
// its slots to be compiled in.
QTEST_MAIN(TestAnimatedButton)
#include "tst_animatedbutton.moc"
