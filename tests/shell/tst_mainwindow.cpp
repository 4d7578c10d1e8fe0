/*
 * Builds a main window over faked machine services and checks, through clicks and direct slot
 * calls, that its sidebar, page stack, settings and title buttons agree. Qt Test calls init()
 * before each test function, and again before each data row, so a test starts from a new window on
 * the Dashboard. init() also caches the page stack and the sidebar, which the tests compare by
 * index. Tests that need window states or real mouse input show the window first; the others use
 * it unshown.
 */
#include "effects/particlecanvas.h"
#include "pcconfig/pcconfigpage.h"
#include "process/processwatcherwidget.h"
#include "shell/appsettings.h"
#include "shell/mainwindow.h"
#include "shell/pages/cleanerpage.h"
#include "shell/pages/dashboardpage.h"
#include "shell/pages/logspage.h"
#include "shell/pages/networkpage.h"
#include "shell/pages/settingspage.h"
#include "shell/pages/startuppage.h"
#include "shell/sidebarnav.h"

#include "mainwindow_testkit.h"
#include "support/fake_platform.h"

#include <QComboBox>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Searches the direct children of contentLayer, so a stacked widget nested inside a page cannot be
// taken for the page stack. Gives null when the layer or the stack is absent, which init() turns
// into a failure.
QStackedWidget *pageStackOf(MainWindow *window)
{
    auto *content = window->findChild<QWidget *>(QStringLiteral("contentLayer"));
    return content ? content->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

// What identifies a page: its class, and the title of its first card.
QString pageSignature(QWidget *page)
{
    // The meta-object names the most derived class that has Q_OBJECT; a page class without that
    // macro would report its base class here.
    return page ? QString::fromLatin1(page->metaObject()->className()) : QString();
}

// An empty result means a null page or a page without a cardTitle label.
QString firstCardTitle(QWidget *page)
{
    auto *title = page ? page->findChild<QLabel *>(QStringLiteral("cardTitle")) : nullptr;
    return title ? title->text() : QString();
}

} // namespace

// The sampler, PC Config and the Network and Startup pages read the fakes,
// never this machine.
class TestMainWindow : public QObject, private fake::WindowMachine
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsOnDashboardWithReady();
    void sidebarItemShowsPageOfSameIndex_data();
    void sidebarItemShowsPageOfSameIndex();
    void outOfRangeNavChangesNothing_data();
    void outOfRangeNavChangesNothing();
    void pageIsToldWhenShown();
    void pagesShareTheWindowsSettings();
    void minimiseButtonMinimises();
    void closeButtonClosesLastWindow();
    void resizeKeepsPageStackInStep();

private:
    QWidget *page(int index) { return pageStackOf(window.get())->widget(index); }
    void showWindow();
    void waitForEntranceToEnd();

    // Owns the window. The two pointers below are borrowed from its widget tree, so they dangle
    // from cleanup() until the next init().
    std::unique_ptr<MainWindow> window;
    QStackedWidget *stack = nullptr;
    AnimatedNav *nav = nullptr;
};

void TestMainWindow::initTestCase()
{
    // Comes before the first window is built, so that paths taken from QStandardPaths lead to test
    // directories and not to the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    processes.table = {{1, "init"}, {42, "worker"}};
}

void TestMainWindow::init()
{
    {
        // The fakes are shared with readers that may run on another thread, hence the mutex. The
        // scope ends before the window is built, because the Startup page already reads its
        // entries during construction.
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        startupEntries.entries = testkit::startupFixture();
    }
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.adapter.reset();
        network.counters.clear();
    }
    window = std::make_unique<MainWindow>();
    stack = pageStackOf(window.get());
    nav = window->findChild<AnimatedNav *>();
    QVERIFY(stack);
    QVERIFY(nav);
    // Eight pages make 0 to 7 the valid indexes; the out-of-range rows use the neighbours -1 and
    // 8.
    QCOMPARE(stack->count(), 8);
}

void TestMainWindow::cleanup()
{
    window.reset();
}

void TestMainWindow::showWindow()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestMainWindow::waitForEntranceToEnd()
{
    // The running entrance keeps a graphics effect on the current page and removes it at the end,
    // so a null effect is the sign to wait for.
    QTRY_VERIFY_WITH_TIMEOUT(stack->currentWidget()->graphicsEffect() == nullptr, 2000);
}

