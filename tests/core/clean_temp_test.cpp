// cleanTemp against real folders: the platform's own removal, fake or real
// environment as each case needs. Nothing outside the fixture folder is touched.

#include "core/fixture.h"
#include "core/optimizer_core.h"
#include "core/test_os.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixture::readFile;
using fixture::TempDir;
using fixture::writeFile;

// Environment variables are held as wide text here, while the character type of fs::path differs
// between platforms.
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

// Collects the toast calls of one test in order. The callback is shared by the whole process and
// captures this object, so the destructor has to replace it with an empty one before the vector
// goes away.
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
    // The guard is the last member, so env exists before it is installed and is destroyed after
    // it. The variables are filled in once the fake is in place, and tests go on changing env the
    // same way before each call.
    CleanTempTest() : m_guard(env)
    {
        temp = dir / "temp";
        fs::create_directories(temp);
        env.variables[L"TEMP"] = wide(temp);
        // Two levels deep, so that a case can aim TEMP at the folder above the home folder without
        // leaving the fixture.
        env.home = dir / "home" / "user";
        fs::create_directories(*env.home);
    }

    TempDir dir;
    fs::path temp;
    fake::Environment env;

private:
    fake::Installed<platform::EnvironmentServices> m_guard;
};

// Four entries lie directly in TEMP: a.tmp, b.log, tree and empty. The files inside tree are
// removed but add nothing to the count.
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

// Removal goes on past a file it can't delete. The free file and the subfolder beside it
// disappear, but busy itself remains and does not count, which leaves loose.txt as the single
// item.
TEST_F(CleanTempTest, FolderWithAFileInUseStaysPartlyEmptiedAndUncounted)
{
    writeFile(temp / "busy" / "locked.dat", "keep me");
    writeFile(temp / "busy" / "free.txt");
    writeFile(temp / "busy" / "sub" / "inner.txt");
    writeFile(temp / "loose.txt");
    testos::HeldOpenFile held(temp / "busy" / "locked.dat");
    // Asserted because without a real hold the file would simply be deleted and the checks below
    // would say nothing about files in use.
    ASSERT_TRUE(held.isOpen());

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(result.deletedCount, 1);
    EXPECT_EQ(readFile(temp / "busy" / "locked.dat"), std::string("keep me"));
    EXPECT_FALSE(fs::exists(temp / "busy" / "free.txt"));
    EXPECT_FALSE(fs::exists(temp / "busy" / "sub"));
    EXPECT_FALSE(fs::exists(temp / "loose.txt"));
}

// A clean that could delete nothing still ends as a success: the final flag does not depend on the
// count.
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
    // The error_code overload reports a refusal instead of throwing, so the test can fall back to
    // the prepared link.
    fs::create_directory_symlink(outside, temp / "link", ec);
    // symlink_status looks at the link itself and not at its target. It also catches a system that
    // reports success without having made anything.
    if (ec || !fs::exists(fs::symlink_status(temp / "link"))) {
        const fs::path prepared = fs::temp_directory_path() / "veyra-core-link";
        ASSERT_TRUE(fs::is_directory(prepared / "temp" / "link"))
            << "this OS cannot make links and no host-made link fixture is in " << prepared.string();
        // Both names and the TEMP variable move to the prepared folders together, so the checks
        // below hold for either kind of link.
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
    // plain.txt gives the 1. The link adds another only if it is gone, so the count must agree
    // with what is left on disk.
    EXPECT_EQ(result.deletedCount, 1 + (linkGone ? 1 : 0));
}

// Without a TEMP variable the Windows Temp folder is the one root: one.tmp and the folder two make
// 2. The fixture's temp folder still exists but nothing names it any more, so its file has to
// stay.
TEST_F(CleanTempTest, UnsetTempWalksOnlyTheWindowsTempFolder)
{
    env.variables.clear();
    const std::wstring windows = wide(dir / "windows");
    const fs::path windowsTemp = platform::pathFromWide(windows + L"\\Temp");
    env.systemTemp = windowsTemp;
    writeFile(windowsTemp / "one.tmp");
    writeFile(windowsTemp / "two" / "three.tmp");
    writeFile(temp / "untouched.txt");

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(result.deletedCount, 2);
    EXPECT_TRUE(fixture::isEmptyDir(windowsTemp));
    EXPECT_TRUE(fs::exists(temp / "untouched.txt"));

    // With both sources gone there is no root at all. The call must then do nothing instead of
    // falling back to the folder it walked before.
    env.systemTemp.reset();
    writeFile(windowsTemp / "again.tmp");
    EXPECT_EQ(OptimizerCore::cleanTemp().deletedCount, 0);
    EXPECT_TRUE(fs::exists(windowsTemp / "again.tmp"));
}

