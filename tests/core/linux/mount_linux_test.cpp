// Mounts inside and at TEMP, each made in a private mount namespace of the
// test's own. The walk must never cross into another mount, bind mounts of
// the same file system included.

#include "core/fixture.h"
#include "core/optimizer_core.h"
#include "platform/linux/filesystem_linux.h"
#include "support/fake_platform.h"
#include "support/mount_namespace_linux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixture::readFile;
using fixture::writeFile;
using platform::linux_backend::FileSystemOptions;
using platform::linux_backend::LinuxFileSystem;

// How the backend learns about mounts: both ways, or one of them alone.
struct MountKnowledge
{
    // Doubles as the name of the row's folder under the test's dir, so it must be unique and hold
    // no slash.
    const char *name;
    bool useMountIds;
    bool mountTable;
};
const MountKnowledge kKnowledge[] = {
    {"mount identities and the mount table", true, true},
    {"the mount table alone", false, true},
    {"mount identities alone", true, false},
};

// The table is switched off by pointing mountInfo at a path that does not exist, so reading it
// fails. For {false, true} mountInfo keeps its default and only useMountIds changes.
FileSystemOptions optionsFor(const MountKnowledge &knowledge)
{
    FileSystemOptions options;
    options.useMountIds = knowledge.useMountIds;
    if (!knowledge.mountTable)
        options.mountInfo = "/nonexistent/mountinfo";
    return options;
}

class MountTest : public ::testing::Test
{
protected:
    fixture::TempDir dir;
};

// Builds a tmpfs, three folder bind mounts and one file bind mount inside TEMP, cleans once per
// row of kKnowledge, and checks the bind sources through their own paths outside TEMP. Reading
// them there shows a file lost through a mount even if the mount point itself survived.
TEST_F(MountTest, MountsInsideTempStayUntouchedAndUncounted)
{
    EXPECT_PASSED_IN_MOUNT_NAMESPACE(mountns::run([&] {
        for (const MountKnowledge &knowledge : kKnowledge) {
            SCOPED_TRACE(knowledge.name);
            // Nothing is unmounted between rows, so each row works under a base folder of its own.
            const fs::path base = dir / knowledge.name;
            const fs::path temp = base / "temp";
            const fs::path outside = base / "outside";
            const fs::path homes = base / "homes";
            writeFile(outside / "precious.txt", "outside");
            writeFile(outside / "sub" / "more.txt", "outside");
            writeFile(outside / "single.txt", "outside");
            writeFile(homes / "user" / "thesis.txt", "mine");
            writeFile(temp / "plain.txt");
            writeFile(temp / "plain-dir" / "x.txt");
            writeFile(temp / "holder" / "a.txt", "held");
            // A file can only be bind mounted over an existing file, so this empty one is the
            // target for single.txt below.
            writeFile(temp / "bound-file.txt", "");
            fs::create_directories(temp / "holder" / "deep" / "er" / "bind");
            fs::create_directories(temp / "bind");
            fs::create_directories(temp / "homes");
            ASSERT_TRUE(mountns::mountTmpfs(temp / "ram"));
            // Written after the mount, so that it lands on the tmpfs and not in the folder hidden
            // beneath it.
            writeFile(temp / "ram" / "on-tmpfs.txt", "ram");
            // Source and target share one file system, so the device number is the same on both
            // sides and cannot reveal the boundary.
            ASSERT_TRUE(mountns::bindMount(outside, temp / "bind"));
            ASSERT_TRUE(mountns::bindMount(outside, temp / "holder" / "deep" / "er" / "bind"));
            ASSERT_TRUE(mountns::bindMount(homes, temp / "homes"));
            ASSERT_TRUE(mountns::bindMount(outside / "single.txt", temp / "bound-file.txt"));

            fake::Environment env;
            env.variables[L"TEMP"] = platform::wideFromPath(temp);
            env.home = homes / "user";
            fake::Installed<platform::EnvironmentServices> envGuard(env);
            // Declared before its guard, so it is destroyed after the guard has gone.
            LinuxFileSystem files(optionsFor(knowledge));
            fake::Installed<platform::FileSystemServices> filesGuard(files);

            const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

            // plain.txt and plain-dir make 2: a folder removed whole counts once, without its
            // x.txt. The holder folder adds nothing, since the mount deep inside keeps it in
            // place.
            EXPECT_EQ(result.deletedCount, 2);
            EXPECT_FALSE(fs::exists(temp / "plain.txt"));
            EXPECT_FALSE(fs::exists(temp / "plain-dir"));
            EXPECT_EQ(readFile(outside / "precious.txt"), std::string("outside"));
            EXPECT_EQ(readFile(outside / "sub" / "more.txt"), std::string("outside"));
            EXPECT_EQ(readFile(outside / "single.txt"), std::string("outside"));
            EXPECT_EQ(readFile(homes / "user" / "thesis.txt"), std::string("mine"));
            EXPECT_EQ(readFile(temp / "ram" / "on-tmpfs.txt"), std::string("ram"));
            EXPECT_TRUE(fs::exists(temp / "bound-file.txt"));
            EXPECT_TRUE(fs::is_directory(temp / "holder" / "deep" / "er" / "bind"));
            // Only the table tells, before anything goes, that a mount lies deep inside.
            if (knowledge.mountTable) {
                EXPECT_EQ(readFile(temp / "holder" / "a.txt"), std::string("held"));
            }
        }
    }));
}

