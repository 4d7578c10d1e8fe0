/*
 * Runs the Linux shell backend against real processes and real folders and checks what is left
 * afterwards. The first tests start hidden commands with a time limit, compare the outcome, and
 * watch /proc to see that a child outliving the wait is reaped. The Trash tests share a fixture
 * with a temporary root, a made-up mount table and files outside the Trash that must survive. They
 * fill Trash folders, point the environment at that root, and only then ask the shell to empty
 * them. Tests that need mounts or lowered limits do their work inside a mount namespace.
 */
#include "linux_test_support.h"

#include "platform/linux/shell_linux.h"
#include "platform/shell.h"
#include "support/deep_tree_linux.h"
#include "support/mount_namespace_linux.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <vector>

using namespace linuxtest;
using namespace std::chrono_literals;

namespace {

// The second field of stat is the command name in parentheses and may itself hold blanks or a
// parenthesis, so the search runs from the end. In "7 (a) b) S 1" the last ')' is followed by a
// blank and then the state, S, two places on. Text too short for that gives '\0'.
char processState(pid_t pid)
{
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

TEST(LinuxShell, HiddenCommandOutcomes)
{
    using platform::RunOutcome;
    struct Case
    {
        platform::Command command;
        RunOutcome outcome;
    };
    // A program that ran is Failed whether it ended with a non-zero status or by a signal;
    // NotStarted is kept for names that lead to no program, be it a bare name, a path or an empty
    // string.
    const Case cases[] = {
        {{"sh", {"-c", "exit 3"}}, RunOutcome::Failed},
        {{"true", {}}, RunOutcome::Succeeded},
        {{"false", {}}, RunOutcome::Failed},
        {{"sh", {"-c", "kill -KILL $$"}}, RunOutcome::Failed},
        // Arguments reach the program as words, never through a shell.
        {{"test", {"a b", "=", "a b"}}, RunOutcome::Succeeded},
        {{"test", {"$(id)", "=", "$(id)"}}, RunOutcome::Succeeded},
        {{"veyra-no-such-program", {"--flag"}}, RunOutcome::NotStarted},
        {{"./veyra-no-such-program", {}}, RunOutcome::NotStarted},
        {{"", {}}, RunOutcome::NotStarted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.program);
        EXPECT_EQ(platform::shell().runHidden(c.command, 5s), c.outcome);
    }
}

TEST(LinuxShell, HiddenCommandOutlivingItsWaitKeepsRunningAndIsReaped)
{
    // A sleep left over from elsewhere would spoil the count of one below, which is how the
    // child's pid is found.
    ASSERT_TRUE(childrenOfOurs("sleep").empty());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::shell().runHidden({"sleep", {"5"}}, 200ms), platform::RunOutcome::StillRunning);
    const auto waited = std::chrono::steady_clock::now() - begin;
    // The lower bound leaves 10 ms for timer slack. The upper one lies well under the 5 s the
    // child sleeps, so a call that waited for its end would fail here.
    EXPECT_GE(waited, 190ms);
    EXPECT_LT(waited, 2s);

    auto sleepers = childrenOfOurs("sleep");
    ASSERT_EQ(sleepers.size(), 1u);
    const pid_t sleeper = sleepers.front();
    EXPECT_NE(processState(sleeper), 'Z');

    // Ending it early: the backend must reap it, or it would linger as a zombie.
    ASSERT_EQ(::kill(sleeper, SIGTERM), 0);
    // A dead child keeps its /proc entry until its parent collects it, so the entry going away
    // shows more than death: it shows the wait was done.
    EXPECT_TRUE(waitUntil([&] { return !fs::exists("/proc/" + std::to_string(sleeper)); }, 2000ms))
        << "state " << processState(sleeper);
}

// A Trash fixture: files/, info/ and directorysizes with the given entry.
void fillTrash(const fs::path &trash, const std::string &entry)
{
    writeFile(trash / "files" / entry, "trashed");
    writeFile(trash / "info" / (entry + ".trashinfo"), "[Trash Info]\nPath=/x/" + entry + "\n");
    writeFile(trash / "directorysizes", "4096 1700000000 folder\n");
}

bool isEmptyDir(const fs::path &dir) { return fs::is_directory(dir) && fs::is_empty(dir); }

// Everything lives below one temporary root: the Trashes, the volumes, a fake proc folder, and
// outside/, whose two files stand for data that emptying must not reach. A test sets the
// environment and then builds its shell with shellWithVolumes.
class EmptyTrash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.valid());
        m_uid = std::to_string(::geteuid());
        writeFile(m_root / "outside" / "keep.txt", "keep me");
        writeFile(m_root / "outside" / "folder" / "inner.txt", "keep me too");
    }

    // Volumes of the fixture mount table, named as top folders below the root.
    platform::linux_backend::LinuxShell shellWithVolumes(const std::vector<std::string> &volumes)
    {
        // The backend takes its proc folder as an argument and finds the volumes in self/mounts
        // below it, so the machine's own mounts stay out of the test. With {"vol"} the table has
        // the proc line and one ext4 line whose second field is the folder vol below the root.
        std::string mounts = "proc /proc proc rw 0 0\n";
        for (const std::string &volume : volumes) {
            fs::create_directories(m_root / volume);
            mounts += "/dev/fixture " + (m_root / volume).string() + " ext4 rw 0 0\n";
        }
        writeFile(m_root / "proc" / "self" / "mounts", mounts);
        return platform::linux_backend::LinuxShell((m_root / "proc").string());
    }

    TempDir m_root;
    std::string m_uid;
};