// The two roots are not compared with each other, so a folder named by both is walked for each.
// With real removal the second walk would find it empty; the recording fake makes it visible.
TEST_F(CleanTempTest, TempNamingTheWindowsTempFolderIsWalkedTwice)
{
    const std::wstring windows = wide(dir / "windows");
    env.variables[L"TEMP"] = windows + L"\\Temp";
    const fs::path windowsTemp = platform::pathFromWide(windows + L"\\Temp");
    env.systemTemp = windowsTemp;
    writeFile(windowsTemp / "a.tmp");
    writeFile(windowsTemp / "b" / "c.tmp");
    fake::FileSystem files; // keeps everything, so the second walk sees it all again
    fake::Installed<platform::FileSystemServices> guard(files);

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    // The entries a.tmp and b are each offered once per walk: 2 x 2 = 4.
    EXPECT_EQ(result.deletedCount, 4);
    ASSERT_EQ(files.removals.size(), 4u);
    std::vector<fs::path> names;
    for (const fs::path &p : files.removals)
        names.push_back(p.filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<fs::path>{"a.tmp", "a.tmp", "b", "b"}));
    // Both walks share a single removal session; it is not opened anew for each root.
    EXPECT_EQ(files.sessions, 1);
}

// Works on one wchar_t at a time, so the length of the path stays the same.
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
    // The Windows Temp folder is named here but not created. It is an accepted second root with
    // nothing in it, which is why the count below can be exactly 0 and TEMP the single skipped
    // root.
    env.systemTemp = platform::pathFromWide(wide(windows) + L"\\Temp");
    env.places.systemFolders = {windows};
    env.places.tempFolders = {windows / "Temp"};
    writeFile(home / "documents" / "thesis.txt", "mine");
    writeFile(windows / "system32" / "kernel.dll", "system");
    const fs::path::value_type sep = fs::path::preferred_separator;

    struct Row
    {
        const char *name;
        std::wstring temp;
    };
    // The trailing separator and the .. row name the home folder in another spelling, so a guard
    // that compared plain text would let them through. The ancestor rows matter because emptying a
    // parent takes the protected folder with it.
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
    // Making links may need a privilege, so this row takes part only where the link could be
    // created.
    if (!ec)
        rows.push_back({"link to the home folder", wide(dir / "home-link")});
    // The upper-case path exists only where the file system ignores case. Elsewhere it names
    // nothing and the row would test no danger.
    if (fs::exists(platform::pathFromWide(upperCase(wide(home)))))
        rows.push_back({"home folder in other letter case", upperCase(wide(home))});

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        env.variables[L"TEMP"] = row.temp;

        const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

        EXPECT_EQ(result.deletedCount, 0);
        // The skipped root is reported as TEMP spells it, not in the resolved form used to judge
        // it.
        EXPECT_EQ(result.skippedRoots, std::vector<fs::path>{platform::pathFromWide(row.temp)});
        EXPECT_EQ(readFile(home / "documents" / "thesis.txt"), std::string("mine"));
        EXPECT_EQ(readFile(windows / "system32" / "kernel.dll"), std::string("system"));
    }
}

// The one root no fixture can contain: the recording fake stands in for the
// removal, so a failing guard shows up as attempts instead of damage.
TEST_F(CleanTempTest, FileSystemRootIsSkippedWithoutAnyRemoval)
{
    // Taken from the fixture's own path, so it is the root of the drive the test runs on, or /
    // where there are no drives.
    const std::wstring root = wide(dir.path().root_path());
    env.variables[L"TEMP"] = root;
    fake::FileSystem files;
    fake::Installed<platform::FileSystemServices> guard(files);

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(result.deletedCount, 0);
    EXPECT_EQ(result.skippedRoots, std::vector<fs::path>{platform::pathFromWide(root)});
    EXPECT_TRUE(files.removals.empty());
    // The guard has to decide before any removal session is opened: a walked root opens one, a
    // refused one leaves the count at 0.
    EXPECT_EQ(files.sessions, 0);
}

