/*
 * Checks that the settings page and AppSettings stay in step in both directions: moving a control
 * writes the setting, and changing a setting moves the control. Each test starts with new settings
 * at their defaults and a page bound to them. The tests of the starting state find controls
 * through the label beside them, as a user would, while the others use the page's accessors.
 * Changes arrive within the call that makes them, so nothing here waits.
 */
#include "shell/appsettings.h"
#include "shell/pages/settingspage.h"

#include "shell/mainwindow_testkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

namespace {

using PerformanceMode = AppSettings::PerformanceMode;

// The control laid out for a label: the cell to its right in a grid, or the
// next item in a box layout.
QWidget *controlBeside(QWidget *root, const QString &labelText)
{
    QLabel *label = testkit::withText<QLabel>(root, labelText);
    if (!label)
        return nullptr;
    // This list includes nested layouts. indexOf() looks only at a layout's own items, so each
    // layout that does not hold the label itself gives -1 and is passed over.
    const auto layouts = root->findChildren<QLayout *>();
    for (QLayout *layout : layouts) {
        const int index = layout->indexOf(label);
        if (index < 0)
            continue;
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            // A grid's item index says nothing about its place, so it is turned into a cell first.
            // A label in row 2, column 0 leads to the cell at row 2, column 1. This relies on the
            // label taking a single column.
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            QLayoutItem *item = grid->itemAtPosition(row, column + 1);
            return item ? item->widget() : nullptr;
        }
        // itemAt() gives null past the last item, and widget() gives null for a spacer or nested
        // layout, so the caller gets null in each of these cases.
        QLayoutItem *item = layout->itemAt(index + 1);
        return item ? item->widget() : nullptr;
    }
    return nullptr;
}

QStringList comboItems(QComboBox *combo)
{
    // The texts are kept in index order, so comparing the list also pins which index stands for
    // which choice.
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

class TestSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingsSlidersStartAtTheirValues_data();
    void settingsSlidersStartAtTheirValues();
    void settingsChoicesStartAtTheirValues();
    void safetyPolicy();
    void controlsWriteTheSettings();
    void slidersCombineTheOtherValues_data();
    void slidersCombineTheOtherValues();
    void controlsFollowTheSettings();
    void lowMemoryLocksParticleChoices();
    void randomizeStaysInItsRanges();

private:
    // Declared before the page, which holds a raw pointer to it, so the page is destroyed first
    // even without cleanup().
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<SettingsPage> page;
};

void TestSettingsPage::init()
{
    settings = std::make_unique<AppSettings>();
    page = std::make_unique<SettingsPage>(settings.get(), nullptr);
}

void TestSettingsPage::cleanup()
{
    page.reset();
    settings.reset();
}

void TestSettingsPage::settingsSlidersStartAtTheirValues_data()
{
    // Each row holds a label, the slider's two ends and its start. Hue 205, saturation 133 and
    // brightness 255 together make the accent the settings start with.
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::newRow("hue") << "Hue" << 0 << 359 << 205;
    QTest::newRow("saturation") << "Saturation" << 20 << 255 << 133;
    QTest::newRow("brightness") << "Brightness" << 90 << 255 << 255;
    QTest::newRow("density") << "Particle Density" << 10 << 180 << 110;
    QTest::newRow("speed") << "Particle Speed" << 1 << 30 << 9;
    QTest::newRow("offset x") << "Notification Offset X" << 0 << 120 << 16;
    QTest::newRow("offset y") << "Notification Offset Y" << 0 << 120 << 16;
}

void TestSettingsPage::settingsSlidersStartAtTheirValues()
{
    QFETCH(QString, label);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    // The cast gives null both when no control was found and when it is not a slider, so the one
    // check below covers both.
    auto *slider = qobject_cast<QSlider *>(controlBeside(page.get(), label));
    QVERIFY2(slider, qPrintable(label));
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), minimum);
    QCOMPARE(slider->maximum(), maximum);
    QCOMPARE(slider->value(), value);
}

void TestSettingsPage::settingsChoicesStartAtTheirValues()
{
    for (const QString &text :
         {QStringLiteral("Enable particles"), QStringLiteral("Auto color shift animation"),
          QStringLiteral("Online look-ups")}) {
        QCheckBox *found = testkit::withText<QCheckBox>(page.get(), text);
        QVERIFY2(found, qPrintable(text));
        QVERIFY2(found->isChecked(), qPrintable(text));
        // Being enabled depends on the mode: Low Memory locks the first two boxes, and the page
        // starts in High.
        QVERIFY2(found->isEnabled(), qPrintable(text));
    }

    auto *perfMode = qobject_cast<QComboBox *>(controlBeside(page.get(), QStringLiteral("Performance Mode")));
    QVERIFY(perfMode);
    // Ties the control a user sees beside the label to the accessor the other tests go through.
    QCOMPARE(perfMode, page->performanceModeCombo());
    // The order is part of the contract: other tests choose a mode by index, with 0 for Low
    // Memory, 1 for Middle and 2 for High.
    QCOMPARE(comboItems(perfMode), QStringList({"Low Memory", "Middle", "High"}));
    QCOMPARE(perfMode->currentText(), QStringLiteral("High"));

    auto *position = qobject_cast<QComboBox *>(controlBeside(page.get(), QStringLiteral("Notifications")));
    QVERIFY(position);
    // The index doubles as the position's number in the settings, so moving an entry here would
    // change what a choice means.
    QCOMPARE(comboItems(position), QStringList({"Top-Right", "Top-Left", "Bottom-Right", "Bottom-Left",
                                                "Top-Center", "Bottom-Center"}));
    QCOMPARE(position->currentIndex(), 0);

    QCOMPARE(settings->performanceMode(), PerformanceMode::High);
    QVERIFY(!settings->lowMemory());
}

