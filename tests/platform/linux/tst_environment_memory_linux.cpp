/*
 * Checks the environment and the memory and disk services against values set by the test itself or
 * read separately from the system. Environment cases set variables through scoped objects and then
 * ask the platform service, so each answer depends on what the loop has just put in place. Memory
 * and disk cases compare the live service with /proc/meminfo and statvfs, then point a separate
 * instance at a temporary folder where exact numbers are known. Live figures that can move between
 * two readings get a tolerance; fixed ones are compared exactly.
 */
#include "linux_test_support.h"

#include "platform/environment.h"
#include "platform/linux/memory_disk_linux.h"
#include "platform/memory_disk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <pwd.h>
#include <sys/statvfs.h>

using namespace linuxtest;

namespace {

TEST(LinuxEnvironment, TempVariableWithinTheLengthRule)
{
    struct Case
    {
        const char *name;
        std::optional<std::string> value;
        std::wstring expected;
    };
    // The longest accepted value has 32766 characters; one more gives an empty answer, not a cut
    // one. Unset and empty look the same to the caller. The two bytes c3 a9 must come back as the
    // single character U+00E9.
    const Case cases[] = {
        {"set", std::string("/var/tmp/work"), L"/var/tmp/work"},
        {"unset", std::nullopt, L""},
        {"empty", std::string(), L""},
        {"longest", std::string(32766, 'a'), std::wstring(32766, L'a')},
        {"too long", std::string(32767, 'a'), L""},
        {"non-ASCII", std::string("/tmp/caf\xc3\xa9"), L"/tmp/caf\u00e9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv temp("TEMP", c.value);
        // TMPDIR is set to a different path so that a fallback would show up: with TEMP unset the
        // answer must stay empty.
        ScopedEnv tmpdir("TMPDIR", std::string("/never/consulted"));
        EXPECT_EQ(platform::environment().variable(L"TEMP"), c.expected);
    }
}

// TEMP, else TMPDIR, else /tmp; the bytes as they are.
TEST(LinuxEnvironment, UserTempFolder)
{
    struct Case
    {
        const char *name;
        std::optional<std::string> temp, tmpdir;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"TEMP", std::string("/var/tmp/work"), std::string("/srv/tmp"), "/var/tmp/work"},
        {"TEMP not UTF-8", std::string("/tmp/caf\xe9"), std::nullopt, "/tmp/caf\xe9"},
        {"TEMP relative", std::string("tmp"), std::string("/srv/tmp"), "tmp"},
        {"TMPDIR when TEMP is unset", std::nullopt, std::string("/srv/tmp"), "/srv/tmp"},
        {"TMPDIR when TEMP is empty", std::string(), std::string("/srv/tmp"), "/srv/tmp"},
        {"/tmp when neither is set", std::nullopt, std::nullopt, "/tmp"},
        {"/tmp when both are empty", std::string(), std::string(), "/tmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv temp("TEMP", c.temp);
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        const std::optional<std::filesystem::path> folder = platform::environment().userTempFolder();
        // Stops this test before the optional is dereferenced below.
        ASSERT_TRUE(folder);
        // Native strings are compared because path equality works by elements and would accept a
        // doubled slash. The lone byte e9 must also survive unconverted.
        EXPECT_EQ(folder->native(), c.expected.native());
    }
}

// The homes from HOME and from the user database, every account's home, the
// system's folders and its temp folders.
TEST(LinuxEnvironment, ProtectedPlaces)
{
    ScopedEnv home("HOME", std::string("/home/fixture-user"));
    const platform::ProtectedPlaces places = platform::environment().protectedPlaces();
    auto has = [](const std::vector<std::filesystem::path> &list, const std::filesystem::path &p) {
        return std::find(list.begin(), list.end(), p) != list.end();
    };
    EXPECT_TRUE(has(places.homes, "/home/fixture-user"));
    // getpwuid may return static storage that later user database calls overwrite, so the entry is
    // used before the getpwent loop starts.
    const passwd *self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(has(places.homes, self->pw_dir));
    ::setpwent();
    while (const passwd *account = ::getpwent()) {
        SCOPED_TRACE(account->pw_name);
        EXPECT_TRUE(has(places.homes, account->pw_dir));
    }
    ::endpwent();
    for (const char *folder : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/proc",
                               "/root", "/run", "/sbin", "/snap", "/srv", "/sys", "/usr", "/var"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(has(places.systemFolders, folder));
    }
    // The fixed list above cannot name every library folder a distribution may have, so each root
    // entry whose name starts with "lib" is looked up too.
    for (const auto &entry : std::filesystem::directory_iterator("/")) {
        if (entry.path().filename().string().rfind("lib", 0) == 0) {
            EXPECT_TRUE(has(places.systemFolders, entry.path())) << entry.path();
        }
    }
    // Whole vectors are compared, so an extra folder or a changed order fails as well.
    EXPECT_EQ(places.tempFolders, (std::vector<std::filesystem::path>{"/tmp", "/var/tmp"}));
}

TEST(LinuxEnvironment, NoWindowsDirectoryAndHomeFromHomeOrPasswd)
{
    EXPECT_FALSE(platform::environment().systemTempFolder());

    {
        ScopedEnv home("HOME", std::string("/home/fixture-user"));
        EXPECT_EQ(platform::environment().homeDirectory(), std::filesystem::path("/home/fixture-user"));
    }
    {
        // Without HOME the answer comes from the user database, looked up here by the real user
        // id.
        ScopedEnv home("HOME", std::nullopt);
        const passwd *entry = ::getpwuid(::getuid());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(platform::environment().homeDirectory(), std::filesystem::path(entry->pw_dir));
    }
}

TEST(LinuxMemoryDisk, MemoryMatchesMeminfo)
{
    auto status = platform::memoryDisk().memoryStatus();
    ASSERT_TRUE(status);
    auto totalKb = statusValue("/proc/meminfo", "MemTotal");
    auto availKb = statusValue("/proc/meminfo", "MemAvailable");
    ASSERT_TRUE(totalKb && availKb);
    // The kB figures in meminfo are units of 1024 bytes.
    EXPECT_EQ(status->totalPhys, *totalKb * 1024);
    // Available memory moves while we look; it stays within a few percent.
    EXPECT_NEAR(static_cast<double>(status->availPhys), static_cast<double>(*availKb * 1024),
                0.03 * static_cast<double>(status->totalPhys));
    EXPECT_LE(status->availPhys, status->totalPhys);
    // The load is the used share in whole percent, rounded down. It is worked out from the figures
    // in the same status, so it can be compared exactly although memory use moves.
    EXPECT_EQ(status->memoryLoad, (status->totalPhys - status->availPhys) * 100 / status->totalPhys);
}

TEST(LinuxMemoryDisk, FixtureMeminfoAndMissingFile)
{
    TempDir proc;
    ASSERT_TRUE(proc.valid());
    // MemFree differs widely from MemAvailable on purpose. The right line gives (8000000 -
    // 2000000) * 100 / 8000000 = 75, while MemFree would give 99.
    writeFile(proc / "meminfo", "MemTotal:        8000000 kB\nMemFree:  100 kB\nMemAvailable:    2000000 kB\n");
    platform::linux_backend::LinuxMemoryDisk fixture(proc.path().string());
    auto status = fixture.memoryStatus();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->totalPhys, 8000000ull * 1024);
    EXPECT_EQ(status->availPhys, 2000000ull * 1024);
    EXPECT_EQ(status->memoryLoad, 75u);

    // A missing source must give no answer at all, not a status filled with zeros.
    platform::linux_backend::LinuxMemoryDisk missing((proc / "nowhere").string(), (proc / "nowhere").string());
    EXPECT_FALSE(missing.memoryStatus());
    EXPECT_FALSE(missing.systemDiskSpace());
}

TEST(LinuxMemoryDisk, SystemDiskMatchesStatvfs)
{
    auto space = platform::memoryDisk().systemDiskSpace();
    struct statvfs truth {};
    ASSERT_EQ(::statvfs("/", &truth), 0);
    ASSERT_TRUE(space);
    // The block counts of statvfs are in units of f_frsize, not f_bsize.
    const std::uint64_t unit = truth.f_frsize;
    EXPECT_EQ(space->totalBytes, truth.f_blocks * unit);
    // Other writers on the volume may move the free figures a little.
    const double slack = 0.001 * static_cast<double>(space->totalBytes);
    // f_bavail leaves out blocks reserved for privileged users and f_bfree includes them, hence
    // the order checked below.
    EXPECT_NEAR(static_cast<double>(space->freeToCaller), static_cast<double>(truth.f_bavail * unit), slack);
    EXPECT_NEAR(static_cast<double>(space->totalFree), static_cast<double>(truth.f_bfree * unit), slack);
    EXPECT_LE(space->freeToCaller, space->totalFree);
    EXPECT_LE(space->totalFree, space->totalBytes);
}

} // namespace
