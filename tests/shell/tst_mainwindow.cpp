#include "shell/mainwindow.h"
#include "shell/sidebarnav.h"

#include "support/fake_platform.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <condition_variable>
#include <memory>
#include <thread>

namespace {

QStackedWidget *pageStackOf(MainWindow *window)
{
    auto *content = window->findChild<QWidget *>(QStringLiteral("contentLayer"));
    return content ? content->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

// What identifies a page: the class of a page widget of its own, else the
// title of its first card.
QString pageSignature(QWidget *page)
{
    if (!page)
        return QString();
    const QString className = QString::fromLatin1(page->metaObject()->className());
    if (className != QLatin1String("QWidget"))
        return className;
    auto *title = page->findChild<QLabel *>(QStringLiteral("cardTitle"));
    return title ? title->text() : QString();
}

QLabel *labelWithText(QWidget *root, const QString &text)
{
    const auto labels = root->findChildren<QLabel *>();
    for (QLabel *label : labels)
        if (label->text() == text)
            return label;
    return nullptr;
}

// The control laid out for a label: the cell to its right in a grid, or the
// next item in a box layout.
QWidget *controlBeside(QWidget *root, const QString &labelText)
{
    QLabel *label = labelWithText(root, labelText);
    if (!label)
        return nullptr;
    const auto layouts = root->findChildren<QLayout *>();
    for (QLayout *layout : layouts) {
        const int index = layout->indexOf(label);
        if (index < 0)
            continue;
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            QLayoutItem *item = grid->itemAtPosition(row, column + 1);
            return item ? item->widget() : nullptr;
        }
        QLayoutItem *item = layout->itemAt(index + 1);
        return item ? item->widget() : nullptr;
    }
    return nullptr;
}

QStringList comboItems(QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

QList<int> visibleRows(QTableWidget *table)
{
    QList<int> rows;
    for (int row = 0; row < table->rowCount(); ++row)
        if (!table->isRowHidden(row))
            rows << row;
    return rows;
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
    void settingsSlidersStartAtTheirValues_data();
    void settingsSlidersStartAtTheirValues();
    void settingsChoicesStartAtTheirValues();
    void startupFilter_data();
    void startupFilter();
    void startupCellsAreNotEditable();
    void startupTableListsTheReadersEntries();
    void startupTableIsReadAgainWhenShown();
    void startupEntriesAreReadOffTheGuiThread();
    void networkLinesShowMeasuredFigures();
    void minimiseButtonMinimises();
    void closeButtonClosesLastWindow();
    void resizeKeepsPageStackInStep();

private:
    QWidget *page(int index) { return pageStackOf(window.get())->widget(index); }
    void showWindow();
    void waitForEntranceToEnd();

    std::unique_ptr<MainWindow> window;
    QStackedWidget *stack = nullptr;
    AnimatedNav *nav = nullptr;
};

void TestMainWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    processes.table = {{1, "init"}, {42, "worker"}};
}

// The rows the Startup page shows, in the reader's order.
const std::vector<platform::StartupEntry> kFixtureEntries = {
    {"Discord", ""},
    {"OneDrive", "Microsoft Corporation"},
    {"Security Notification", "Microsoft Corporation"},
    {"Steam Client Bootstrapper", "Highland Games Ltd."},
    {"Updater", ""},
};

void TestMainWindow::init()
{
    {
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        startupEntries.entries = kFixtureEntries;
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
    QTRY_VERIFY_WITH_TIMEOUT(stack->currentWidget()->graphicsEffect() == nullptr, 2000);
}

void TestMainWindow::startsOnDashboardWithReady()
{
    QCOMPARE(stack->currentIndex(), 0);
    QCOMPARE(pageSignature(stack->currentWidget()), QStringLiteral("Dashboard"));
    QCOMPARE(nav->currentIndex(), 0);
    QVERIFY(nav->navButtons().at(0)->isActive());
    QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(stack->currentWidget()->graphicsEffect()));

    auto *activityLog = page(1)->findChild<QTextEdit *>();
    auto *logsView = page(7)->findChild<QTextEdit *>();
    QVERIFY(activityLog);
    QVERIFY(logsView);
    const QRegularExpression ready(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] Ready\\.$"));
    QVERIFY2(ready.match(activityLog->toPlainText()).hasMatch(), qPrintable(activityLog->toPlainText()));
    QCOMPARE(logsView->toPlainText(), activityLog->toPlainText());
}

void TestMainWindow::sidebarItemShowsPageOfSameIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("page");
    QTest::newRow("0") << 0 << "Dashboard" << "Dashboard";
    QTest::newRow("1") << 1 << "Cleaner" << "Safe System Actions";
    QTest::newRow("2") << 2 << "Startup" << "Startup Manager";
    QTest::newRow("3") << 3 << "Proc Watch" << "ProcessWatcherWidget";
    QTest::newRow("4") << 4 << "PC Config" << "PCConfigPage";
    QTest::newRow("5") << 5 << "Network" << "Network Center";
    QTest::newRow("6") << 6 << "Settings" << "Customization Lab";
    QTest::newRow("7") << 7 << "Logs" << "Logs / History";
}

