/*
 * Runs a NetworkPage on an installed fake network and checks its texts, from the placeholders
 * shown at construction to measured figures. Each test gets a new page, built after the fake's
 * adapter and counters are emptied. A test then changes the fake under its mutex and waits for the
 * page's own timer to carry the new readings to the labels.
 */
#include "shell/appsettings.h"
#include "shell/maintenanceactions.h"
#include "shell/pages/networkpage.h"

#include "shell/mainwindow_testkit.h"
#include "support/fake_platform.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// The adapter, its counters and the echo are the fake's; nothing goes on the wire.
class TestNetworkPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void networkLinesShowMeasuredFigures();

private:
    fake::Network network;
    // Members are destroyed in reverse order, so the page and actions go before this guard, and
    // the guard before the fake it was given.
    fake::Installed<platform::NetworkServices> networkGuard{network};
    AppSettings settings;
    std::unique_ptr<MaintenanceActions> actions;
    std::unique_ptr<NetworkPage> page;
};

void TestNetworkPage::initTestCase()
{
    // Switches QStandardPaths to its test locations, away from the user's own; it has to come
    // before the first page is built.
    QStandardPaths::setTestModeEnabled(true);
}

void TestNetworkPage::init()
{
    {
        // Only the adapter and counters are emptied here. The block gives the mutex back before
        // the page is built.
        std::lock_guard<std::mutex> lock(network.mutex);
        network.adapter.reset();
        network.counters.clear();
    }
    actions = std::make_unique<MaintenanceActions>([](const QString &, const QString &) { return false; }, nullptr);
    page = std::make_unique<NetworkPage>(&settings, actions.get(), nullptr);
}

void TestNetworkPage::cleanup()
{
    // The page was given a raw pointer to the actions, so it has to go first.
    page.reset();
    actions.reset();
}

void TestNetworkPage::layout()
{
    QCOMPARE(testkit::cardTitles(page.get()), QStringList{QStringLiteral("Network Center")});
    QCOMPARE(page->pingLabel()->text(), QStringLiteral("Ping: -- ms"));
    QCOMPARE(page->throughputLabel()->text(), QStringLiteral("Download/Upload: -- / --"));
    QCOMPARE(page->adapterLabel()->text(), QStringLiteral("Adapter: Detecting..."));
    QStringList buttons;
    for (const QPushButton *button : page->findChildren<QPushButton *>())
        buttons << button->text();
    QCOMPARE(buttons, (QStringList{"Flush DNS", "Reset Network"}));
}

void TestNetworkPage::networkLinesShowMeasuredFigures()
{
    QWidget *networkPage = page.get();
    // Labels are found by the text they show now. The pointer has to be taken before a reading
    // changes that text, and is then watched for the new one.
    QLabel *ping = testkit::withText<QLabel>(networkPage, QStringLiteral("Ping: -- ms"));
    QVERIFY(ping);
    QVERIFY2(ping->toolTip().contains(QStringLiteral("round trip to the default gateway"), Qt::CaseInsensitive),
             qPrintable(ping->toolTip()));
    QVERIFY(testkit::withText<QLabel>(networkPage, QStringLiteral("Download/Upload: -- / --")));
    QLabel *adapter = testkit::withText<QLabel>(networkPage, QStringLiteral("Adapter: Detecting..."));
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
        // Equal totals of zero give the first reading a base. A rate needs a second reading, so
        // the throughput label still shows dashes once the adapter is known.
        network.counters["wlan0"] = {0, 0};
        network.onEcho = [](const platform::IpAddress &) {
            return std::optional<std::chrono::microseconds>(std::chrono::milliseconds(12));
        };
    }

    // The first reading comes with the timer, a second after construction.
    QTest::qWait(300);
    QCOMPARE(adapter->text(), QStringLiteral("Adapter: Detecting..."));
    QTRY_COMPARE_WITH_TIMEOUT(adapter->text(), QStringLiteral("Adapter: Wi-Fi / IPv6"), 2000);
    QVERIFY(testkit::withText<QLabel>(networkPage, QStringLiteral("Download/Upload: -- / --")));
    QTRY_VERIFY_WITH_TIMEOUT(testkit::withText<QLabel>(networkPage, QStringLiteral("Ping: 12 ms")), 2000);

    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.counters["wlan0"] = {1'250'000, 125'000};
    }
    // Real time passes between the readings, so the figure is not exact; it
    // only has to become a rate.
    const QRegularExpression rate(QStringLiteral("^Download/Upload: \\d+\\.\\d Mbps / \\d+\\.\\d Mbps$"));
    // Searches the labels afresh on each poll. A text such as "Download/Upload: 9.8 Mbps / 1.0
    // Mbps" matches, the dashes do not.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QLabel *label : networkPage->findChildren<QLabel *>())
                if (rate.match(label->text()).hasMatch())
                    return true;
            return false;
        }(),
        2500);
    std::lock_guard<std::mutex> lock(network.mutex);
    // front() needs at least one recorded echo; the "Ping: 12 ms" seen above means one has been
    // answered.
    QCOMPARE(network.echoTargets.front(), *wifi.gateway);
}

QTEST_MAIN(TestNetworkPage)
#include "tst_networkpage.moc"
