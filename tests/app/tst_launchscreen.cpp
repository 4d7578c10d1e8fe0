/*
 * Checks one LaunchScreen at a time, shown without exec() or not shown at all, so that each test
 * keeps control and can inspect the state between steps. The tests follow the screen's life: its
 * construction, its painting, the accent slider, sign-in, completion and dragging. Those that
 * click or drag use Shown for the fake sound and the empty folder, while the rest build the screen
 * directly. The twelve-second wait is avoided by calling launchProgressAt() with chosen times and
 * by restarting the launch timer with no delay.
 */
#include "app/animatedbutton.h"
#include "app/launchscreen.h"
#include "app/loginparticles.h"
#include "effects/glowframe.h"
#include "support/fake_platform.h"

#include "support/window_panel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The whole sheet is compared with this text, so spacing and order count; only the two gradient
// colours may differ.
const QString kProgressTemplate = QStringLiteral(
    "QProgressBar { background: rgba(8,13,24,190); border: 1px solid rgba(135,170,225,95); border-radius: 6px; "
    "min-height: 9px;}QProgressBar::chunk { border-radius: 5px; background: qlineargradient(x1:0,y1:0,x2:1,y2:0, "
    "stop:0 %1, stop:1 %2);}");

int hueDistance(int a, int b)
{
    // Hue is a circle, so the shorter way round counts: for 359 and 0, d is 359 and the result is
    // min(359, 1) = 1.
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

QList<QWidget *> visibleStartupPopups()
{
    // Returns the whole list and not just the first match, so that a second popup shows up as a
    // count of 2.
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("startupToast") && w->isVisible())
            found << w;
    return found;
}

void sendMouse(QWidget *target, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held)
{
    // button is the one whose state changes and held is the set that is down, so a move passes
    // NoButton for the first. The global position is worked out from where target is now: once the
    // dialog has moved, the same local point gives a different global one.
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A launch screen on show (not exec), with its sound going to a fake and the
// current folder an empty one, so that no sound file is found.
struct Shown
{
    // The order matters: the fake is installed before screen is built and is removed only after
    // screen is destroyed. The current folder changes in the constructor body, when screen already
    // exists, so it affects what the screen looks up later, at sign-in, and not its construction.
    fake::Sound sound;
    fake::Installed<platform::SoundServices> guard{sound};
    QTemporaryDir emptyFolder;
    QString savedCurrent = QDir::currentPath();
    LaunchScreen screen;

    Shown()
    {
        QDir::setCurrent(emptyFolder.path());
        screen.dialog().move(100, 100);
        screen.dialog().show();
    }
    ~Shown() { QDir::setCurrent(savedCurrent); }
};

} // namespace

class TestLaunchScreen : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths' writable locations to separate test folders, away from the
    // user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void dialogAndChildren();
    void paintsItsFrameWithRoundedCorners();
    void accentHandler_data();
    void accentHandler();
    void progressRule_data();
    void progressRule();
    void progressRuleRisesMonotonically();
    void signInRunsOnce();
    void completionEndsAtFullEvenWhenTicksLag();
    void dragging_data();
    void dragging();
};

