// Which command carries out a network task, decided from a fixture process
// table, stand-in programs on a PATH of the test's own and a fake default
// route; the chosen commands then run as stand-ins, never as the real tools.

#include "linux_test_support.h"

#include "platform/linux/network_maintenance_linux.h"
#include "platform/shell.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace linuxtest;
using namespace std::chrono_literals;
using platform::NetworkTask;

namespace {

using Words = std::vector<std::string>;

struct Case
{
    const char *name;
    NetworkTask task;
    // The kernel cuts comm to 15 characters, so systemd-resolved shows up as systemd-resolve and
    // systemd-networkd as systemd-network. The cases must use the cut names.
    Words running;   // comm names in the process table
    Words installed; // stand-ins on PATH
    const char *routeDevice; // the default route's adapter; null: none
    Words command;   // program and arguments; empty: not available
};

// A command is chosen only when its service is running and its client program is installed.
// Renewing prefers NetworkManager, then systemd-networkd, then dhclient, and moves on when one
// half is missing: with NetworkManager running but no nmcli, networkctl is used if systemd-network
// runs too. Renewing also needs the default route's adapter, whose name becomes the last argument.
// ResetStack gives nothing here, even with a program called netsh on PATH.
TEST(LinuxNetworkMaintenance, ChoosesWhatRunsAndIsInstalled)
{
    const Case cases[] = {
        {"systemd-resolved", NetworkTask::FlushDns, {"systemd", "systemd-resolve"}, {"resolvectl", "nscd"}, "eth0",
         {"resolvectl", "flush-caches"}},
        {"nscd", NetworkTask::FlushDns, {"nscd"}, {"resolvectl", "nscd"}, "eth0", {"nscd", "-i", "hosts"}},
        {"resolved without its client, nscd", NetworkTask::FlushDns, {"systemd-resolve", "nscd"}, {"nscd"}, "eth0",
         {"nscd", "-i", "hosts"}},
        {"clients but no cache running", NetworkTask::FlushDns, {"systemd"}, {"resolvectl", "nscd"}, "eth0", {}},
        {"a cache running without its client", NetworkTask::FlushDns, {"nscd"}, {}, "eth0", {}},
        {"NetworkManager", NetworkTask::RenewAddress, {"NetworkManager", "systemd-network"},
         {"nmcli", "networkctl", "dhclient"}, "wlp2s0", {"nmcli", "device", "connect", "wlp2s0"}},
        {"systemd-networkd", NetworkTask::RenewAddress, {"systemd-network"}, {"nmcli", "networkctl", "dhclient"},
         "enp3s0", {"networkctl", "renew", "enp3s0"}},
        {"NetworkManager without nmcli", NetworkTask::RenewAddress, {"NetworkManager", "systemd-network"},
         {"networkctl"}, "eth0", {"networkctl", "renew", "eth0"}},
        {"the DHCP client alone", NetworkTask::RenewAddress, {"dhclient"}, {"nmcli", "dhclient"}, "eth0",
         {"dhclient", "-1", "eth0"}},
        {"nothing to renew with", NetworkTask::RenewAddress, {"NetworkManager"}, {"networkctl"}, "eth0", {}},
        {"no default route", NetworkTask::RenewAddress, {"NetworkManager"}, {"nmcli"}, nullptr, {}},
        {"no Winsock", NetworkTask::ResetStack, {"NetworkManager", "systemd-resolve"}, {"nmcli", "netsh", "resolvectl"},
         "eth0", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        ASSERT_TRUE(root.valid());
        // Each name gets its own numbered directory, as in a real /proc: two running names become
        // 100 and 101.
        int pid = 100;
        for (const std::string &comm : c.running)
            writeFile(root / "proc" / std::to_string(pid++) / "comm", comm + "\n");
        writeFile(root / "proc" / "self" / "comm", "veyra\n"); // not a process number
        for (const std::string &program : c.installed) {
            writeFile(root / "bin" / program, "#!/bin/sh\nexit 0\n");
            fs::permissions(root / "bin" / program, fs::perms::owner_all);
        }
        // PATH holds this one directory and nothing else, so tools installed on the machine cannot
        // change the choice.
        ScopedEnv path("PATH", (root / "bin").string());
        // Declared before the guard that installs it, so it is destroyed after the guard and stays
        // alive while it is in use.
        fake::Network network;
        if (c.routeDevice) {
            network.adapter = platform::NetworkAdapter{};
            network.adapter->id = c.routeDevice;
            network.adapter->name = c.routeDevice;
        }
        fake::Installed<platform::NetworkServices> networkGuard(network);

        platform::linux_backend::LinuxNetworkMaintenance maintenance((root / "proc").string());
        const std::optional<platform::MaintenanceCommand> command = maintenance.command(c.task);

        // An empty word list in the case means no command at all, not a command without words.
        ASSERT_EQ(command.has_value(), !c.command.empty());
        if (!command)
            continue;
        // Program and arguments are joined into one list, so a single comparison covers their
        // number and order.
        Words words{command->command.program};
        words.insert(words.end(), command->command.arguments.begin(), command->command.arguments.end());
        EXPECT_EQ(words, c.command);
        EXPECT_FALSE(command->restartRecommended);
    }
}

// The chosen command runs through the shell service as it is: the stand-in
// receives the words, and its exit decides the outcome.
TEST(LinuxNetworkMaintenance, ChosenCommandRunsAsChosen)
{
    for (const auto &[exit, outcome] : {std::pair{0, platform::RunOutcome::Succeeded},
                                        std::pair{1, platform::RunOutcome::Failed}}) {
        SCOPED_TRACE(exit);
        TempDir root;
        ASSERT_TRUE(root.valid());
        writeFile(root / "proc" / "1" / "comm", "systemd-resolve\n");
        // The script writes its arguments one per line before it exits, so they can be checked in
        // the failing round as well. The quoted "$@" keeps an argument with spaces in one piece.
        writeFile(root / "bin" / "resolvectl", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (root / "args").string()
                                                   + "\"\nexit " + std::to_string(exit) + "\n");
        fs::permissions(root / "bin" / "resolvectl", fs::perms::owner_all);
        ScopedEnv path("PATH", (root / "bin").string());

        platform::linux_backend::LinuxNetworkMaintenance maintenance((root / "proc").string());
        const auto command = maintenance.command(NetworkTask::FlushDns);
        ASSERT_TRUE(command);
        EXPECT_EQ(platform::shell().runHidden(command->command, 5s), outcome);
        // "$@" leaves out the program's own name, so just the one argument is expected. An extra
        // or split word would add a line.
        EXPECT_EQ(readFile(root / "args"), "flush-caches\n");
    }
}

} // namespace
