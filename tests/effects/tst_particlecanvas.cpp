/*
 * Tests the drifting dots of ParticleCanvas and the glow that BackdropShadowEffect draws for a
 * panel above them. The motion tests place dots, call advance() and read back position, phase and
 * hue; the picture tests compare a frame with a whole repaint or with Qt's own drop shadow. Order
 * matters: the canvas must have its size before dots are placed, because a resize scatters them,
 * and advance() must run before the pending region is read and repainted. Counters on the glow
 * tell whether a picture was made afresh, reused, or rendered again in part.
 */
#include "support/image_compare.h"
#include "effects/backdropshadoweffect.h"
#include "effects/particlecanvas.h"
#include "effects/pixelimage.h"

#include <QBackingStore>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

namespace {

using Particle = ParticleCanvas::Particle;

// Radius and phase have defaults, so a test of motion need give only position and velocity.
Particle dot(double x, double y, double vx, double vy, double radius = 3.0, double phase = 0.0)
{
    Particle p;
    p.x = x;
    p.y = y;
    p.vx = vx;
    p.vy = vy;
    p.radius = radius;
    p.phase = phase;
    return p;
}

// Shown, so that the resize reaches the canvas now and not at its first paint
// (which would scatter the dots a test has placed).
void showSized(ParticleCanvas &canvas, int width, int height)
{
    canvas.resize(width, height);
    canvas.show();
    QCoreApplication::processEvents();
}

// The empty flags leave out the window background and any children, so the image holds only what
// the canvas itself paints.
QImage paintedWhole(ParticleCanvas &canvas)
{
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    canvas.render(&image, QPoint(), QRegion(canvas.rect()), QWidget::RenderFlags());
    return image;
}

} // namespace

class TestParticleCanvas : public QObject
{
    Q_OBJECT

private slots:
    void generatesWithinTheirRanges();
    void zeroSizedCanvasGeneratesInTwentyPixels();
    void resizeScattersTheField();
    void stepWrapsWithMargin_data();
    void stepWrapsWithMargin();
    void disabledDotsStopButBackgroundPaints();
    void dotColourFollowsAccentAndShift();
    void pulseAlphaStaysInRange();
    void incrementalFramesMatchWholeRepaints();
    void panelGlowLooksLikeQtsOwn();
    void recolouredPanelKeepsItsBlur();
    void panelAboveTheDotsStaysCurrent_data();
    void panelAboveTheDotsStaysCurrent();
    void frameWithoutItsImagesIsSkipped_data();
    void frameWithoutItsImagesIsSkipped();
};

void TestParticleCanvas::generatesWithinTheirRanges()
{
    ParticleCanvas canvas;
    showSized(canvas, 300, 200);
    canvas.setParticleCount(400);
    canvas.initParticles();
    QCOMPARE(canvas.particles().size(), 400);
    for (const Particle &p : canvas.particles()) {
        // Positions are whole pixels inside the canvas: a width of 300 allows 0 to 299, and 300
        // would already fail. The ranges below leave out their upper end. With 400 random dots, a
        // bound that is broken only now and then has many chances to show.
        QVERIFY(p.x >= 0 && p.x <= 299 && p.x == std::floor(p.x));
        QVERIFY(p.y >= 0 && p.y <= 199 && p.y == std::floor(p.y));
        QVERIFY(p.vx >= -1.2 && p.vx < 1.2);
        QVERIFY(p.vy >= -1.2 && p.vy < 1.2);
        QVERIFY(p.radius >= 1.6 && p.radius < 4.6);
        QVERIFY(p.phase >= 0.0 && p.phase < 6.28);
    }

    // Zero is a valid count and empties the field left by the 400 dots above.
    canvas.setParticleCount(0);
    canvas.initParticles();
    QVERIFY(canvas.particles().isEmpty());
}

void TestParticleCanvas::zeroSizedCanvasGeneratesInTwentyPixels()
{
    ParticleCanvas canvas;
    showSized(canvas, 0, 0);
    canvas.setParticleCount(200);
    canvas.initParticles();
    QCOMPARE(canvas.particles().size(), 200);
    // A canvas with no area gives no range to draw positions from, so the dots must fall in a
    // square of 20 by 20 instead.
    for (const Particle &p : canvas.particles())
        QVERIFY(p.x >= 0 && p.x < 20 && p.y >= 0 && p.y < 20);

    // auto makes this a copy of the list, so the step below cannot alter it.
    const auto before = canvas.particles();
    canvas.advance();
    // A step on a canvas without area leaves the dot in place, neither moved nor wrapped.
    QCOMPARE(canvas.particles().first().x, before.first().x);
}

