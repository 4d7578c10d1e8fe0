#include "shell/networkfigures.h"

namespace {

QString megabitsPerSecond(std::uint64_t bytes, std::int64_t elapsedMs)
{
    const double mbps = static_cast<double>(bytes) * 8.0 / (static_cast<double>(elapsedMs) / 1000.0) / 1e6;
    return QString::number(mbps, 'f', 1);
}

} // namespace

QString NetworkFigures::adapterLine(const std::optional<platform::NetworkAdapter> &adapter)
{
    if (!adapter)
        return QStringLiteral("Adapter: None");
    QString kind;
    switch (adapter->kind) {
    case platform::AdapterKind::Ethernet: kind = QStringLiteral("Ethernet"); break;
    case platform::AdapterKind::WiFi: kind = QStringLiteral("Wi-Fi"); break;
    case platform::AdapterKind::Other: kind = QString::fromStdString(adapter->name); break;
    }
    return QStringLiteral("Adapter: %1 / %2")
        .arg(kind, adapter->hasIpv4 ? QStringLiteral("IPv4") : QStringLiteral("IPv6"));
}

QString NetworkFigures::pingLine(std::optional<std::chrono::microseconds> roundTrip)
{
    if (!roundTrip)
        return QStringLiteral("Ping: -- ms");
    // A gateway on the local link often answers within a fraction of a
    // millisecond; "0 ms" would read as no answer at all.
    if (*roundTrip < std::chrono::milliseconds(1))
        return QStringLiteral("Ping: <1 ms");
    return QStringLiteral("Ping: %1 ms").arg((roundTrip->count() + 500) / 1000);
}

QString NetworkFigures::pingToolTip()
{
    return QStringLiteral("Round trip to the default gateway (one ICMP echo at a time).");
}

QString NetworkFigures::noThroughputLine()
{
    return QStringLiteral("Download/Upload: -- / --");
}

void NetworkFigures::addReading(const std::optional<platform::NetworkAdapter> &adapter,
                                const std::optional<platform::ByteCounters> &counters, std::int64_t atMs)
{
    m_adapterText = adapterLine(adapter);
    m_throughputText = noThroughputLine();
    if (!adapter || !counters) {
        m_previous.reset();
        return;
    }
    // A rate needs an earlier reading of the same adapter whose counters did
    // not start over since (a reset or a wrap reads as smaller).
    if (m_previous && m_previous->adapterId == adapter->id && atMs > m_previous->atMs &&
        counters->received >= m_previous->counters.received && counters->sent >= m_previous->counters.sent) {
        const std::int64_t elapsed = atMs - m_previous->atMs;
        m_throughputText =
            QStringLiteral("Download/Upload: %1 Mbps / %2 Mbps")
                .arg(megabitsPerSecond(counters->received - m_previous->counters.received, elapsed),
                     megabitsPerSecond(counters->sent - m_previous->counters.sent, elapsed));
    }
    m_previous = Previous{adapter->id, *counters, atMs};
}
