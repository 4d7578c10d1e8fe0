#pragma once

#include "platform/network.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The Network page's adapter and throughput lines, worked out from successive
// readings of the default-route adapter and its byte counters.
class NetworkFigures
{
public:
    // One reading; atMs is a monotonic time in milliseconds.
    void addReading(const std::optional<platform::NetworkAdapter> &adapter,
                    const std::optional<platform::ByteCounters> &counters, std::int64_t atMs);

    QString adapterText() const { return m_adapterText; }
    QString throughputText() const { return m_throughputText; }

    static QString adapterLine(const std::optional<platform::NetworkAdapter> &adapter);
    // Whole milliseconds, rounded; a round trip under one reads "<1 ms".
    static QString pingLine(std::optional<std::chrono::microseconds> roundTrip);
    static QString pingToolTip();
    static QString noThroughputLine();

private:
    struct Previous
    {
        std::string adapterId;
        platform::ByteCounters counters;
        std::int64_t atMs = 0;
    };

    std::optional<Previous> m_previous;
    QString m_adapterText = QStringLiteral("Adapter: Detecting...");
    QString m_throughputText = noThroughputLine();
};
