// cleanTemp against real folders: the platform's own removal, fake or real
// environment as each case needs. Nothing outside the fixture folder is touched.

#include "core/fixture.h"
#include "core/optimizer_core.h"
#include "core/test_os.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixture::readFile;
using fixture::TempDir;
using fixture::writeFile;

std::wstring wide(const fs::path &p) { return platform::wideFromPath(p); }

struct Announcement
{
    std::string title, text;
    bool running, success;
    bool operator==(const Announcement &o) const
    {
        return std::tie(title, text, running, success) == std::tie(o.title, o.text, o.running, o.success);
    }
};

struct RecordedAnnouncements
{
    std::vector<Announcement> seen;
    RecordedAnnouncements()
    {
        OptimizerCore::setToastCallback([this](const std::string &t, const std::string &x, bool r, bool s) {
            seen.push_back({t, x, r, s});
        });
    }
    ~RecordedAnnouncements() { OptimizerCore::setToastCallback({}); }
};

// TEMP points into the fixture, the home folder is elsewhere in it, and there
// is no Windows directory unless a case gives one.
class CleanTempTest : public ::testing::Test
{
protected:
    CleanTempTest() : m_guard(env)
    {
        temp = dir / "temp";
        fs::create_directories(temp);
        env.variables[L"TEMP"] = wide(temp);
        env.home = dir / "home" / "user";
        fs::create_directories(*env.home);
    }

    TempDir dir;
    fs::path temp;
    fake::Environment env;

private:
    fake::Installed<platform::EnvironmentServices> m_guard;
};

TEST_F(CleanTempTest, CountsTopLevelEntriesAndEmptiesTheRoot)
{
    writeFile(temp / "a.tmp");
    writeFile(temp / "b.log");
    writeFile(temp / "tree" / "x" / "y" / "deep.txt");
    writeFile(temp / "tree" / "sibling.txt");
    fs::create_directory(temp / "empty");

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(result.deletedCount, 4); // a whole tree is one item
    EXPECT_TRUE(result.skippedRoots.empty());
    EXPECT_TRUE(fixture::isEmptyDir(temp));
}

TEST_F(CleanTempTest, FolderWithAFileInUseStaysPartlyEmptiedAndUncounted)
{
    writeFile(temp / "busy" / "locked.dat", "keep me");
    writeFile(temp / "busy" / "free.txt");
    writeFile(temp / "busy" / "sub" / "inner.txt");
    writeFile(temp / "loose.txt");
    testos::HeldOpenFile held(temp / "busy" / "locked.dat");
    ASSERT_TRUE(held.isOpen());

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(result.deletedCount, 1);
    EXPECT_EQ(readFile(temp / "busy" / "locked.dat"), std::string("keep me"));
    EXPECT_FALSE(fs::exists(temp / "busy" / "free.txt"));
    EXPECT_FALSE(fs::exists(temp / "busy" / "sub"));
    EXPECT_FALSE(fs::exists(temp / "loose.txt"));
}

TEST_F(CleanTempTest, OnlyFilesInUseAnnouncesRunningThenDoneWithSuccess)
{
    writeFile(temp / "locked.dat");
    testos::HeldOpenFile held(temp / "locked.dat");
    ASSERT_TRUE(held.isOpen());
    RecordedAnnouncements rec;

    EXPECT_EQ(OptimizerCore::cleanTemp().deletedCount, 0);

    const std::vector<Announcement> expected{{"Clean Temp", "Running...", true, true},
                                             {"Clean Temp", "Done", false, true}};
    EXPECT_EQ(rec.seen, expected);
    EXPECT_TRUE(fs::exists(temp / "locked.dat"));
}

// Natively the test makes the link itself. Under Wine links cannot be made from
// the Windows side, so the build's setup step makes one from the host in the
// prefix's TEMP (see this folder's CMakeLists.txt).
TEST_F(CleanTempTest, FolderLinkIsNeverFollowed)
{
    fs::path outside = dir / "outside";
    writeFile(outside / "precious.txt", "untouched");
    writeFile(outside / "nested" / "more.txt", "untouched");
    writeFile(temp / "plain.txt");
    std::error_code ec;
    fs::create_directory_symlink(outside, temp / "link", ec);
    if (ec || !fs::exists(fs::symlink_status(temp / "link"))) {
        const fs::path prepared = fs::temp_directory_path() / "veyra-core-link";
        ASSERT_TRUE(fs::is_directory(prepared / "temp" / "link"))
            << "this OS cannot make links and no host-made link fixture is in " << prepared.string();
        temp = prepared / "temp";
        outside = prepared / "outside";
        env.variables[L"TEMP"] = wide(temp);
        ASSERT_TRUE(fs::exists(outside / "precious.txt"));
    }

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(readFile(outside / "precious.txt"), std::string("untouched"));
    EXPECT_EQ(readFile(outside / "nested" / "more.txt"), std::string("untouched"));
    EXPECT_FALSE(fs::exists(temp / "plain.txt"));
    // A link the OS will not let go of stays and is not counted.
    const bool linkGone = !fs::exists(fs::symlink_status(temp / "link"));
    EXPECT_EQ(result.deletedCount, 1 + (linkGone ? 1 : 0));
}

TEST_F(CleanTempTest, UnsetTempWalksOnlyTheWindowsTempFolder)
{
    env.variables.clear();
    const std::wstring windows = wide(dir / "windows");
    env.windowsDir = windows;
    const fs::path windowsTemp = platform::pathFromWide(windows + L"\\Temp");
    writeFile(windowsTemp / "one.tmp");
    writeFile(windowsTemp / "two" / "three.tmp");
    writeFile(temp / "untouched.txt");

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(result.deletedCount, 2);
    EXPECT_TRUE(fixture::isEmptyDir(windowsTemp));
    EXPECT_TRUE(fs::exists(temp / "untouched.txt"));

    env.windowsDir.reset();
    writeFile(windowsTemp / "again.tmp");
    EXPECT_EQ(OptimizerCore::cleanTemp().deletedCount, 0);
    EXPECT_TRUE(fs::exists(windowsTemp / "again.tmp"));
}

