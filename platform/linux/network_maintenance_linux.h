#pragma once

#include "platform/network_maintenance.h"

#include <functional>
#include <set>
#include <string>

namespace platform::linux_backend {

// Decides from the processes under procRoot (their comm names), the programs
// on PATH and the default-route adapter of the network service.
class LinuxNetworkMaintenance final : public NetworkMaintenanceServices
{
public:
    explicit LinuxNetworkMaintenance(std::string procRoot = "/proc");

    std::optional<MaintenanceCommand> command(NetworkTask task) override;

private:
    // The comm names of every process now.
    std::set<std::string, std::less<>> runningNames() const;

    std::string m_procRoot;
};

} // namespace platform::linux_backend
