/*
 * Checks how adapter, ping and byte-counter readings turn into the three status lines, first by
 * calling the formatting code directly and then through the monitor that polls the platform. The
 * monitor tests install a fake network in place of the platform services, set the clock by hand
 * and call tick() themselves, so each test decides which moment and which counters a tick sees.
 * Echo answers arrive from another thread, which is why ping texts are awaited with QTRY macros.
 * The fake and its guard are declared before the monitor, so the monitor is destroyed first, while
 * the fake it reads is still installed.
 */
#include "history/machinehistory.h"
#include "shell/networkfigures.h"
#include "shell/networkmonitor.h"

#include "support/fake_platform.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>

using platform::AdapterKind;

namespace {

// Fills the first four bytes in written order, so ipv4(192, 168, 1, 1) puts 192 in bytes[0].
// Everything else in the address keeps its initial value, which matters because tests compare
// whole addresses.
platform::IpAddress ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    platform::IpAddress address;
    address.bytes[0] = a;
    address.bytes[1] = b;
    address.bytes[2] = c;
    address.bytes[3] = d;
    return address;
}

// The id doubles as the name, so an adapter of kind Other shows up as "wg0" or "tun0" in the
// adapter line. The id is also the key under which tests store the fake's counters. Leaving out
// the gateway describes an adapter with nothing to ping.
platform::NetworkAdapter adapter(const std::string &id, AdapterKind kind, bool v4, bool v6,
                                 std::optional<platform::IpAddress> gateway = std::nullopt)
{
    platform::NetworkAdapter a;
    a.id = id;
    a.name = id;
    a.kind = kind;
    a.hasIpv4 = v4;
    a.hasIpv6 = v6;
    a.gateway = gateway;
    return a;
}

// Holds echo answers back while it is closed (three seconds at most).
class EchoGate
{
public:
    // The flag changes under the mutex and every waiter is woken. Opening releases an echo thread
    // blocked in answering(); closing wakes it too, but its condition is still false, so it goes
    // on waiting.
    void set(bool open)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }

    // The returned function keeps a pointer to this gate, so the gate must outlive every call to
    // it. Tests therefore declare the gate before the monitor that causes the calls.
    std::function<std::optional<std::chrono::microseconds>(const platform::IpAddress &)>
    answering(std::chrono::microseconds roundTrip)
    {
        return [this, roundTrip](const platform::IpAddress &) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // With the gate open this returns at once. While it waits the mutex is released, so
            // set() can get in. The result is ignored: after a timeout the round trip is returned
            // all the same, so a test that stops with the gate closed cannot block the echo thread
            // for good.
            m_changed.wait_for(lock, std::chrono::seconds(3), [this] { return m_open; });
            return std::optional<std::chrono::microseconds>(roundTrip);
        };
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Starts open, so echoes are answered without delay until a test closes the gate.
    bool m_open = true;
};

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data fills the table
// for its namesake. No state passes between slots: each builds its own readings or its own fake
// and monitor.
class TestNetworkFigures : public QObject
{
    Q_OBJECT

private slots:
    void adapterLine_data();
    void adapterLine();
    void pingLine_data();
    void pingLine();
    void subMillisecondEchoShowsLessThanOne();
    void throughputRules();

    void monitorReadsTheFakeEveryTick();
    void pingWithoutGatewaySendsNothing();
    void pingAnsweredThenLost();
    void oneEchoAtATimeAtMostOncePerSecond();
    void monitorFeedsTheHistory();
    void echoSwitchedOffAndOn();

private:
    // A monitor whose time is whatever the test last wrote to now. The clock function points at
    // this object, so a Clocked must stay where it was built; a moved one would still read the old
    // object's now.
    struct Clocked
    {
        std::unique_ptr<NetworkMonitor> monitor = std::make_unique<NetworkMonitor>();
        // Milliseconds. The first tick of each test happens at 0, so 0 has to work as an ordinary
        // moment and not as "never".
        qint64 now = 0;
        Clocked()
        {
            monitor->setClock([this] { return now; });
        }
    };
};

