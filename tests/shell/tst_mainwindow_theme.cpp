/*
 * Checks that the theme and performance settings of a MainWindow reach the style sheets, the
 * sidebar, the particle canvas and the timers. Tests move the real sliders, combos and check
 * boxes, or the settings object behind them, and then read the result from the widgets. Style
 * sheets are cut into single rules and compared by position, so the selector lists fix both the
 * content and the order of the rules. Each test starts from a new window and relies on its
 * starting accent and particle values.
 */
#include "effects/particlecanvas.h"
#include "effects/theme.h"
#include "shell/appsettings.h"
#include "shell/mainwindow.h"
#include "shell/pages/settingspage.h"
#include "shell/particlebackground.h"
#include "shell/sidebarnav.h"

#include "support/fake_platform.h"

#include "mainwindow_testkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Finds the combo by its entry count and first text. Gives null if there is none, which the caller
// has to check.
QComboBox *perfModeCombo(QWidget *root)
{
    const auto combos = root->findChildren<QComboBox *>();
    for (QComboBox *combo : combos)
        if (combo->count() == 3 && combo->itemText(0) == QLatin1String("Low Memory"))
            return combo;
    return nullptr;
}

// The selectors of the theme's rules, in order.
const QStringList kSelectors = {
    "QWidget#rootSurface", "QFrame#windowSurface", "QFrame#titleBar", "QLabel#titleLabel",
    "QToolButton#titleBtn, QToolButton#titleBtnClose", "QToolButton#titleBtn:hover",
    "QToolButton#titleBtnClose:hover", "QWidget#contentLayer, QStackedWidget, QStackedWidget > QWidget",
    "QFrame#sidebar", "QLabel#brandBadge", "QToolButton", "QToolButton:checked", "QToolButton:hover",
    "QToolButton:pressed", "QFrame#glassCard", "QLabel#cardTitle", "QFrame#cardAccentLine", "QLabel#statValue",
    "QLabel", "QPushButton", "QPushButton:hover", "QPushButton:pressed", "QTextEdit", "QProgressBar",
    "QProgressBar::chunk", "QSlider::groove:horizontal", "QSlider::handle:horizontal",
    "QSlider::handle:horizontal:hover", "QSlider::handle:horizontal:pressed", "QComboBox",
    "QComboBox::drop-down", "QCheckBox::indicator", "QCheckBox::indicator:checked",
    // The accent in the widgets the design leaves to the platform's light look.
    "QLineEdit, QAbstractItemView", "QScrollBar::handle:hover, QScrollBar::handle:pressed", "QMenu::item:selected",
    // Message boxes, also set on the window itself.
    "QMessageBox", "QMessageBox QLabel", "QMessageBox QPushButton", "QMessageBox QPushButton:hover",
};
// Counts the entries from QWidget#rootSurface to QCheckBox::indicator:checked, indexes 0 to 32.
// The accent count in the first test stops there, so a rule added among them has to raise this
// number, and it also shifts the fixed indexes the tests use.
constexpr int kDesignRules = 33;

// Set once on the window: the rest of those widgets' look, and the message boxes.
const QStringList kWindowSelectors = {
    "QLineEdit", "QAbstractItemView", "QHeaderView", "QHeaderView::section", "QTableCornerButton::section",
    "QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport, QScrollArea > QWidget#qt_scrollarea_viewport > QWidget",
    "QScrollBar:vertical", "QScrollBar:horizontal", "QScrollBar::handle", "QScrollBar::add-line, QScrollBar::sub-line",
    "QScrollBar::add-page, QScrollBar::sub-page", "QComboBox QAbstractItemView", "QMenu", "QMenu::item",
    "QMenu::item:disabled", "QMenu::separator", "QToolTip",
    "QMessageBox", "QMessageBox QLabel", "QMessageBox QPushButton", "QMessageBox QPushButton:hover",
};

// Splits at each closing brace and puts the brace back, so "A {x}B {y}" gives "A {x}" and "B {y}".
// That is enough because style sheet rules do not nest. Any text after the last brace, even a
// space, would count as one more rule.
QStringList rulesOf(const QString &sheet)
{
    QStringList rules;
    for (const QString &part : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts))
        rules << part + QLatin1Char('}');
    return rules;
}

