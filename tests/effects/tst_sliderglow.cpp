/*
 * Checks the glow that applySliderInteractionGlow puts on a slider in three situations: just
 * attached, held down, and let go in the middle of a pulse. The tests reach the objects behind it
 * from outside, the shadow through the widget's graphics effect and the animation through its
 * object name, and steer them with setSliderDown. The pulse advances in real time, so the event
 * loop has to run before the shadow changes while held.
 */
#include "effects/glow.h"

#include <QGraphicsDropShadowEffect>
#include <QSlider>
#include <QVariantAnimation>
#include <QtTest>

namespace {

const QColor kAccent = QColor::fromHsv(205, 133, 255);

// Gives null when the widget has no effect or one of another class.
QGraphicsDropShadowEffect *shadowOf(QWidget *w)
{
    return qobject_cast<QGraphicsDropShadowEffect *>(w->graphicsEffect());
}

// Converts to RGB because kAccent is built in HSV, and QColor's comparison also looks at the
// colour model: equal shades in different models would not match.
QColor accentWithAlpha(int alpha)
{
    QColor c = kAccent.toRgb();
    c.setAlpha(alpha);
    return c;
}

} // namespace

class TestSliderGlow : public QObject
{
    Q_OBJECT

private slots:
    void quietAfterAttach();
    void pulsesWhileHeld();
    void releaseMidPulseIsQuietAtOnce();
};

void TestSliderGlow::quietAfterAttach()
{
    QSlider slider(Qt::Horizontal);
    applySliderInteractionGlow(&slider, kAccent);
    auto *shadow = shadowOf(&slider);
    QVERIFY(shadow);
    QCOMPARE(shadow->parent(), &slider);
    QCOMPARE(shadow->blurRadius(), 10.0);
    QCOMPARE(shadow->offset(), QPointF(0, 0));
    QCOMPARE(shadow->color(), accentWithAlpha(70));

    auto *pulse = slider.findChild<QVariantAnimation *>(QStringLiteral("sliderGlowPulse"));
    QVERIFY(pulse);
    QCOMPARE(pulse->duration(), 820);
    // -1 repeats without end, so the pulse lasts as long as the slider is held.
    QCOMPARE(pulse->loopCount(), -1);
    QCOMPARE(pulse->easingCurve().type(), QEasingCurve::InOutSine);
    QCOMPARE(pulse->state(), QAbstractAnimation::Stopped);

    applySliderInteractionGlow(nullptr, kAccent); // ignored, must not crash
}

void TestSliderGlow::pulsesWhileHeld()
{
    QSlider slider(Qt::Horizontal);
    applySliderInteractionGlow(&slider, kAccent);
    auto *shadow = shadowOf(&slider);
    auto *pulse = slider.findChild<QVariantAnimation *>(QStringLiteral("sliderGlowPulse"));

    slider.setSliderDown(true); // emits sliderPressed
    QCOMPARE(pulse->state(), QAbstractAnimation::Running);

    // Sample the pulse for a full period: blur 18..26, alpha 90..220, the
    // accent's own RGB throughout.
    double minBlur = 100, maxBlur = 0;
    // 18 waits of 50 ms make 900 ms, a little more than one 820 ms period.
    for (int i = 0; i < 18; ++i) {
        QTest::qWait(50);
        const double blur = shadow->blurRadius();
        const QColor c = shadow->color();
        QVERIFY2(blur >= 18.0 && blur <= 26.0, qPrintable(QString::number(blur)));
        QVERIFY2(c.alpha() >= 90 && c.alpha() <= 220, qPrintable(QString::number(c.alpha())));
        // rgb() leaves the alpha out, so only the colour itself is compared here.
        QCOMPARE(c.rgb(), kAccent.rgb());
        minBlur = std::min(minBlur, blur);
        maxBlur = std::max(maxBlur, blur);
    }
    QVERIFY2(maxBlur - minBlur > 3.0, "the glow should visibly pulse");
    slider.setSliderDown(false);
}

void TestSliderGlow::releaseMidPulseIsQuietAtOnce()
{
    QSlider slider(Qt::Horizontal);
    applySliderInteractionGlow(&slider, kAccent);
    auto *shadow = shadowOf(&slider);
    auto *pulse = slider.findChild<QVariantAnimation *>(QStringLiteral("sliderGlowPulse"));

    slider.setSliderDown(true);
    // A blur above 19 shows the pulse has left its low end of 18, so the release really comes
    // mid-pulse.
    QTRY_VERIFY_WITH_TIMEOUT(shadow->blurRadius() > 19.0, 1000);

    slider.setSliderDown(false); // emits sliderReleased
    QCOMPARE(pulse->state(), QAbstractAnimation::Stopped);
    // No event loop runs between the release and these checks, so the reset has to happen inside
    // the release itself, without fading.
    QCOMPARE(shadow->blurRadius(), 10.0);
    QCOMPARE(shadow->color(), accentWithAlpha(70));

    // Nothing left running to overwrite it.
    QTest::qWait(120);
    QCOMPARE(shadow->blurRadius(), 10.0);
    QCOMPARE(shadow->color().alpha(), 70);
}

QTEST_MAIN(TestSliderGlow)
#include "tst_sliderglow.moc"