void TestParticleCanvas::resizeScattersTheField()
{
    ParticleCanvas canvas;
    // Set before the canvas gets its size: the resize then creates the 50 dots, with no call to
    // initParticles().
    canvas.setParticleCount(50);
    showSized(canvas, 400, 300);
    QCOMPARE(canvas.particles().size(), 50);
    const auto before = canvas.particles();
    // The canvas is visible by now, so the resize event is delivered inside this call and the new
    // field can be read straight away.
    canvas.resize(800, 600);
    QCOMPARE(canvas.particles().size(), 50);
    int moved = 0;
    for (int i = 0; i < 50; ++i)
        moved += canvas.particles().at(i).x != before.at(i).x;
    // New positions are random whole pixels, so a few dots may land on their old x by chance;
    // asking for all 50 to differ would fail now and then.
    QVERIFY(moved > 40);
}

// Dots may leave the canvas by 20 pixels before they wrap, so x runs from -20 to 220 and y from
// -20 to 120. A step adds velocity times speed: in the first row 50 + 1.0 * 2 gives 52 and 40 -
// 0.5 * 2 gives 39.
void TestParticleCanvas::stepWrapsWithMargin_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("vx");
    QTest::addColumn<double>("vy");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("expectedX");
    QTest::addColumn<double>("expectedY");
    // Canvas 200 x 100.
    QTest::newRow("inside") << 50.0 << 40.0 << 1.0 << -0.5 << 2.0 << 52.0 << 39.0;
    // 219.5 + 0.5 lands exactly on 220 and stays: only a dot beyond the margin wraps.
    QTest::newRow("just inside the right margin") << 219.5 << 40.0 << 0.5 << 0.0 << 1.0 << 220.0 << 40.0;
    // 219.5 + 1 is 220.5, past the margin. The dot is set to the opposite edge at -20; the
    // overshoot of 0.5 is dropped, not carried over to -19.5.
    QTest::newRow("past the right margin") << 219.5 << 40.0 << 1.0 << 0.0 << 1.0 << -20.0 << 40.0;
    QTest::newRow("past the left margin") << -19.5 << 40.0 << -1.0 << 0.0 << 1.0 << 220.0 << 40.0;
    // -19.9 - 0.2 is -20.1, so the dot comes back at the bottom margin, 100 + 20.
    QTest::newRow("past the top margin") << 50.0 << -19.9 << 0.0 << -0.2 << 1.0 << 50.0 << 120.0;
    QTest::newRow("past the bottom margin") << 50.0 << 119.9 << 0.0 << 0.2 << 1.0 << 50.0 << -20.0;
    QTest::newRow("speed scales the step") << 50.0 << 40.0 << 1.0 << 1.0 << 0.1 << 50.1 << 40.1;
}

void TestParticleCanvas::stepWrapsWithMargin()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, vx);
    QFETCH(double, vy);
    QFETCH(double, speed);
    QFETCH(double, expectedX);
    QFETCH(double, expectedY);
    ParticleCanvas canvas;
    showSized(canvas, 200, 100);
    canvas.setSpeed(speed);
    canvas.setParticles({dot(x, y, vx, vy, 3.0, 1.0)});

    canvas.advance();

    const Particle &p = canvas.particles().first();
    // Compared with a small tolerance because steps such as 0.1 have no exact binary form.
    QVERIFY2(std::abs(p.x - expectedX) < 1e-9, qPrintable(QString::number(p.x)));
    QVERIFY2(std::abs(p.y - expectedY) < 1e-9, qPrintable(QString::number(p.y)));
    // The phase grows by 0.02 a step whatever the speed: rows with speed 2.0 and 0.1 expect the
    // same 1.02.
    QVERIFY(std::abs(p.phase - 1.02) < 1e-9);
}

