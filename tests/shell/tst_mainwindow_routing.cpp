/*
 * Checks how a MainWindow places toasts, reacts to toast settings and passes messages between its
 * parts. Each test gets its own window, built over fake platform services, and drives it through
 * the real controls: the watcher's signal, the position combo and the offset sliders. Toasts on
 * screen are then compared with places that stackedPlaces() works out separately from the screen
 * geometry. The bridge tests call OptimizerCore directly, some from another thread, and depend on
 * when the GUI event loop runs. Teardown between tests matters, because leftover toasts or control
 * pointers would spoil the next one.
 */
#include "mainwindow_testkit.h"

#include "core/optimizer_core.h"
#include "shell/appsettings.h"
#include "process/processwatcherwidget.h"
#include "support/fake_platform.h"
#include "toast/desktop_toast_manager.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

using Position = DesktopToastManager::Position;

namespace {

// Pixels between neighbouring toasts. The expected places hold only while the toast manager leaves
// the same gap.
constexpr int kGap = 10;

// Where toasts stack, newest first, worked out from the screen's available area.
QList<QPoint> stackedPlaces(Position position, int offsetX, int offsetY, const QList<QWidget *> &newestFirst)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Both edges are the last pixel inside the area, not one past it. On an area 800 wide starting
    // at 0, right is 799, so a toast 300 wide with offset 16 goes to x = 799 - 300 - 16 = 483.
    const int right = area.left() + area.width() - 1;
    const int bottom = area.top() + area.height() - 1;
    const bool top = position == Position::TopRight || position == Position::TopLeft
                     || position == Position::TopCenter;
    QList<QPoint> places;
    int stack = 0;
    for (QWidget *toast : newestFirst) {
        const int w = toast->width();
        const int h = toast->height();
        int x = 0;
        switch (position) {
        case Position::TopRight:
        case Position::BottomRight:
            x = right - w - offsetX;
            break;
        case Position::TopLeft:
        case Position::BottomLeft:
            x = area.left() + offsetX;
            break;
        case Position::TopCenter:
        case Position::BottomCenter:
            // Here the offset is a shift to the right of centre, not a margin from an edge. With
            // left 0, right 799, width 300 and offset 16 this gives 399 - 150 + 16 = 265.
            x = (area.left() + right) / 2 - w / 2 + offsetX;
            break;
        }
        // The first toast in the list sits nearest the edge and later ones go further in, so the
        // caller's order decides the result. With bottom 599, offset 16 and two toasts 80 high, y
        // is 503 for the first and, with stack now 90, 413 for the second.
        places << QPoint(x, top ? area.top() + offsetY + stack : bottom - h - offsetY - stack);
        stack += h + kGap;
    }
    return places;
}

QList<QPoint> positionsOf(const QList<QWidget *> &toasts)
{
    QList<QPoint> points;
    for (QWidget *toast : toasts)
        points << toast->pos();
    return points;
}

} // namespace

class TestMainWindowRouting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsTopRightAt16();
    void bottomCenterMovesAllThree();
    void offsetXMovesToasts_data();
    void offsetXMovesToasts();
    void positionIndexIsClamped_data();
    void positionIndexIsClamped();
    void processWatcherRequestIsShownAndLogged();
    void bridgeFromAnotherThreadToastsOnGuiThread();
    void bridgeCallDroppedWithWindow();
    void laterWindowKeepsItsBridge();
    void showLogFromToastFocusesLastLine();
    void resizeRestacksToasts();

private:
    // Three toasts A, B, C, shown in that order and settled; newest first.
    QList<QWidget *> showThreeToasts();
    QStringList logAfterReady() const;

    // Each fake is declared before the guard that refers to it, and the window comes after them.
    // Members are destroyed in reverse order, so the fakes outlive both the guards and a window
    // that is still open.
    fake::Processes processes;
    fake::Installed<platform::ProcessServices> processGuard{processes};
    fake::Shell shell;
    fake::Installed<platform::ShellServices> shellGuard{shell};
    fake::NetworkMaintenance network = fake::NetworkMaintenance::windowsCommands();
    fake::Installed<platform::NetworkMaintenanceServices> networkGuard{network};
    std::unique_ptr<MainWindow> window;
    ProcessWatcherWidget *watcher = nullptr;
    QComboBox *positionCombo = nullptr;
    QSlider *offsetX = nullptr;
    QSlider *offsetY = nullptr;
    QTextEdit *activityLog = nullptr;
};

