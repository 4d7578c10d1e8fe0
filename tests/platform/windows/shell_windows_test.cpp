#include "platform/shell.h"
#include "platform/windows/command_line.h"
#include "test_support.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

platform::ShellServices &shell() { return platform::nativeService<platform::ShellServices>(); }

TEST(WindowsShell, HiddenCommandOutcomes)
{
    using platform::RunOutcome;
    struct Case
    {
        platform::Command command;
        RunOutcome outcome;
    };
    const Case cases[] = {
        {{"cmd", {"/c", "exit 0"}}, RunOutcome::Succeeded},
        {{"cmd", {"/c", "exit 3"}}, RunOutcome::Failed},
        {{"veyra-no-such-program-here.exe", {"/c", "exit 0"}}, RunOutcome::NotStarted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.program);
        EXPECT_EQ(shell().runHidden(c.command, std::chrono::seconds(20)), c.outcome);
    }
}

// Each argument reaches the program as the very word it was, whatever
// blanks, quotes and backslashes it holds.
TEST(WindowsShell, ArgumentsArriveAsTheyWere)
{
    wintest::FixtureDir dir(L"arguments");
    const fs::path record = dir.path() / L"arguments.txt";
    const std::vector<std::string> words{"/flushdns", "two words", "say \"hi\"", "C:\\path\\", "a\\\\\"b", "\t tab"};
    platform::Command command{wintest::utf8(wintest::ownExecutable().wstring()),
                              {wintest::kEchoFlag, wintest::utf8(record.wstring())}};
    command.arguments.insert(command.arguments.end(), words.begin(), words.end());
    ASSERT_EQ(shell().runHidden(command, std::chrono::seconds(20)), platform::RunOutcome::Succeeded);

    std::ifstream in(record, std::ios::binary);
    std::vector<std::string> arrived;
    for (std::string line; std::getline(in, line);)
        arrived.push_back(line);
    EXPECT_EQ(arrived, words);
}

TEST(WindowsShell, CommandLinesAreQuotedOnlyWhereTheyMustBe)
{
    struct Case
    {
        std::wstring program;
        std::vector<std::wstring> arguments;
        std::wstring line;
    };
    const Case cases[] = {
        {L"ipconfig", {L"/flushdns"}, L"ipconfig /flushdns"},
        {L"ipconfig", {L"/renew"}, L"ipconfig /renew"},
        {L"netsh", {L"winsock", L"reset"}, L"netsh winsock reset"},
        {L"C:\\Program Files\\x.exe", {L"a b", L""}, L"\"C:\\Program Files\\x.exe\" \"a b\" \"\""},
        {L"x", {L"say \"hi\""}, L"x \"say \\\"hi\\\"\""},
        {L"x", {L"dir\\ with space\\"}, L"x \"dir\\ with space\\\\\""},
        {L"x", {L"C:\\plain\\"}, L"x C:\\plain\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(wintest::utf8(c.line));
        const std::wstring line = platform::win::commandLine(c.program, c.arguments);
        EXPECT_EQ(line, c.line);
        // The shell's own splitting gives the words back.
        int count = 0;
        LPWSTR *split = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(split, nullptr);
        std::vector<std::wstring> words(split, split + count);
        LocalFree(split);
        std::vector<std::wstring> expected{c.program};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(words, expected);
    }
}

TEST(WindowsShell, CommandOutlivingItsWaitIsStillRunningAndKeepsRunning)
{
    // Console hosts of the commands above may still be on their way out.
    const std::vector<DWORD> before = wintest::ownChildren();
    const platform::Command sleeper{wintest::utf8(wintest::ownExecutable().wstring()), {wintest::kSleepFlag, "1500"}};
    EXPECT_EQ(shell().runHidden(sleeper, std::chrono::milliseconds(200)), platform::RunOutcome::StillRunning);

    // The runner hands out no handle; the process list shows the sleeper (and
    // the console host Wine gives it) still there. It is left to end by
    // itself: ended early, its console host would stay and hold ctest.
    std::vector<platform::win::Handle> sleepers;
    for (DWORD pid : wintest::ownChildren())
        if (std::find(before.begin(), before.end(), pid) == before.end())
            if (HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid))
                sleepers.emplace_back(h);
    EXPECT_FALSE(sleepers.empty()) << "the sleeper must not be ended by the runner";
    for (const auto &started : sleepers)
        EXPECT_EQ(WaitForSingleObject(started.get(), 15000), WAIT_OBJECT_0);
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

    EXPECT_TRUE(shell().emptyRecycleBin());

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
