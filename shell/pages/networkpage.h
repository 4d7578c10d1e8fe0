#pragma once

#include "shell/pages/shellpage.h"

class AppSettings;
class MaintenanceActions;
class NetworkMonitor;
class QLabel;

// "Network": the default-route adapter, its throughput and the gateway's
// ping, read every second, and the DNS and network-stack buttons.
class NetworkPage : public ShellPage
{
    Q_OBJECT

public:
    static constexpr int kFiguresIntervalMs = 1000;

    NetworkPage(AppSettings *settings, MaintenanceActions *actions, QWidget *parent);

    void pageShown() override;

    QLabel *pingLabel() const { return m_ping; }
    QLabel *throughputLabel() const { return m_throughput; }
    QLabel *adapterLabel() const { return m_adapter; }
    NetworkMonitor *monitor() const { return m_monitor; }

private:
    MaintenanceActions *m_actions;
    QLabel *m_ping = nullptr;
    QLabel *m_throughput = nullptr;
    QLabel *m_adapter = nullptr;
    NetworkMonitor *m_monitor = nullptr;
};
