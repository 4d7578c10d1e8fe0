/*
 * Maps each network maintenance task to the system command line that performs it, without running
 * anything here.
 */
#include "platform/network_maintenance.h"

namespace platform {
namespace {

class WindowsNetworkMaintenance final : public NetworkMaintenanceServices
{
public:
    std::optional<MaintenanceCommand> command(NetworkTask task) override
    {
        switch (task) {
        case NetworkTask::FlushDns:
            return MaintenanceCommand{{"ipconfig", {"/flushdns"}}, false};
        case NetworkTask::RenewAddress:
            return MaintenanceCommand{{"ipconfig", {"/renew"}}, false};
        case NetworkTask::ResetStack:
            return MaintenanceCommand{{"netsh", {"winsock", "reset"}}, true};
        }
        // Reached only by a value outside the listed tasks. With no default case, compilers can
        // warn when a new task lacks its command.
        return std::nullopt;
    }
};

} // namespace

template <>
NetworkMaintenanceServices &nativeService<NetworkMaintenanceServices>()
{
    static WindowsNetworkMaintenance instance;
    return instance;
}

} // namespace platform