// With both protocols present IPv4 is the one shown; IPv6 appears only when there is no IPv4.
// Ethernet and Wi-Fi are shown by kind, and Other falls back to the adapter's name.
void TestNetworkFigures::adapterLine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("v4");
    QTest::addColumn<bool>("v6");
    QTest::addColumn<QString>("line");
    QTest::newRow("ethernet v4") << int(AdapterKind::Ethernet) << true << false << "Adapter: Ethernet / IPv4";
    QTest::newRow("ethernet dual") << int(AdapterKind::Ethernet) << true << true << "Adapter: Ethernet / IPv4";
    QTest::newRow("wi-fi v6 only") << int(AdapterKind::WiFi) << false << true << "Adapter: Wi-Fi / IPv6";
    QTest::newRow("other by name") << int(AdapterKind::Other) << true << false << "Adapter: wg0 / IPv4";
}

// The adapter is called "wg0" in every row, so a name leaking into the Ethernet or Wi-Fi line
// would show. The check without an adapter uses no row data and simply repeats.
void TestNetworkFigures::adapterLine()
{
    QFETCH(int, kind);
    QFETCH(bool, v4);
    QFETCH(bool, v6);
    QFETCH(QString, line);
    QCOMPARE(NetworkFigures::adapterLine(adapter("wg0", AdapterKind(kind), v4, v6)), line);
    QCOMPARE(NetworkFigures::adapterLine(std::nullopt), QStringLiteral("Adapter: None"));
}

// From 1000 microseconds up the value is rounded to the nearest millisecond, halves upward: 12499
// gives 12 and 12500 gives 13. Below that the rounding is not used, or 999 would read "1 ms" and
// 180 would read "0 ms".
void TestNetworkFigures::pingLine_data()
{
    QTest::addColumn<qint64>("microseconds"); // -1: no answer
    QTest::addColumn<QString>("line");
    QTest::newRow("no answer") << qint64(-1) << "Ping: -- ms";
    QTest::newRow("whole milliseconds") << qint64(37000) << "Ping: 37 ms";
    QTest::newRow("rounded down") << qint64(12499) << "Ping: 12 ms";
    QTest::newRow("rounded up") << qint64(12500) << "Ping: 13 ms";
    QTest::newRow("exactly one") << qint64(1000) << "Ping: 1 ms";
    QTest::newRow("just under one") << qint64(999) << "Ping: <1 ms";
    QTest::newRow("local link") << qint64(180) << "Ping: <1 ms";
    // A system that measures whole milliseconds reports 0 for under one.
    QTest::newRow("zero") << qint64(0) << "Ping: <1 ms";
}

void TestNetworkFigures::pingLine()
{
    QFETCH(qint64, microseconds);
    QFETCH(QString, line);
    // Only a negative value becomes "no answer". Zero stays a real round trip, so the two cases
    // reach pingLine() as different inputs.
    const std::optional<std::chrono::microseconds> roundTrip =
        microseconds < 0 ? std::nullopt : std::optional<std::chrono::microseconds>(microseconds);
    QCOMPARE(NetworkFigures::pingLine(roundTrip), line);
}