void TestLaunchScreen::dialogAndChildren()
{
    LaunchScreen screen;
    QDialog &dialog = screen.dialog();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Veyra Premium Orvix PC Optimizer"));
    QCOMPARE(dialog.minimumSize(), QSize(460, 600));
    QCOMPARE(dialog.maximumSize(), QSize(460, 600));
    QVERIFY(dialog.isModal());
    // The type is masked out and compared as a whole because Qt::Dialog shares the window bit with
    // other window types.
    QCOMPARE(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(dialog.objectName(), QStringLiteral("loginWindow"));
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(dialog.styleSheet().startsWith(QStringLiteral("QDialog#loginWindow { background: qlineargradient(")));

    // The particle layer covers the dialog beneath every sibling and lets the mouse through.
    QCOMPARE(screen.particles()->parentWidget(), &dialog);
    QCOMPARE(screen.particles()->geometry(), QRect(0, 0, 460, 600));
    // Child widgets are kept in stacking order, lowest first, so the first direct child is the one
    // beneath all its siblings.
    QCOMPARE(dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).first(), screen.particles());
    QVERIFY(screen.particles()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(screen.panel()->objectName(), QStringLiteral("loginPanel"));
    QCOMPARE(screen.panel()->parentWidget(), &dialog);

    // Panel items top to bottom.
    QLayout *column = screen.panel()->layout();
    QCOMPARE(column->contentsMargins(), QMargins(14, 10, 14, 12));
    QCOMPARE(column->spacing(), 12);
    // Flattens the column into text: a label gives its object name and the first 12 characters of
    // its text, another widget gives its class name, and a nested layout counts as "row" without
    // its contents. A moved, added or removed item therefore changes the list.
    QStringList order;
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem *item = column->itemAt(i);
        if (auto *label = qobject_cast<QLabel *>(item->widget()))
            order << label->objectName() + ":" + label->text().left(12);
        else if (item->widget())
            order << QString::fromLatin1(item->widget()->metaObject()->className());
        else if (item->layout())
            order << QStringLiteral("row");
        else
            order << QStringLiteral("stretch");
    }
    // The subtitle's text is taken from the screen itself, so only its place and object name are
    // checked here.
    QCOMPARE(order, (QStringList{"row", "welcomeTitle:Welcome to V", "welcomeSub:" + screen.subtitle()->text().left(12),
                                 "welcomeSub:Accent Color", "QSlider", "welcomeSub:Orvix Animat",
                                 "welcomeSub:Note: After ", "welcomeSub:Initializing", "QProgressBar", "stretch",
                                 "row"}));
    QCOMPARE(screen.note()->styleSheet(), QStringLiteral("color:#c6d7f3;"));
    QCOMPARE(screen.closeMini()->text(), QStringLiteral("x"));
    QCOMPARE(screen.closeMini()->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(screen.hueSlider()->minimum(), 0);
    QCOMPARE(screen.hueSlider()->maximum(), 359);
    QCOMPARE(screen.hueSlider()->value(), 212);
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false for every
    // child here, because the dialog is not on show.
    QVERIFY(screen.status()->isHidden());
    QVERIFY(screen.progressBar()->isHidden());
    QCOMPARE(screen.progressBar()->value(), 0);
    QVERIFY(!screen.progressBar()->isTextVisible());

    AnimatedButton *exit = screen.exitButton();
    AnimatedButton *signIn = screen.signInButton();
    QCOMPARE(exit->objectName(), QStringLiteral("btnExit"));
    QCOMPARE(signIn->objectName(), QStringLiteral("btnSignIn"));
    QCOMPARE(exit->text(), QStringLiteral("Exit"));
    QCOMPARE(signIn->text(), QStringLiteral("Sign In"));
    QVERIFY(!exit->isPrimary() && signIn->isPrimary());
    QCOMPARE(exit->width(), 92);
    QCOMPARE(signIn->width(), 128);
    QVERIFY(signIn->isDefault() && !exit->isDefault());

    // Both buttons light the panel, neither through focus.
    for (AnimatedButton *button : {signIn, exit}) {
        // The property has to be set to false explicitly: one never set reads as an invalid
        // QVariant, which does not equal QVariant(false).
        QCOMPARE(button->property("glowFocusAware"), QVariant(false));
        const int before = screen.panel()->hoverCount();
        // The enter event is sent by hand because the dialog is not shown. No leave event follows,
        // so the count carries over to the next button and is compared with its value just before.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(button, &enter);
        QCOMPARE(screen.panel()->hoverCount(), before + 1);
    }

    // Both timers are set up but idle until sign-in.
    QVERIFY(screen.launchTimer()->isSingleShot());
    QVERIFY(!screen.launchTimer()->isActive());
    QCOMPARE(screen.progressTimer()->interval(), 80);
    QVERIFY(!screen.progressTimer()->isActive());
    QVERIFY(!screen.started());
}

// The dialog's sheet frame, its 2-pixel border and 18-pixel corners, with the
// particle layer inside it; nothing outside the corners.
void TestLaunchScreen::paintsItsFrameWithRoundedCorners()
{
    LaunchScreen screen;
    // Without particles, the sampled pixels come from the backgrounds alone and are the same in
    // each run.
    screen.particles()->timer.stop();
    screen.particles()->particles.clear();
    screen.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen.dialog()));
    const QImage picture = windowPicture(&screen.dialog());
    QCOMPARE(picture.size(), QSize(460, 600));
    // (3,3) lies within the square but outside the rounding: the corner's centre is (18,18), about
    // 21 pixels away, more than the radius of 18.
    for (const QPoint corner : {QPoint(0, 0), QPoint(459, 0), QPoint(0, 599), QPoint(459, 599), QPoint(3, 3)})
        QCOMPARE(picture.pixelColor(corner).alpha(), 0);
    // Halfway down the left edge, on the border and far from both corner curves.
    const QColor border = picture.pixelColor(0, 300);
    QVERIFY2(border.alpha() >= 180 && border.blue() > border.red() + 100, qPrintable(border.name(QColor::HexArgb)));
    // Below the panel: the frame's gradient (alpha 228) under the layer's (170 to 190).
    const QColor margin = picture.pixelColor(230, 592);
    // Neither background reaches 240 alone. Together, even at the layer's lowest alpha, they give
    // 255 - (27 x 85) / 255 = 246, so this fails if either is not painted.
    QVERIFY2(margin.alpha() >= 240, qPrintable(margin.name(QColor::HexArgb)));
}