void TestMainWindow::sidebarItemShowsPageOfSameIndex()
{
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QString, page);
    showWindow();
    // Start elsewhere so that every row, the Dashboard too, is a real switch.
    QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, index == 5 ? 6 : 5));

    QCOMPARE(nav->navButtons().size(), 8);
    NavButton *button = nav->navButtons().at(index);
    QCOMPARE(button->text(), label);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());

    QCOMPARE(stack->currentIndex(), index);
    QCOMPARE(pageSignature(stack->currentWidget()), page);
    QCOMPARE(nav->currentIndex(), index);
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
    waitForEntranceToEnd();
    QWidget *current = stack->currentWidget();
    const QPoint position = current->pos();

    QVERIFY(QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, index)));

    QCOMPARE(stack->currentIndex(), 0);
    QCOMPARE(current->pos(), position);
    for (int i = 0; i < stack->count(); ++i)
        QVERIFY2(!stack->widget(i)->graphicsEffect(), qPrintable(QString::number(i)));
    QCOMPARE(nav->currentIndex(), index);
}

void TestMainWindow::settingsSlidersStartAtTheirValues_data()
{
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

void TestMainWindow::settingsSlidersStartAtTheirValues()
{
    QFETCH(QString, label);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    auto *slider = qobject_cast<QSlider *>(controlBeside(page(6), label));
    QVERIFY2(slider, qPrintable(label));
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), minimum);
    QCOMPARE(slider->maximum(), maximum);
    QCOMPARE(slider->value(), value);
}

void TestMainWindow::settingsChoicesStartAtTheirValues()
{
    QWidget *settings = page(6);
    for (const QString &text :
         {QStringLiteral("Enable particles"), QStringLiteral("Auto color shift animation"),
          QStringLiteral("Online look-ups")}) {
        QCheckBox *found = nullptr;
        for (QCheckBox *check : settings->findChildren<QCheckBox *>())
            if (check->text() == text)
                found = check;
        QVERIFY2(found, qPrintable(text));
        QVERIFY2(found->isChecked(), qPrintable(text));
    }

    auto *perfMode = qobject_cast<QComboBox *>(controlBeside(settings, QStringLiteral("Performance Mode")));
    QVERIFY(perfMode);
    QCOMPARE(comboItems(perfMode), QStringList({"Low Memory", "Middle", "High"}));
    QCOMPARE(perfMode->currentText(), QStringLiteral("High"));

    auto *position = qobject_cast<QComboBox *>(controlBeside(settings, QStringLiteral("Notifications")));
    QVERIFY(position);
    QCOMPARE(comboItems(position), QStringList({"Top-Right", "Top-Left", "Bottom-Right", "Bottom-Left",
                                                "Top-Center", "Bottom-Center"}));
    QCOMPARE(position->currentIndex(), 0);

    QCOMPARE(window->property("perfMode"), QVariant(2));
    QCOMPARE(window->property("lowMemoryMode"), QVariant(false));
}

void TestMainWindow::startupFilter_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QList<int>>("visible");
    QTest::newRow("micro") << QStringList{"micro"} << QList<int>{1, 2};
    QTest::newRow("HIGH") << QStringList{"HIGH"} << QList<int>{3};
    QTest::newRow("unknown publisher") << QStringList{"unknown"} << QList<int>{0, 4};
    QTest::newRow("no match") << QStringList{"no such entry"} << QList<int>{};
    QTest::newRow("cleared") << QStringList{"no such entry", ""} << QList<int>{0, 1, 2, 3, 4};
    // Taken as typed: the surrounding spaces are part of the search.
    QTest::newRow("untrimmed") << QStringList{" Discord "} << QList<int>{};
}

