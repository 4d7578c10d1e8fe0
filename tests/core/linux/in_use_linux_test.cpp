// What "in use" means on Linux: open in any process, or a socket or FIFO.

#include "core/fixture.h"
#include "core/optimizer_core.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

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

// A child that holds the file open on its standard input until it is stopped.
class Holder
{
public:
    explicit Holder(const fs::path &file)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
        char sleeper[] = "sleep";
        char seconds[] = "30";
        char *argv[] = {sleeper, seconds, nullptr};
        if (posix_spawnp(&m_pid, "sleep", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Holder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    // True once the child's descriptor table shows the file.
    bool waitUntilHolding(const fs::path &file) const
    {
        if (m_pid <= 0)
            return false;
        const fs::path fd0 = fs::path("/proc") / std::to_string(m_pid) / "fd" / "0";
        for (int i = 0; i < 200; ++i) {
            std::error_code ec;
            if (fs::equivalent(fd0, file, ec))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t m_pid = -1;
};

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
    Holder holder(temp / "job" / "log.txt");
    ASSERT_TRUE(holder.waitUntilHolding(temp / "job" / "log.txt"));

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

} // namespace