// Gives the three channels without brackets or alpha, so the same text can be looked for inside
// both rgb() and rgba().
QString rgbText(const QColor &c)
{
    return QStringLiteral("%1, %2, %3").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

class TestMainWindowTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startSheetHasEveryPlaceholderFilled();
    void lightAccent_data();
    void lightAccent();
    void randomizedAccentReachesCanvas();
    void accentReachesSidebarAndCanvas();
    void particleSettings();
    void performanceModes();
    void nothingMovesInLowMemoryMode();

private:
    // Looks the widget up on each call, so no pointer is left over from an earlier window. init()
    // checks that it exists.
    QWidget *root() { return window->findChild<QWidget *>(QStringLiteral("rootSurface")); }

    // Declared before the window so that the fake process list and its guard are still there when
    // the window is destroyed.
    fake::Processes processes;
    fake::Installed<platform::ProcessServices> processGuard{processes};
    std::unique_ptr<MainWindow> window;
    ParticleCanvas *canvas = nullptr;
    QSlider *hue = nullptr;
    QSlider *saturation = nullptr;
    QSlider *brightness = nullptr;
};

void TestMainWindowTheme::initTestCase()
{
    // Has to come before the first window, so that the standard paths already point to the test
    // locations.
    QStandardPaths::setTestModeEnabled(true);
    processes.table = {{1, "init"}};
}

void TestMainWindowTheme::init()
{
    window = std::make_unique<MainWindow>();
    canvas = window->findChild<ParticleCanvas *>(QStringLiteral("particleCanvas"));
    // The three accent sliders are told apart only by their ranges, so changing a range in the
    // settings page breaks this lookup.
    hue = testkit::sliderWithRange(window.get(), 0, 359);
    saturation = testkit::sliderWithRange(window.get(), 20, 255);
    brightness = testkit::sliderWithRange(window.get(), 90, 255);
    QVERIFY(canvas && hue && saturation && brightness);
    QVERIFY(root());
}

// The widget pointers dangle after this, but init() assigns each of them again before a test uses
// them.
void TestMainWindowTheme::cleanup()
{
    window.reset();
}

void TestMainWindowTheme::startSheetHasEveryPlaceholderFilled()
{
    const QString sheet = root()->styleSheet();
    // A percent sign followed by a digit would be a placeholder that was never given its value.
    QVERIFY(!sheet.contains(QRegularExpression(QStringLiteral("%[0-9]"))));
    const QStringList rules = rulesOf(sheet);
    QCOMPARE(rules.size(), kSelectors.size());
    // Compares the text before the first " {" of each rule. The fixed indexes used below, such as
    // 17 for QLabel#statValue, mean something only once this order holds.
    for (int i = 0; i < rules.size(); ++i)
        QCOMPARE(rules.at(i).section(QStringLiteral(" {"), 0, 0), kSelectors.at(i));

    // This is the accent a new window starts with. Its light form has saturation 133 - 70 = 63,
    // and the value stays at 255 because it cannot go higher.
    const QColor accent = QColor::fromHsv(205, 133, 255);
    const QColor light = QColor::fromHsv(205, 63, 255);
    // The light accent reads on the cards as it is; the accent itself is too
    // light for the progress labels on top of it.
    QCOMPARE(theme::figureColor(accent).rgb(), light.rgb());
    const QColor chunk = theme::chunkColor(accent);
    QVERIFY(chunk.value() < accent.value());
    // Passing the colour once fills both %1 marks, so this rule alone accounts for two uses of the
    // accent.
    QCOMPARE(rules.at(5), QStringLiteral("QToolButton#titleBtn:hover { background: rgba(%1, 80); "
                                         "border-color: rgba(%1, 190);}").arg(rgbText(accent)));
    QCOMPARE(rules.at(17), QStringLiteral("QLabel#statValue { font-size: 24px; font-weight: 700; color: rgb(%1); "
                                          "padding-top: 2px; background: transparent;}").arg(rgbText(light)));
    QCOMPARE(rules.at(24), QStringLiteral("QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                          "stop:0 rgba(%1, 255), stop:1 rgba(%1, 160)); border-radius: 5px;}")
                               .arg(rgbText(chunk)));
    QCOMPARE(rules.at(27), QStringLiteral("QSlider::handle:horizontal:hover { width: 16px; margin: -5px 0; border: "
                                          "1px solid rgba(255, 255, 255, 1.0); background: rgb(%1);}")
                               .arg(rgbText(light)));
    QCOMPARE(rules.at(0), QStringLiteral("QWidget#rootSurface { background: transparent; color: #f2f6ff; "
                                         "font-family: 'Segoe UI'; font-size: 13px;}"));
    // The design's rules carry the accent 21 times; the chunk's two are now the chunk colour.
    QCOMPARE(rules.mid(0, kDesignRules).join(QString()).count(rgbText(accent)), 19);
    // The window's own sheet does not depend on the accent, so it should contain no percent sign
    // at all, not even one without a digit.
    QCOMPARE(window->styleSheet(), theme::windowSheet());
    const QStringList windowRules = rulesOf(window->styleSheet());
    QCOMPARE(windowRules.size(), kWindowSelectors.size());
    for (int i = 0; i < windowRules.size(); ++i)
        QCOMPARE(windowRules.at(i).section(QStringLiteral(" {"), 0, 0), kWindowSelectors.at(i));
    QVERIFY(!window->styleSheet().contains(QLatin1Char('%')));
    // The message box rules are the last four of the window's sheet, from index 17 on. They must
    // also close the root sheet, in the same order and with the same text.
    QVERIFY(sheet.endsWith(rulesOf(theme::windowSheet()).mid(kWindowSelectors.indexOf("QMessageBox")).join(QString())));
}