// Feeds one NetworkFigures object a single sequence of readings. Each expected text depends on the
// reading before it, so adding, removing or reordering a step changes what the later ones must
// show.
void TestNetworkFigures::throughputRules()
{
    // One reading and the throughput line expected right after it. The two byte counts are used
    // only when countersReadable is true.
    struct Step
    {
        const char *adapterId; // null: no adapter
        bool countersReadable;
        std::uint64_t received;
        std::uint64_t sent;
        std::int64_t atMs;
        const char *expected;
    };
    // A rate is the byte difference times eight over the elapsed time: from 0 to 1000 ms,
    // 1,250,000 bytes received are 10,000,000 bits, so 10.0 Mbps, and 250,000 bytes sent are 2.0
    // Mbps. A reading with unreadable counters or no adapter also discards the earlier baseline.
    // That is why 7500 ms shows dashes although wlan0 has the same counters as at 5500 ms: the
    // first good reading after a break only starts a new pair.
    const Step steps[] = {
        {"eth0", true, 5'000'000, 1'000, 0, "Download/Upload: -- / --"},
        {"eth0", true, 6'250'000, 251'000, 1000, "Download/Upload: 10.0 Mbps / 2.0 Mbps"},
        // Half a second, 31,250 bytes: 0.5 Mbps.
        {"eth0", true, 6'281'250, 251'000, 1500, "Download/Upload: 0.5 Mbps / 0.0 Mbps"},
        // The counters started over (driver reload): no rate from that pair.
        {"eth0", true, 100, 50, 2500, "Download/Upload: -- / --"},
        {"eth0", true, 125'100, 50, 3500, "Download/Upload: 1.0 Mbps / 0.0 Mbps"},
        // Another adapter took the default route.
        {"wlan0", true, 9'000'000, 9'000'000, 4500, "Download/Upload: -- / --"},
        {"wlan0", true, 9'000'000, 9'125'000, 5500, "Download/Upload: 0.0 Mbps / 1.0 Mbps"},
        {"wlan0", false, 0, 0, 6500, "Download/Upload: -- / --"},
        {"wlan0", true, 9'000'000, 9'125'000, 7500, "Download/Upload: -- / --"},
        {nullptr, false, 0, 0, 8500, "Download/Upload: -- / --"},
        {"wlan0", true, 9'012'500, 9'125'000, 9500, "Download/Upload: -- / --"},
        // The same moment twice gives no rate.
        {"wlan0", true, 9'012'600, 9'125'000, 9500, "Download/Upload: -- / --"},
    };
    NetworkFigures figures;
    // Before the first reading the line says the adapter is still being detected. "None" is kept
    // for a reading that found no adapter.
    QCOMPARE(figures.adapterText(), QStringLiteral("Adapter: Detecting..."));
    QCOMPARE(figures.throughputText(), QStringLiteral("Download/Upload: -- / --"));
    int index = 0;
    for (const Step &step : steps) {
        // The adapter and its counters are set independently, so the table can also describe an
        // adapter that is present while its counters cannot be read.
        std::optional<platform::NetworkAdapter> a;
        if (step.adapterId)
            a = adapter(step.adapterId, AdapterKind::Ethernet, true, false);
        std::optional<platform::ByteCounters> counters;
        if (step.countersReadable)
            counters = platform::ByteCounters{step.received, step.sent};
        figures.addReading(a, counters, step.atMs);
        // A plain comparison would not tell which step failed, so the message carries the step's
        // index and the text actually shown.
        QVERIFY2(figures.throughputText() == QLatin1String(step.expected),
                 qPrintable(QStringLiteral("step %1: %2").arg(index).arg(figures.throughputText())));
        QCOMPARE(figures.adapterText(),
                 step.adapterId ? QStringLiteral("Adapter: Ethernet / IPv4") : QStringLiteral("Adapter: None"));
        ++index;
    }
}

// Three ticks a second apart: a first reading without a rate, a second with one, and a third after
// the adapter has gone. The adapter has no gateway, so the ping line keeps its dashes and no echo
// is counted at the end.
void TestNetworkFigures::monitorReadsTheFakeEveryTick()
{
    fake::Network network;
    fake::Installed<platform::NetworkServices> guard(network);
    network.adapter = adapter("eth0", AdapterKind::Ethernet, true, true);
    network.counters["eth0"] = {1'000'000, 2'000'000};
    Clocked clocked;
    // Attached before the first tick so that its signal is counted. The count is checked without
    // waiting, so tick() has to emit before it returns.
    QSignalSpy changed(clocked.monitor.get(), &NetworkMonitor::figuresChanged);

    clocked.monitor->tick();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(clocked.monitor->adapterText(), QStringLiteral("Adapter: Ethernet / IPv4"));
    QCOMPARE(clocked.monitor->throughputText(), QStringLiteral("Download/Upload: -- / --"));

    // 1,250,000 bytes more over the 1000 ms set below make 10.0 Mbps; the sent count stays the
    // same, which gives 0.0 and not dashes.
    network.counters["eth0"] = {2'250'000, 2'000'000};
    clocked.now = 1000;
    clocked.monitor->tick();
    QCOMPARE(clocked.monitor->throughputText(), QStringLiteral("Download/Upload: 10.0 Mbps / 0.0 Mbps"));

    // Losing the adapter has to clear the rate in the same tick; the last 10.0 Mbps must not stay
    // on screen.
    network.adapter.reset();
    clocked.now = 2000;
    clocked.monitor->tick();
    QCOMPARE(clocked.monitor->adapterText(), QStringLiteral("Adapter: None"));
    QCOMPARE(clocked.monitor->throughputText(), QStringLiteral("Download/Upload: -- / --"));
    QCOMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: -- ms"));
    QCOMPARE(network.echoCount(), std::size_t(0));
}

void TestNetworkFigures::pingWithoutGatewaySendsNothing()
{
    fake::Network network;
    fake::Installed<platform::NetworkServices> guard(network);
    network.adapter = adapter("tun0", AdapterKind::Other, true, false); // on-link default route
    // The fake would answer every echo with 5 ms, so dashes at the end mean that none was sent,
    // not that one went unanswered.
    network.onEcho = [](const platform::IpAddress &) {
        return std::optional<std::chrono::microseconds>(std::chrono::milliseconds(5));
    };
    Clocked clocked;

    for (int i = 0; i < 3; ++i) {
        // The ticks are a full second apart, so the limit of one echo per second cannot be what
        // keeps the count at zero.
        clocked.now = i * 1000;
        clocked.monitor->tick();
    }
    // Echoes run on another thread, so an unwanted one would need a moment to be counted.
    QTest::qWait(50);

    QCOMPARE(network.echoCount(), std::size_t(0));
    QCOMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: -- ms"));
    QCOMPARE(clocked.monitor->adapterText(), QStringLiteral("Adapter: tun0 / IPv4"));
}

// A lost echo has to replace the earlier figure: the line goes from "7 ms" back to dashes and does
// not keep the last good value.
void TestNetworkFigures::pingAnsweredThenLost()
{
    fake::Network network;
    fake::Installed<platform::NetworkServices> guard(network);
    const platform::IpAddress gateway = ipv4(192, 168, 1, 1);
    network.adapter = adapter("eth0", AdapterKind::Ethernet, true, false, gateway);
    network.onEcho = [](const platform::IpAddress &) {
        return std::optional<std::chrono::microseconds>(std::chrono::milliseconds(7));
    };
    Clocked clocked;

    clocked.monitor->tick();
    QTRY_COMPARE_WITH_TIMEOUT(clocked.monitor->pingText(), QStringLiteral("Ping: 7 ms"), 2000);
    {
        // The echo thread fills these vectors, so they are read under the fake's mutex. The inner
        // scope gives the mutex back before the next tick starts another echo.
        std::lock_guard<std::mutex> lock(network.mutex);
        QCOMPARE(network.echoTargets, std::vector<platform::IpAddress>{gateway});
        QCOMPARE(network.echoTimeouts, std::vector<std::uint32_t>{1000});
        QVERIFY(network.echoThreads.front() != std::this_thread::get_id()); // never on the GUI thread
    }

    {
        // The handler is swapped under the mutex because the echo thread uses it. The new one
        // returns an empty optional, which means no answer.
        std::lock_guard<std::mutex> lock(network.mutex);
        network.onEcho = [](const platform::IpAddress &) { return std::optional<std::chrono::microseconds>(); };
    }
    clocked.now = 1000;
    clocked.monitor->tick();
    QTRY_COMPARE_WITH_TIMEOUT(clocked.monitor->pingText(), QStringLiteral("Ping: -- ms"), 2000);
    QCOMPARE(network.echoCount(), std::size_t(2));
}

// Checks that microseconds survive the whole way from the echo to the text. The second answer is
// the telling one: 1600 microseconds round to 2 ms, but would show as 1 ms if they were cut to
// whole milliseconds on the way.
void TestNetworkFigures::subMillisecondEchoShowsLessThanOne()
{
    fake::Network network;
    fake::Installed<platform::NetworkServices> guard(network);
    network.adapter = adapter("eth0", AdapterKind::Ethernet, true, false, ipv4(192, 168, 1, 1));
    network.onEcho = [](const platform::IpAddress &) {
        return std::optional<std::chrono::microseconds>(std::chrono::microseconds(240));
    };
    Clocked clocked;

    clocked.monitor->tick();
    QTRY_COMPARE_WITH_TIMEOUT(clocked.monitor->pingText(), QStringLiteral("Ping: <1 ms"), 2000);

    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.onEcho = [](const platform::IpAddress &) {
            return std::optional<std::chrono::microseconds>(std::chrono::microseconds(1600));
        };
    }
    clocked.now = 1000;
    clocked.monitor->tick();
    QTRY_COMPARE_WITH_TIMEOUT(clocked.monitor->pingText(), QStringLiteral("Ping: 2 ms"), 2000);
}

// The ticks run at 0, 500, 1000, 2000, 3000 and 4000 ms. Echoes leave at 0, 1000 and 4000: the
// tick at 500 comes too soon, and those at 2000 and 3000 find the second echo still held by the
// gate. The echo count therefore goes 1, 1, 2, 2, 2, 3.
void TestNetworkFigures::oneEchoAtATimeAtMostOncePerSecond()
{
    fake::Network network;
    fake::Installed<platform::NetworkServices> guard(network);
    network.adapter = adapter("eth0", AdapterKind::Ethernet, true, false, ipv4(10, 0, 0, 1));
    EchoGate gate;
    network.onEcho = gate.answering(std::chrono::milliseconds(3));
    const auto setGate = [&gate](bool open) { gate.set(open); };
    Clocked clocked;

    clocked.monitor->tick();
    QTRY_COMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: 3 ms"));
    clocked.now = 500;
    clocked.monitor->tick();
    // Checking the count straight after the tick could pass before the other thread had run, so a
    // wrongly sent echo gets time to appear.
    QTest::qWait(50);
    QCOMPARE(network.echoCount(), std::size_t(1));

    // An echo still under way holds back the next one.
    setGate(false);
    clocked.now = 1000;
    clocked.monitor->tick();
    QTRY_COMPARE(network.echoCount(), std::size_t(2));
    clocked.now = 2000;
    clocked.monitor->tick();
    // Meanwhile the gateway changes: the old answer no longer counts.
    {
        std::lock_guard<std::mutex> lock(network.mutex);
        network.adapter->gateway = ipv4(10, 0, 0, 254);
    }
    clocked.now = 3000;
    clocked.monitor->tick();
    // The old "3 ms" belonged to the previous gateway, so the tick that notices the change clears
    // it at once, without waiting for a new answer.
    QCOMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: -- ms"));
    QCOMPARE(network.echoCount(), std::size_t(2));
    // Now the echo sent to the old gateway gets its answer. The pause lets that answer arrive, and
    // the line must still show dashes afterwards.
    setGate(true);
    QTest::qWait(100);
    QCOMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: -- ms"));

    clocked.now = 4000;
    clocked.monitor->tick();
    QTRY_COMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: 3 ms"));
    QCOMPARE(network.echoCount(), std::size_t(3));
    // Declared last, so the mutex is released before the monitor is destroyed at the end of the
    // test.
    std::lock_guard<std::mutex> lock(network.mutex);
    QCOMPARE(network.echoTargets.back(), ipv4(10, 0, 0, 254));
}

// Three ticks at 0, 1000 and 2000 ms give two throughput points, since the first reading only sets
// the baseline. They also give two ping points, since the middle echo goes unanswered.
void TestNetworkFigures::monitorFeedsTheHistory()
{
    // Throughput from every tick's counters, ping from every echo's answer;
    // an unanswered echo breaks the ping's line.
    std::int64_t historyNow = 0;
    // The history has a clock of its own, separate from the monitor's. The loop sets both to the
    // same value so that the time stamped on each point is known.
    history::MachineHistory machine([&historyNow] { return historyNow; });
    history::ScopedMachineHistory installed(machine);
    fake::Network network;
    fake::Installed<platform::NetworkServices> guard(network);
    network.adapter = adapter("eth0", AdapterKind::Ethernet, true, false, ipv4(192, 168, 1, 1));
    network.counters["eth0"] = {1'000'000, 2'000'000};
    std::optional<std::chrono::microseconds> answer = std::chrono::milliseconds(7);
    // The handler takes the fake's mutex itself, and std::mutex is not recursive, so it must be
    // called with that mutex free.
    network.onEcho = [&network, &answer](const platform::IpAddress &) {
        std::lock_guard<std::mutex> lock(network.mutex);
        return answer;
    };
    Clocked clocked;
    std::vector<history::Point> points;
    // All three series are copied into the same vector, so each copy has to come before the checks
    // on its points; this one refills it and returns the new size.
    auto pingPoints = [&] {
        machine.ping().copyTo(points);
        return points.size();
    };

    for (int second = 0; second < 3; ++second) {
        historyNow = second * 1000;
        clocked.now = second * 1000;
        {
            // Counters and answer are set before the tick, because the tick reads the counters and
            // starts the echo that picks up the answer.
            std::lock_guard<std::mutex> lock(network.mutex);
            network.counters["eth0"].received += 250'000;
            network.counters["eth0"].sent += 1000;
            if (second == 1)
                answer.reset();
        }
        clocked.monitor->tick();
        // Each round waits until its echo has been counted and its result shown. Otherwise the
        // next tick could find an echo still under way and send none, and the point times would
        // shift.
        QTRY_COMPARE_WITH_TIMEOUT(network.echoCount(), std::size_t(second + 1), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(clocked.monitor->pingText(),
                                  second == 1 ? QStringLiteral("Ping: -- ms") : QStringLiteral("Ping: 7 ms"), 2000);
        // Puts the answer back after the round that removed it, so the third echo is answered
        // again.
        std::lock_guard<std::mutex> lock(network.mutex);
        answer = std::chrono::milliseconds(7);
    }

    machine.download().copyTo(points);
    QCOMPARE(points.size(), std::size_t(2));
    QCOMPARE(points[1].atMs, std::int64_t(2000));
    // The history holds bytes per second, not the megabits of the text: 250,000 bytes in 1000 ms
    // are stored as 250,000.
    QCOMPARE(points[1].value, 250'000.0f);
    machine.upload().copyTo(points);
    QCOMPARE(points.size(), std::size_t(2));
    QCOMPARE(points[1].value, 1000.0f);

    // The unanswered echo at 1000 ms adds no point of its own. It only marks the next one, at 2000
    // ms, as following a gap.
    QCOMPARE(pingPoints(), std::size_t(2));
    QCOMPARE(points[0].value, 7.0f);
    QVERIFY(!points[0].afterGap);
    QCOMPARE(points[1].atMs, std::int64_t(2000));
    QVERIFY(points[1].afterGap);
}

// Off: no echo leaves, one under way no longer counts, and the line says
// so whatever the gateway does. On: the next tick sends one at once.
void TestNetworkFigures::echoSwitchedOffAndOn()
{
    fake::Network network;
    fake::Installed<platform::NetworkServices> guard(network);
    network.adapter = adapter("eth0", AdapterKind::Ethernet, true, false, ipv4(10, 0, 0, 1));
    network.counters["eth0"] = {1'000'000, 0};
    EchoGate gate;
    network.onEcho = gate.answering(std::chrono::milliseconds(4));
    const auto setGate = [&gate](bool open) { gate.set(open); };
    Clocked clocked;
    QSignalSpy changed(clocked.monitor.get(), &NetworkMonitor::figuresChanged);

    clocked.monitor->tick();
    QTRY_COMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: 4 ms"));

    // Switched off with an echo under way: its answer does not show.
    setGate(false);
    clocked.now = 1000;
    clocked.monitor->tick();
    QTRY_COMPARE(network.echoCount(), std::size_t(2));
    // Ticks and answers have emitted signals by now, so the switch is measured against the count
    // at this moment.
    const int before = changed.count();
    clocked.monitor->setEchoEnabled(false);
    // Switching off has to announce the new text by itself, once and immediately, without waiting
    // for a tick.
    QCOMPARE(changed.count(), before + 1);
    QCOMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: Off"));
    setGate(true);
    QTest::qWait(100);
    QCOMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: Off"));

    // Ticks at 2000, 3000 and 4000 ms with 125,000 more bytes each, which is 1.0 Mbps. The gateway
    // changes at 3000, which while echoes are on would turn the line to dashes; here "Off" has to
    // win.
    for (int second = 2; second < 5; ++second) {
        clocked.now = second * 1000;
        if (second == 3) {
            std::lock_guard<std::mutex> lock(network.mutex);
            network.adapter->gateway = ipv4(10, 0, 0, 254);
        }
        network.counters["eth0"].received += 125'000;
        clocked.monitor->tick();
        QCOMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: Off"));
    }
    QTest::qWait(50);
    QCOMPARE(network.echoCount(), std::size_t(2));
    // The local readings go on.
    QCOMPARE(clocked.monitor->throughputText(), QStringLiteral("Download/Upload: 1.0 Mbps / 0.0 Mbps"));
    QCOMPARE(clocked.monitor->adapterText(), QStringLiteral("Adapter: Ethernet / IPv4"));

    clocked.monitor->setEchoEnabled(true);
    // Switching on goes back to dashes: the earlier 4 ms is not brought back, and a new figure
    // needs a new answer.
    QCOMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: -- ms"));
    clocked.now = 4100; // less than a second after the last tick
    clocked.monitor->tick();
    QTRY_COMPARE(clocked.monitor->pingText(), QStringLiteral("Ping: 4 ms"));
    QCOMPARE(network.echoCount(), std::size_t(3));
    std::lock_guard<std::mutex> lock(network.mutex);
    // The gateway changed while echoes were off, and the first echo afterwards must already go to
    // the new address.
    QCOMPARE(network.echoTargets.back(), ipv4(10, 0, 0, 254));
}

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestNetworkFigures)
#include "tst_networkfigures.moc"
