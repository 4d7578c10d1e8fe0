// The operations against scripted platform fakes: commands, shell opens,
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
    OperationsTest() : m_env(env), m_shell(shell), m_memory(memory), m_files(files) {}
    ~OperationsTest() override { OptimizerCore::setToastCallback({}); }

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
    std::vector<Announcement> seen;

private:
    fake::Installed<platform::EnvironmentServices> m_env;
    fake::Installed<platform::ShellServices> m_shell;
    fake::Installed<platform::MemoryDiskServices> m_memory;
    fake::Installed<platform::FileSystemServices> m_files;
};

// Stand-ins for what a child process can do.
const platform::HiddenRunResult kExit0{true, 0};
const platform::HiddenRunResult kExit1{true, 1};
const platform::HiddenRunResult kStillRunning{true, platform::kStillActive};
const platform::HiddenRunResult kMissingProgram{false, 1};

TEST_F(OperationsTest, CommandsRunTheirCommandLineWithTheirTimeoutAndSucceedOnlyOnExitZero)
{
    struct Op
    {
        const char *name;
        std::function<bool()> run;
        std::wstring commandLine;
        std::uint32_t timeoutMs;
        bool announces;
    };
    const std::vector<Op> ops{
        {"flushDns", OptimizerCore::flushDns, L"ipconfig /flushdns", 9000, true},
        {"renewIp", OptimizerCore::renewIp, L"ipconfig /renew", 15000, false},
        {"resetWinsock", OptimizerCore::resetWinsock, L"netsh winsock reset", 15000, false},
    };
    const std::vector<std::pair<platform::HiddenRunResult, bool>> outcomes{
        {kExit0, true}, {kExit1, false}, {kStillRunning, false}, {kMissingProgram, false}};

    record();
    for (const Op &op : ops) {
        for (const auto &[run, expected] : outcomes) {
            SCOPED_TRACE(std::string(op.name) + " exit " + std::to_string(run.exitCode)
                         + (run.started ? "" : " (not started)"));
            shell.ranCommands.clear();
            shell.ranTimeouts.clear();
            seen.clear();
            shell.onRun = [run = run](const std::wstring &) { return run; };

            EXPECT_EQ(op.run(), expected);
            EXPECT_EQ(shell.ranCommands, std::vector<std::wstring>{op.commandLine});
            EXPECT_EQ(shell.ranTimeouts, std::vector<std::uint32_t>{op.timeoutMs});
            if (op.announces) {
                const std::vector<Announcement> expectedSeen{
                    {"Flush DNS", "Running...", true, true}, {"Flush DNS", expected ? "Done" : "Failed", false, expected}};
                EXPECT_EQ(seen, expectedSeen);
            } else {
                EXPECT_TRUE(seen.empty());
            }
        }
    }
}

TEST_F(OperationsTest, RecycleBinAnnouncesByTheSignOfItsStatus)
{
    record();
    for (const auto &[status, expected] : std::vector<std::pair<std::int32_t, bool>>{
             {0, true}, {1, true}, {-1, false}, {static_cast<std::int32_t>(0x80004005), false}}) {
        SCOPED_TRACE(status);
        seen.clear();
        shell.recycleStatus = status;
        EXPECT_EQ(OptimizerCore::emptyRecycleBin(), expected);
        const std::vector<Announcement> expectedSeen{{"Recycle Bin", "Running...", true, true},
                                                     {"Recycle Bin", expected ? "Done" : "Failed", false, expected}};
        EXPECT_EQ(seen, expectedSeen);
    }
    EXPECT_EQ(shell.recycleCalls, 4);
}