void TestMainWindowTheme::lightAccent_data()
{
    QTest::addColumn<int>("hueValue");
    QTest::addColumn<int>("saturationValue");
    QTest::addColumn<int>("brightnessValue");
    QTest::addColumn<int>("lightSaturation");
    QTest::addColumn<int>("lightValue");
    // The rows fit a light accent with 70 less saturation, but at least 15, and 16 more value, but
    // at most 255. Here 20 - 70 is raised to 15 and 90 + 16 gives 106. In the last row 84 - 70 =
    // 14 becomes 15 and 250 + 16 = 266 becomes 255.
    QTest::newRow("slider minimums") << 120 << 20 << 90 << 15 << 106;
    QTest::newRow("full brightness keeps 255") << 40 << 200 << 255 << 130 << 255;
    QTest::newRow("near the top") << 300 << 84 << 250 << 15 << 255;
}

void TestMainWindowTheme::lightAccent()
{
    QFETCH(int, hueValue);
    QFETCH(int, saturationValue);
    QFETCH(int, brightnessValue);
    QFETCH(int, lightSaturation);
    QFETCH(int, lightValue);
    // The sliders are set one after another, so the sheet is read only after the third, when the
    // whole accent is in place.
    hue->setValue(hueValue);
    saturation->setValue(saturationValue);
    brightness->setValue(brightnessValue);

    const QColor expected = QColor::fromHsv(hueValue, lightSaturation, lightValue);
    const QStringList rules = rulesOf(root()->styleSheet());
    // The slider handle's hover rule takes the light accent unchanged. The whole rule is printed
    // on failure, as the colour alone would say little.
    QVERIFY2(rules.at(27).contains(QStringLiteral("background: rgb(%1);").arg(rgbText(expected))), qPrintable(rules.at(27)));
    const QColor accent = QColor::fromHsv(hueValue, saturationValue, brightnessValue);
    const QColor light = theme::lightAccent(accent);
    QCOMPARE(light.hsvSaturation(), lightSaturation);
    QCOMPARE(light.value(), lightValue);
    // The figures take the light accent, brightened or paled where it would not read.
    const QColor figure = theme::figureColor(accent);
    QVERIFY2(rules.at(17).contains(QStringLiteral("color: rgb(%1);").arg(rgbText(figure))), qPrintable(rules.at(17)));
    // The figure colour may differ from the light accent, but only towards a brighter one, never a
    // darker one.
    QVERIFY(theme::relativeLuminance(figure) >= theme::relativeLuminance(light));
}