void TestSettingsPage::safetyPolicy()
{
    const QStringList titles = testkit::cardTitles(page.get());
    QVERIFY(titles.contains(QStringLiteral("Customization Lab")));
    QVERIFY(titles.contains(QStringLiteral("Safety Policy")));
    QVERIFY(testkit::withText<QLabel>(page.get(), QStringLiteral("This optimizer intentionally limits features to safe "
                                                     "operations:\n- Temp clean\n- Recycle Bin empty\n- DNS flush\n\n"
                                                     "No registry cleaning.\nNo fake RAM boost features.")));
}

void TestSettingsPage::controlsWriteTheSettings()
{
    QSignalSpy accent(settings.get(), &AppSettings::accentChanged);
    page->hueSlider()->setValue(30);
    // One slider move writes a whole colour: the new hue 30 goes with the untouched saturation 133
    // and brightness 255.
    QCOMPARE(settings->accent(), QColor::fromHsv(30, 133, 255));
    // The lowest values these two sliders allow. Each move changes the accent once, which with the
    // hue makes the three signals counted below.
    page->saturationSlider()->setValue(20);
    page->brightnessSlider()->setValue(90);
    QCOMPARE(settings->accent(), QColor::fromHsv(30, 20, 90));
    QCOMPARE(accent.count(), 3);

    page->densitySlider()->setValue(180);
    QCOMPARE(settings->particleDensity(), 180);
    page->speedSlider()->setValue(1);
    QCOMPARE(settings->particleSpeed(), 1);
    page->particlesCheck()->setChecked(false);
    QVERIFY(!settings->particlesEnabled());
    page->autoShiftCheck()->setChecked(false);
    QVERIFY(!settings->colorShift());
    page->onlineLookupsCheck()->setChecked(false);
    QVERIFY(!settings->onlineLookups());

    page->notifPositionCombo()->setCurrentIndex(5);
    QCOMPARE(settings->notificationPosition(), DesktopToastManager::BottomCenter);
    // The settings hold the offset as a pair, so moving one slider must carry the other's value
    // along: first 120 with 16, then 120 with 40.
    page->notifOffsetXSlider()->setValue(120);
    QCOMPARE(settings->notificationOffsetX(), 120);
    QCOMPARE(settings->notificationOffsetY(), 16);
    page->notifOffsetYSlider()->setValue(40);
    QCOMPARE(settings->notificationOffsetX(), 120);
    QCOMPARE(settings->notificationOffsetY(), 40);

    // The combo starts at index 2, and setting the index it already has would signal nothing.
    // Going 1, 0, 2 makes each step a real change.
    page->performanceModeCombo()->setCurrentIndex(1);
    QCOMPARE(settings->performanceMode(), PerformanceMode::Middle);
    page->performanceModeCombo()->setCurrentIndex(0);
    QCOMPARE(settings->performanceMode(), PerformanceMode::LowMemory);
    page->performanceModeCombo()->setCurrentIndex(2);
    QCOMPARE(settings->performanceMode(), PerformanceMode::High);
}

void TestSettingsPage::slidersCombineTheOtherValues_data()
{
    QTest::addColumn<int>("moved");
    // The number is the place of the moved slider in the test's arrays.
    QTest::newRow("hue") << 0;
    QTest::newRow("saturation") << 1;
    QTest::newRow("brightness") << 2;
}

void TestSettingsPage::slidersCombineTheOtherValues()
{
    QFETCH(int, moved);
    // Set the other two without their signals, so only the moved slider's
    // handler can bring them into the accent.
    const int values[] = {17, 140, 200};
    // Same order as the values above. None of those equals its slider's starting value, so the
    // unblocked move is sure to signal.
    QSlider *sliders[] = {page->hueSlider(), page->saturationSlider(), page->brightnessSlider()};
    for (int i = 0; i < 3; ++i) {
        if (i == moved)
            continue;
        // The blocker lasts for one pass of the loop, so the moved slider still signals
        // afterwards. With moved = 1, hue 17 and brightness 200 are set silently and the accent
        // stays at its start; moving saturation to 140 must then make the handler read all three
        // sliders.
        const QSignalBlocker block(sliders[i]);
        sliders[i]->setValue(values[i]);
    }
    sliders[moved]->setValue(values[moved]);
    QCOMPARE(settings->accent(), QColor::fromHsv(17, 140, 200));
}

