// What "in use" means on Linux: open, mapped or run by any process, a
// process's working or root folder, a socket or FIFO; and what another user
// owns is never ours to remove.

#include "core/fixture.h"
#include "core/optimizer_core.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using fixture::writeFile;

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A child of the test, killed and reaped when the test is done with it.
struct OwnChild
{
    pid_t pid = -1;
    OwnChild() = default;
    OwnChild(const OwnChild &) = delete;
    OwnChild &operator=(const OwnChild &) = delete;
    ~OwnChild()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// A sleep the test starts and stops, run from where the case wants it, in
// the working folder it wants, and holding a file open on its standard input
// where one is given.
class Sleeper
{
public:
    Sleeper(fs::path program, fs::path workFolder, fs::path input = {})
        : m_program(std::move(program)), m_workFolder(std::move(workFolder)), m_input(std::move(input))
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, m_workFolder.c_str());
        if (!m_input.empty())
            posix_spawn_file_actions_addopen(&actions, 0, m_input.c_str(), O_RDONLY, 0);
        std::string path = m_program.string();
        char seconds[] = "30";
        char *argv[] = {path.data(), seconds, nullptr};
        if (posix_spawn(&m_child.pid, path.c_str(), &actions, nullptr, argv, environ) != 0)
            m_child.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    // True once /proc shows the program running where it should, not the
    // copy of this test it was spawned from.
    bool waitUntilRunning() const
    {
        if (m_child.pid <= 0)
            return false;
        const fs::path proc = fs::path("/proc") / std::to_string(m_child.pid);
        for (int i = 0; i < 200; ++i) {
            std::error_code a, b, c;
            if (fs::equivalent(proc / "exe", m_program, a) && fs::equivalent(proc / "cwd", m_workFolder, b)
                && (m_input.empty() || fs::equivalent(proc / "fd" / "0", m_input, c)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    fs::path m_program, m_workFolder, m_input;
    OwnChild m_child;
};

// A forked child that made the folder its root and waits to be killed.
class Jailed
{
public:
    explicit Jailed(const fs::path &jail)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_child.pid = ::fork();
        if (m_child.pid == 0) {
            const char ok = ::chroot(jail.c_str()) == 0 && ::chdir("/") == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 'n';
        m_jailed = m_child.pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    bool jailed() const { return m_jailed; }

private:
    OwnChild m_child;
    bool m_jailed = false;
};

// The file mapped into this process, its descriptor closed at once: only the
// mapping holds it.
class Mapped
{
public:
    explicit Mapped(const fs::path &file)
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        void *at = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        m_at = at == MAP_FAILED ? nullptr : at;
    }
    ~Mapped()
    {
        if (m_at)
            ::munmap(m_at, 4096);
    }
    Mapped(const Mapped &) = delete;
    Mapped &operator=(const Mapped &) = delete;
    bool mapped() const { return m_at != nullptr; }

private:
    void *m_at = nullptr;
};

fs::path sleepProgram()
{
    for (const char *candidate : {"/bin/sleep", "/usr/bin/sleep"}) {
        if (fs::exists(candidate))
            return fs::canonical(candidate);
    }
    return {};
}

class LinuxInUseTest : public ::testing::Test
{
protected:
    LinuxInUseTest() : m_guard(env)
    {
        temp = dir / "temp";
        fs::create_directories(temp);
        env.variables[L"TEMP"] = platform::wideFromPath(temp);
        env.home = dir / "home";
    }

    fixture::TempDir dir;
    fs::path temp;
    fake::Environment env;

private:
    fake::Installed<platform::EnvironmentServices> m_guard;
};

TEST_F(LinuxInUseTest, FileOpenInAnotherProcessStays)
{
    writeFile(temp / "job" / "log.txt", "being written");
    writeFile(temp / "job" / "done.txt");
    Sleeper holder(sleepProgram(), dir.path(), temp / "job" / "log.txt");
    ASSERT_TRUE(holder.waitUntilRunning());

    EXPECT_EQ(OptimizerCore::cleanTemp().deletedCount, 0);
    EXPECT_EQ(fixture::readFile(temp / "job" / "log.txt"), std::string("being written"));
    EXPECT_FALSE(fs::exists(temp / "job" / "done.txt"));
}

TEST_F(LinuxInUseTest, SocketsAndFifosAreNeverRemoved)
{
    ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
    fs::create_directory(temp / "session-dir");
    ASSERT_EQ(::mkfifo((temp / "session-dir" / "ctl").c_str(), 0600), 0);
    writeFile(temp / "session-dir" / "state");

    // A listening socket's file is not among /proc/*/fd, so only its type keeps it.
    Fd sock(::socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_GE(sock.get(), 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = (temp / "agent.sock").string();
    ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(::bind(sock.get(), reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    writeFile(temp / "ordinary.txt");

    EXPECT_EQ(OptimizerCore::cleanTemp().deletedCount, 1);
    EXPECT_TRUE(fs::is_fifo(temp / "pipe"));
    EXPECT_TRUE(fs::is_socket(temp / "agent.sock"));
    EXPECT_TRUE(fs::is_fifo(temp / "session-dir" / "ctl"));
    EXPECT_FALSE(fs::exists(temp / "session-dir" / "state"));
    EXPECT_FALSE(fs::exists(temp / "ordinary.txt"));
}

// Each row puts something a process uses into TEMP beside a loose file: what
// is used stays with the folders holding it, the loose file goes.
TEST_F(LinuxInUseTest, WhatProcessesUseStaysWithItsFolders)
{
    struct Row
    {
        const char *name;
        std::vector<fs::path> stays;
        std::vector<fs::path> goes;
        std::function<std::shared_ptr<void>()> hold; // null: the case cannot run here
    };
    const fs::path sleep = sleepProgram();
    ASSERT_FALSE(sleep.empty());
    const std::vector<Row> rows{
        {"running program", {temp / "bin" / "sleeper", temp / "bin"}, {temp / "bin" / "notes.txt"},
         [&]() -> std::shared_ptr<void> {
             fs::create_directories(temp / "bin");
             fs::copy_file(sleep, temp / "bin" / "sleeper");
             writeFile(temp / "bin" / "notes.txt");
             auto running = std::make_shared<Sleeper>(temp / "bin" / "sleeper", dir.path());
             return running->waitUntilRunning() ? running : nullptr;
         }},
        // The folder stays; what nobody uses in it goes, as Windows would have it.
        {"working folder", {temp / "work"}, {temp / "work" / "notes.txt"},
         [&]() -> std::shared_ptr<void> {
             writeFile(temp / "work" / "notes.txt");
             auto working = std::make_shared<Sleeper>(sleep, temp / "work");
             return working->waitUntilRunning() ? working : nullptr;
         }},
        {"memory-mapped file", {temp / "lib" / "data.bin", temp / "lib"}, {temp / "lib" / "notes.txt"},
         [&]() -> std::shared_ptr<void> {
             writeFile(temp / "lib" / "data.bin", std::string(8192, 'm'));
             writeFile(temp / "lib" / "notes.txt");
             auto mapped = std::make_shared<Mapped>(temp / "lib" / "data.bin");
             return mapped->mapped() ? mapped : nullptr;
         }},
        // A root folder is a whole system to whatever runs in it.
        {"root folder", {temp / "jail" / "etc" / "config", temp / "jail" / "notes.txt"}, {},
         [&]() -> std::shared_ptr<void> {
             writeFile(temp / "jail" / "etc" / "config");
             writeFile(temp / "jail" / "notes.txt");
             if (::geteuid() != 0)
                 return nullptr;
             auto jailed = std::make_shared<Jailed>(temp / "jail");
             return jailed->jailed() ? jailed : nullptr;
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(temp / "loose.txt");
        if (std::shared_ptr<void> held = row.hold()) {
            const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

            EXPECT_EQ(result.deletedCount, 1);
            EXPECT_FALSE(fs::exists(temp / "loose.txt"));
            for (const fs::path &kept : row.stays)
                EXPECT_TRUE(fs::exists(kept)) << kept.string();
            for (const fs::path &gone : row.goes)
                EXPECT_FALSE(fs::exists(gone)) << gone.string();
        } else {
            std::printf("not run here (needs root to make a root folder): %s\n", row.name);
        }
        fs::remove_all(temp);
        fs::create_directories(temp);
    }
}

// A shared temp folder: only what the user running the clean owns goes,
// links and folders included, wherever it lies.
TEST_F(LinuxInUseTest, OnlyEntriesOfTheRunningUserGo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    const uid_t other = 65534;
    fs::permissions(temp, fs::perms::all | fs::perms::sticky_bit);
    writeFile(temp / "mine.txt");
    writeFile(temp / "my-dir" / "inner.txt");
    writeFile(temp / "theirs.txt", "theirs");
    writeFile(temp / "their-dir" / "inner.txt", "theirs");
    writeFile(temp / "their-dir" / "mine-inside.txt");
    writeFile(temp / "my-mixed" / "theirs.txt", "theirs");
    writeFile(temp / "my-mixed" / "mine.txt");
    fs::create_symlink(temp / "mine.txt", temp / "their-link");
    ASSERT_EQ(::chown((temp / "theirs.txt").c_str(), other, other), 0);
    ASSERT_EQ(::chown((temp / "their-dir").c_str(), other, other), 0);
    ASSERT_EQ(::chown((temp / "their-dir" / "inner.txt").c_str(), other, other), 0);
    ASSERT_EQ(::chown((temp / "my-mixed" / "theirs.txt").c_str(), other, other), 0);
    ASSERT_EQ(::lchown((temp / "their-link").c_str(), other, other), 0);

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_EQ(result.deletedCount, 2); // mine.txt, my-dir
    EXPECT_FALSE(fs::exists(temp / "mine.txt"));
    EXPECT_FALSE(fs::exists(temp / "my-dir"));
    EXPECT_EQ(fixture::readFile(temp / "theirs.txt"), std::string("theirs"));
    EXPECT_EQ(fixture::readFile(temp / "their-dir" / "inner.txt"), std::string("theirs"));
    EXPECT_TRUE(fs::exists(temp / "their-dir" / "mine-inside.txt")); // not entered
    EXPECT_EQ(fixture::readFile(temp / "my-mixed" / "theirs.txt"), std::string("theirs"));
    EXPECT_FALSE(fs::exists(temp / "my-mixed" / "mine.txt"));
    EXPECT_TRUE(fs::is_symlink(temp / "their-link"));
}

} // namespace