void TestMainWindowTheme::randomizedAccentReachesCanvas()
{
    auto *button = testkit::withText<QPushButton>(window.get(), QStringLiteral("Randomize Theme"));
    QVERIFY(button);
    // The button picks random values, so one click could match by chance or miss a bad
    // combination. The expected colour is read back from the sliders, which means the sliders, the
    // canvas and the sidebar must agree after each click.
    for (int i = 0; i < 20; ++i) {
        button->click();
        const QColor shown = QColor::fromHsv(hue->value(), saturation->value(), brightness->value());
        // Compares rgb() values because QColor's own == also compares the colour model, so an HSV
        // colour can differ from an RGB one that looks the same.
        QCOMPARE(canvas->accent().rgb(), shown.rgb());
        QCOMPARE(window->findChild<SidebarNav *>()->accentColor().rgb(), shown.rgb());
    }
}

void TestMainWindowTheme::accentReachesSidebarAndCanvas()
{
    hue->setValue(30);
    // Only the hue was moved, so saturation and value are still the starting 133 and 255.
    const QColor expected = QColor::fromHsv(30, 133, 255);
    auto *nav = window->findChild<SidebarNav *>();
    QCOMPARE(nav->accentColor().rgb(), expected.rgb());
    // The sidebar must pass the accent on to its buttons as well as keep it for itself.
    for (NavButton *button : nav->navButtons())
        QCOMPARE(button->accentColor().rgb(), expected.rgb());
    QCOMPARE(canvas->accent().rgb(), expected.rgb());
    // With auto shift on, the dots need not have the plain accent colour, so it is turned off
    // before they are compared.
    canvas->setAutoShift(false);
    QCOMPARE(canvas->dotColor().rgb(), expected.rgb());
    QVERIFY(root()->styleSheet().contains(QStringLiteral("rgba(%1, 80)").arg(rgbText(expected))));
}

void TestMainWindowTheme::particleSettings()
{
    QCOMPARE(canvas->particles().size(), 110);
    QCOMPARE(canvas->speed(), 0.9);
    QVERIFY(canvas->particlesEnabled());
    QVERIFY(canvas->autoShift());

    // Set through the settings object, because the slider cannot go below 10. A density of 3 is
    // raised to 8 particles.
    window->settings()->setParticleDensity(3);
    QCOMPARE(canvas->particles().size(), 8);
    QSlider *density = testkit::sliderWithRange(window.get(), 10, 180);
    density->setValue(180);
    QCOMPARE(canvas->particles().size(), 180);

    QSlider *speed = testkit::sliderWithRange(window.get(), 1, 30);
    // The slider counts in tenths: 1 means a speed of 0.1 and 30 means 3.0. QCOMPARE allows for
    // rounding when it compares floating-point values.
    speed->setValue(1);
    QCOMPARE(canvas->speed(), 0.1);
    speed->setValue(30);
    QCOMPARE(canvas->speed(), 3.0);

    testkit::withText<QCheckBox>(window.get(), QStringLiteral("Enable particles"))->setChecked(false);
    QVERIFY(!canvas->particlesEnabled());
    testkit::withText<QCheckBox>(window.get(), QStringLiteral("Auto color shift animation"))->setChecked(false);
    QVERIFY(!canvas->autoShift());
}