// A TEMP that is itself the root of a mount is refused; a folder inside a
// mount is an ordinary TEMP.
TEST_F(MountTest, MountRootAsTempIsSkipped)
{
    EXPECT_PASSED_IN_MOUNT_NAMESPACE(mountns::run([&] {
        for (const MountKnowledge &knowledge : kKnowledge) {
            SCOPED_TRACE(knowledge.name);
            const fs::path base = dir / knowledge.name;
            ASSERT_TRUE(mountns::mountTmpfs(base / "ram"));
            writeFile(base / "ram" / "keep.txt", "ram");
            writeFile(base / "ram" / "inner" / "junk.tmp");
            writeFile(base / "source" / "keep.txt", "source");
            fs::create_directories(base / "bind");
            ASSERT_TRUE(mountns::bindMount(base / "source", base / "bind"));

            fake::Environment env;
            env.home = base / "home";
            fake::Installed<platform::EnvironmentServices> envGuard(env);
            LinuxFileSystem files(optionsFor(knowledge));
            fake::Installed<platform::FileSystemServices> filesGuard(files);

            // The two roots differ in kind: ram is a file system of its own, while bind has the
            // same device number as its parent folder.
            for (const fs::path &root : {base / "ram", base / "bind"}) {
                SCOPED_TRACE(root.string());
                // The environment is already installed here; each clean is expected to see the
                // value set just before it.
                env.variables[L"TEMP"] = platform::wideFromPath(root);
                const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();
                // The refused root must be reported exactly once and as it was given, and nothing
                // else may be listed.
                EXPECT_EQ(result.skippedRoots, std::vector<fs::path>{root});
                EXPECT_EQ(result.deletedCount, 0);
            }
            EXPECT_EQ(readFile(base / "ram" / "keep.txt"), std::string("ram"));
            EXPECT_EQ(readFile(base / "source" / "keep.txt"), std::string("source"));

            env.variables[L"TEMP"] = platform::wideFromPath(base / "ram" / "inner");
            const OptimizerCore::CleanTempResult inner = OptimizerCore::cleanTemp();
            EXPECT_TRUE(inner.skippedRoots.empty());
            // The 1 is junk.tmp. It also proves that the earlier run with ram as TEMP did not
            // descend into inner, or there would be nothing left to count.
            EXPECT_EQ(inner.deletedCount, 1);
        }
    }));
}

// The system's temp folders, with the real environment and backend: TEMP and
// TMPDIR unset means /tmp. Both are tmpfs mounts here, as they often are.
TEST_F(MountTest, SystemTempFoldersAreCleanedWithTheRealEnvironment)
{
    EXPECT_PASSED_IN_MOUNT_NAMESPACE(mountns::run([&] {
        // Covers the real folder for this namespace, so the clean below meets only what the test
        // writes. Mode 1777 is the usual one for a shared temp folder: writable by everybody, with
        // the sticky bit.
        ASSERT_TRUE(mountns::mountTmpfs("/tmp", "mode=1777"));
        ASSERT_TRUE(mountns::mountTmpfs("/var/tmp", "mode=1777"));
        ::unsetenv("TEMP");
        ::unsetenv("TMPDIR");
        struct Row
        {
            // The raw value given to TEMP; folder is the place expected to be cleaned for it.
            const char *temp; // none: unset
            fs::path folder;
        };
        // /tmp and /var/tmp are mount roots here and still have to be cleaned, unlike the roots in
        // the test above. The last row checks that a trailing slash does not hide that the path is
        // /tmp. The build row must follow the /var/tmp row: its folder outlives its own clean and
        // would otherwise be one more entry there, making 3.
        const Row rows[] = {
            {nullptr, "/tmp"},
            {"/var/tmp", "/var/tmp"},
            {"/var/tmp/build", "/var/tmp/build"},
            {"/tmp/", "/tmp"},
        };
        for (const Row &row : rows) {
            SCOPED_TRACE(row.temp ? row.temp : "TEMP unset");
            if (row.temp)
                ::setenv("TEMP", row.temp, 1);
            else
                ::unsetenv("TEMP");
            // Written anew for each row, because the first and last rows clean the same folder and
            // each must find its own two entries.
            writeFile(row.folder / "junk.tmp");
            writeFile(row.folder / "session" / "state");

            const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

            EXPECT_TRUE(result.skippedRoots.empty());
            // junk.tmp and session make 2; the state file goes with its folder and is not counted
            // apart.
            EXPECT_EQ(result.deletedCount, 2);
            EXPECT_FALSE(fs::exists(row.folder / "junk.tmp"));
            EXPECT_FALSE(fs::exists(row.folder / "session"));
        }
    }));
}

} // namespace
