/*
 * Drives LoginParticles through its own tick(), initParticles() and data members, so that motion,
 * hue cycling and painting can be checked step by step. Tests that compare exact positions, counts
 * or pixels stop the layer's timer first, because a real tick would move the blobs in between.
 * Blobs are created when the layer receives a size, and Qt holds that event back while a widget is
 * hidden. A test therefore either shows the layer before placing its own blobs, or keeps it hidden
 * so that they are not replaced.
 */
#include "app/loginparticles.h"

#include <QImage>
#include <QtTest>

#include <cmath>

namespace {

// Renders on a transparent image and leaves out the window background, so the alpha values read
// later come from the layer's own painting. The image has the widget's size, which makes its pixel
// coordinates the widget's coordinates.
QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
    return image;
}

} // namespace

class TestLoginParticles : public QObject
{
    Q_OBJECT

private slots:
    void withoutAreaNothingMovesOrCycles_data();
    void withoutAreaNothingMovesOrCycles();
    void blobsDrawnWithinTheirRanges();
    void blobsWrapPastTheirRadius_data();
    void blobsWrapPastTheirRadius();
    void hueCycleWrapsAndFollowsTheAccent();
    void paintsBackgroundAndBlobsInTheirHue();
    void keepsInsideItsFrame();
};

void TestLoginParticles::withoutAreaNothingMovesOrCycles_data()
{
    QTest::addColumn<QSize>("size");
    // QSize(-1, -1) is invalid while QSize(0, 0) is valid, so this is the one row that takes the
    // parentless, hidden branch of the test.
    QTest::newRow("never sized") << QSize(-1, -1);
    QTest::newRow("zero") << QSize(0, 0);
    QTest::newRow("no width") << QSize(0, 600);
    QTest::newRow("no height") << QSize(460, 0);
}

void TestLoginParticles::withoutAreaNothingMovesOrCycles()
{
    QFETCH(QSize, size);
    // Must be declared before the layer: the child is then destroyed first and leaves the parent's
    // list, and the parent does not try to delete an object on the stack.
    QWidget parent;
    parent.resize(500, 700);
    // Never sized: a hidden layer of its own that no resize has reached yet.
    LoginParticles layer(size.isValid() ? &parent : nullptr);
    if (size.isValid()) {
        layer.setGeometry(QRect(QPoint(0, 0), size));
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
    }

    QVERIFY(layer.timer.isActive());
    QCOMPARE(layer.timer.interval(), 16);
    QTest::qWait(80); // several real ticks
    // One direct call makes sure that a tick has happened however slowly the event loop ran. It
    // has to return before it advances the hue, not just before it moves blobs.
    layer.tick();
    QVERIFY(layer.particles.isEmpty());
    QCOMPARE(layer.hueCycle, 0);
}

void TestLoginParticles::blobsDrawnWithinTheirRanges()
{
    LoginParticles layer;
    layer.setAttribute(Qt::WA_DontShowOnScreen);
    layer.resize(460, 600);
    layer.show(); // the first size arrives with the show
    QCOMPARE(layer.particles.size(), 26);

    bool speedsVary = false;
    // Positions, sizes and speeds are random, so the ranges are checked over 40 x 26 = 1040 blobs.
    for (int round = 0; round < 40; ++round) {
        layer.initParticles();
        QCOMPARE(layer.particles.size(), 26);
        for (const LoginParticles::Particle &blob : layer.particles) {
            QVERIFY(blob.x >= 0 && blob.x <= 459 && blob.x == std::floor(blob.x));
            QVERIFY(blob.y >= 0 && blob.y <= 599 && blob.y == std::floor(blob.y));
            QVERIFY(blob.radius >= 42 && blob.radius <= 124 && blob.radius == std::floor(blob.radius));
            // Speeds are whole hundredths, which binary fractions can't hold exactly: 0.29 * 100.0
            // gives slightly less than 29. Hence the comparison with the nearest whole number
            // within a tolerance.
            const double vxSteps = blob.vx * 100.0;
            const double vySteps = blob.vy * 100.0;
            QVERIFY(std::abs(vxSteps - std::round(vxSteps)) < 1e-9 && std::abs(vxSteps) <= 45.0 + 1e-9);
            QVERIFY(std::abs(vySteps - std::round(vySteps)) < 1e-9 && std::abs(vySteps) <= 35.0 + 1e-9);
            // A constant speed would pass the range checks too, so at least one blob has to differ
            // from the first of its round.
            speedsVary = speedsVary || blob.vx != layer.particles.front().vx;
        }
    }
    QVERIFY(speedsVary);

    layer.resize(460, 0);
    QVERIFY(layer.particles.isEmpty());
}