// TEMP and the home folder from the real environment variables, read by the
// real backend; only the Windows directory is kept out of it.
TEST_F(CleanTempTest, RealEnvironmentHomeFolderAsTempIsSkipped)
{
    // Forwards these four queries to the real backend and inherits the rest from the fake, where
    // no Windows Temp folder is set. It asks nativeService() because the installed service is this
    // very object, and calling that would never return.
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
        std::optional<fs::path> userTempFolder() override
        {
            return platform::nativeService<platform::EnvironmentServices>().userTempFolder();
        }
        platform::ProtectedPlaces protectedPlaces() override
        {
            return platform::nativeService<platform::EnvironmentServices>().protectedPlaces();
        }
    } system;
    // Installed on top of the fixture's own guard and destroyed before it, so the two come off in
    // reverse order.
    fake::Installed<platform::EnvironmentServices> guard(system);
    const fs::path home = dir / "profile" / "user";
    writeFile(home / "keep.txt", "mine");
    writeFile(temp / "junk.tmp");

    {
        fixture::ScopedVariable homeVar(testos::homeVariable(), wide(home));
        // TEMP names the folder above the home folder, so the refusal has to come from comparing
        // two values that were both read from the real environment.
        fixture::ScopedVariable tempVar("TEMP", wide(home.parent_path()));
        const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();
        EXPECT_EQ(result.skippedRoots, std::vector<fs::path>{home.parent_path()});
        EXPECT_EQ(result.deletedCount, 0);
        EXPECT_EQ(readFile(home / "keep.txt"), std::string("mine"));
    }
    {
        // The home folder is the same as before and TEMP is now an ordinary folder. The walk takes
        // junk.tmp, which shows that the refusal above depended on the place and not on this
        // backend.
        fixture::ScopedVariable homeVar(testos::homeVariable(), wide(home));
        fixture::ScopedVariable tempVar("TEMP", wide(temp));
        const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();
        EXPECT_TRUE(result.skippedRoots.empty());
        EXPECT_EQ(result.deletedCount, 1);
        EXPECT_FALSE(fs::exists(temp / "junk.tmp"));
    }
    {
        // Where an unset TEMP falls back to TMPDIR, it names an empty folder.
        fs::create_directories(dir / "fallback");
        fixture::ScopedVariable tempVar("TEMP", std::nullopt);
        fixture::ScopedVariable fallbackVar("TMPDIR", wide(dir / "fallback"));
        EXPECT_EQ(OptimizerCore::cleanTemp().deletedCount, 0);
        EXPECT_TRUE(fs::exists(home / "keep.txt"));
    }
}