void TestMainWindow::startupFilter()
{
    QFETCH(QStringList, typed);
    QFETCH(QList<int>, visible);
    auto *search = page(2)->findChild<QLineEdit *>();
    auto *table = page(2)->findChild<QTableWidget *>();
    QVERIFY(search);
    QVERIFY(table);
    QCOMPARE(search->placeholderText(), QStringLiteral("Search startup entries..."));
    QTRY_COMPARE(table->rowCount(), 5);

    for (const QString &text : typed) {
        search->clear();
        QTest::keyClicks(search, text);
    }

    QCOMPARE(visibleRows(table), visible);
    QCOMPARE(table->rowCount(), 5);
}

void TestMainWindow::startupCellsAreNotEditable()
{
    showWindow();
    QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, 2));
    auto *table = page(2)->findChild<QTableWidget *>();
    QVERIFY(table);
    QTRY_COMPARE(table->rowCount(), 5);
    QTableWidgetItem *item = table->item(2, 0);
    QVERIFY(item);
    const QString before = item->text();
    const QPoint cell = table->visualItemRect(item).center();

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::keyClick(table, Qt::Key_F2);
    QTest::keyClicks(table, QStringLiteral("edited"));
    QTest::keyClick(table, Qt::Key_Return);

    QVERIFY(table->viewport()->findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(item->text(), before);
    QCOMPARE(table->selectedItems().value(0), item);
}

void TestMainWindow::startupTableListsTheReadersEntries()
{
    auto *table = page(2)->findChild<QTableWidget *>();
    QVERIFY(table);
    QTRY_COMPARE(table->rowCount(), 5);
    const QStringList expected[] = {
        {"Discord", "Unknown", "Not measured"},
        {"OneDrive", "Microsoft Corporation", "Not measured"},
        {"Security Notification", "Microsoft Corporation", "Not measured"},
        {"Steam Client Bootstrapper", "Highland Games Ltd.", "Not measured"},
        {"Updater", "Unknown", "Not measured"},
    };
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < 3; ++column)
            QCOMPARE(table->item(row, column)->text(), expected[row].at(column));
}

void TestMainWindow::startupTableIsReadAgainWhenShown()
{
    showWindow();
    auto *search = page(2)->findChild<QLineEdit *>();
    auto *table = page(2)->findChild<QTableWidget *>();
    QVERIFY(search);
    QVERIFY(table);
    auto readsSoFar = [this](bool finished) {
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        return finished ? startupEntries.finishedReads : startupEntries.reads;
    };
    QTRY_COMPARE(table->rowCount(), 5);
    QTRY_COMPARE(readsSoFar(true), readsSoFar(false)); // the read when the page was built
    const int built = readsSoFar(false);
    QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, 2));
    QTRY_COMPARE(readsSoFar(true), built + 1);
    QTest::keyClicks(search, QStringLiteral("sync"));
    QCOMPARE(visibleRows(table), QList<int>{});

    {
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        startupEntries.entries = {{"Backup", "Acme"}, {"Sync Client", ""}};
    }
    QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, 6));
    // Not read again while another page is shown.
    QTest::qWait(100);
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(readsSoFar(false), built + 1);
    QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, 2));

    QTRY_COMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Sync Client"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Unknown"));
    // The search typed before stays in force on the new rows.
    QCOMPARE(visibleRows(table), QList<int>{1});
}

