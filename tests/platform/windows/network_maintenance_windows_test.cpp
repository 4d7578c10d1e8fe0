// The network tasks' commands on Windows, run for real: under Wine its own
// ipconfig and netsh answer.

#include "platform/network_maintenance.h"
#include "platform/shell.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using platform::NetworkTask;
using platform::RunOutcome;

// Wine's ntdll exports this function and the one in Windows does not. The module is loaded in
// every process, so its handle is available without loading it.
bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Checks each task's program, arguments and restart advice first, then runs the very command the
// service returned, so a wrong command line shows up before its outcome does.
TEST(WindowsNetworkMaintenance, EveryTaskHasItsCommandAndRuns)
{
    struct Case
    {
        NetworkTask task;
        platform::Command command;
        bool restart;
        RunOutcome underWine; // Wine's ipconfig knows neither switch; its netsh reset is a stub
    };
    const Case cases[] = {
        {NetworkTask::FlushDns, {"ipconfig", {"/flushdns"}}, false, RunOutcome::Failed},
        {NetworkTask::RenewAddress, {"ipconfig", {"/renew"}}, false, RunOutcome::Failed},
        {NetworkTask::ResetStack, {"netsh", {"winsock", "reset"}}, true, RunOutcome::Succeeded},
    };
    auto &maintenance = platform::nativeService<platform::NetworkMaintenanceServices>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.program + " " + c.command.arguments.front());
        const std::optional<platform::MaintenanceCommand> command = maintenance.command(c.task);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->command.program, c.command.program);
        EXPECT_EQ(command->command.arguments, c.command.arguments);
        EXPECT_EQ(command->restartRecommended, c.restart);

        const RunOutcome outcome =
            platform::nativeService<platform::ShellServices>().runHidden(command->command, std::chrono::seconds(30));
        // Wine's outcome is fixed per task. On Windows it depends on the machine and the rights of
        // the user, so success and failure both pass, but any other outcome, such as not finishing
        // within the 30 seconds, does not.
        if (underWine())
            EXPECT_EQ(outcome, c.underWine);
        else
            EXPECT_TRUE(outcome == RunOutcome::Succeeded || outcome == RunOutcome::Failed);
    }
}

} // namespace
