#pragma once

#include "shell/networkfigures.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;

// Reads the default-route adapter on each tick and sends one ICMP echo to its
// gateway at most once a second, on a thread of its own so the GUI never waits
// for an answer. Nothing else goes on the wire, and with the echo switched off
// nothing at all.
class NetworkMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr std::uint32_t kEchoLimitMs = 1000;
    static constexpr qint64 kEchoSpacingMs = 1000;

    explicit NetworkMonitor(QObject *parent = nullptr);
    ~NetworkMonitor() override;

    void tick();

    // Off: no echo is sent, one under way no longer counts, and the ping line
    // reads "Ping: Off". On again: the next tick sends one.
    void setEchoEnabled(bool enabled);
    bool echoEnabled() const { return m_echoEnabled; }

    QString pingText() const { return m_pingText; }
    QString throughputText() const { return m_figures.throughputText(); }
    QString adapterText() const { return m_figures.adapterText(); }

    // Monotonic milliseconds; tests set their own clock.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

signals:
    // After every tick and every echo answer.
    void figuresChanged();

private:
    void sendEcho(const platform::IpAddress &target);
    void onEchoAnswered(quint64 generation, std::optional<std::chrono::microseconds> roundTrip);

    NetworkFigures m_figures;
    QString m_pingText = NetworkFigures::pingLine(std::nullopt);
    std::optional<platform::IpAddress> m_gateway;
    bool m_echoEnabled = true;
    bool m_echoInFlight = false;
    std::optional<qint64> m_lastEchoAt;
    // Answers to an echo sent before the gateway changed are dropped.
    quint64 m_generation = 0;

    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;
    QThread *m_thread = nullptr;
    std::unique_ptr<QObject> m_worker;
};