void TestMainWindow::startupEntriesAreReadOffTheGuiThread()
{
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    bool waiting = false;
    std::thread::id reader;
    auto setGate = [&](bool value) {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = value;
        gateChanged.notify_all();
    };
    auto readerWaits = [&] {
        std::lock_guard<std::mutex> lock(gateMutex);
        return waiting;
    };
    struct Hold
    {
        fake::Startup &startup;
        ~Hold()
        {
            std::lock_guard<std::mutex> lock(startup.mutex);
            startup.onRead = nullptr;
        }
    } hold{startupEntries};
    {
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        startupEntries.onRead = [&] {
            std::unique_lock<std::mutex> lock(gateMutex);
            reader = std::this_thread::get_id();
            waiting = true;
            gateChanged.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
            waiting = false;
        };
    }
    // The window is built and answers while the read is held up.
    window = std::make_unique<MainWindow>();
    auto *table = page(2)->findChild<QTableWidget *>();
    QVERIFY(table);
    QTRY_VERIFY(readerWaits());
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(reader != std::this_thread::get_id());
    setGate(true);
    QTRY_COMPARE(table->rowCount(), 5);

    // A window closed while a read runs waits for it before the services go.
    setGate(false);
    QMetaObject::invokeMethod(window.get(), "onNavChanged", Q_ARG(int, 2));
    QTRY_VERIFY(readerWaits());
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        setGate(true);
    });
    window.reset();
    int reads = 0;
    int finished = 0;
    {
        std::lock_guard<std::mutex> lock(startupEntries.mutex);
        reads = startupEntries.reads;
        finished = startupEntries.finishedReads;
    }
    opener.join();
    QCOMPARE(finished, reads);
}

void TestMainWindow::networkLinesShowMeasuredFigures()
{
    QWidget *networkPage = page(5);
    QLabel *ping = labelWithText(networkPage, QStringLiteral("Ping: -- ms"));
    QVERIFY(ping);
    QVERIFY2(ping->toolTip().contains(QStringLiteral("round trip to the default gateway"), Qt::CaseInsensitive),
             qPrintable(ping->toolTip()));
    QVERIFY(labelWithText(networkPage, QStringLiteral("Download/Upload: -- / --")));
    QLabel *adapter = labelWithText(networkPage, QStringLiteral("Adapter: Detecting..."));
    QVERIFY(adapter);

    platform::NetworkAdapter wifi;
    wifi.id = "wlan0";
    wifi.name = "wlan0";
    wifi.kind = platform::AdapterKind::WiFi;
    wifi.hasIpv6 = true;
    wifi.gateway = platform::IpAddress{};
    wifi.gateway->bytes = {10, 1, 2, 3};
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.adapter = wifi;
        network.counters["wlan0"] = {0, 0};
        network.onEcho = [](const platform::IpAddress &) {
            return std::optional<std::chrono::microseconds>(std::chrono::milliseconds(12));
        };
    }

    // The first reading comes with the timer, a second after construction.
    QTest::qWait(300);
    QCOMPARE(adapter->text(), QStringLiteral("Adapter: Detecting..."));
    QTRY_COMPARE_WITH_TIMEOUT(adapter->text(), QStringLiteral("Adapter: Wi-Fi / IPv6"), 2000);
    QVERIFY(labelWithText(networkPage, QStringLiteral("Download/Upload: -- / --")));
    QTRY_VERIFY_WITH_TIMEOUT(labelWithText(networkPage, QStringLiteral("Ping: 12 ms")), 2000);

    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.counters["wlan0"] = {1'250'000, 125'000};
    }
    // Real time passes between the readings, so the figure is not exact; it
    // only has to become a rate.
    const QRegularExpression rate(QStringLiteral("^Download/Upload: \\d+\\.\\d Mbps / \\d+\\.\\d Mbps$"));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QLabel *label : networkPage->findChildren<QLabel *>())
                if (rate.match(label->text()).hasMatch())
                    return true;
            return false;
        }(),
        2500);
    std::lock_guard<std::mutex> lock(network.mutex);
    QCOMPARE(network.echoTargets.front(), *wifi.gateway);
}

void TestMainWindow::minimiseButtonMinimises()
{
    showWindow();
    auto *minimise = window->findChild<QToolButton *>(QStringLiteral("titleBtn"));
    QVERIFY(minimise);
    QCOMPARE(minimise->text(), QStringLiteral("-"));
    QVERIFY(!window->isMinimized());

    QTest::mouseClick(minimise, Qt::LeftButton);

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
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(5000);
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
    QTRY_COMPARE(stack->size(), stackBefore + QSize(200, 140));
    QCOMPARE(nav->width(), nav->collapsedWidth());
    QCOMPARE(stack->currentWidget()->size(), stack->size());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