void TestMainWindowRouting::initTestCase()
{
    // Test mode moves the standard paths to separate locations, so it has to be on before the
    // first window is built.
    QStandardPaths::setTestModeEnabled(true);
    testkit::keepLookupsOffline();
    processes.table = {{1, "init"}};
}

// Runs before each test function and each data row. The controls are found by page index and by
// their contents, so a reordered page stack or a renamed combo entry shows up here, before a test
// body runs.
void TestMainWindowRouting::init()
{
    {
        // The tests also run commands from worker threads, so the shared list is cleared under the
        // fake's own mutex.
        std::lock_guard<std::mutex> lock(shell.mutex);
        shell.ranCommands.clear();
    }
    window = std::make_unique<MainWindow>();
    watcher = window->findChild<ProcessWatcherWidget *>();
    auto *content = window->findChild<QWidget *>(QStringLiteral("contentLayer"));
    auto *stack = content->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QWidget *settings = stack->widget(6);
    const auto combos = settings->findChildren<QComboBox *>();
    // Entry count and last text together pick out the position combo from the other combos on the
    // settings page.
    for (QComboBox *combo : combos)
        if (combo->count() == 6 && combo->itemText(5) == QLatin1String("Bottom-Center"))
            positionCombo = combo;
    const auto sliders = settings->findChildren<QSlider *>();
    // The first slider with maximum 120 becomes offsetX and the next offsetY. This works only if
    // offsetX is null on entry, which cleanup() sees to.
    for (QSlider *slider : sliders) {
        if (slider->maximum() != 120)
            continue;
        (offsetX ? offsetY : offsetX) = slider; // X is laid out first
    }
    activityLog = stack->widget(1)->findChild<QTextEdit *>();
    QVERIFY(watcher && positionCombo && offsetX && offsetY && activityLog);
}

// The window goes first, then its deferred deletions are flushed so that no toast is left for the
// next test to count. The sliders must be nulled: with a stale offsetX, the next init() would
// store the new X slider in offsetY. Nulling the combo lets init() notice if it is not found
// again.
void TestMainWindowRouting::cleanup()
{
    window.reset();
    testkit::flushDeletions();
    positionCombo = nullptr;
    offsetX = offsetY = nullptr;
}

// Emits the watcher's own signal, so the toasts take the same route as real requests, then looks
// each one up by title. The list is in reverse order of showing, which is the order the manager
// uses when it re-stacks.
QList<QWidget *> TestMainWindowRouting::showThreeToasts()
{
    for (const char *title : {"A", "B", "C"})
        emit watcher->requestToast(QString::fromLatin1(title), QStringLiteral("text"), QStringLiteral("Done [OK]"),
                                   true, false);
    QList<QWidget *> newestFirst;
    for (const char *title : {"C", "B", "A"})
        newestFirst << testkit::toastTitled(QString::fromLatin1(title));
    // Let the slide-in animations finish before anything re-stacks.
    QTest::qWait(350);
    return newestFirst;
}

// Leaves out the first message, which a new window has already logged, so tests see only what they
// caused. The log must hold at least that one message, since removeFirst() needs a non-empty list.
QStringList TestMainWindowRouting::logAfterReady() const
{
    QStringList messages = testkit::logMessages(activityLog);
    messages.removeFirst();
    return messages;
}

