/*
 * Tests AppSettings by itself, with no page attached: its starting values, the limits it puts on
 * input, and which signals it sends. Setters store the value and signal only when something
 * changed, which the signal spies count. Some limits apply to the stored value, as with the
 * accent, others only to figures derived from it, as with the particles. Choosing a performance
 * mode also switches other settings off, and the order of those steps is visible to listeners.
 */
#include "shell/appsettings.h"

#include <QSignalSpy>
#include <QTest>

using PerformanceMode = AppSettings::PerformanceMode;
using Position = DesktopToastManager::Position;

// Lets the enum serve as a test data column and be taken out of a QVariant. The macro has to stand
// at namespace scope.
Q_DECLARE_METATYPE(PerformanceMode)

class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void startsWithTheDesignsValues();
    void accentStaysInTheThemesRanges_data();
    void accentStaysInTheThemesRanges();
    void signalsOnlyOnChange();
    void particleFigures_data();
    void particleFigures();
    void performanceModes_data();
    void performanceModes();
    void modeComingBackSwitchesNothingOn();
    void notificationPositionIsClamped_data();
    void notificationPositionIsClamped();
};

void TestAppSettings::startsWithTheDesignsValues()
{
    AppSettings settings;
    QCOMPARE(settings.accent(), QColor::fromHsv(205, 133, 255, 255));
    QCOMPARE(AppSettings::startAccent(), QColor::fromHsv(205, 133, 255, 255));
    QCOMPARE(settings.particleDensity(), 110);
    QCOMPARE(settings.particleSpeed(), 9);
    // At ordinary values the count equals the density, and the factor is a tenth of the speed: 9
    // gives 0.9.
    QCOMPARE(settings.particleCount(), 110);
    QCOMPARE(settings.particleSpeedFactor(), 0.9);
    QVERIFY(settings.particlesEnabled());
    QVERIFY(settings.colorShift());
    QCOMPARE(settings.performanceMode(), PerformanceMode::High);
    QVERIFY(!settings.lowMemory());
    QCOMPARE(settings.notificationPosition(), Position::TopRight);
    QCOMPARE(settings.notificationOffsetX(), 16);
    QCOMPARE(settings.notificationOffsetY(), 16);
    QVERIFY(settings.onlineLookups());
}

void TestAppSettings::accentStaysInTheThemesRanges_data()
{
    QTest::addColumn<QColor>("given");
    QTest::addColumn<QColor>("kept");
    QTest::newRow("within") << QColor::fromHsv(30, 200, 180) << QColor::fromHsv(30, 200, 180);
    // Saturation and value are raised to their floors of 20 and 90 one by one; the parts already
    // in range stay as given.
    QTest::newRow("saturation below 20") << QColor::fromHsv(30, 5, 180) << QColor::fromHsv(30, 20, 180);
    QTest::newRow("value below 90") << QColor::fromHsv(300, 100, 10) << QColor::fromHsv(300, 100, 90);
    QTest::newRow("both at their floors") << QColor::fromHsv(120, 20, 90) << QColor::fromHsv(120, 20, 90);
    // Qt reports no hue for a grey, so the starting hue 205 is used. The saturation of 0 rises to
    // 20, and the value 128 stays.
    QTest::newRow("grey has no hue: 205") << QColor(128, 128, 128) << QColor::fromHsv(205, 20, 128);
    QTest::newRow("translucent made opaque") << QColor::fromHsv(10, 100, 200, 40) << QColor::fromHsv(10, 100, 200);
}

void TestAppSettings::accentStaysInTheThemesRanges()
{
    QFETCH(QColor, given);
    QFETCH(QColor, kept);
    AppSettings settings;
    QSignalSpy spy(&settings, &AppSettings::accentChanged);
    settings.setAccent(given);
    QCOMPARE(settings.accent(), kept);
    QCOMPARE(settings.accent().alpha(), 255);
    // No row's result equals the starting accent, so each one must signal exactly once.
    QCOMPARE(spy.count(), 1);
    // Listeners get the corrected colour, not the one passed in.
    QCOMPARE(spy.at(0).at(0).value<QColor>(), kept);
}