void TestLaunchScreen::accentHandler_data()
{
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("endHue");
    // Yellow is light enough for the particles line as designed; red and pink
    // are paled until the line reads on the panel.
    QTest::addColumn<bool>("lineAsDesigned");
    // The gradient ends 24 degrees past the chosen hue, modulo 360: 336 + 24 = 360 becomes 0, and
    // 359 + 24 = 383 becomes 23.
    QTest::newRow("0") << 0 << 24 << false;
    QTest::newRow("336 wraps to 0") << 336 << 0 << false;
    QTest::newRow("359 wraps to 23") << 359 << 23 << false;
    QTest::newRow("52, a yellow line") << 52 << 76 << true;
}

void TestLaunchScreen::accentHandler()
{
    QFETCH(int, hue);
    QFETCH(int, endHue);
    QFETCH(bool, lineAsDesigned);

    LaunchScreen screen;
    // The starting hue was applied before any slider move.
    QCOMPARE(screen.signInButton()->hue, 212);
    QCOMPARE(screen.particles()->hue, 212);
    QVERIFY(screen.progressBar()->styleSheet().contains(QStringLiteral("QProgressBar::chunk")));
    const QString startingChunk = screen.progressBar()->styleSheet();

    AnimatedButton *exit = screen.exitButton();
    exit->resize(92, 40);
    // The Exit button must keep its starting accent. Comparing pictures also catches a repaint in
    // another colour that leaves its hue field alone.
    const QImage exitBefore = exit->grab().toImage();

    // The slider's signal is handled before setValue() returns, so the results can be read at
    // once. None of the rows uses 212, because setting the current value again would send no
    // signal.
    screen.hueSlider()->setValue(hue);

    QCOMPARE(screen.signInButton()->hue, hue);
    QCOMPARE(screen.particles()->hue, hue);
    QCOMPARE(exit->hue, 212);
    QCOMPARE(exit->grab().toImage(), exitBefore);

    const QString chunk = screen.progressBar()->styleSheet();
    QVERIFY(chunk != startingChunk);
    static const QRegularExpression stops(QStringLiteral("stop:0 (#[0-9a-f]{6}), stop:1 (#[0-9a-f]{6})\\)"));
    const QRegularExpressionMatch match = stops.match(chunk);
    QVERIFY2(match.hasMatch(), qPrintable(chunk));
    // Putting the captured colours back into the template checks the rest of the sheet character
    // for character; the colours are judged separately below.
    QCOMPARE(chunk, kProgressTemplate.arg(match.captured(1), match.captured(2)));
    const QColor main(match.captured(1));
    const QColor second(match.captured(2));
    // The colour has been through 8-bit red, green and blue, so hue and saturation may come back
    // off by one.
    QVERIFY(hueDistance(main.hsvHue(), hue) <= 1);
    QVERIFY(std::abs(main.hsvSaturation() - 190) <= 1);
    QCOMPARE(main.value(), 255);
    QVERIFY2(hueDistance(second.hsvHue(), endHue) <= 1, qPrintable(match.captured(2)));
    QVERIFY(std::abs(second.hsvSaturation() - 170) <= 1);
    QCOMPARE(second.value(), 245);

    static const QRegularExpression lineStyle(QStringLiteral("^color:(#[0-9a-f]{6}); font-weight:600;$"));
    const QRegularExpressionMatch line = lineStyle.match(screen.particlesLine()->styleSheet());
    QVERIFY2(line.hasMatch(), qPrintable(screen.particlesLine()->styleSheet()));
    const QColor label(line.captured(1));
    // The line's hue is 8 degrees past the slider's and wraps as well: 359 gives 7.
    QVERIFY(hueDistance(label.hsvHue(), (hue + 8) % 360) <= 1);
    QCOMPARE(label.value(), 255);
    // A line kept as designed has saturation 130, give or take one. A paled one must be below 125,
    // so the two cases cannot be confused, and both keep the full brightness checked above.
    if (lineAsDesigned)
        QVERIFY(std::abs(label.hsvSaturation() - 130) <= 1);
    else
        QVERIFY2(label.hsvSaturation() < 125, qPrintable(label.name()));
}