void TestMainWindow::startsOnDashboardWithReady()
{
    QCOMPARE(stack->currentIndex(), 0);
    QCOMPARE(pageSignature(stack->currentWidget()), QStringLiteral("DashboardPage"));
    QCOMPARE(firstCardTitle(stack->currentWidget()), QStringLiteral("Dashboard"));
    QCOMPARE(nav->currentIndex(), 0);
    QVERIFY(nav->navButtons().at(0)->isActive());
    QCOMPARE(window->pageStack(), stack);
    // Fixes the page order that the sidebar rows and the hard-coded indexes in these tests rely
    // on. Moving a page means changing them together.
    QWidget *const pages[] = {window->dashboardPage(), window->cleanerPage(), window->startupPage(),
                              window->processWatcher(), window->pcConfigPage(), window->networkPage(),
                              window->settingsPage(), window->logsPage()};
    for (int i = 0; i < MainWindow::PageCount; ++i)
        QCOMPARE(stack->widget(i), pages[i]);
    // No event loop has run since construction, so the entrance effect of the first page must
    // still be in place.
    QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(stack->currentWidget()->graphicsEffect()));

    auto *activityLog = page(1)->findChild<QTextEdit *>();
    auto *logsView = page(7)->findChild<QTextEdit *>();
    QVERIFY(activityLog);
    QVERIFY(logsView);
    // Anchored at both ends, so the log must hold this one time-stamped entry and nothing more.
    // The Logs page must then show the same text.
    const QRegularExpression ready(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] Ready\\.$"));
    QVERIFY2(ready.match(activityLog->toPlainText()).hasMatch(), qPrintable(activityLog->toPlainText()));
    QCOMPARE(logsView->toPlainText(), activityLog->toPlainText());
}

void TestMainWindow::sidebarItemShowsPageOfSameIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("cardTitle");
    QTest::newRow("0") << 0 << "Dashboard" << "DashboardPage" << "Dashboard";
    QTest::newRow("1") << 1 << "Cleaner" << "CleanerPage" << "Safe System Actions";
    QTest::newRow("2") << 2 << "Startup" << "StartupPage" << "Startup Manager";
    // An empty title means that the card check is skipped for this page.
    QTest::newRow("3") << 3 << "Proc Watch" << "ProcessWatcherWidget" << "";
    QTest::newRow("4") << 4 << "PC Config" << "PCConfigPage" << "";
    QTest::newRow("5") << 5 << "Network" << "NetworkPage" << "Network Center";
    QTest::newRow("6") << 6 << "Settings" << "SettingsPage" << "Customization Lab";
    QTest::newRow("7") << 7 << "Logs" << "LogsPage" << "Logs / History";
}

// Row 5 starts from page 6 and the other rows from page 5, so the click has to change the page
// each time.
void TestMainWindow::sidebarItemShowsPageOfSameIndex()
{
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QString, page);
    QFETCH(QString, cardTitle);
    showWindow();
    // Start elsewhere so that every row, the Dashboard too, is a real switch.
    QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, index == 5 ? 6 : 5));

    QCOMPARE(nav->navButtons().size(), 8);
    NavButton *button = nav->navButtons().at(index);
    QCOMPARE(button->text(), label);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());

    QCOMPARE(stack->currentIndex(), index);
    QCOMPARE(pageSignature(stack->currentWidget()), page);
    if (!cardTitle.isEmpty())
        QCOMPARE(firstCardTitle(stack->currentWidget()), cardTitle);
    QCOMPARE(nav->currentIndex(), index);
    // Exactly one button may be active; a switch that leaves the old one lit fails here.
    for (int i = 0; i < nav->navButtons().size(); ++i)
        QCOMPARE(nav->navButtons().at(i)->isActive(), i == index);
}

void TestMainWindow::outOfRangeNavChangesNothing_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    QTest::newRow("8") << 8;
}

void TestMainWindow::outOfRangeNavChangesNothing()
{
    QFETCH(int, index);
    showWindow();
    // Without this wait the opening entrance could still hold an effect or move the page, and the
    // checks below would blame the rejected index for it.
    waitForEntranceToEnd();
    QWidget *current = stack->currentWidget();
    const QPoint position = current->pos();

    // invokeMethod() finds the slot by name at run time. Its result is checked because a renamed
    // slot would otherwise leave the test passing without calling anything.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, index)));

    QCOMPARE(stack->currentIndex(), 0);
    QCOMPARE(current->pos(), position);
    for (int i = 0; i < stack->count(); ++i)
        QVERIFY2(!stack->widget(i)->graphicsEffect(), qPrintable(QString::number(i)));
    // The sidebar records the index it was given even though the stack stays at 0.
    QCOMPARE(nav->currentIndex(), index);
}

