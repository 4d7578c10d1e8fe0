// The user's temp folder as the real Linux environment names it: which
// variable counts, names that are not UTF-8, and the system's own places that
// are never a temp folder.

#include "core/fixture.h"
#include "core/optimizer_core.h"
#include "platform/linux/linux_test_support.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixture::readFile;
using fixture::writeFile;
using linuxtest::ScopedEnv;

class LinuxTempFolderTest : public ::testing::Test
{
protected:
    fixture::TempDir dir;
    fake::Desktop desktop;
    fake::Installed<platform::DesktopServices> desktopGuard{desktop};
};

// Open Temp Folder opens exactly the folder Clean Temp walks; the fake file
// system records which one that is.
TEST_F(LinuxTempFolderTest, OpenTempFolderOpensTheFolderCleanTempWalks)
{
    const std::string temp = (dir / "temp").string();
    const std::string tmpdir = (dir / "tmpdir").string();
    writeFile(dir / "temp" / "a.tmp");
    writeFile(dir / "tmpdir" / "b.tmp");
    struct Row
    {
        const char *name;
        std::optional<std::string> temp, tmpdir;
        std::optional<fs::path> opened; // none: nothing opened
        std::optional<fs::path> walked;
    };
    const Row rows[] = {
        {"TEMP set", temp, tmpdir, fs::path(temp), dir / "temp" / "a.tmp"},
        {"TEMP unset, TMPDIR set", std::nullopt, tmpdir, fs::path(tmpdir), dir / "tmpdir" / "b.tmp"},
        {"TEMP empty, TMPDIR set", std::string(), tmpdir, fs::path(tmpdir), dir / "tmpdir" / "b.tmp"},
        {"TEMP relative", std::string("tmp"), tmpdir, std::nullopt, std::nullopt},
        {"TEMP unset, TMPDIR relative", std::nullopt, std::string("."), std::nullopt, std::nullopt},
    };
    fake::FileSystem files;
    fake::Installed<platform::FileSystemServices> filesGuard(files);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnv tempVar("TEMP", row.temp);
        ScopedEnv tmpdirVar("TMPDIR", row.tmpdir);
        desktop.folderChoices.clear();
        files.removals.clear();

        const platform::OpenOutcome opened = OptimizerCore::openTempFolder();
        OptimizerCore::cleanTemp();

        EXPECT_EQ(opened, row.opened ? platform::OpenOutcome::Opened : platform::OpenOutcome::Failed);
        EXPECT_EQ(desktop.folderChoices, row.opened ? std::vector<fs::path>{*row.opened} : std::vector<fs::path>{});
        EXPECT_EQ(files.removals, row.walked ? std::vector<fs::path>{*row.walked} : std::vector<fs::path>{});
    }

    // Unset both: /tmp, which only the namespace tests ever clean.
    ScopedEnv tempVar("TEMP", std::nullopt);
    ScopedEnv tmpdirVar("TMPDIR", std::nullopt);
    desktop.folderChoices.clear();
    EXPECT_EQ(OptimizerCore::openTempFolder(), platform::OpenOutcome::Opened);
    EXPECT_EQ(desktop.folderChoices, std::vector<fs::path>{"/tmp"});
}

// A TEMP whose bytes are not UTF-8 names exactly its folder, for the clean and
// for the open; the folders its bytes would turn into after a lossy
// conversion stay as they are.
TEST_F(LinuxTempFolderTest, TempThatIsNotUtf8NamesExactlyItsFolder)
{
    const fs::path latin1 = dir / "caf\xe9";
    const fs::path utf8 = dir / "caf\xc3\xa9";
    const fs::path replaced = dir / "caf\xef\xbf\xbd";
    writeFile(latin1 / "junk.tmp");
    writeFile(latin1 / "build" / "out.o");
    writeFile(utf8 / "keep.txt", "utf8");
    writeFile(replaced / "keep.txt", "replaced");
    ScopedEnv tempVar("TEMP", latin1.string());

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(result.deletedCount, 2);
    EXPECT_TRUE(result.skippedRoots.empty());
    EXPECT_TRUE(fixture::isEmptyDir(latin1));
    EXPECT_EQ(readFile(utf8 / "keep.txt"), std::string("utf8"));
    EXPECT_EQ(readFile(replaced / "keep.txt"), std::string("replaced"));
    EXPECT_EQ(OptimizerCore::openTempFolder(), platform::OpenOutcome::Opened);
    ASSERT_EQ(desktop.folderChoices.size(), 1u);
    EXPECT_EQ(desktop.folderChoices.front().native(), latin1.native());
}

// The system's own places, its users' homes and its mount roots, as the real
// environment and file system tell them. Removals are only recorded, so a
// failing guard shows up as attempts and never touches the machine.
TEST_F(LinuxTempFolderTest, SystemPlacesAreNeverATempFolder)
{
    const fs::path ownHome = dir / "own-home";
    fs::create_directories(ownHome);
    ScopedEnv homeVar("HOME", ownHome.string());
    std::vector<fs::path> places{"/", "/etc", "/usr", "/usr/lib", "/var", "/var/cache", "/var/lib", "/proc",
                                 "/sys", "/dev", "/run", "/boot", "/opt", "/srv", "/root", "/bin", "/sbin",
                                 "/lib", "/lib64", "/snap", "/home", ownHome, dir / "own-home" / ".."};
    // The home the user database gives, and every other account's.
    const passwd *self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    places.emplace_back(self->pw_dir);
    ::setpwent();
    while (const passwd *account = ::getpwent())
        places.emplace_back(account->pw_dir);
    ::endpwent();

    fake::FileSystem files;
    fake::Installed<platform::FileSystemServices> filesGuard(files);
    std::set<std::string> tried;
    for (const fs::path &place : places) {
        std::error_code ec;
        if (!fs::is_directory(place, ec) || !tried.insert(place.string()).second)
            continue;
        SCOPED_TRACE(place.string());
        ScopedEnv tempVar("TEMP", place.string());

        const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

        EXPECT_EQ(result.skippedRoots, std::vector<fs::path>{place});
        EXPECT_TRUE(files.removals.empty());
        EXPECT_EQ(files.sessions, 0);
    }
}

} // namespace
