// The operations against scripted platform fakes: commands, opens,
// Recycle Bin, memory reading and the announcements.

#include "core/optimizer_core.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The four arguments of one toast callback call, kept so that a test can compare the whole
// sequence of calls, order included.
struct Announcement
{
    std::string title, text;
    bool running, success;
    bool operator==(const Announcement &o) const
    {
        return std::tie(title, text, running, success) == std::tie(o.title, o.text, o.running, o.success);
    }
};

class OperationsTest : public ::testing::Test
{
protected:
    OperationsTest()
        : m_env(env), m_shell(shell), m_memory(memory), m_files(files), m_desktop(desktop), m_network(network)
    {
    }
    // The callback from record() holds this fixture's address, so it has to go before seen does.
    // Otherwise a later test's announcement would write into a destroyed object.
    ~OperationsTest() override { OptimizerCore::setToastCallback({}); }

    // Replaces whatever callback is set. Calls are appended in the order they arrive and stay in
    // seen until a test clears it.
    void record()
    {
        OptimizerCore::setToastCallback([this](const std::string &t, const std::string &x, bool r, bool s) {
            seen.push_back({t, x, r, s});
        });
    }

    fake::Environment env;
    fake::Shell shell;
    fake::MemoryDisk memory;
    fake::FileSystem files;
    fake::Desktop desktop;
    fake::NetworkMaintenance network = fake::NetworkMaintenance::windowsCommands();
    std::vector<Announcement> seen;

private:
    // The guards are declared after the fakes they refer to, so they are built later and destroyed
    // earlier, and no destroyed fake stays installed.
    fake::Installed<platform::EnvironmentServices> m_env;
    fake::Installed<platform::ShellServices> m_shell;
    fake::Installed<platform::MemoryDiskServices> m_memory;
    fake::Installed<platform::FileSystemServices> m_files;
    fake::Installed<platform::DesktopServices> m_desktop;
    fake::Installed<platform::NetworkMaintenanceServices> m_network;
};

// Runs three operations against four shell outcomes each, then once more with no command on offer.
// The recorded command line and wait show that each run starts exactly one command.
TEST_F(OperationsTest, CommandsRunWhatThePlatformOffersWithTheirWaitAndSucceedOnlyOnSuccess)
{
    using platform::RunOutcome;
    using std::chrono::milliseconds;
    struct Op
    {
        const char *name;
        std::function<OptimizerCore::CommandOutcome()> run;
        platform::NetworkTask task;
        std::string commandLine; // as the fake Windows commands give it
        milliseconds wait;
        bool announces;
    };
    const std::vector<Op> ops{
        {"flushDns", OptimizerCore::flushDns, platform::NetworkTask::FlushDns, "ipconfig /flushdns",
         milliseconds(9000), true},
        {"renewIp", OptimizerCore::renewIp, platform::NetworkTask::RenewAddress, "ipconfig /renew",
         milliseconds(15000), false},
        {"resetWinsock", OptimizerCore::resetWinsock, platform::NetworkTask::ResetStack, "netsh winsock reset",
         milliseconds(15000), false},
    };
    // A command that is still running when its wait ends counts as failed, just like one that
    // never started.
    const std::vector<std::pair<RunOutcome, OptimizerCore::CommandOutcome>> outcomes{
        {RunOutcome::Succeeded, OptimizerCore::CommandOutcome::Done},
        {RunOutcome::Failed, OptimizerCore::CommandOutcome::Failed},
        {RunOutcome::StillRunning, OptimizerCore::CommandOutcome::Failed},
        {RunOutcome::NotStarted, OptimizerCore::CommandOutcome::Failed}};

    record();
    for (const Op &op : ops) {
        for (const auto &[run, expected] : outcomes) {
            SCOPED_TRACE(std::string(op.name) + " outcome " + std::to_string(int(run)));
            shell.ranCommands.clear();
            shell.ranWaits.clear();
            seen.clear();
            // The init-capture makes a plain copy, because C++17 does not let a lambda capture a
            // structured binding by name.
            shell.onRun = [run = run](const platform::Command &) { return run; };

            EXPECT_EQ(op.run(), expected);
            EXPECT_EQ(shell.ranCommands, std::vector<std::string>{op.commandLine});
            EXPECT_EQ(shell.ranWaits, std::vector<milliseconds>{op.wait});
            const bool done = expected == OptimizerCore::CommandOutcome::Done;
            if (op.announces) {
                // The first announcement carries success = true whatever follows, as the result is
                // not known yet. A failed run therefore gives (true, true) and then (false, false)
                // for running and success.
                const std::vector<Announcement> expectedSeen{
                    {"Flush DNS", "Running...", true, true}, {"Flush DNS", done ? "Done" : "Failed", false, done}};
                EXPECT_EQ(seen, expectedSeen);
            } else {
                EXPECT_TRUE(seen.empty());
            }
        }

        // Where the system has nothing for the task, nothing runs.
        SCOPED_TRACE(std::string(op.name) + " not available");
        // A default-built fake offers no command for a task. Its guard lasts until the end of this
        // pass, so the next operation meets the fixture's Windows commands again.
        fake::NetworkMaintenance none;
        fake::Installed<platform::NetworkMaintenanceServices> noneGuard(none);
        shell.ranCommands.clear();
        seen.clear();
        EXPECT_EQ(op.run(), OptimizerCore::CommandOutcome::NotAvailable);
        EXPECT_TRUE(shell.ranCommands.empty());
        // There is a single closing announcement here, with no "Running..." before it, since
        // nothing was started.
        if (op.announces)
            EXPECT_EQ(seen, (std::vector<Announcement>{
                                {"Flush DNS", "Not available on this system.", false, false}}));
        else
            EXPECT_TRUE(seen.empty());
    }
}