TEST_F(EmptyTrash, EmptiesEveryTrashWithoutFollowingLinks)
{
    const fs::path home = m_root / "data" / "Trash";
    fillTrash(home, "a.txt");
    writeFile(home / "files" / "tree" / "sub" / "deep.txt", "x");
    writeFile(home / "files" / "readonly" / "locked.txt", "x");
    // Removing locked.txt needs write permission on its folder, not on the file. With only read
    // and execute here, an ordinary user gets it out only after the shell has widened the folder's
    // mode.
    fs::permissions(home / "files" / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_symlink(m_root / "outside" / "keep.txt", home / "files" / "file-link");
    fs::create_symlink(m_root / "outside" / "folder", home / "files" / "folder-link");

    fillTrash(m_root / "vol" / (".Trash-" + m_uid), "own.txt");
    fillTrash(m_root / "vol" / ".Trash" / m_uid, "shared.txt");
    // Without an option fs::permissions replaces the mode, so this is 1777: open to all users,
    // with the sticky bit that a shared .Trash must carry.
    fs::permissions(m_root / "vol" / ".Trash", fs::perms::all | fs::perms::sticky_bit);
    // Not sticky: not a valid shared Trash, left alone.
    fillTrash(m_root / "loose" / ".Trash" / m_uid, "stays.txt");
    fs::permissions(m_root / "loose" / ".Trash", fs::perms::all);
    // A Trash that is a link elsewhere is not followed.
    fillTrash(m_root / "outside" / "elsewhere", "stays-too.txt");
    fs::create_directories(m_root / "linked");
    fs::create_symlink(m_root / "outside" / "elsewhere", m_root / "linked" / (".Trash-" + m_uid));

    ScopedEnv dataHome("XDG_DATA_HOME", (m_root / "data").string());
    auto shell = shellWithVolumes({"vol", "loose", "linked"});
    EXPECT_TRUE(shell.emptyRecycleBin());

    for (const fs::path &trash : {home, m_root / "vol" / (".Trash-" + m_uid), m_root / "vol" / ".Trash" / m_uid}) {
        SCOPED_TRACE(trash.string());
        EXPECT_TRUE(isEmptyDir(trash / "files"));
        EXPECT_TRUE(isEmptyDir(trash / "info"));
        EXPECT_FALSE(fs::exists(trash / "directorysizes"));
    }
    EXPECT_EQ(readFile(m_root / "outside" / "keep.txt"), "keep me");
    EXPECT_EQ(readFile(m_root / "outside" / "folder" / "inner.txt"), "keep me too");
    EXPECT_TRUE(fs::exists(m_root / "loose" / ".Trash" / m_uid / "files" / "stays.txt"));
    EXPECT_TRUE(fs::exists(m_root / "outside" / "elsewhere" / "files" / "stays-too.txt"));
    EXPECT_TRUE(fs::exists(m_root / "outside" / "elsewhere" / "directorysizes"));

    // Emptying an empty Trash, or one that does not exist, succeeds too.
    EXPECT_TRUE(shell.emptyRecycleBin());
    ScopedEnv noTrash("XDG_DATA_HOME", (m_root / "no-data").string());
    EXPECT_TRUE(shell.emptyRecycleBin());
}

TEST_F(EmptyTrash, DefaultsToHomeDataFolderAndIgnoresRelativeDataHome)
{
    fillTrash(m_root / "home" / ".local" / "share" / "Trash", "b.txt");
    ScopedEnv home("HOME", (m_root / "home").string());
    // A relative path in this variable counts as unset, so the lookup falls back to .local/share
    // below HOME.
    ScopedEnv dataHome("XDG_DATA_HOME", std::string("relative/data"));
    auto shell = shellWithVolumes({});
    EXPECT_TRUE(shell.emptyRecycleBin());
    EXPECT_TRUE(isEmptyDir(m_root / "home" / ".local" / "share" / "Trash" / "files"));
    EXPECT_FALSE(fs::exists(m_root / "home" / ".local" / "share" / "Trash" / "directorysizes"));
}

TEST_F(EmptyTrash, LinkedFilesFolderIsAFailureAndItsTargetSurvives)
{
    const fs::path home = m_root / "data" / "Trash";
    fillTrash(home, "c.txt");
    fs::remove_all(home / "files");
    // files/ itself now points at outside/. Listing through it would put keep.txt up for deletion,
    // so the call has to give up on it and report failure.
    fs::create_symlink(m_root / "outside", home / "files");

    ScopedEnv dataHome("XDG_DATA_HOME", (m_root / "data").string());
    auto shell = shellWithVolumes({});
    EXPECT_FALSE(shell.emptyRecycleBin());
    EXPECT_EQ(readFile(m_root / "outside" / "keep.txt"), "keep me");
    EXPECT_TRUE(fs::is_symlink(home / "files"));
    // Whatever the link holds, its descriptions stay with it.
    EXPECT_TRUE(fs::exists(home / "info" / "c.txt.trashinfo"));
    EXPECT_FALSE(fs::exists(home / "directorysizes"));
}

// Describes a trashed entry the way a file manager does.
void describe(const fs::path &trash, const std::string &entry)
{
    writeFile(trash / "info" / (entry + ".trashinfo"), "[Trash Info]\nPath=/x/" + entry + "\n");
}

// A trashed folder can hold a mount point: what lies on the mount is not the
// Trash's, and neither the entry nor its description may go.
TEST_F(EmptyTrash, MountsInsideTheTrashStayWithTheirDescriptions)
{
    EXPECT_PASSED_IN_MOUNT_NAMESPACE(mountns::run([&] {
        const fs::path trash = m_root / "data" / "Trash";
        const fs::path files = trash / "files";
        writeFile(files / "plain.txt", "trashed");
        writeFile(files / "undescribed.txt", "trashed");
        writeFile(files / "holder" / "own.txt", "held");
        fs::create_directories(files / "bound");
        fs::create_directories(files / "holder" / "deep" / "mnt");
        for (const char *entry : {"plain.txt", "bound", "holder", "ram"})
            describe(trash, entry);
        describe(trash, "orphan");
        writeFile(trash / "directorysizes", "4096 1700000000 bound\n");
        // Three positions are covered: an entry that is itself a bind mount, a mount two levels
        // down in an ordinary entry, and a separate tmpfs. files/ram is not created here, so the
        // mount helper has to provide the folder.
        ASSERT_TRUE(mountns::bindMount(m_root / "outside", files / "bound"));
        ASSERT_TRUE(mountns::bindMount(m_root / "outside", files / "holder" / "deep" / "mnt"));
        ASSERT_TRUE(mountns::mountTmpfs(files / "ram"));
        writeFile(files / "ram" / "on-tmpfs.txt", "ram");

        ScopedEnv dataHome("XDG_DATA_HOME", (m_root / "data").string());
        auto shell = shellWithVolumes({});
        EXPECT_FALSE(shell.emptyRecycleBin()); // not everything could go

        EXPECT_EQ(readFile(m_root / "outside" / "keep.txt"), "keep me");
        EXPECT_EQ(readFile(m_root / "outside" / "folder" / "inner.txt"), "keep me too");
        // own.txt is an ordinary file beside the mount's parent, yet it stays: the mount has to be
        // found before anything in holder is deleted.
        EXPECT_EQ(readFile(files / "holder" / "own.txt"), "held");
        EXPECT_EQ(readFile(files / "ram" / "on-tmpfs.txt"), "ram");
        for (const char *entry : {"bound", "holder", "ram"}) {
            SCOPED_TRACE(entry);
            EXPECT_TRUE(fs::is_directory(files / entry));
            EXPECT_TRUE(fs::exists(trash / "info" / (std::string(entry) + ".trashinfo")));
        }
        EXPECT_FALSE(fs::exists(files / "plain.txt"));
        EXPECT_FALSE(fs::exists(files / "undescribed.txt"));
        EXPECT_FALSE(fs::exists(trash / "info" / "plain.txt.trashinfo"));
        EXPECT_FALSE(fs::exists(trash / "info" / "orphan.trashinfo"));
        EXPECT_FALSE(fs::exists(trash / "directorysizes"));
    }));
}

// 100,000 levels on a 64 KiB stack with 64 descriptors: the entry and then
// its description go, so the Trash ends empty and consistent.
TEST_F(EmptyTrash, DeepEntryGoesWholeAndThenItsDescription)
{
    EXPECT_PASSED_IN_MOUNT_NAMESPACE(mountns::run([&] {
        ASSERT_TRUE(mountns::mountTmpfs(m_root / "data"));
        const fs::path trash = m_root / "data" / "Trash";
        ASSERT_TRUE(deeptree::make(trash / "files" / "deep", 100000));
        describe(trash, "deep");
        // Both limits rule out the simple ways down. One descriptor kept open per level would run
        // out after some 64 of the 100,000 levels, and a recursion would need more than the 65,536
        // bytes of stack even at one byte a level. The limit is set after the tree is made, so it
        // binds only what follows.
        const rlimit few{64, 64};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);

        ScopedEnv dataHome("XDG_DATA_HOME", (m_root / "data").string());
        auto shell = shellWithVolumes({});
        bool emptied = false;
        ASSERT_TRUE(deeptree::runOnSmallStack([&] { emptied = shell.emptyRecycleBin(); }, 64 * 1024));

        EXPECT_TRUE(emptied);
        EXPECT_TRUE(isEmptyDir(trash / "files"));
        EXPECT_TRUE(isEmptyDir(trash / "info"));
    }));
}

