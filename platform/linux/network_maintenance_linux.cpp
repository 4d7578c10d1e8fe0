/*
 * Picks the command line that flushes the DNS cache or renews the address of the default-route
 * adapter. command() first gathers the names of the running processes, then the two pickers go
 * through their tables for a row whose daemon runs and whose client can be found. The result is
 * only a command handed back to the caller; nothing is started here. No usable way gives nullopt.
 * The names are read anew on each request, so a daemon started since the last one counts.
 */
#include "network_maintenance_linux.h"

#include "child_process.h"
#include "fd.h"
#include "platform/network.h"

#include <dirent.h>

#include <cctype>
#include <iterator>
#include <set>
#include <utility>

namespace platform {
namespace linux_backend {
namespace {

using Names = std::set<std::string, std::less<>>;

// Asked only while its daemon runs and its client is installed. comm names are
// cut to 15 characters.
struct DaemonCommand
{
    const char *daemon;
    Command command; // for the address, the device is appended
};

const DaemonCommand kDnsCaches[] = {
    {"systemd-resolve", {"resolvectl", {"flush-caches"}}}, // systemd-resolved
    {"nscd", {"nscd", {"-i", "hosts"}}},
};

const DaemonCommand kAddressManagers[] = {
    // NetworkManager has no renew of its own: activating the device's
    // connection again asks for the lease anew.
    {"NetworkManager", {"nmcli", {"device", "connect"}}},
    {"systemd-network", {"networkctl", {"renew"}}}, // systemd-networkd
};

// Table order is priority: the first row that passes both tests wins. The pointer leads into a
// static table, so it stays valid.
const DaemonCommand *firstUsable(const DaemonCommand *begin, const DaemonCommand *end, const Names &running)
{
    for (const DaemonCommand *candidate = begin; candidate != end; ++candidate) {
        if (running.count(candidate->daemon) && !findProgram(candidate->command.program).empty())
            return candidate;
    }
    return nullptr;
}

bool isProcessDirectory(const char *name)
{
    // An empty name would otherwise pass the loop below and count as a number.
    if (!*name)
        return false;
    for (const char *c = name; *c; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

std::optional<MaintenanceCommand> flushDns(const Names &running)
{
    if (const DaemonCommand *cache = firstUsable(std::begin(kDnsCaches), std::end(kDnsCaches), running))
        return MaintenanceCommand{cache->command, false};
    return std::nullopt;
}

std::optional<MaintenanceCommand> renewAddress(const Names &running)
{
    const std::optional<NetworkAdapter> adapter = network().defaultRouteAdapter();
    // Without a device name the command would lack its last argument.
    if (!adapter || adapter->id.empty())
        return std::nullopt;
    const DaemonCommand *manager = firstUsable(std::begin(kAddressManagers), std::end(kAddressManagers), running);
    // A copy of the table row, since the device is appended to it below.
    Command command;
    if (manager)
        command = manager->command;
    else if (!findProgram("dhclient").empty())
        command = {"dhclient", {"-1"}}; // one try, so its exit says whether a lease came
    else
        return std::nullopt;
    command.arguments.push_back(adapter->id);
    return MaintenanceCommand{std::move(command), false};
}

} // namespace

LinuxNetworkMaintenance::LinuxNetworkMaintenance(std::string procRoot)
    : m_procRoot(std::move(procRoot))
{
}

std::set<std::string, std::less<>> LinuxNetworkMaintenance::runningNames() const
{
    Names names;
    // If the folder can't be opened the set stays empty, so no daemon counts as running;
    // renewAddress can still fall back to dhclient.
    UniqueDir proc = openDirStream(openAt(AT_FDCWD, m_procRoot.c_str(), O_RDONLY | O_DIRECTORY));
    if (!proc)
        return names;
    while (const dirent *entry = ::readdir(proc.get())) {
        if (!isProcessDirectory(entry->d_name))
            continue;
        char buffer[64];
        const std::optional<std::string_view> text =
            readSmallFile(dirfd(proc.get()), (std::string(entry->d_name) + "/comm").c_str(), buffer, sizeof buffer);
        // A process may end between the listing and this read; it is skipped.
        if (!text)
            continue;
        std::string_view name = *text;
        // The kernel ends comm with a newline, which would make each lookup by daemon name miss.
        if (!name.empty() && name.back() == '\n')
            name.remove_suffix(1);
        names.emplace(name);
    }
    return names;
}

std::optional<MaintenanceCommand> LinuxNetworkMaintenance::command(NetworkTask task)
{
    switch (task) {
    case NetworkTask::FlushDns:
        return flushDns(runningNames());
    case NetworkTask::RenewAddress:
        return renewAddress(runningNames());
    case NetworkTask::ResetStack:
        break; // no Winsock here, nor any stack to put back
    }
    return std::nullopt;
}

} // namespace linux_backend

template <>
NetworkMaintenanceServices &nativeService<NetworkMaintenanceServices>()
{
    static linux_backend::LinuxNetworkMaintenance instance;
    return instance;
}

} // namespace platform