void TestLoginParticles::blobsWrapPastTheirRadius_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("vx");
    QTest::addColumn<double>("vy");
    QTest::addColumn<double>("expectedX");
    QTest::addColumn<double>("expectedY");

    // Layer 460 x 600, radius 100.
    QTest::newRow("leaves right, same y") << 560.0 << 300.0 << 0.3 << 0.0 << -100.0 << 300.0;
    // A blob wraps only once it is strictly past the edge plus its radius. The right limit is 460
    // + 100 = 560: 559.9 + 0.1 reaches it and stays, while 560.3 in the row above comes back at
    // -100.
    QTest::newRow("on the right limit stays") << 559.9 << 300.0 << 0.1 << 0.0 << 560.0 << 300.0;
    QTest::newRow("leaves left") << -100.0 << 250.0 << -0.2 << 0.0 << 560.0 << 250.0;
    QTest::newRow("leaves bottom, same x") << 200.0 << 700.0 << 0.0 << 0.2 << 200.0 << -100.0;
    QTest::newRow("leaves top") << 200.0 << -100.0 << 0.0 << -0.1 << 200.0 << 700.0;
    QTest::newRow("drifts inside") << 100.0 << 100.0 << -0.45 << 0.35 << 99.55 << 100.35;
}

void TestLoginParticles::blobsWrapPastTheirRadius()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, vx);
    QFETCH(double, vy);
    QFETCH(double, expectedX);
    QFETCH(double, expectedY);

    LoginParticles layer;
    layer.timer.stop();
    layer.resize(460, 600);
    // The layer is still hidden, so its resize event is pending and can't replace this blob, yet
    // width() and height() already give 460 and 600 to tick().
    layer.particles = {LoginParticles::Particle{x, y, vx, vy, 100.0}};
    layer.tick();
    QVERIFY2(std::abs(layer.particles[0].x - expectedX) < 1e-9, qPrintable(QString::number(layer.particles[0].x)));
    QVERIFY2(std::abs(layer.particles[0].y - expectedY) < 1e-9, qPrintable(QString::number(layer.particles[0].y)));
    QCOMPARE(layer.hueCycle, 1);
}

void TestLoginParticles::hueCycleWrapsAndFollowsTheAccent()
{
    LoginParticles low;
    LoginParticles high;
    for (LoginParticles *layer : {&low, &high}) {
        layer->timer.stop();
        layer->resize(460, 600);
        // Called by hand because a hidden layer has not received the resize event that would
        // create the blobs.
        layer->initParticles();
        layer->hueCycle = 358;
    }
    low.hue = 0;
    high.hue = 359;

    for (int step = 0; step < 3; ++step) {
        for (int i = 0; i < low.particles.size(); ++i) {
            QVERIFY(low.blobHue(i) >= 0 && low.blobHue(i) < 360);
            // Adding 360 keeps the remainder from going negative: hues 10 and 11 give (10 - 11 +
            // 360) % 360 = 359, the distance between the two accents.
            QCOMPARE((high.blobHue(i) - low.blobHue(i) + 360) % 360, 359);
        }
        const int before = low.blobHue(0);
        low.tick();
        high.tick();
        QCOMPARE(low.blobHue(0), (before + 1) % 360); // both keep cycling
    }
    QCOMPARE(low.hueCycle, 1); // 358 -> 359 -> 0 -> 1
    QCOMPARE(high.hueCycle, 1);
}

void TestLoginParticles::paintsBackgroundAndBlobsInTheirHue()
{
    struct Case
    {
        int hue;
        bool redOverBlue;
    };
    for (const Case &c : {Case{0, true}, Case{240, false}}) {
        LoginParticles layer;
        layer.timer.stop();
        layer.setAttribute(Qt::WA_DontShowOnScreen);
        layer.resize(200, 200);
        layer.show(); // takes the first size now, so the blobs below stay
        // Radius 60 around the centre reaches down to y = 160, so the sample at (100, 180) shows
        // background alone.
        layer.particles = {LoginParticles::Particle{100, 100, 0, 0, 60}};
        layer.hue = c.hue;
        const QImage image = rendered(layer);

        // The background covers the corners too.
        QVERIFY(qAlpha(image.pixel(0, 0)) >= 180);
        QVERIFY(qAlpha(image.pixel(199, 199)) >= 160);
        const QColor centre = image.pixelColor(100, 100);
        const QColor outside = image.pixelColor(100, 180);
        QCOMPARE(centre.red() > centre.blue(), c.redOverBlue);
        QVERIFY2(outside.red() < outside.blue(), qPrintable(outside.name(QColor::HexArgb))); // dark blue background only
    }
}

void TestLoginParticles::keepsInsideItsFrame()
{
    LoginParticles layer;
    layer.timer.stop();
    layer.setAttribute(Qt::WA_DontShowOnScreen);
    layer.resize(200, 200);
    layer.show();
    // Without blobs the alpha values depend on the background and its clipping alone.
    layer.particles.clear();
    layer.setFrame(2, 18);
    const QImage image = rendered(layer);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);     // the rounded corner
    // This pixel is past the 2 pixel strip on both axes, so only the rounding of the corner can
    // leave it clear.
    QCOMPARE(qAlpha(image.pixel(4, 4)), 0);
    QCOMPARE(qAlpha(image.pixel(1, 100)), 0);   // the frame's border strip
    QCOMPARE(qAlpha(image.pixel(198, 100)), 0);
    QVERIFY(qAlpha(image.pixel(3, 100)) >= 160); // just inside it
    QVERIFY(qAlpha(image.pixel(100, 100)) >= 160);
}

QTEST_MAIN(TestLoginParticles)
#include "tst_loginparticles.moc"