TEST_F(OperationsTest, OpenOperationsSucceedAboveThirtyTwo)
{
    const std::wstring temp = platform::wideFromPath(std::filesystem::current_path().root_path() / "temp");
    env.variables[L"TEMP"] = temp;
    env.windowsDir = L"W:\\Windows";
    struct Op
    {
        const char *name;
        std::function<bool()> run;
        std::wstring target;
    };
    const std::vector<Op> ops{
        {"openStorageSense", OptimizerCore::openStorageSense, L"ms-settings:storagesense"},
        {"openTempFolder", OptimizerCore::openTempFolder, temp},
        {"openPrefetchFolder", OptimizerCore::openPrefetchFolder, L"W:\\Windows\\Prefetch"},
        {"openStartupAppsSettings", OptimizerCore::openStartupAppsSettings, L"ms-settings:startupapps"},
        {"openWindowsSecurity", OptimizerCore::openWindowsSecurity, L"windowsdefender:"},
    };
    record();
    for (const Op &op : ops) {
        for (const auto &[code, expected] :
             std::vector<std::pair<std::intptr_t, bool>>{{33, true}, {42, true}, {32, false}, {2, false}, {0, false}}) {
            SCOPED_TRACE(std::string(op.name) + " returns " + std::to_string(code));
            shell.opened.clear();
            shell.onOpen = [code = code](const std::wstring &) { return code; };
            EXPECT_EQ(op.run(), expected);
            EXPECT_EQ(shell.opened, std::vector<std::wstring>{op.target});
        }
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(OperationsTest, BothBrowserPagesAreAttemptedAndOneIsEnough)
{
    const std::wstring edge = L"msedge://settings/clearBrowserData";
    const std::wstring chrome = L"chrome://settings/clearBrowserData";
    struct Row
    {
        std::intptr_t edgeCode, chromeCode;
        bool expected;
    };
    for (const Row &row : std::vector<Row>{{42, 42, true}, {42, 2, true}, {2, 42, true}, {2, 31, false}}) {
        SCOPED_TRACE(std::to_string(row.edgeCode) + "/" + std::to_string(row.chromeCode));
        shell.opened.clear();
        shell.onOpen = [&](const std::wstring &target) { return target == edge ? row.edgeCode : row.chromeCode; };
        EXPECT_EQ(OptimizerCore::openBrowserClearCachePages(), row.expected);
        EXPECT_EQ(shell.opened, (std::vector<std::wstring>{edge, chrome}));
    }
}

TEST_F(OperationsTest, FoldersThatCannotBeNamedAreNotOpened)
{
    env.variables.clear();
    env.windowsDir.reset();
    EXPECT_FALSE(OptimizerCore::openTempFolder());
    EXPECT_FALSE(OptimizerCore::openPrefetchFolder());
    env.windowsDir = L"";
    EXPECT_FALSE(OptimizerCore::openPrefetchFolder());
    // A relative TEMP would open whatever folder the process works in.
    for (const wchar_t *relative : {L".", L"tmp", L"..\\x", L"C:tmp", L"\\tmp"}) {
        env.variables[L"TEMP"] = relative;
        EXPECT_FALSE(OptimizerCore::openTempFolder());
    }
    EXPECT_TRUE(shell.opened.empty());
}

TEST_F(OperationsTest, MemoryPressureCopiesTheStatusOrIsAllZeros)
{
    memory.memory = platform::MemoryStatus{17179869184ull, 4294967296ull, 75};
    OptimizerCore::MemoryPressureInfo info = OptimizerCore::getMemoryPressureInfo();
    EXPECT_EQ(info.totalPhys, 17179869184ull);
    EXPECT_EQ(info.availPhys, 4294967296ull);
    EXPECT_EQ(info.memoryLoad, 75u);

    memory.memory.reset();
    info = OptimizerCore::getMemoryPressureInfo();
    EXPECT_EQ(info.totalPhys, 0u);
    EXPECT_EQ(info.availPhys, 0u);
    EXPECT_EQ(info.memoryLoad, 0u);
}

TEST_F(OperationsTest, EverythingWorksWithoutACallbackAndAnEmptyOneSwitchesAnnouncementsOff)
{
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "never installed" : "switched off");
        if (pass == 1) {
            record();
            OptimizerCore::setToastCallback({});
        }
        shell.recycleStatus = 0;
        EXPECT_TRUE(OptimizerCore::emptyRecycleBin());
        EXPECT_TRUE(OptimizerCore::flushDns());
        EXPECT_TRUE(OptimizerCore::renewIp());
        EXPECT_TRUE(OptimizerCore::resetWinsock());
        EXPECT_TRUE(OptimizerCore::openStorageSense());
        EXPECT_EQ(OptimizerCore::cleanTemp().deletedCount, 0);
        EXPECT_TRUE(seen.empty());
    }
}

// Each announcement reaches exactly one callback, and a replaced callback is
// never destroyed while it is still running on the announcing thread.
TEST_F(OperationsTest, ReplacingTheCallbackWhileAnotherThreadAnnouncesIsSafe)
{
    struct Shared
    {
        std::atomic<int> calls{0};
        std::atomic<bool> destroyedWhileRunning{false};
    };
    struct Probe
    {
        std::shared_ptr<Shared> shared;
        std::shared_ptr<std::atomic<bool>> inside = std::make_shared<std::atomic<bool>>(false);

        void operator()(const std::string &, const std::string &, bool, bool) const
        {
            *inside = true;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            shared->calls++;
            *inside = false;
        }
        Probe(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
        Probe(const Probe &) = default;
        Probe(Probe &&) = default;
        ~Probe()
        {
            if (shared && inside && inside.use_count() == 1 && *inside)
                shared->destroyedWhileRunning = true;
        }
    };

    auto shared = std::make_shared<Shared>();
    OptimizerCore::setToastCallback(Probe(shared));
    constexpr int kAnnouncedCalls = 300;
    std::thread announcer([] {
        for (int i = 0; i < kAnnouncedCalls; ++i)
            OptimizerCore::emptyRecycleBin();
    });
    for (int i = 0; i < 300; ++i)
        OptimizerCore::setToastCallback(Probe(shared));
    announcer.join();
    OptimizerCore::setToastCallback({});

    EXPECT_FALSE(shared->destroyedWhileRunning.load());
    EXPECT_EQ(shared->calls.load(), 2 * kAnnouncedCalls);
    EXPECT_EQ(shared.use_count(), 1); // every callback was let go
}

} // namespace