// With dots switched off, the canvas must look exactly like its static layer and advance() must
// leave the dots' state alone, so that switching them on again resumes the same field.
void TestParticleCanvas::disabledDotsStopButBackgroundPaints()
{
    ParticleCanvas canvas;
    showSized(canvas, 400, 300);
    canvas.setAccent(QColor(255, 0, 0));
    canvas.setAutoShift(false);
    // A big dot where the blobs and grid leave the red channel at zero.
    canvas.setParticles({dot(100, 100, 1.0, 1.0, 4.5, 1.57)});
    const QImage withDots = paintedWhole(canvas);
    QVERIFY(qRed(withDots.pixel(100, 100)) > 100);

    canvas.setParticlesEnabled(false);
    const int hueShift = canvas.hueShift();
    canvas.advance();
    QCOMPARE(canvas.particles().first().x, 100.0);
    QCOMPARE(canvas.particles().first().phase, 1.57);
    QCOMPARE(canvas.hueShift(), hueShift);

    const QImage without = paintedWhole(canvas);
    const QImage background = ParticleCanvas::paintStaticLayer(canvas.size(), 1.0);
    QCOMPARE(maxChannelDifference(without, background), 0);
    QCOMPARE(qRed(without.pixel(100, 100)), qRed(background.pixel(100, 100)));
    // First blob centre (0.18 w, 0.68 h) and a grid crossing are painted.
    QVERIFY(qAlpha(without.pixel(72, 204)) > 50);
    // In a canvas of 400 by 300 the blob's centre is at 0.18 * 400 = 72 and 0.68 * 300 = 204.
    QVERIFY(qBlue(without.pixel(72, 204)) > qRed(without.pixel(72, 204)));
    // Two points in the same row, 12 pixels apart: the higher alpha at x 240 shows the grid there,
    // without tying the test to a fixed value.
    QVERIFY(qAlpha(without.pixel(240, 13)) > qAlpha(without.pixel(252, 13)));

    canvas.setParticlesEnabled(true);
    canvas.advance();
    // The dot goes on from 100, not from where it would have been. No speed was set, so this step
    // of 1 also pins the default speed.
    QCOMPARE(canvas.particles().first().x, 101.0);
}

void TestParticleCanvas::dotColourFollowsAccentAndShift()
{
    ParticleCanvas canvas;
    showSized(canvas, 100, 100);
    canvas.setParticles({dot(50, 50, 0.1, 0.1)});
    canvas.setAutoShift(false);
    // rgb() leaves the alpha out, so the pulse of the dot does not disturb the comparison. This is
    // the colour before an accent is set.
    QCOMPARE(canvas.dotColor().rgb(), QColor(120, 195, 255).rgb());

    const QColor accent = QColor::fromHsv(300, 120, 230);
    canvas.setAccent(accent);
    for (int i = 0; i < 25; ++i)
        canvas.advance();
    // 25 steps with the shift off must not build up a hidden amount that would jump in once it is
    // turned on.
    QCOMPARE(canvas.hueShift(), 0);
    QCOMPARE(canvas.dotColor().hsvHue(), 300);
    QCOMPARE(canvas.dotColor().hsvSaturation(), 120);
    QCOMPARE(canvas.dotColor().value(), 230);

    canvas.setAutoShift(true);
    for (int i = 0; i < 70; ++i)
        canvas.advance();
    QCOMPARE(canvas.hueShift(), 70);
    // One degree a step is added to the accent's hue, and the sum wraps at 360: 300 + 70 gives 10.
    // Saturation is untouched.
    QCOMPARE(canvas.dotColor().hsvHue(), (300 + 70) % 360);
    QCOMPARE(canvas.dotColor().hsvSaturation(), 120);
    for (int i = 0; i < 290; ++i)
        canvas.advance();
    // 70 + 290 makes a full turn of 360, which must read as 0 again.
    QCOMPARE(canvas.hueShift(), 0);
}

void TestParticleCanvas::pulseAlphaStaysInRange()
{
    // The three points fit 125 plus 55 times the sine of the phase: 125 at rest, 180 at the crest,
    // 70 in the trough.
    QCOMPARE(ParticleCanvas::dotAlpha(0.0), 125);
    QCOMPARE(ParticleCanvas::dotAlpha(M_PI / 2), 180);
    QCOMPARE(ParticleCanvas::dotAlpha(3 * M_PI / 2), 70);
    // Runs to 20, a little over three turns of the sine, so the bounds are also checked for phases
    // past the first turn.
    for (double phase = 0; phase < 20; phase += 0.05) {
        const int alpha = ParticleCanvas::dotAlpha(phase);
        QVERIFY(alpha >= 70 && alpha <= 180);
    }
}