TEST_F(OperationsTest, RecycleBinAnnouncesWhetherItWasEmptied)
{
    record();
    for (bool emptied : {true, false}) {
        SCOPED_TRACE(emptied);
        seen.clear();
        shell.recycleEmptied = emptied;
        EXPECT_EQ(OptimizerCore::emptyRecycleBin(), emptied);
        const std::vector<Announcement> expectedSeen{{"Recycle Bin", "Running...", true, true},
                                                     {"Recycle Bin", emptied ? "Done" : "Failed", false, emptied}};
        EXPECT_EQ(seen, expectedSeen);
    }
    // One call for each of the two passes: a failed emptying is not tried again.
    EXPECT_EQ(shell.recycleCalls, 2);
}

// Turns native strings into narrow ones by way of path, so the expectations can be written once
// whatever character type NativeString has.
std::vector<std::string> narrow(const std::vector<platform::NativeString> &items)
{
    std::vector<std::string> out;
    for (const platform::NativeString &item : items)
        out.push_back(std::filesystem::path(item).string());
    return out;
}

TEST_F(OperationsTest, OpenOperationsOpenThePlatformsChoiceAndReportItsOutcome)
{
    // Built on the current root so that it is absolute on either system, for example /temp on
    // Linux or C:\temp when working on drive C. A relative TEMP would be refused before anything
    // was opened.
    const fs::path temp = fs::current_path().root_path() / "temp";
    env.variables[L"TEMP"] = platform::wideFromPath(temp);
    desktop.useWindowsChoices("W:\\Windows\\Prefetch");
    struct Op
    {
        const char *name;
        std::function<platform::OpenOutcome()> run;
        std::string target;
    };
    const std::vector<Op> ops{
        {"openStorageSense", OptimizerCore::openStorageSense, "ms-settings:storagesense"},
        {"openTempFolder", OptimizerCore::openTempFolder, temp.string()},
        {"openPrefetchFolder", OptimizerCore::openPrefetchFolder, "W:\\Windows\\Prefetch"},
        {"openStartupAppsSettings", OptimizerCore::openStartupAppsSettings, "ms-settings:startupapps"},
        {"openWindowsSecurity", OptimizerCore::openWindowsSecurity, "windowsdefender:"},
    };
    record();
    for (const Op &op : ops) {
        for (bool starts : {true, false}) {
            SCOPED_TRACE(std::string(op.name) + (starts ? " starts" : " does not start"));
            desktop.opened.clear();
            // The fake's answer decides between Opened and Failed; the target is recorded in both
            // cases.
            desktop.onOpen = [starts](const platform::NativeString &) { return starts; };
            EXPECT_EQ(op.run(), starts ? platform::OpenOutcome::Opened : platform::OpenOutcome::Failed);
            EXPECT_EQ(narrow(desktop.opened), std::vector<std::string>{op.target});
        }
        SCOPED_TRACE(std::string(op.name) + " with nothing to open it");
        desktop.opened.clear();
        // The temp folder comes from TEMP and not from the desktop's choices, so a desktop without
        // choices is no test of it.
        if (std::string(op.name) != "openTempFolder") {
            fake::Desktop bare;
            fake::Installed<platform::DesktopServices> bareGuard(bare);
            EXPECT_EQ(op.run(), platform::OpenOutcome::NotAvailableHere);
            EXPECT_TRUE(bare.opened.empty());
        }
    }
    // openTempFolder ran twice, once for each value of starts, and the list is not cleared in
    // between. The Prefetch folder adds no entry, so it does not take this route.
    EXPECT_EQ(desktop.folderChoices, std::vector<fs::path>(2, temp));
    // Opening announces nothing, not even when it fails.
    EXPECT_TRUE(seen.empty());
}