void TestAppSettings::signalsOnlyOnChange()
{
    AppSettings settings;
    QSignalSpy accent(&settings, &AppSettings::accentChanged);
    QSignalSpy density(&settings, &AppSettings::particleDensityChanged);
    QSignalSpy speed(&settings, &AppSettings::particleSpeedChanged);
    QSignalSpy particles(&settings, &AppSettings::particlesEnabledChanged);
    QSignalSpy shift(&settings, &AppSettings::colorShiftChanged);
    QSignalSpy position(&settings, &AppSettings::notificationPositionChanged);
    QSignalSpy offset(&settings, &AppSettings::notificationOffsetChanged);
    QSignalSpy online(&settings, &AppSettings::onlineLookupsChanged);

    // The values it has already.
    settings.setAccent(QColor::fromHsv(205, 133, 255));
    settings.setParticleDensity(110);
    settings.setParticleSpeed(9);
    settings.setParticlesEnabled(true);
    settings.setColorShift(true);
    settings.setNotificationPosition(Position::TopRight);
    settings.setNotificationOffset(16, 16);
    settings.setOnlineLookups(true);
    // Setting a value it already has must stay silent. Controls that follow the settings and write
    // them back would otherwise keep setting each other off.
    for (const QSignalSpy *spy : {&accent, &density, &speed, &particles, &shift, &position, &offset, &online})
        QCOMPARE(spy->count(), 0);

    // Below the slider's least value of 10, yet stored and signalled as it is.
    settings.setParticleDensity(3);
    settings.setParticleSpeed(30);
    settings.setParticlesEnabled(false);
    settings.setColorShift(false);
    settings.setNotificationPosition(Position::BottomLeft);
    // Only the first coordinate changes here and only the second in the next call. Each counts as
    // a change, and the signal carries both numbers.
    settings.setNotificationOffset(40, 16);
    settings.setNotificationOffset(40, 120);
    settings.setOnlineLookups(false);
    // takeFirst() also removes the entry, so the closing loop, which expects empty spies, proves
    // that there were no extra signals.
    QCOMPARE(density.takeFirst().at(0).toInt(), 3);
    QCOMPARE(speed.takeFirst().at(0).toInt(), 30);
    QCOMPARE(particles.takeFirst().at(0).toBool(), false);
    QCOMPARE(shift.takeFirst().at(0).toBool(), false);
    QCOMPARE(position.takeFirst().at(0).value<Position>(), Position::BottomLeft);
    QCOMPARE(offset.takeFirst(), (QList<QVariant>{40, 16}));
    QCOMPARE(offset.takeFirst(), (QList<QVariant>{40, 120}));
    QCOMPARE(online.takeFirst().at(0).toBool(), false);
    QCOMPARE(settings.notificationOffsetX(), 40);
    QCOMPARE(settings.notificationOffsetY(), 120);
    for (const QSignalSpy *spy : {&accent, &density, &speed, &particles, &shift, &position, &offset, &online})
        QCOMPARE(spy->count(), 0);
}

void TestAppSettings::particleFigures_data()
{
    QTest::addColumn<int>("density");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("factor");
    QTest::newRow("slider minimums") << 10 << 1 << 10 << 0.1;
    QTest::newRow("slider maximums") << 180 << 30 << 180 << 3.0;
    // The floors of the derived figures: density 3 still gives 8 particles, and speed 0 counts as
    // 1, giving 0.1.
    QTest::newRow("below the least") << 3 << 0 << 8 << 0.1;
    QTest::newRow("negative") << -5 << -4 << 8 << 0.1;
}

void TestAppSettings::particleFigures()
{
    QFETCH(int, density);
    QFETCH(int, speed);
    QFETCH(int, count);
    QFETCH(double, factor);
    AppSettings settings;
    settings.setParticleDensity(density);
    settings.setParticleSpeed(speed);
    // The stored numbers come back unchanged, even negative ones; only the count and factor below
    // are limited.
    QCOMPARE(settings.particleDensity(), density);
    QCOMPARE(settings.particleSpeed(), speed);
    QCOMPARE(settings.particleCount(), count);
    QCOMPARE(settings.particleSpeedFactor(), factor);
}

void TestAppSettings::performanceModes_data()
{
    QTest::addColumn<PerformanceMode>("mode");
    QTest::addColumn<bool>("lowMemory");
    QTest::addColumn<bool>("particles");
    QTest::addColumn<bool>("shift");
    // High has no row, since settings start in that mode and setting it again would send none of
    // the signals expected below.
    QTest::newRow("Low Memory") << PerformanceMode::LowMemory << true << false << false;
    QTest::newRow("Middle") << PerformanceMode::Middle << false << true << false;
}