void TestParticleCanvas::incrementalFramesMatchWholeRepaints()
{
    // What the screen keeps: each frame repaints only what the dots asked
    // for over the previous picture. It must equal a fresh picture.
    // Opaque: the offscreen platform does not clear translucent repaints
    // the way the desktop ones do, so a translucent host would smear.
    QWidget window;
    window.resize(500, 320);
    auto *canvas = new ParticleCanvas(&window);
    canvas->setParticleCount(120);
    canvas->setGeometry(window.rect());
    canvas->setSpeed(3.0);
    canvas->setAccent(QColor::fromHsv(40, 200, 250));
    window.show();
    // The first whole paint has to be over before frames are counted, or its region would mix with
    // what the dots ask for.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    for (int frame = 0; frame < 40; ++frame) {
        canvas->advance();
        // Each step must ask for some repaint, yet for less than the whole canvas; a full repaint
        // every frame would make the comparison at the end prove nothing about the partial ones.
        QVERIFY(!canvas->pendingOwnRepaint().isEmpty());
        QVERIFY(!(QRegion(canvas->rect()) - canvas->pendingOwnRepaint()).isEmpty());
        // Delivers the posted update request now, so the paint happens within this frame and
        // leaves nothing pending for the next.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(canvas->pendingOwnRepaint().isEmpty());
    }
    // Reads the pixels that the window has really kept. The cast succeeds only where the backing
    // store paints into a QImage, and the check below stops the test elsewhere.
    auto *screen = dynamic_cast<QImage *>(window.backingStore()->paintDevice());
    QVERIFY(screen);
    // grab() renders the window anew into a picture of its own, so it does not repair the kept one
    // before the comparison.
    const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(maxChannelDifference(screen->copy(window.rect()), fresh), 0);
}

