/*
 * Builds one card with three read-outs and two maintenance buttons, and keeps the read-outs fed. A
 * timer drives the monitor's tick, the monitor announces figuresChanged, and the page then copies
 * its texts into the labels. The buttons are handed to the shared MaintenanceActions, whose states
 * are refreshed whenever the page is shown.
 */
#include "shell/pages/networkpage.h"

#include "effects/glasscard.h"
#include "shell/appsettings.h"
#include "shell/figurelabel.h"
#include "shell/maintenanceactions.h"
#include "shell/networkmonitor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

NetworkPage::NetworkPage(AppSettings *settings, MaintenanceActions *actions, QWidget *parent)
    : ShellPage(parent)
    , m_actions(actions)
{
    GlassCard *card = createGlassCard(this, QStringLiteral("Network Center"));
    // These texts are placeholders that stay until the monitor first emits figuresChanged.
    m_ping = addLabel(card, QStringLiteral("Ping: -- ms"));
    m_throughput = addLabel(card, QStringLiteral("Download/Upload: -- / --"));
    m_adapter = addLabel(card, QStringLiteral("Adapter: Detecting..."));
    auto *buttons = new QHBoxLayout;
    auto *flushDns = new QPushButton(QStringLiteral("Flush DNS"), card);
    auto *resetNetwork = new QPushButton(QStringLiteral("Reset Network"), card);
    buttons->addWidget(flushDns);
    buttons->addWidget(resetNetwork);
    cardLayout(card)->addLayout(buttons);
    actions->attach(flushDns, MaintenanceActions::Action::FlushDns);
    actions->attach(resetNetwork, MaintenanceActions::Action::ResetWinsock);

    m_ping->setToolTip(NetworkFigures::pingToolTip());
    m_monitor = new NetworkMonitor(this);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, m_monitor, [this] { m_monitor->tick(); });
    // All three labels are rewritten on each signal, whichever figure moved.
    connect(m_monitor, &NetworkMonitor::figuresChanged, this, [this] {
        figurelabel::setText(m_ping, m_monitor->pingText());
        figurelabel::setText(m_throughput, m_monitor->throughputText());
        figurelabel::setText(m_adapter, m_monitor->adapterText());
    });
    // The signal reports later changes only, so the present setting is passed by hand, before the
    // timer starts, and the first tick already follows it.
    m_monitor->setEchoEnabled(settings->onlineLookups());
    connect(settings, &AppSettings::onlineLookupsChanged, m_monitor, &NetworkMonitor::setEchoEnabled);
    timer->start(kFiguresIntervalMs);

    QVBoxLayout *layout = pageLayout();
    layout->addWidget(card, 0);
    layout->addStretch(1);
}

void NetworkPage::pageShown()
{
    m_actions->refreshStates();
}