void TestAppSettings::performanceModes()
{
    QFETCH(PerformanceMode, mode);
    QFETCH(bool, lowMemory);
    QFETCH(bool, particles);
    QFETCH(bool, shift);
    AppSettings settings;
    QSignalSpy modeSpy(&settings, &AppSettings::performanceModeChanged);
    QSignalSpy particlesSpy(&settings, &AppSettings::particlesEnabledChanged);
    QSignalSpy shiftSpy(&settings, &AppSettings::colorShiftChanged);
    // What listeners see when the mode arrives.
    bool particlesWhenTold = true;
    // Both flags begin as true, the starting state. Each mode switches the shift off, so a
    // listener that was never called would fail the check at the end.
    bool shiftWhenTold = true;
    // The slot runs inside setPerformanceMode(), at the moment of the signal. The dependent
    // switches must already be set by then, or a listener would see Low Memory with particles
    // still on.
    connect(&settings, &AppSettings::performanceModeChanged, this, [&] {
        particlesWhenTold = settings.particlesEnabled();
        shiftWhenTold = settings.colorShift();
    });

    settings.setPerformanceMode(mode);
    // The repeated call must add nothing to the signal counts.
    settings.setPerformanceMode(mode);

    QCOMPARE(settings.performanceMode(), mode);
    QCOMPARE(settings.lowMemory(), lowMemory);
    QCOMPARE(modeSpy.count(), 1);
    QCOMPARE(modeSpy.at(0).at(0).value<PerformanceMode>(), mode);
    QCOMPARE(settings.particlesEnabled(), particles);
    QCOMPARE(settings.colorShift(), shift);
    // A signal is due only for a switch that really changed: Low Memory gives one each for
    // particles and shift, Middle none for particles and one for shift.
    QCOMPARE(particlesSpy.count(), particles ? 0 : 1);
    QCOMPARE(shiftSpy.count(), shift ? 0 : 1);
    QCOMPARE(particlesWhenTold, particles);
    QCOMPARE(shiftWhenTold, shift);
    // The settings page uses these numbers as combo indexes, so they must not change.
    QCOMPARE(int(mode), mode == PerformanceMode::LowMemory ? 0 : 1);
}

void TestAppSettings::modeComingBackSwitchesNothingOn()
{
    AppSettings settings;
    settings.setPerformanceMode(PerformanceMode::LowMemory);
    // Low Memory has switched both off. Going back to High lifts the mode but does not restore the
    // earlier choices.
    settings.setPerformanceMode(PerformanceMode::High);
    QVERIFY(!settings.lowMemory());
    QVERIFY(!settings.particlesEnabled());
    QVERIFY(!settings.colorShift());

    // Switched on by hand again, so Middle can be seen to take away the shift and leave the
    // particles.
    settings.setParticlesEnabled(true);
    settings.setColorShift(true);
    settings.setPerformanceMode(PerformanceMode::Middle);
    QVERIFY(settings.particlesEnabled());
    QVERIFY(!settings.colorShift());
    QCOMPARE(int(PerformanceMode::High), 2);
}

void TestAppSettings::notificationPositionIsClamped_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<Position>("position");
    // Out-of-range numbers go to the nearest end: -1 becomes 0, the first position, and 7 becomes
    // 5, the last.
    QTest::newRow("-1") << -1 << Position::TopRight;
    QTest::newRow("0") << 0 << Position::TopRight;
    QTest::newRow("3") << 3 << Position::BottomLeft;
    QTest::newRow("5") << 5 << Position::BottomCenter;
    QTest::newRow("7") << 7 << Position::BottomCenter;
}

void TestAppSettings::notificationPositionIsClamped()
{
    QFETCH(int, index);
    QFETCH(Position, position);
    AppSettings settings;
    // Starts from a position that no row expects, so a call that was ignored would not pass
    // unnoticed.
    settings.setNotificationPosition(Position::TopCenter);
    settings.setNotificationPosition(index);
    QCOMPARE(settings.notificationPosition(), position);
}

// Creates no GUI application, so no widget may be made in these tests; QColor works without one.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
