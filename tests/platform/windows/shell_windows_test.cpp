#include "platform/shell.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

platform::ShellServices &shell() { return platform::nativeService<platform::ShellServices>(); }

TEST(WindowsShell, HiddenCommandReportsItsExitCode)
{
    struct Case
    {
        const wchar_t *commandLine;
        bool started;
        std::uint32_t exitCode;
    };
    const Case cases[] = {
        {L"cmd /c exit 0", true, 0},
        {L"cmd /c exit 3", true, 3},
        {L"veyra-no-such-program-here.exe /c exit 0", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(wintest::utf8(c.commandLine));
        const platform::HiddenRunResult result = shell().runHidden(c.commandLine, 20000);
        EXPECT_EQ(result.started, c.started);
        EXPECT_EQ(result.exitCode, c.exitCode);
    }
}

TEST(WindowsShell, CommandOutlivingItsWaitIsStillActiveAndKeepsRunning)
{
    // Console hosts of the commands above may still be on their way out.
    const std::vector<DWORD> before = wintest::ownChildren();
    const platform::HiddenRunResult result =
        shell().runHidden(wintest::sleeperCommandLine(wintest::ownExecutable(), 1500), 200);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, platform::kStillActive);

    // The runner hands out no handle; the process list shows the sleeper (and
    // the console host Wine gives it) still there. It is left to end by
    // itself: ended early, its console host would stay and hold ctest.
    std::vector<platform::win::Handle> sleepers;
    for (DWORD pid : wintest::ownChildren())
        if (std::find(before.begin(), before.end(), pid) == before.end())
            if (HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid))
                sleepers.emplace_back(h);
    EXPECT_FALSE(sleepers.empty()) << "the sleeper must not be ended by the runner";
    for (const auto &sleeper : sleepers)
        EXPECT_EQ(WaitForSingleObject(sleeper.get(), 15000), WAIT_OBJECT_0);
}

TEST(WindowsShell, OpeningAMissingTargetFails)
{
    // Never a real folder here: Wine's explorer.exe would stay running and hold ctest.
    wintest::FixtureDir dir(L"shell-open");
    const std::wstring targets[] = {
        (dir.path() / L"no-such-folder").wstring(),
        (dir.path() / L"no-such-folder" / L"no-such-file.txt").wstring(),
    };
    for (const std::wstring &target : targets) {
        SCOPED_TRACE(wintest::utf8(target));
        EXPECT_LE(shell().shellOpen(target), 32);
    }
}

// Wine's Recycle Bin is the freedesktop Trash under XDG_DATA_HOME, which the
// test run points at a throw-away folder. Without it the test would empty the
// real user's bin, so it does not run. Wine removes only files from the bin
// (a folder item stayed behind in our runs), so the items here are files.
TEST(WindowsShell, EmptyRecycleBinClearsTheFixtureTrash)
{
    const wchar_t *dataHome = _wgetenv(L"XDG_DATA_HOME");
    if (!dataHome || !*dataHome || !_wgetenv(L"WINEPREFIX"))
        GTEST_SKIP() << "needs Wine with a throw-away XDG_DATA_HOME";

    std::wstring windowsPath = L"Z:" + std::wstring(dataHome);
    std::replace(windowsPath.begin(), windowsPath.end(), L'/', L'\\');
    const fs::path home(windowsPath);
    const fs::path files = home / L"Trash" / L"files";
    const fs::path info = home / L"Trash" / L"info";
    fs::create_directories(files);
    fs::create_directories(info);

    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring items[] = {L"report-" + tag + L".txt", L"notes-" + tag + L".log"};
    for (const std::wstring &item : items) {
        std::ofstream(files / item) << "trashed\n";
        std::ofstream(info / (item + L".trashinfo"))
            << "[Trash Info]\nPath=/tmp/" << wintest::utf8(item) << "\nDeletionDate=2024-05-01T10:00:00\n";
    }
    const fs::path keeper = home / (L"keep-" + tag + L".txt");
    std::ofstream(keeper) << "not in the bin\n";

    EXPECT_GE(shell().emptyRecycleBin(), 0);

    for (const std::wstring &item : items) {
        SCOPED_TRACE(wintest::utf8(item));
        EXPECT_FALSE(fs::exists(files / item));
        EXPECT_FALSE(fs::exists(info / (item + L".trashinfo")));
    }
    EXPECT_TRUE(fs::exists(keeper));
    std::error_code ec;
    fs::remove(keeper, ec);
}

} // namespace