// Only the page that becomes the current one is told, each time it does:
// the Startup page reads its entries again then, and at no other switch.
void TestMainWindow::pageIsToldWhenShown()
{
    // Gives the count of finished reads for true and of started reads for false. When both are
    // equal, no read is under way.
    auto readsSoFar = [this](bool finished) {
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        return finished ? startupEntries.finishedReads : startupEntries.reads;
    };
    auto *table = window->startupPage()->table();
    QTRY_COMPARE(table->rowCount(), 5);
    QTRY_COMPARE(readsSoFar(true), readsSoFar(false)); // the read when the page was built
    const int built = readsSoFar(false);
    QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, 2));
    QTRY_COMPARE(readsSoFar(true), built + 1);
    // Leaves the Startup page and visits five others; none of these switches may start a read. If
    // building made 1 read, the count stays at 2 here and reaches 3 on the return.
    for (int index : {6, 5, 1, 0, 7})
        QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, index));
    QTest::qWait(100);
    // Compares started reads, so one that is still running is caught as well.
    QCOMPARE(readsSoFar(false), built + 1);
    QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, 2));
    QTRY_COMPARE(readsSoFar(true), built + 2);
}

// The Settings page writes the settings the theme, the sidebar and the
// particles follow, and Performance Mode starts at "High".
void TestMainWindow::pagesShareTheWindowsSettings()
{
    AppSettings *settings = window->settings();
    QVERIFY(settings);
    QCOMPARE(settings->performanceMode(), AppSettings::PerformanceMode::High);
    QVERIFY(!settings->lowMemory());
    QCOMPARE(window->settingsPage()->performanceModeCombo()->currentText(), QStringLiteral("High"));
    window->settingsPage()->hueSlider()->setValue(40);
    QCOMPARE(settings->accent(), QColor::fromHsv(40, 133, 255));
    // Compares rgb() because QColor's equality also looks at the colour model: the same colour
    // held as HSV and as RGB would count as different.
    QCOMPARE(nav->accentColor().rgb(), settings->accent().rgb());
    QCOMPARE(window->findChild<ParticleCanvas *>(QStringLiteral("particleCanvas"))->accent().rgb(),
             settings->accent().rgb());
}

void TestMainWindow::minimiseButtonMinimises()
{
    showWindow();
    auto *minimise = window->findChild<QToolButton *>(QStringLiteral("titleBtn"));
    QVERIFY(minimise);
    // findChild() returns the first match for the object name, so the text confirms that it is the
    // right button.
    QCOMPARE(minimise->text(), QStringLiteral("-"));
    QVERIFY(!window->isMinimized());

    QTest::mouseClick(minimise, Qt::LeftButton);

    // The window system may apply the new state later, hence the polling.
    QTRY_VERIFY(window->isMinimized());
}

void TestMainWindow::closeButtonClosesLastWindow()
{
    showWindow();
    auto *close = window->findChild<QToolButton *>(QStringLiteral("titleBtnClose"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("x"));
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());

    // Closing the last window ends the event loop, as it ends the program.
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 1 marks a timeout, so a result of 0 can only come from the window having closed.
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    // Queued so that the click happens inside exec(); a quit requested before the loop starts
    // would have no effect on it.
    QTimer::singleShot(0, close, [close] { QTest::mouseClick(close, Qt::LeftButton); });
    const int result = QCoreApplication::exec();
    guard.stop();

    QCOMPARE(result, 0);
    QVERIFY(!window->isVisible());
}

void TestMainWindow::resizeKeepsPageStackInStep()
{
    showWindow();
    auto *root = window->findChild<QWidget *>(QStringLiteral("rootSurface"));
    QVERIFY(root);
    QCOMPARE(window->centralWidget(), root);
    const QSize windowBefore = window->size();
    const QSize stackBefore = stack->size();

    window->resize(windowBefore + QSize(200, 140));

    QTRY_COMPARE(root->geometry(), window->rect());
    // The stack must take the whole growth of 200 by 140, which means that the title bar and the
    // sidebar keep their size.
    QTRY_COMPARE(stack->size(), stackBefore + QSize(200, 140));
    QCOMPARE(nav->width(), nav->collapsedWidth());
    QCOMPARE(stack->currentWidget()->size(), stack->size());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
