// What the open buttons hand to the shell on Windows, and the shell's answer
// for targets that cannot be opened. Real folders and pages are never opened
// here: under Wine that would start explorer.exe or a host browser.

#include "platform/desktop.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::OpenOutcome;
using platform::OpenTarget;

// Checks what the desktop service chooses to launch separately from what happens when a choice is
// opened. The choices for real targets are only compared with expected lists; open receives just
// choices whose folders do not exist or that carry no launches.
platform::DesktopServices &desktop() { return platform::nativeService<platform::DesktopServices>(); }

// Copies the launches into plain nested vectors, so that they compare with literal lists: one
// outer entry per launch, holding that launch's strings.
std::vector<std::vector<std::wstring>> launchesOf(const platform::OpenChoice &choice)
{
    return {choice.launches.begin(), choice.launches.end()};
}

TEST(WindowsDesktop, ChoicesAreTheShellsOwnPages)
{
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    // Vector equality goes by position, so the Edge page must come before the Chrome page. The
    // Prefetch entry is built from the directory just read: C:\windows gives C:\windows\Prefetch.
    const std::pair<OpenTarget, std::vector<std::vector<std::wstring>>> cases[] = {
        {OpenTarget::StorageSettings, {{L"ms-settings:storagesense"}}},
        {OpenTarget::PrefetchFolder, {{std::wstring(windows) + L"\\Prefetch"}}},
        {OpenTarget::StartupSettings, {{L"ms-settings:startupapps"}}},
        {OpenTarget::SecuritySettings, {{L"windowsdefender:"}}},
        {OpenTarget::BrowserClearData,
         {{L"msedge://settings/clearBrowserData"}, {L"chrome://settings/clearBrowserData"}}},
    };
    for (const auto &[target, launches] : cases) {
        SCOPED_TRACE(int(target));
        const platform::OpenChoice choice = desktop().choose(target);
        EXPECT_EQ(launchesOf(choice), launches);
        EXPECT_TRUE(choice.tool.empty());
        EXPECT_FALSE(choice.targetMissing);
    }
}

TEST(WindowsDesktop, MissingFoldersAndEmptyChoicesDoNotOpen)
{
    wintest::FixtureDir dir(L"desktop-open");
    const fs::path missing = dir.path() / L"no-such-folder";
    const platform::OpenChoice folder = desktop().chooseFolder(missing);
    EXPECT_EQ(launchesOf(folder), (std::vector<std::vector<std::wstring>>{{missing.wstring()}}));
    // ShellExecute answers 2 (file not found), no value above 32.
    EXPECT_EQ(desktop().open(folder), OpenOutcome::Failed);

    platform::OpenChoice twoMissing;
    // With two launches that both fail, the result must still be Failed.
    twoMissing.launches = {{(missing / L"a").wstring()}, {(missing / L"b").wstring()}};
    EXPECT_EQ(desktop().open(twoMissing), OpenOutcome::Failed);

    // No launches alone means NotAvailableHere; the same empty list with targetMissing set, as
    // below, means Failed.
    EXPECT_EQ(desktop().open(platform::OpenChoice{}), OpenOutcome::NotAvailableHere);
    platform::OpenChoice unnamed;
    unnamed.targetMissing = true;
    EXPECT_EQ(desktop().open(unnamed), OpenOutcome::Failed);
}

TEST(WindowsDesktop, NamesAreWindowsOwn)
{
    const platform::SystemVocabulary words = desktop().vocabulary();
    EXPECT_EQ(words.systemDisk, "C:");
    EXPECT_TRUE(words.windowsNames);
}

} // namespace