// Each row names TEMP somewhere in a fixture of homes, system folders, temp
// folders and mount roots that the fake environment and file system declare.
// Removals are only recorded, so a guard that fails shows up as attempts.
TEST_F(CleanTempTest, RootsAreJudgedByTheProtectedPlaces)
{
    const fs::path home = *env.home;          // dir/home/user
    const fs::path other = dir / "home" / "other";
    const fs::path system = dir / "root" / "system";
    const fs::path systemTemp = system / "tmp";
    const fs::path mount = dir / "mnt";
    const fs::path tempMount = dir / "ram";
    env.places.homes = {other};
    env.places.systemFolders = {system};
    // These two are exceptions: one lies inside a system folder, the other is itself a mount root.
    // Both would be refused if they were not declared as temp folders.
    env.places.tempFolders = {systemTemp, tempMount};
    fake::FileSystem files;
    files.mountRoots = {mount, tempMount};
    fake::Installed<platform::FileSystemServices> guard(files);
    // Each place needs at least one entry. An accepted root is recognised by its recorded
    // removals, and an empty folder would look the same as a refused one.
    for (const fs::path &folder : {home / "tmp", other, system / "lib", systemTemp / "build", mount / "inner", tempMount})
        writeFile(folder / "x");
    const fs::path::value_type sep = fs::path::preferred_separator;

    struct Row
    {
        const char *name;
        fs::path temp;
        bool skipped;
    };
    // The three kinds of place protect differently. A home folder is refused together with the
    // folders above it, but folders below it are allowed. A system folder is refused above, at and
    // below itself, except from a declared temp folder downwards. A mount root is refused only at
    // itself, and not even there when it is a temp folder.
    std::vector<Row> rows{
        {"home folder", home, true},
        {"home folder with a trailing separator", fs::path(home.native() + sep), true},
        {"home folder reached through ..", home / "tmp" / "..", true},
        {"folder holding the home folder", home.parent_path(), true},
        {"folder below the home folder", home / "tmp", false},
        {"another user's home", other, true},
        {"system folder", system, true},
        {"folder below a system folder", system / "lib", true},
        {"folder holding a system folder", system.parent_path(), true},
        {"temp folder inside a system folder", systemTemp, false},
        {"folder below that temp folder", systemTemp / "build", false},
        {"mount root", mount, true},
        {"folder below a mount root", mount / "inner", false},
        {"mount root that is a temp folder", tempMount, false},
    };
    std::error_code ec;
    fs::create_directory_symlink(system, dir / "system-link", ec);
    // The link's own path lies outside the system folder, so this row is refused only if the link
    // is resolved before the judgement.
    if (!ec)
        rows.push_back({"link to a system folder", dir / "system-link", true});

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        env.variables[L"TEMP"] = wide(row.temp);
        // The fake is shared by all rows, so removals left from an earlier row would make a
        // refused root look walked.
        files.removals.clear();

        const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

        if (row.skipped) {
            // Path comparison goes element by element, so the row with .. passes only if the root
            // is reported unresolved.
            EXPECT_EQ(result.skippedRoots, std::vector<fs::path>{row.temp});
            EXPECT_TRUE(files.removals.empty());
        } else {
            EXPECT_TRUE(result.skippedRoots.empty());
            EXPECT_FALSE(files.removals.empty());
        }
    }
}

// A relative TEMP names whatever folder the process works in: the files of
// that folder, and of its parent, stay.
TEST_F(CleanTempTest, RelativeTempIsSkippedAndNeverResolved)
{
    const fs::path work = dir / "work";
    writeFile(work / "notes.txt", "mine");
    writeFile(work / "tmp" / "draft.txt", "mine");
    writeFile(dir / "x" / "sibling.txt", "mine");
    const fs::path before = fs::current_path();
    // Makes the relative values dangerous: tmp now names work/tmp and ../x names dir/x, and both
    // hold files that a resolved path would lose. The old folder is restored at the end because
    // the setting belongs to the whole process.
    fs::current_path(work);
    RecordedAnnouncements rec;

    // The last two are relative on Windows although they don't look it: C:tmp depends on the
    // current folder of drive C, and \tmp on the current drive. Windows calls a path absolute only
    // if it has both a drive or server name and a root separator.
    for (const wchar_t *value : {L".", L"tmp", L"..\\x", L"../x", L"C:tmp", L"\\tmp"}) {
        // Narrowing each character is lossless here because the values are plain ASCII.
        SCOPED_TRACE(std::string(value, value + std::wcslen(value)));
        env.variables[L"TEMP"] = value;
        rec.seen.clear();

        const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

        EXPECT_EQ(result.skippedRoots, std::vector<fs::path>{platform::pathFromWide(value)});
        EXPECT_EQ(result.deletedCount, 0);
        EXPECT_EQ(readFile(work / "notes.txt"), std::string("mine"));
        EXPECT_EQ(readFile(work / "tmp" / "draft.txt"), std::string("mine"));
        EXPECT_EQ(readFile(dir / "x" / "sibling.txt"), std::string("mine"));
        // Asserted, not just expected, because the next line indexes the second entry.
        ASSERT_EQ(rec.seen.size(), 2u);
        EXPECT_EQ(rec.seen[1], (Announcement{"Clean Temp", "Skipped (unsafe TEMP folder)", false, false}));
    }
    fs::current_path(before);
}