void TestLaunchScreen::progressRule_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("expected");
    // The curve rises fast and then flattens: 18 points in the first second, but only 4 between 9
    // s and 11 s. It stays at 99 until the full 12000 ms, so 100 means that the time is really up.
    // Negative and late times are held at 0 and 100. The values are cast because their type must
    // match the column's.
    QTest::newRow("start") << qint64(0) << 0;
    QTest::newRow("clock not yet started") << qint64(-5) << 0;
    QTest::newRow("1 s") << qint64(1000) << 18;
    QTest::newRow("3 s") << qint64(3000) << 48;
    QTest::newRow("6 s") << qint64(6000) << 79;
    QTest::newRow("9 s") << qint64(9000) << 95;
    QTest::newRow("11 s") << qint64(11000) << 99;
    QTest::newRow("11.9 s") << qint64(11900) << 99;
    QTest::newRow("12 s") << qint64(12000) << 100;
    QTest::newRow("late") << qint64(30000) << 100;
}

void TestLaunchScreen::progressRule()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(int, expected);
    QCOMPARE(launchProgressAt(elapsedMs), expected);
}

void TestLaunchScreen::progressRuleRisesMonotonically()
{
    int previous = launchProgressAt(0);
    // Steps through each millisecond to beyond 12000, covering the change from 99 to 100 and the
    // stretch after it, where the value must not drop or pass 100.
    for (qint64 ms = 1; ms <= 13000; ++ms) {
        const int value = launchProgressAt(ms);
        QVERIFY2(value >= previous && value <= 100, qPrintable(QString::number(ms)));
        previous = value;
    }
}

void TestLaunchScreen::signInRunsOnce()
{
    Shown shown;
    LaunchScreen &screen = shown.screen;
    // The window must be on screen before the click, and the isVisible() checks below depend on it
    // too.
    QVERIFY(QTest::qWaitForWindowExposed(&screen.dialog()));
    const QString subtitleBefore = screen.subtitle()->text();

    QTest::mouseClick(screen.signInButton(), Qt::LeftButton);
    QVERIFY(screen.started());

    // 0 ms: sound (no file anywhere, so one beep), popup, progress at 0.
    QCOMPARE(shown.sound.mediaCalls, std::vector<std::wstring>{L"stop"});
    QCOMPARE(shown.sound.beeps, 1);
    QVERIFY(shown.sound.played.empty());
    QVERIFY(screen.startupPopup());
    QCOMPARE(visibleStartupPopups().size(), 1);
    QCOMPARE(screen.progressBar()->value(), 0);

    QVERIFY(subtitleBefore != QStringLiteral("Please wait while the app starts..."));
    QCOMPARE(screen.subtitle()->text(), QStringLiteral("Please wait while the app starts..."));
    QVERIFY(screen.status()->isVisible());
    QVERIFY(screen.progressBar()->isVisible());
    QVERIFY(!screen.hueSlider()->isEnabled());
    QVERIFY(!screen.signInButton()->isEnabled());
    QVERIFY(!screen.exitButton()->isEnabled());
    QCOMPARE(screen.signInButton()->text(), QStringLiteral("Initializing..."));
    QCOMPARE(screen.note()->text(),
             QStringLiteral("Downloading startup modules... this may take 10-15 seconds depending on your PC config."));
    QVERIFY(screen.progressTimer()->isActive());
    QCOMPARE(screen.progressTimer()->interval(), 80);
    QVERIFY(screen.launchTimer()->isActive());
    QCOMPARE(screen.launchTimer()->interval(), 12000);

    // The progress timer drives the bar from the clock.
    QTRY_VERIFY_WITH_TIMEOUT(screen.progressBar()->value() >= 1, 2000);
    // Taken before the second activation. A restarted timer would go back to nearly 12000 ms and
    // exceed this value, while an untouched one can only have counted down.
    const int remaining = screen.launchTimer()->remainingTime();

    // A second activation (the button is disabled, so the signal itself) changes nothing.
    QWidget *popup = screen.startupPopup();
    emit screen.signInButton()->clicked();
    QCOMPARE(shown.sound.mediaCalls.size(), std::size_t(1));
    QCOMPARE(shown.sound.beeps, 1);
    QCOMPARE(screen.startupPopup(), popup);
    QCOMPARE(visibleStartupPopups().size(), 1);
    QVERIFY(screen.launchTimer()->remainingTime() <= remaining);
    // 0 is the result of a dialog that has not been accepted; the sequence is still running.
    QCOMPARE(screen.dialog().result(), 0);
}