void TestMainWindowTheme::performanceModes()
{
    auto *timer = window->findChild<QTimer *>(QStringLiteral("particleTimer"));
    // Found by its interval of 900000 ms, or 15 minutes. It may be absent, so it is left out of
    // the QVERIFY below and its later checks depend on the pointer.
    QTimer *weather = nullptr;
    for (QTimer *t : window->findChildren<QTimer *>())
        if (t->interval() == 900000)
            weather = t;
    QComboBox *combo = perfModeCombo(window.get());
    auto *particles = testkit::withText<QCheckBox>(window.get(), QStringLiteral("Enable particles"));
    auto *shift = testkit::withText<QCheckBox>(window.get(), QStringLiteral("Auto color shift animation"));
    QVERIFY(timer && combo && particles && shift);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 16);
    // Collects the effects again on each call, so a change of mode that replaced them would still
    // be checked on the current ones.
    const auto effects = [this] {
        QList<QGraphicsEffect *> out;
        for (QWidget *w : root()->findChildren<QWidget *>())
            if (w->graphicsEffect())
                out << w->graphicsEffect();
        return out;
    };
    // Makes sure there are effects to begin with, as the loops further down would pass on an empty
    // list.
    QVERIFY(effects().size() > 5);

    // Index 0 is the low memory mode. It stops the particle timer as well as slowing it to 100 ms,
    // hides the canvas, and both unticks and disables the two check boxes.
    combo->setCurrentIndex(0);
    QCOMPARE(window->settings()->performanceMode(), AppSettings::PerformanceMode::LowMemory);
    QVERIFY(window->settings()->lowMemory());
    QVERIFY(!timer->isActive());
    QCOMPARE(timer->interval(), 100);
    QVERIFY(canvas->isHidden());
    if (weather)
        QVERIFY(!weather->isActive());
    for (QCheckBox *check : {particles, shift}) {
        QVERIFY(!check->isChecked());
        QVERIFY(!check->isEnabled());
    }
    QVERIFY(!canvas->particlesEnabled());
    QVERIFY(!canvas->autoShift());
    for (QGraphicsEffect *effect : effects())
        QVERIFY(!effect->isEnabled());

    // Going to high brings back the timers, the canvas and the effects, and lets the boxes be
    // ticked again. It does not restore the ticks that low memory removed, so particles and colour
    // shift stay off until the user turns them on.
    combo->setCurrentIndex(2);
    QCOMPARE(window->settings()->performanceMode(), AppSettings::PerformanceMode::High);
    QVERIFY(!window->settings()->lowMemory());
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 16);
    QVERIFY(canvas->isVisible());
    if (weather) {
        QVERIFY(weather->isActive());
        QCOMPARE(weather->interval(), 900000);
    }
    for (QCheckBox *check : {particles, shift}) {
        QVERIFY(!check->isChecked());
        QVERIFY(check->isEnabled());
    }
    QVERIFY(!canvas->particlesEnabled());
    QVERIFY(!canvas->autoShift());
    for (QGraphicsEffect *effect : effects())
        QVERIFY(effect->isEnabled());

    // Both are ticked first so that the middle mode has something to change. It keeps the
    // particles, turns off only the colour shift and runs the timer at 33 ms, about half the rate
    // of the 16 ms used in high.
    particles->setChecked(true);
    shift->setChecked(true);
    combo->setCurrentIndex(1);
    QCOMPARE(timer->interval(), 33);
    QVERIFY(timer->isActive());
    QVERIFY(particles->isChecked());
    QVERIFY(canvas->particlesEnabled());
    QVERIFY(!shift->isChecked());
    QVERIFY(!canvas->autoShift());
}

void TestMainWindowTheme::nothingMovesInLowMemoryMode()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    AppSettings *settings = window->settings();
    ParticleBackground *background = window->particleBackground();
    // The mode has to be set before the particles are turned on, because entering low memory
    // switches them off.
    settings->setPerformanceMode(AppSettings::PerformanceMode::LowMemory);
    // Dots on, so that only the mode can keep them still.
    settings->setParticlesEnabled(true);
    QVERIFY(canvas->particlesEnabled());
    // Plain auto makes this a copy, so later ticks cannot change the values being compared.
    const auto before = canvas->particles();
    for (int i = 0; i < 5; ++i)
        background->tickParticles();
    QCOMPARE(canvas->particles().first().x, before.first().x);
    QCOMPARE(canvas->particles().first().phase, before.first().phase);

    // The same call must move the dots once the mode allows it. Without this check, a tick that
    // never did anything would pass the test above.
    settings->setPerformanceMode(AppSettings::PerformanceMode::High);
    background->tickParticles();
    QVERIFY(canvas->particles().first().phase > before.first().phase);
}

QTEST_MAIN(TestMainWindowTheme)
#include "tst_mainwindow_theme.moc"