void TestMainWindowRouting::startsTopRightAt16()
{
    const QList<QWidget *> toasts = showThreeToasts();
    QVERIFY(!toasts.contains(nullptr));
    // Shown one after another, each new one slides in beyond the others.
    QList<QWidget *> oldestFirst{toasts.at(2), toasts.at(1), toasts.at(0)};
    // Before any re-stack the oldest toast, A, is the one nearest the corner. The tests that
    // change a setting or resize expect the reverse, with C nearest.
    QCOMPARE(positionsOf(oldestFirst), stackedPlaces(Position::TopRight, 16, 16, oldestFirst));
}

void TestMainWindowRouting::bottomCenterMovesAllThree()
{
    const QList<QWidget *> toasts = showThreeToasts();
    QVERIFY(!toasts.contains(nullptr));
    positionCombo->setCurrentIndex(5);

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int bottom = area.top() + area.height() - 1;
    // Checked without the helper first, so that an error in stackedPlaces() cannot hide a wrong
    // bottom edge. The newest toast is lowest and the older ones lie above it.
    QCOMPARE(toasts.at(0)->y(), bottom - toasts.at(0)->height() - 16);
    QVERIFY(toasts.at(1)->y() < toasts.at(0)->y());
    QVERIFY(toasts.at(2)->y() < toasts.at(1)->y());
    QCOMPARE(positionsOf(toasts), stackedPlaces(Position::BottomCenter, 16, 16, toasts));
}

void TestMainWindowRouting::offsetXMovesToasts_data()
{
    QTest::addColumn<int>("positionIndex");
    // The enum value doubles as the combo index, so the two orders have to match. The rows cover a
    // right edge, a centre and a left edge, where the X offset acts differently.
    QTest::newRow("Top-Right") << int(Position::TopRight);
    QTest::newRow("Top-Center") << int(Position::TopCenter);
    QTest::newRow("Bottom-Left") << int(Position::BottomLeft);
}

void TestMainWindowRouting::offsetXMovesToasts()
{
    QFETCH(int, positionIndex);
    const QList<QWidget *> toasts = showThreeToasts();
    positionCombo->setCurrentIndex(positionIndex);
    // 120 is the slider's maximum. Y is still at its starting 16 here, and the second comparison
    // shows that changing Y keeps the new X.
    offsetX->setValue(120);
    QCOMPARE(positionsOf(toasts), stackedPlaces(Position(positionIndex), 120, 16, toasts));
    offsetY->setValue(40);
    QCOMPARE(positionsOf(toasts), stackedPlaces(Position(positionIndex), 120, 40, toasts));
}

void TestMainWindowRouting::positionIndexIsClamped_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("treatedAs");
    // Above the range the last position is used, below it the first, and 3 is a valid index that
    // must pass unchanged.
    QTest::newRow("7") << 7 << int(Position::BottomCenter);
    QTest::newRow("-1") << -1 << int(Position::TopRight);
    QTest::newRow("3") << 3 << int(Position::BottomLeft);
}

void TestMainWindowRouting::positionIndexIsClamped()
{
    QFETCH(int, index);
    QFETCH(int, treatedAs);
    const QList<QWidget *> toasts = showThreeToasts();
    // Start from somewhere else, so that every row is a real move.
    window->settings()->setNotificationPosition(1);
    // Goes through the settings object, because a combo with six entries cannot select 7.
    window->settings()->setNotificationPosition(index);
    QCOMPARE(positionsOf(toasts), stackedPlaces(Position(treatedAs), 16, 16, toasts));
}

void TestMainWindowRouting::processWatcherRequestIsShownAndLogged()
{
    emit watcher->requestToast(QStringLiteral("End Task"), QStringLiteral("Process terminated."),
                               QStringLiteral("Failed [X]"), false, true);
    // The toast carries title, text and status, while the log line has only title and text.
    QCOMPARE(testkit::toastSummaries(), QStringList{QStringLiteral("End Task | Process terminated. | Failed [X]")});
    QCOMPARE(logAfterReady(), QStringList{QStringLiteral("End Task: Process terminated.")});
}