// "Done" only when some root was walked; a refused TEMP beside a walked
// Windows Temp folder is still a clean.
TEST_F(CleanTempTest, AnnouncementTellsWhetherAnyRootWasWalked)
{
    const fs::path windows = dir / "windows";
    // The folder has to exist for the row that walks it, and the recording fake removes nothing,
    // so it is still there for later rows.
    fs::create_directories(platform::pathFromWide(wide(windows) + L"\\Temp"));
    fake::FileSystem files;
    fake::Installed<platform::FileSystemServices> guard(files);
    struct Row
    {
        const char *name;
        std::optional<fs::path> temp;
        bool windowsTemp;
        const char *text;
        bool success;
    };
    // The skipped text appears when TEMP was refused and no other root took its place. A missing
    // folder is not a refusal, and neither is having no root at all: both end as Done with
    // success.
    const Row rows[] = {
        {"TEMP is the home folder", *env.home, false, "Skipped (unsafe TEMP folder)", false},
        {"TEMP is relative", fs::path("tmp"), false, "Skipped (unsafe TEMP folder)", false},
        {"TEMP refused, Windows Temp walked", *env.home, true, "Done", true},
        {"TEMP walked", temp, false, "Done", true},
        {"TEMP names no folder that exists", dir / "missing", false, "Done", true},
        {"no TEMP and no Windows directory", std::nullopt, false, "Done", true},
    };
    RecordedAnnouncements rec;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The fake environment is shared by the rows, so TEMP and the Windows Temp folder are both
        // reset before each row sets what it needs.
        env.variables.clear();
        if (row.temp)
            env.variables[L"TEMP"] = wide(*row.temp);
        env.systemTemp.reset();
        if (row.windowsTemp)
            env.systemTemp = platform::pathFromWide(wide(windows) + L"\\Temp");
        rec.seen.clear();

        OptimizerCore::cleanTemp();

        const std::vector<Announcement> expected{{"Clean Temp", "Running...", true, true},
                                                 {"Clean Temp", row.text, false, row.success}};
        EXPECT_EQ(rec.seen, expected);
    }
}

// Thousands of levels on a 64 KiB stack: a recursive walk would overflow it.
TEST_F(CleanTempTest, DeepTreeGoesWholeOnASmallStack)
{
    // The depth is left to the platform helper, as path and nesting limits differ between systems.
    const std::size_t levels = testos::deepTreeLevels();
    writeFile(temp / "loose.txt");
    ASSERT_TRUE(testos::makeDeepTree(temp / "deep", levels));

    OptimizerCore::CleanTempResult result;
    // The call runs on the small stack while its result is written to a variable outside it. Any
    // cost per level adds up: even 64 bytes a level would use up 65536 bytes after 1024 levels.
    ASSERT_TRUE(testos::runOnSmallStack([&] { result = OptimizerCore::cleanTemp(); }, 64 * 1024));

    // One for loose.txt and one for the whole deep tree, however many levels it has.
    EXPECT_EQ(result.deletedCount, 2);
    EXPECT_TRUE(fixture::isEmptyDir(temp));
    // Finds nothing after a passing run. The checks above are expectations and not assertions, so
    // this line is also reached when the tree was left behind.
    testos::removeDeepTree(temp / "deep");
}

// Names beyond ASCII reach the file system as they are, and a look-alike
// folder beside TEMP is not what gets emptied.
TEST_F(CleanTempTest, NonAsciiTempNamesExactlyItsFolder)
{
    // The last character lies beyond U+FFFF, so it takes two units where wchar_t has 16 bits and
    // one where it has 32. A conversion that handles units singly would break it.
    const std::wstring name = L"t\u00e9mp-\u65e5\u672c-\U0001D11E";
    const fs::path exact = dir / platform::pathFromWide(name);
    // The name that a lossy conversion could produce: a plain e for the accented one and U+FFFD,
    // the replacement character, for each of the others. Because this folder really exists, such a
    // loss would empty it and not just find nothing.
    const fs::path lookAlike = dir / platform::pathFromWide(L"temp-\uFFFD\uFFFD-\uFFFD");
    writeFile(exact / "junk.tmp");
    writeFile(lookAlike / "keep.txt", "mine");
    // Joined as wide text and not taken from exact, so the name reaches cleanTemp() without a
    // round trip through fs::path in the test.
    env.variables[L"TEMP"] = wide(dir.path()) + static_cast<wchar_t>(fs::path::preferred_separator) + name;

    EXPECT_EQ(OptimizerCore::cleanTemp().deletedCount, 1);
    EXPECT_TRUE(fixture::isEmptyDir(exact));
    EXPECT_EQ(readFile(lookAlike / "keep.txt"), std::string("mine"));
}

} // namespace