TEST_F(OperationsTest, BothBrowserPagesAreAttemptedAndOneIsEnough)
{
    const std::string edge = "msedge://settings/clearBrowserData";
    const std::string chrome = "chrome://settings/clearBrowserData";
    desktop.useWindowsChoices("W:\\Windows\\Prefetch");
    struct Row
    {
        bool edgeStarts, chromeStarts;
        platform::OpenOutcome expected;
    };
    for (const Row &row : std::vector<Row>{{true, true, platform::OpenOutcome::Opened},
                                           {true, false, platform::OpenOutcome::Opened},
                                           {false, true, platform::OpenOutcome::Opened},
                                           {false, false, platform::OpenOutcome::Failed}}) {
        SCOPED_TRACE(std::to_string(row.edgeStarts) + "/" + std::to_string(row.chromeStarts));
        desktop.opened.clear();
        // A target other than the Edge page gets Chrome's answer; a wrong address would still be
        // caught by the comparison of the opened list below.
        desktop.onOpen = [&](const platform::NativeString &target) {
            return fs::path(target).string() == edge ? row.edgeStarts : row.chromeStarts;
        };
        EXPECT_EQ(OptimizerCore::openBrowserClearCachePages(), row.expected);
        // Both pages are expected in this order in all four rows, so a first page that opens must
        // not cut the second one short.
        EXPECT_EQ(narrow(desktop.opened), (std::vector<std::string>{edge, chrome}));
    }
}

TEST_F(OperationsTest, FoldersThatCannotBeNamedAreNotOpened)
{
    // With no TEMP at all the result is Failed, not NotAvailableHere.
    env.variables.clear();
    EXPECT_EQ(OptimizerCore::openTempFolder(), platform::OpenOutcome::Failed);
    // A Prefetch folder whose parent could not be read.
    platform::OpenChoice unnamed;
    // The choice exists but has no usable target, which is told apart from a desktop that offers
    // no choice.
    unnamed.targetMissing = true;
    desktop.choices[platform::OpenTarget::PrefetchFolder] = unnamed;
    EXPECT_EQ(OptimizerCore::openPrefetchFolder(), platform::OpenOutcome::Failed);
    // A relative TEMP would open whatever folder the process works in.
    for (const wchar_t *relative : {L".", L"tmp", L"..\\x", L"C:tmp", L"\\tmp"}) {
        // On Windows, C:tmp depends on that drive's current folder and \tmp on the current drive,
        // so neither names a fixed place. On Linux none of the five starts with a slash.
        env.variables[L"TEMP"] = relative;
        EXPECT_EQ(OptimizerCore::openTempFolder(), platform::OpenOutcome::Failed);
    }
    // Nothing was cleared along the way, so these two checks cover every attempt above.
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(desktop.folderChoices.empty());
}

TEST_F(OperationsTest, MemoryPressureCopiesTheStatusOrIsAllZeros)
{
    // 16 GiB in total with 4 GiB available, so 12 of 16 are in use, which is 75 percent. Both
    // sizes are multiples of 2^32 and would come out as 0 if cut to 32 bits.
    memory.memory = platform::MemoryStatus{17179869184ull, 4294967296ull, 75};
    OptimizerCore::MemoryPressureInfo info = OptimizerCore::getMemoryPressureInfo();
    EXPECT_EQ(info.totalPhys, 17179869184ull);
    EXPECT_EQ(info.availPhys, 4294967296ull);
    EXPECT_EQ(info.memoryLoad, 75u);

    // Stands for a status that could not be read. The old numbers are still in info, so the zeros
    // below must come from the new call.
    memory.memory.reset();
    info = OptimizerCore::getMemoryPressureInfo();
    EXPECT_EQ(info.totalPhys, 0u);
    EXPECT_EQ(info.availPhys, 0u);
    EXPECT_EQ(info.memoryLoad, 0u);
}

