#pragma once

#include "service.h"
#include "shell.h"

#include <optional>

namespace platform {

enum class NetworkTask {
    FlushDns,     // forget the cached name look-ups
    RenewAddress, // ask the network for the address lease again
    ResetStack,   // put the network stack's settings back to their defaults
};

struct MaintenanceCommand
{
    Command command;
    bool restartRecommended = false; // the change takes effect after a restart
};

// Which command carries out a network task on this machine.
//
// Windows: ipconfig /flushdns, ipconfig /renew, netsh winsock reset (restart
// recommended); always present.
// Linux, from what runs and is installed now:
//   FlushDns: resolvectl flush-caches while systemd-resolved runs, else
//     nscd -i hosts while nscd runs;
//   RenewAddress, for the adapter of the default route: nmcli device connect
//     while NetworkManager runs, else networkctl renew while systemd-networkd
//     runs, else dhclient -1;
//   ResetStack: none, for there is no Winsock or other resettable stack.
class NetworkMaintenanceServices
{
public:
    virtual ~NetworkMaintenanceServices() = default;

    // None when nothing here does the task ("not available here"). Quick:
    // looks at the running processes and the search path, starts nothing.
    virtual std::optional<MaintenanceCommand> command(NetworkTask task) = 0;
};

template <>
NetworkMaintenanceServices &nativeService<NetworkMaintenanceServices>();

inline NetworkMaintenanceServices &networkMaintenance() { return service<NetworkMaintenanceServices>(); }

} // namespace platform