void TestMainWindowRouting::bridgeFromAnotherThreadToastsOnGuiThread()
{
    std::thread worker([] { OptimizerCore::flushDns(); });
    worker.join();
    // The command runs on the worker itself, so it is recorded by the time join() returns. Joining
    // also makes it fine to read the list here without the lock.
    QCOMPARE(shell.ranCommands, std::vector<std::string>{"ipconfig /flushdns"});
    // Nothing is made on the worker; the toasts wait for the GUI thread's loop.
    QCOMPARE(testkit::shownToasts().size(), 0);

    QTRY_COMPARE(testkit::toastSummaries(),
                 QStringList{"Flush DNS | Done | Done [OK]"});
    for (const testkit::ToastView &view : testkit::shownToasts())
        QCOMPARE(view.toast->thread(), QCoreApplication::instance()->thread());
    // Toasts that come over the bridge are not written to the activity log, unlike those the
    // watcher asks for.
    QCOMPARE(logAfterReady(), QStringList());
}

void TestMainWindowRouting::bridgeCallDroppedWithWindow()
{
    std::thread worker([] { OptimizerCore::flushDns(); });
    worker.join();
    // The worker's announcement is still waiting, as no event loop has run since. Destroying the
    // window now must discard it, and the wait gives a stray toast time to appear.
    window.reset();
    testkit::flushDeletions();
    QTest::qWait(50);
    QCOMPARE(testkit::shownToasts().size(), 0);

    // With the window gone the bridge is gone too: announcing is harmless.
    std::thread later([] { OptimizerCore::flushDns(); });
    later.join();
    QTest::qWait(50);
    QCOMPARE(testkit::shownToasts().size(), 0);
    // Both flushes ran their command, so only the toast depends on a window being there.
    QCOMPARE(shell.ranCommands.size(), 2u);
}

void TestMainWindowRouting::laterWindowKeepsItsBridge()
{
    // The two windows overlap on purpose. Destroying the older one must not take away the bridge
    // that the newer one set up.
    auto second = std::make_unique<MainWindow>();
    window.reset();
    testkit::flushDeletions();

    OptimizerCore::flushDns();
    QTRY_COMPARE(testkit::toastSummaries(),
                 QStringList{"Flush DNS | Done | Done [OK]"});
    second.reset();
    testkit::flushDeletions();
    QCOMPARE(testkit::shownToasts().size(), 0);
}

void TestMainWindowRouting::showLogFromToastFocusesLastLine()
{
    window->show();
    // hasFocus() is true only in the active window, so being exposed would not be enough here.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Index 1 is the page that holds the activity log, which must be showing before it can take
    // focus. Calling by name reaches the slot whatever its access level, and the call returns
    // false if no such slot exists.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, 1)));
    for (int i = 0; i < 300; ++i)
        window->log(QStringLiteral("line %1").arg(i));
    QScrollBar *bar = activityLog->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // Scrolled to the top and without focus, the log can pass the checks below only if the slot
    // both scrolls and focuses.
    bar->setValue(0);
    positionCombo->setFocus();
    QVERIFY(!activityLog->hasFocus());

    QVERIFY(QMetaObject::invokeMethod(window.get(), "onShowLogFromToast"));
    QTRY_VERIFY(activityLog->hasFocus());
    QCOMPARE(bar->value(), bar->maximum());
}

void TestMainWindowRouting::resizeRestacksToasts()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QList<QWidget *> toasts = showThreeToasts();
    // The expected places depend on the screen and not on the window's size, so a correct re-stack
    // would change nothing visible. Moving the toasts away by hand makes it show.
    for (QWidget *toast : toasts)
        toast->move(3, 3);

    window->resize(window->width() + 100, window->height() + 60);
    // The re-stack may come only once the event loop has run, hence the retry. The order is newest
    // first here, even at the starting position.
    QTRY_VERIFY(toasts.at(0)->pos() != QPoint(3, 3));
    QCOMPARE(positionsOf(toasts), stackedPlaces(Position::TopRight, 16, 16, toasts));
}

// The class is declared in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(TestMainWindowRouting)
#include "tst_mainwindow_routing.moc"
