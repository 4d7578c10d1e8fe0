#include "shell/networkmonitor.h"

#include "history/machinehistory.h"

#include <QThread>

namespace {

// The main window ticks the monitor once a second; an echo is answered at
// most a second after it left, and leaves a second after the one before.
constexpr std::int64_t kTickIntervalMs = 1000;
constexpr std::int64_t kEchoIntervalMs = NetworkMonitor::kEchoSpacingMs + NetworkMonitor::kEchoLimitMs;

} // namespace

NetworkMonitor::NetworkMonitor(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_worker(std::make_unique<QObject>())
{
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

NetworkMonitor::~NetworkMonitor()
{
    // At most one echo is under way and it gives up after its limit.
    m_thread->quit();
    m_thread->wait();
}

void NetworkMonitor::tick()
{
    platform::NetworkServices &network = platform::network();
    const std::optional<platform::NetworkAdapter> adapter = network.defaultRouteAdapter();
    std::optional<platform::ByteCounters> counters;
    if (adapter)
        counters = network.byteCounters(adapter->id);
    const qint64 now = m_clock();
    m_figures.addReading(adapter, counters, now);
    if (adapter && counters)
        history::machineHistory().recordNetwork(adapter->id, counters->received, counters->sent, kTickIntervalMs);

    const std::optional<platform::IpAddress> gateway = adapter ? adapter->gateway : std::nullopt;
    if (gateway != m_gateway) {
        m_gateway = gateway;
        ++m_generation;
        if (m_echoEnabled)
            m_pingText = NetworkFigures::pingLine(std::nullopt);
    }
    if (m_echoEnabled && m_gateway && !m_echoInFlight
        && (!m_lastEchoAt || now - *m_lastEchoAt >= kEchoSpacingMs)) {
        m_lastEchoAt = now;
        sendEcho(*m_gateway);
    }
    emit figuresChanged();
}

void NetworkMonitor::setEchoEnabled(bool enabled)
{
    if (enabled == m_echoEnabled)
        return;
    m_echoEnabled = enabled;
    ++m_generation;
    m_lastEchoAt.reset();
    m_pingText = enabled ? NetworkFigures::pingLine(std::nullopt) : QStringLiteral("Ping: Off");
    emit figuresChanged();
}

void NetworkMonitor::sendEcho(const platform::IpAddress &target)
{
    m_echoInFlight = true;
    const quint64 generation = m_generation;
    // The destructor joins the thread before this object goes, so the answer
    // is always posted to a live receiver.
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, target, generation] {
            const std::optional<std::chrono::microseconds> roundTrip = platform::network().echo(target, kEchoLimitMs);
            QMetaObject::invokeMethod(
                this, [this, generation, roundTrip] { onEchoAnswered(generation, roundTrip); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void NetworkMonitor::onEchoAnswered(quint64 generation, std::optional<std::chrono::microseconds> roundTrip)
{
    m_echoInFlight = false;
    if (generation != m_generation)
        return;
    history::machineHistory().recordPing(roundTrip, kEchoIntervalMs);
    m_pingText = NetworkFigures::pingLine(roundTrip);
    emit figuresChanged();
}