void TestSettingsPage::controlsFollowTheSettings()
{
    // Each value lies inside its slider's range and differs from the default, so the control has
    // to move. A slider that wrote back while following could mix new and old parts, such as hue
    // 300 with saturation 133, which the accent check at the end would show.
    settings->setAccent(QColor::fromHsv(300, 60, 120));
    settings->setParticleDensity(40);
    settings->setParticleSpeed(22);
    settings->setOnlineLookups(false);
    settings->setNotificationPosition(DesktopToastManager::TopCenter);
    settings->setNotificationOffset(7, 99);
    settings->setPerformanceMode(PerformanceMode::Middle);

    QCOMPARE(page->hueSlider()->value(), 300);
    QCOMPARE(page->saturationSlider()->value(), 60);
    QCOMPARE(page->brightnessSlider()->value(), 120);
    QCOMPARE(page->densitySlider()->value(), 40);
    QCOMPARE(page->speedSlider()->value(), 22);
    QVERIFY(!page->onlineLookupsCheck()->isChecked());
    // The combo index and the enum value are the same number.
    QCOMPARE(page->notifPositionCombo()->currentIndex(), int(DesktopToastManager::TopCenter));
    QCOMPARE(page->notifOffsetXSlider()->value(), 7);
    QCOMPARE(page->notifOffsetYSlider()->value(), 99);
    QCOMPARE(page->performanceModeCombo()->currentText(), QStringLiteral("Middle"));
    // Neither box was set above. Their states come from the Middle mode, which leaves particles
    // alone and switches the colour shift off.
    QVERIFY(page->particlesCheck()->isChecked());
    QVERIFY(!page->autoShiftCheck()->isChecked());
    // Following wrote nothing back.
    QCOMPARE(settings->accent(), QColor::fromHsv(300, 60, 120));
    QCOMPARE(settings->notificationOffsetX(), 7);
}

void TestSettingsPage::lowMemoryLocksParticleChoices()
{
    QCheckBox *particles = page->particlesCheck();
    QCheckBox *shift = page->autoShiftCheck();
    // Low Memory does two things to each box: it unchecks it and disables it.
    page->performanceModeCombo()->setCurrentIndex(0);
    for (QCheckBox *check : {particles, shift}) {
        QVERIFY(!check->isChecked());
        QVERIFY(!check->isEnabled());
    }
    // Online look-ups are no part of the lock.
    QVERIFY(page->onlineLookupsCheck()->isEnabled());

    page->performanceModeCombo()->setCurrentIndex(2);
    for (QCheckBox *check : {particles, shift}) {
        // Leaving Low Memory gives the choice back but not the earlier tick; that is left to the
        // user.
        QVERIFY(!check->isChecked());
        QVERIFY(check->isEnabled());
    }
    particles->setChecked(true);
    shift->setChecked(true);
    // Both boxes were ticked again just before, so Middle is seen to clear only the colour shift,
    // in the page and in the settings alike.
    page->performanceModeCombo()->setCurrentIndex(1);
    QVERIFY(particles->isChecked());
    QVERIFY(!shift->isChecked());
    QVERIFY(settings->particlesEnabled());
    QVERIFY(!settings->colorShift());
}

void TestSettingsPage::randomizeStaysInItsRanges()
{
    QPushButton *button = page->randomizeButton();
    QCOMPARE(button->text(), QStringLiteral("Randomize Theme"));
    QSlider *hue = page->hueSlider();
    QSlider *saturation = page->saturationSlider();
    QSlider *brightness = page->brightnessSlider();
    // The set drops repeats, so its size counts the different hues drawn.
    QSet<int> hues;
    for (int i = 0; i < 300; ++i) {
        button->click();
        QVERIFY(hue->value() >= 0 && hue->value() <= 359);
        // The button draws from narrower ranges than the sliders allow, which begin at 20 for
        // saturation and 90 for brightness.
        QVERIFY2(saturation->value() >= 90 && saturation->value() <= 255, qPrintable(QString::number(saturation->value())));
        QVERIFY2(brightness->value() >= 160 && brightness->value() <= 255, qPrintable(QString::number(brightness->value())));
        hues.insert(hue->value());
    }
    // With even draws, 300 clicks over 360 hues give about 204 different ones, so 100 leaves ample
    // room for chance and still catches a hue that hardly varies.
    QVERIFY(hues.size() > 100);
    // After the last click the accent must hold all three slider values, not a mix with those of
    // the click before.
    QCOMPARE(settings->accent(), QColor::fromHsv(hue->value(), saturation->value(), brightness->value()));
}

QTEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