// An entry that cannot go completely keeps its description; the others go
// with theirs.
TEST_F(EmptyTrash, HalfRemovedEntryKeepsItsDescription)
{
    EXPECT_PASSED_IN_MOUNT_NAMESPACE(mountns::run([&] {
        ASSERT_TRUE(mountns::mountTmpfs(m_root / "data"));
        const fs::path trash = m_root / "data" / "Trash";
        ASSERT_TRUE(deeptree::make(trash / "files" / "deep", 2000));
        fs::path bottom = trash / "files" / "deep";
        // The tree names each level d, so 2000 levels add 4000 characters. With
        // /data/Trash/files/deep (22) and /bottom.txt (11) that leaves 62 for the root before the
        // 4095 usable characters of PATH_MAX are spent; a much deeper tree could not be opened by
        // one path.
        for (int i = 0; i < 2000; ++i)
            bottom /= "d";
        writeFile(trash / "files" / "deep" / "top.txt", "trashed");
        writeFile(trash / "files" / "other.txt", "trashed");
        describe(trash, "deep");
        describe(trash, "other.txt");
        // The bottom file refuses to go: immutable, which tmpfs supports.
        {
            const int fd = ::open((bottom / "bottom.txt").c_str(), O_RDONLY);
            int flags = FS_IMMUTABLE_FL;
            const bool immutable = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            if (fd >= 0)
                ::close(fd);
            // Setting the flag takes a privilege and support in the filesystem. Without it the
            // whole entry would go and the expectations below would not hold.
            if (!immutable)
                mountns::skip("this tmpfs cannot make a file immutable");
        }

        ScopedEnv dataHome("XDG_DATA_HOME", (m_root / "data").string());
        auto shell = shellWithVolumes({});
        EXPECT_FALSE(shell.emptyRecycleBin());

        EXPECT_TRUE(fs::exists(bottom / "bottom.txt"));
        EXPECT_FALSE(fs::exists(trash / "files" / "deep" / "top.txt")); // emptied as far as it goes
        EXPECT_TRUE(fs::exists(trash / "info" / "deep.trashinfo"));
        EXPECT_FALSE(fs::exists(trash / "files" / "other.txt"));
        EXPECT_FALSE(fs::exists(trash / "info" / "other.txt.trashinfo"));
    }));
}

} // namespace