TEST_F(CleanTempTest, TempNamingTheWindowsTempFolderIsWalkedTwice)
{
    const std::wstring windows = wide(dir / "windows");
    env.windowsDir = windows;
    env.variables[L"TEMP"] = windows + L"\\Temp";
    const fs::path windowsTemp = platform::pathFromWide(windows + L"\\Temp");
    writeFile(windowsTemp / "a.tmp");
    writeFile(windowsTemp / "b" / "c.tmp");
    fake::FileSystem files; // keeps everything, so the second walk sees it all again
    fake::Installed<platform::FileSystemServices> guard(files);

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(result.deletedCount, 4);
    ASSERT_EQ(files.removals.size(), 4u);
    std::vector<fs::path> names;
    for (const fs::path &p : files.removals)
        names.push_back(p.filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<fs::path>{"a.tmp", "a.tmp", "b", "b"}));
    EXPECT_EQ(files.sessions, 1);
}

std::wstring upperCase(std::wstring s)
{
    for (wchar_t &c : s)
        c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
    return s;
}

// Each row points TEMP at a place that must survive. Rows run against the real
// removal, so a failing guard can only ever reach into the fixture.
TEST_F(CleanTempTest, DangerousRootsAreSkippedAndKeptWhole)
{
    const fs::path home = *env.home;
    const fs::path windows = dir / "sys" / "windows";
    env.windowsDir = wide(windows);
    writeFile(home / "documents" / "thesis.txt", "mine");
    writeFile(windows / "system32" / "kernel.dll", "system");
    const fs::path::value_type sep = fs::path::preferred_separator;

    struct Row
    {
        const char *name;
        std::wstring temp;
    };
    std::vector<Row> rows{
        {"home folder", wide(home)},
        {"home folder with a trailing separator", wide(home) + std::wstring(1, static_cast<wchar_t>(sep))},
        {"home folder reached through ..", wide(home / "documents" / "..")},
        {"ancestor of home", wide(home.parent_path())},
        {"Windows directory", wide(windows)},
        {"ancestor of the Windows directory", wide(windows.parent_path())},
    };
    std::error_code ec;
    fs::create_directory_symlink(home, dir / "home-link", ec);
    if (!ec)
        rows.push_back({"link to the home folder", wide(dir / "home-link")});
    if (fs::exists(platform::pathFromWide(upperCase(wide(home)))))
        rows.push_back({"home folder in other letter case", upperCase(wide(home))});

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        env.variables[L"TEMP"] = row.temp;

        const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

        EXPECT_EQ(result.deletedCount, 0);
        EXPECT_EQ(result.skippedRoots, std::vector<std::wstring>{row.temp});
        EXPECT_EQ(readFile(home / "documents" / "thesis.txt"), std::string("mine"));
        EXPECT_EQ(readFile(windows / "system32" / "kernel.dll"), std::string("system"));
    }
}

// The one root no fixture can contain: the recording fake stands in for the
// removal, so a failing guard shows up as attempts instead of damage.
TEST_F(CleanTempTest, FileSystemRootIsSkippedWithoutAnyRemoval)
{
    const std::wstring root = wide(dir.path().root_path());
    env.variables[L"TEMP"] = root;
    fake::FileSystem files;
    fake::Installed<platform::FileSystemServices> guard(files);

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(result.deletedCount, 0);
    EXPECT_EQ(result.skippedRoots, std::vector<std::wstring>{root});
    EXPECT_TRUE(files.removals.empty());
    EXPECT_EQ(files.sessions, 0);
}

// TEMP and the home folder from the real environment variables, read by the
// real backend; only the Windows directory is kept out of it.
TEST_F(CleanTempTest, RealEnvironmentHomeFolderAsTempIsSkipped)
{
    struct SystemVariables : fake::Environment
    {
        std::wstring variable(const std::wstring &name) override
        {
            return platform::nativeService<platform::EnvironmentServices>().variable(name);
        }
        std::optional<fs::path> homeDirectory() override
        {
            return platform::nativeService<platform::EnvironmentServices>().homeDirectory();
        }
    } system;
    fake::Installed<platform::EnvironmentServices> guard(system);
    const fs::path home = dir / "profile" / "user";
    writeFile(home / "keep.txt", "mine");
    writeFile(temp / "junk.tmp");

    {
        fixture::ScopedVariable homeVar(testos::homeVariable(), wide(home));
        fixture::ScopedVariable tempVar("TEMP", wide(home.parent_path()));
        const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();
        EXPECT_EQ(result.skippedRoots, std::vector<std::wstring>{wide(home.parent_path())});
        EXPECT_EQ(result.deletedCount, 0);
        EXPECT_EQ(readFile(home / "keep.txt"), std::string("mine"));
    }
    {
        fixture::ScopedVariable homeVar(testos::homeVariable(), wide(home));
        fixture::ScopedVariable tempVar("TEMP", wide(temp));
        const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();
        EXPECT_TRUE(result.skippedRoots.empty());
        EXPECT_EQ(result.deletedCount, 1);
        EXPECT_FALSE(fs::exists(temp / "junk.tmp"));
    }
    {
        fixture::ScopedVariable tempVar("TEMP", std::nullopt);
        EXPECT_EQ(OptimizerCore::cleanTemp().deletedCount, 0);
        EXPECT_TRUE(fs::exists(home / "keep.txt"));
    }
}

} // namespace
