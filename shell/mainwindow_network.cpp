// The Network page's measured figures.

#include "shell/mainwindow.h"

#include "shell/figurelabel.h"
#include "shell/networkmonitor.h"

#include <QLabel>
#include <QTimer>

// Ticks a NetworkMonitor once a second and, whenever it signals figuresChanged, copies its ping,
// throughput and adapter texts into the labels passed in.
void MainWindow::startNetworkFigures(QLabel *pingLabel, QLabel *throughputLabel, QLabel *adapterLabel)
{
    if (pingLabel)
        pingLabel->setToolTip(NetworkFigures::pingToolTip());
    auto *monitor = new NetworkMonitor(this);
    // Kept in a member as well, because onOnlineLookupsToggled switches the gateway echo on this
    // same monitor.
    networkMonitor = monitor;
    auto *networkTimer = new QTimer(this);
    connect(networkTimer, &QTimer::timeout, monitor, [monitor] { monitor->tick(); });
    connect(monitor, &NetworkMonitor::figuresChanged, this, [monitor, pingLabel, throughputLabel, adapterLabel] {
        figurelabel::setText(pingLabel, monitor->pingText());
        figurelabel::setText(throughputLabel, monitor->throughputText());
        figurelabel::setText(adapterLabel, monitor->adapterText());
    });
    networkTimer->start(1000);
}
