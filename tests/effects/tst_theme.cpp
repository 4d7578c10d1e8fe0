/*
 * Checks the theme's colour arithmetic: first the contrast ratio itself, then the two functions
 * that shift a colour until it reaches a wanted ratio, and last the colours derived from an
 * accent. The shifting tests look at both sides of a result: it must meet the ratio, and a colour
 * one step nearer to the start must not. A function that moves too far therefore fails just like
 * one that stops short. The _data functions supply the rows for the test of the same name, which
 * Qt Test runs once per row.
 */
#include "effects/theme.h"

#include <QColor>
#include <QtTest>

// The contrast arithmetic the theme and the launch dialog lean on.
class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void contrastRatio_data();
    void contrastRatio();
    void lightenedOverMovesJustFarEnough_data();
    void lightenedOverMovesJustFarEnough();
    void darkenedBehindMovesJustFarEnough_data();
    void darkenedBehindMovesJustFarEnough();
    void accentColoursReadAtEveryAccent();
};

void TestTheme::contrastRatio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // Figures as the WCAG 2 formula gives them.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("either order") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("same colour") << QColor(0x33, 0x66, 0x99) << QColor(0x33, 0x66, 0x99) << 1.0;
    QTest::newRow("#777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.4784;
    // Pure blue has a luminance of 0.0722 and black 0, so the ratio is (0.0722 + 0.05) / (0 +
    // 0.05) = 2.444.
    QTest::newRow("pure blue on black") << QColor(Qt::blue) << QColor(Qt::black) << 2.444;
}

void TestTheme::contrastRatio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The tolerance covers the rounding of the figures in the table, which have at most four
    // decimals.
    QVERIFY2(std::abs(theme::contrastRatio(a, b) - ratio) < 0.005, qPrintable(QString::number(theme::contrastRatio(a, b))));
}

void TestTheme::lightenedOverMovesJustFarEnough_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    QTest::newRow("already reads") << QColor::fromHsv(60, 130, 255) << QColor(10, 20, 40) << 4.5;
    QTest::newRow("brighter suffices") << QColor::fromHsv(30, 200, 150) << QColor(10, 20, 40) << 4.5;
    // Even at full brightness pure blue reaches only about 1.2:1 on this background, so saturation
    // has to drop as well.
    QTest::newRow("paler as well") << QColor::fromHsv(240, 255, 90) << QColor(56, 66, 84) << 4.5;
}

void TestTheme::lightenedOverMovesJustFarEnough()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    const QColor moved = theme::lightenedOver(colour, background, ratio);
    QVERIFY(theme::contrastRatio(moved, background) >= ratio);
    // A colour that already reads must come back exactly as it was; the one-step check below would
    // make no sense for it.
    if (theme::contrastRatio(colour, background) >= ratio) {
        QCOMPARE(moved, colour);
        return;
    }
    QCOMPARE(moved.hsvHue(), colour.hsvHue());
    // One step back would not read: brightness first, then saturation.
    const QColor stepBack = moved.value() < 255 ? QColor::fromHsv(moved.hsvHue(), moved.hsvSaturation(), moved.value() - 1)
                                                : QColor::fromHsv(moved.hsvHue(), moved.hsvSaturation() + 1, 255);
    // While brightness is below 255 the saturation should still be untouched, so the step back is
    // one in brightness. At 255 brightness is used up, and the step back is one more of
    // saturation.
    QVERIFY(theme::contrastRatio(stepBack, background) < ratio);
    QVERIFY(moved.hsvSaturation() <= colour.hsvSaturation());
}

void TestTheme::darkenedBehindMovesJustFarEnough_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("text");
    QTest::newRow("already dark") << QColor::fromHsv(240, 255, 90) << QColor(0xf2, 0xf6, 0xff);
    QTest::newRow("light accent") << QColor::fromHsv(60, 20, 255) << QColor(0xf2, 0xf6, 0xff);
    QTest::newRow("the default accent") << QColor::fromHsv(205, 133, 255) << QColor(0xf2, 0xf6, 0xff);
}

void TestTheme::darkenedBehindMovesJustFarEnough()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, text);
    const QColor moved = theme::darkenedBehind(colour, text, 4.5);
    QVERIFY(theme::contrastRatio(text, moved) >= 4.5);
    if (theme::contrastRatio(text, colour) >= 4.5) {
        QCOMPARE(moved, colour);
        return;
    }
    QCOMPARE(moved.hsvHue(), colour.hsvHue());
    // Darkening may change brightness alone, unlike lightening, which may also give up saturation.
    QCOMPARE(moved.hsvSaturation(), colour.hsvSaturation());
    // The text is light, so the move can only have lowered the brightness and value + 1 stays
    // within 255. That it fails shows the result is the brightest shade that still reads.
    QVERIFY(theme::contrastRatio(text, QColor::fromHsv(moved.hsvHue(), moved.hsvSaturation(), moved.value() + 1)) < 4.5);
}

// Across the sliders' whole range: the chunk keeps the sheet's light text at
// 4.5:1, the figures are never darker than the light accent, and both keep
// the accent's hue wherever it has one.
void TestTheme::accentColoursReadAtEveryAccent()
{
    const QColor text(0xf2, 0xf6, 0xff);
    // 72 hues, 5 saturations and 5 values make 1800 accents.
    for (int hue = 0; hue < 360; hue += 5) {
        for (int saturation : {20, 90, 133, 200, 255}) {
            for (int value : {90, 130, 172, 220, 255}) {
                // The raw colour passes through normalizedAccent first, so the checks below hold
                // for its result, while the hue is still compared with the one put in.
                const QColor accent = theme::normalizedAccent(QColor::fromHsv(hue, saturation, value));
                const QColor chunk = theme::chunkColor(accent);
                QVERIFY2(theme::contrastRatio(text, chunk) >= 4.5, qPrintable(accent.name()));
                const QColor figure = theme::figureColor(accent);
                QVERIFY(theme::relativeLuminance(figure) >= theme::relativeLuminance(theme::lightAccent(accent)));
                // One degree is allowed for rounding. A colour without saturation or brightness
                // has no hue left to compare.
                QVERIFY(std::abs(chunk.hsvHue() - hue) <= 1 || chunk.hsvSaturation() == 0 || chunk.value() == 0);
                QVERIFY(std::abs(figure.hsvHue() - hue) <= 1 || figure.hsvSaturation() == 0);
            }
        }
    }
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