void TestParticleCanvas::panelGlowLooksLikeQtsOwn()
{
    // The kept glow is built by the same steps as Qt's drop shadow.
    auto paintedWith = [](QGraphicsDropShadowEffect *glow) {
        // The window owns the panel, and with it the label and the glow, so all of them are gone
        // when the call returns and only the image is left.
        QWidget window;
        window.resize(300, 220);
        auto *panel = new QFrame(&window);
        panel->setGeometry(50, 40, 200, 140);
        panel->setStyleSheet(QStringLiteral("QFrame { background: rgba(10, 18, 34, 170); border-radius: 16px; }"));
        new QLabel(QStringLiteral("text under the glow"), panel);
        glow->setBlurRadius(46);
        glow->setColor(QColor(20, 70, 150, 145));
        // The two offsets differ, so swapping x and y would change the picture.
        glow->setOffset(3, 5);
        panel->setGraphicsEffect(glow);
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage ours = paintedWith(new BackdropShadowEffect);
    const QImage qts = paintedWith(new QGraphicsDropShadowEffect);
    QVERIFY(qAlpha(qts.pixel(45, 100)) > 10); // the halo left of the panel
    QCOMPARE(maxChannelDifference(ours, qts), 0);
}

void TestParticleCanvas::recolouredPanelKeepsItsBlur()
{
    // An accent step restyles the panel whole; its alpha, and so its
    // shadow, stays. The picture must still be Qt's own every time.
    struct Scene
    {
        // Members are built in the order they are declared: the window must stay ahead of the
        // panel and the panel ahead of the label, as each is the parent of the next.
        QWidget window;
        QFrame *panel = new QFrame(&window);
        QLabel *label = new QLabel(QStringLiteral("text under the glow"), panel);
        explicit Scene(QGraphicsDropShadowEffect *glow)
        {
            window.resize(300, 220);
            panel->setGeometry(50, 40, 200, 140);
            tint(QStringLiteral("10, 18, 34"));
            glow->setBlurRadius(46);
            glow->setColor(QColor(20, 70, 150, 145));
            glow->setOffset(3, 5);
            glow->setParent(panel);
            panel->setGraphicsEffect(glow);
        }
        void tint(const QString &rgb)
        {
            panel->setStyleSheet(QStringLiteral("QFrame { background: rgba(%1, 170); border-radius: 16px; }").arg(rgb));
        }
        QImage render()
        {
            QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        }
    };
    auto *kept = new BackdropShadowEffect;
    Scene ours(kept);
    Scene qts(new QGraphicsDropShadowEffect);
    QCOMPARE(maxChannelDifference(ours.render(), qts.render()), 0);
    QCOMPARE(kept->shadowBlurs(), 1);

    ours.tint(QStringLiteral("90, 30, 120"));
    qts.tint(QStringLiteral("90, 30, 120"));
    kept->invalidate();
    QCOMPARE(maxChannelDifference(ours.render(), qts.render()), 0);
    // Two fresh paints but one blur: invalidate() makes the effect render the panel again, yet the
    // blur is kept as long as the alpha has not changed.
    QCOMPARE(kept->freshPaints(), 2);
    QCOMPARE(kept->shadowBlurs(), 1);

    // New text is new alpha: blurred again.
    ours.label->setText(QStringLiteral("other text, longer than before"));
    qts.label->setText(QStringLiteral("other text, longer than before"));
    kept->invalidate();
    QCOMPARE(maxChannelDifference(ours.render(), qts.render()), 0);
    // The same call to invalidate() as before, but now with a second blur, so it is the effect
    // that tells the two cases apart and not its caller.
    QCOMPARE(kept->shadowBlurs(), 2);
}

void TestParticleCanvas::panelAboveTheDotsStaysCurrent_data()
{
    QTest::addColumn<bool>("translucent");
    // Over an opaque window each layer is painted in turn; over a translucent
    // one the dots' frames are composed with the panel's kept picture.
    QTest::newRow("opaque host") << false;
    QTest::newRow("translucent host") << true;
}

void TestParticleCanvas::panelAboveTheDotsStaysCurrent()
{
    QFETCH(bool, translucent);
    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    window.resize(420, 300);
    auto *canvas = new ParticleCanvas(&window);
    canvas->setGeometry(window.rect());
    canvas->setParticleCount(90);
    canvas->initParticles();
    canvas->setSpeed(3.0);
    // Created after the canvas and with the same parent, so it is stacked above the dots.
    auto *panel = new QFrame(&window);
    panel->setGeometry(40, 40, 340, 220);
    panel->setStyleSheet(QStringLiteral("QFrame { background: rgba(10, 18, 34, 170); border-radius: 16px; }"));
    auto *label = new QLabel(QStringLiteral("before"), panel);
    label->setGeometry(20, 20, 200, 40);
    auto *glow = new BackdropShadowEffect(panel);
    glow->setBlurRadius(30);
    glow->setColor(QColor(20, 70, 150, 145));
    glow->setOffset(0, 0);
    // Ties the glow to the canvas beneath, so that over a translucent window the canvas can
    // compose the panel's kept picture into its own frame.
    glow->setBackdrop(canvas);
    panel->setGraphicsEffect(glow);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    auto *screen = dynamic_cast<QImage *>(window.backingStore()->paintDevice());
    QVERIFY(screen);
    // Each frame repaints what the dots asked for (and what else is given)
    // at once. The desktop platforms clear a translucent window's repaint
    // first; the offscreen one does not, so the test does it.
    auto frames = [&](int count, const QRegion &alsoChanged = QRegion()) {
        for (int i = 0; i < count; ++i) {
            canvas->advance();
            // Read after advance() and before the repaint that uses it up. The extra region goes
            // with the first frame only, so the later frames also show that dot repaints do not
            // bring the old content back.
            const QRegion dirty = canvas->pendingOwnRepaint() + (i == 0 ? alsoChanged : QRegion());
            if (translucent) {
                // This painter must end before the repaint, which opens its own on the same image;
                // the block sees to that.
                QPainter clear(screen);
                clear.setCompositionMode(QPainter::CompositionMode_Source);
                for (const QRect &r : dirty)
                    clear.fillRect(r, Qt::transparent);
            }
            // repaint() paints before it returns, so no event loop runs between the step and the
            // counters read later.
            window.repaint(dirty);
        }
    };
    if (translucent) {
        // Start from one cleanly composed picture: paints made while the window was being shown
        // may have blended over each other.
        screen->fill(Qt::transparent);
        window.repaint();
    }
    // A screen without alpha (the offscreen one) shows the window over black.
    auto grabbed = [&] {
        QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (screen->hasAlphaChannel())
            return image;
        QImage overBlack(image.size(), QImage::Format_ARGB32_Premultiplied);
        overBlack.fill(Qt::black);
        QPainter(&overBlack).drawImage(0, 0, image);
        return overBlack;
    };
    auto onScreen = [&] { return screen->copy(window.rect()).convertToFormat(QImage::Format_ARGB32_Premultiplied); };

    const int reusedBefore = glow->reusedPaints();
    const int coveredBefore = glow->coveredPaints();
    frames(10);
    // Ten frames, of which one may still have to render the panel; from then on the kept picture
    // must serve.
    QVERIFY(glow->reusedPaints() >= reusedBefore + 9);
    // Only over a translucent window does the background compose the panel.
    QCOMPARE(glow->coveredPaints() > coveredBefore, translucent);
    const QImage fresh = grabbed();
    QVERIFY(maxChannelDifference(onScreen(), fresh) <= 1);

    // A change inside the panel between dot frames must show up; it renders
    // that part of the panel again over the kept shadow, which moves by no
    // more than a level or two for a line of text.
    frames(2); // the grab took the kept picture; the screen gets it back
    const int partialBefore = glow->partialPaints();
    label->setText(QStringLiteral("after, much longer"));
    frames(3, QRect(label->mapTo(&window, QPoint()), label->size()));
    // Exactly one partial paint in three frames: the first carries the label's area, and the other
    // two must reuse the result.
    QCOMPARE(glow->partialPaints(), partialBefore + 1);
    const QImage changed = grabbed();
    QVERIFY2(maxChannelDifference(onScreen(), changed) <= 2,
             qPrintable(QString::number(maxChannelDifference(onScreen(), changed))));
    // Ensures that the new text is in the reference at all; otherwise two stale pictures would
    // agree and the check above would pass.
    QVERIFY(maxChannelDifference(fresh, changed) > 50);
}

void TestParticleCanvas::frameWithoutItsImagesIsSkipped_data()
{
    QTest::addColumn<bool>("glow");     // the panel's glow above the canvas, or the canvas alone
    QTest::addColumn<QSize>("canvasSize"); // empty: the window's
    QTest::addColumn<qsizetype>("limit");

    // QSize() is invalid, which isValid() tells apart from a real size; the canvas then takes the
    // window's.
    QTest::newRow("background, memory refused") << false << QSize() << qsizetype(0);
    QTest::newRow("background of an absurd size") << false << QSize(100000, 100000) << pixelImageLimit();
    QTest::newRow("panel glow, memory refused") << true << QSize() << qsizetype(0);
}

// A frame that cannot get its images must be left out whole and without a warning, and the next
// one must recover by itself. Where there is a glow, that means the panel is missing too, not
// drawn bare.
void TestParticleCanvas::frameWithoutItsImagesIsSkipped()
{
    QFETCH(bool, glow);
    QFETCH(QSize, canvasSize);
    QFETCH(qsizetype, limit);
    // Neither a painter on a null image nor anything else may complain.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

    QWidget window;
    window.resize(300, 220);
    // Stays null in the rows without a glow, where there is no paint counter to check.
    BackdropShadowEffect *effect = nullptr;
    if (glow) {
        auto *panel = new QFrame(&window);
        panel->setGeometry(50, 40, 200, 140);
        panel->setStyleSheet(QStringLiteral("QFrame { background: rgba(10, 18, 34, 170); border-radius: 16px; }"));
        new QLabel(QStringLiteral("text under the glow"), panel);
        effect = new BackdropShadowEffect(panel);
        effect->setBlurRadius(46);
        effect->setColor(QColor(20, 70, 150, 145));
        panel->setGraphicsEffect(effect);
    } else {
        auto *canvas = new ParticleCanvas(&window);
        canvas->setGeometry(QRect(QPoint(), canvasSize.isValid() ? canvasSize : window.size()));
    }
    auto render = [&] {
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        window.render(&image, QPoint(), QRegion(window.rect()), QWidget::DrawChildren);
        return image;
    };
    QImage blank(window.size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);

    {
        // The limit holds for this block only; the renders after it run under the earlier one.
        ScopedPixelImageLimit lowered(limit);
        QCOMPARE(maxChannelDifference(render(), blank), 0);
        if (effect)
            QCOMPARE(effect->freshPaints(), 1);
    }
    // The next frame has its memory and shows everything again.
    if (!canvasSize.isValid()) {
        // Left out for the absurd size: its row used the default limit all along, so a second
        // render would fare no better than the first.
        const QImage shown = render();
        QVERIFY(maxChannelDifference(shown, blank) > 10);
        // The render after the recovery may draw from kept images, and these must give the same
        // picture as the one that made them.
        QCOMPARE(maxChannelDifference(render(), shown), 0);
    }
}

QTEST_MAIN(TestParticleCanvas)
#include "tst_particlecanvas.moc"