void TestLaunchScreen::completionEndsAtFullEvenWhenTicksLag()
{
    Shown shown;
    LaunchScreen &screen = shown.screen;
    QVERIFY(QTest::qWaitForWindowExposed(&screen.dialog()));
    QTest::mouseClick(screen.signInButton(), Qt::LeftButton);
    QVERIFY(screen.progressTimer()->isActive());
    // Shows that the 100 checked below is set by completion and was not there already.
    QVERIFY(screen.progressBar()->value() < 100);

    // The launch timer's time is up long before the clock says so.
    screen.launchTimer()->start(0);
    // The launch timer now fires almost at once, when the elapsed time would still give a low
    // value. The bar can therefore be at 100 only if completion sets it directly and does not ask
    // the clock.
    QTRY_COMPARE_WITH_TIMEOUT(screen.dialog().result(), int(QDialog::Accepted), 1000);
    QVERIFY(screen.dialog().isHidden());
    QCOMPARE(screen.progressBar()->value(), 100);
    QVERIFY(!screen.progressTimer()->isActive());
    // 200 ms is more than two 80 ms ticks, so a progress timer still running would have put the
    // low value back.
    QTest::qWait(200);
    QCOMPARE(screen.progressBar()->value(), 100); // no tick lowers it again
}

void TestLaunchScreen::dragging_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("drags");
    // An empty target means the dialog itself. A label and the panel let the drag through to the
    // dialog, while a button keeps the press for itself. The mouse button travels as an int and is
    // cast back in the test.
    QTest::newRow("dialog, left") << "" << int(Qt::LeftButton) << true;
    QTest::newRow("dialog, right") << "" << int(Qt::RightButton) << false;
    QTest::newRow("through a label") << "welcomeTitle" << int(Qt::LeftButton) << true;
    QTest::newRow("through the panel") << "loginPanel" << int(Qt::LeftButton) << true;
    QTest::newRow("not from a button") << "btnExit" << int(Qt::LeftButton) << false;
}

void TestLaunchScreen::dragging()
{
    QFETCH(QString, target);
    QFETCH(int, button);
    QFETCH(bool, drags);

    Shown shown;
    QDialog &dialog = shown.screen.dialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();
    QWidget *on = target.isEmpty() ? &dialog : dialog.findChild<QWidget *>(target);
    QVERIFY(on);
    const auto pressed = Qt::MouseButton(button);

    sendMouse(on, QEvent::MouseButtonPress, QPoint(5, 5), pressed, pressed);
    sendMouse(on, QEvent::MouseMove, QPoint(35, 45), Qt::NoButton, pressed);
    // The press was at (5,5) and the move is to (35,45), both measured before the dialog has
    // moved, so it follows by (30,40).
    QCOMPARE(dialog.pos(), drags ? start + QPoint(30, 40) : start);
    // In the dragging rows the dialog has already moved, so this point is (75,85) from the start
    // position. A drag that ignored the released button would take the dialog to start + (70,80).
    sendMouse(on, QEvent::MouseMove, QPoint(45, 45), Qt::NoButton, Qt::NoButton); // button no longer held
    QCOMPARE(dialog.pos(), drags ? start + QPoint(30, 40) : start);
    sendMouse(on, QEvent::MouseButtonRelease, QPoint(45, 45), pressed, Qt::NoButton);
    const QPoint afterRelease = dialog.pos();
    // Claims that the left button is held although no new press was sent, so the dialog stays put
    // only if the earlier drag has really ended.
    sendMouse(&dialog, QEvent::MouseMove, QPoint(80, 80), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(dialog.pos(), afterRelease);
}

QTEST_MAIN(TestLaunchScreen)
#include "tst_launchscreen.moc"