TEST_F(OperationsTest, EverythingWorksWithoutACallbackAndAnEmptyOneSwitchesAnnouncementsOff)
{
    // The first pass relies on the fixture's destructor having removed any callback of an earlier
    // test. The second sets a recording one first, so an ignored empty callback would show up in
    // seen.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "never installed" : "switched off");
        if (pass == 1) {
            record();
            OptimizerCore::setToastCallback({});
        }
        shell.recycleEmptied = true;
        desktop.useWindowsChoices("W:\\Windows\\Prefetch");
        EXPECT_TRUE(OptimizerCore::emptyRecycleBin());
        EXPECT_EQ(OptimizerCore::flushDns(), OptimizerCore::CommandOutcome::Done);
        EXPECT_EQ(OptimizerCore::renewIp(), OptimizerCore::CommandOutcome::Done);
        EXPECT_EQ(OptimizerCore::resetWinsock(), OptimizerCore::CommandOutcome::Done);
        EXPECT_EQ(OptimizerCore::openStorageSense(), platform::OpenOutcome::Opened);
        EXPECT_EQ(OptimizerCore::cleanTemp().deletedCount, 0);
        EXPECT_TRUE(seen.empty());
    }
}

// Each announcement reaches exactly one callback, and a replaced callback is
// never destroyed while it is still running on the announcing thread.
TEST_F(OperationsTest, ReplacingTheCallbackWhileAnotherThreadAnnouncesIsSafe)
{
    // Counters that outlive the single callbacks. They are atomic because the announcing thread
    // writes them while callbacks are being replaced and destroyed on either thread.
    struct Shared
    {
        std::atomic<int> calls{0};
        std::atomic<bool> destroyedWhileRunning{false};
    };
    // A callback that notices its own destruction during a call. Copies of one Probe share the
    // inside flag, while each newly made Probe gets its own.
    struct Probe
    {
        std::shared_ptr<Shared> shared;
        std::shared_ptr<std::atomic<bool>> inside = std::make_shared<std::atomic<bool>>(false);

        void operator()(const std::string &, const std::string &, bool, bool) const
        {
            *inside = true;
            // Stretches each call so that replacements are likely to fall in the middle of one.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            shared->calls++;
            *inside = false;
        }
        Probe(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
        Probe(const Probe &) = default;
        // Has to be declared, as the destructor below suppresses the implicit move. A moved-from
        // Probe holds null pointers, which is why the destructor tests them first.
        Probe(Probe &&) = default;
        ~Probe()
        {
            // Just the last copy counts. If the announcing thread runs its own copy while the
            // installed one is replaced, use_count is still 2 and nothing is flagged.
            if (shared && inside && inside.use_count() == 1 && *inside)
                shared->destroyedWhileRunning = true;
        }
    };

    auto shared = std::make_shared<Shared>();
    // Set before the thread starts, so that the first announcement already has a receiver.
    OptimizerCore::setToastCallback(Probe(shared));
    constexpr int kAnnouncedCalls = 300;
    std::thread announcer([] {
        for (int i = 0; i < kAnnouncedCalls; ++i)
            OptimizerCore::emptyRecycleBin();
    });
    // Each replacement is a working callback with no empty one in between, so no announcement may
    // get lost.
    for (int i = 0; i < 300; ++i)
        OptimizerCore::setToastCallback(Probe(shared));
    // The thread has to finish before the callback is removed, or its remaining announcements
    // would go uncounted.
    announcer.join();
    OptimizerCore::setToastCallback({});

    EXPECT_FALSE(shared->destroyedWhileRunning.load());
    // Each emptying announces its start and its result, so 300 calls make 600 announcements.
    EXPECT_EQ(shared->calls.load(), 2 * kAnnouncedCalls);
    EXPECT_EQ(shared.use_count(), 1); // every callback was let go
}

} // namespace
