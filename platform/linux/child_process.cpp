#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

extern char **environ;

namespace platform::linux_backend {

namespace {

bool isExecutableFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

struct ChildState
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int exitCode = 1;
};

class SpawnFileActions
{
public:
    SpawnFileActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnFileActions()
    {
        if (m_ok)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnFileActions(const SpawnFileActions &) = delete;
    SpawnFileActions &operator=(const SpawnFileActions &) = delete;

    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t *get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok = false;
};

class SpawnAttributes
{
public:
    SpawnAttributes() { m_ok = ::posix_spawnattr_init(&m_attributes) == 0; }
    ~SpawnAttributes()
    {
        if (m_ok)
            ::posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;

    bool ok() const { return m_ok; }
    posix_spawnattr_t *get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
    bool m_ok = false;
};

} // namespace

std::string findProgram(const std::string &program)
{
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos)
        return isExecutableFile(program) ? program : std::string();

    const char *path = std::getenv("PATH");
    std::string search = path ? path : "/bin:/usr/bin";
    std::size_t start = 0;
    while (start <= search.size()) {
        std::size_t end = search.find(':', start);
        if (end == std::string::npos)
            end = search.size();
        std::string dir = search.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (isExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

ChildOutcome runChild(const std::vector<std::string> &words, std::uint32_t timeoutMs)
{
    ChildOutcome outcome;
    // Checked up front: a failed exec may otherwise surface as exit code 127.
    const std::string program = words.empty() ? std::string() : findProgram(words.front());
    if (program.empty())
        return outcome;

    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (const std::string &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);

    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok())
        return outcome;
    for (int fd = 0; fd <= 2; ++fd)
        ::posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
#endif
    // Worker threads may block signals; the child starts with none blocked or caught.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(attributes.get(), &none);
    ::posix_spawnattr_setsigdefault(attributes.get(), &all);
    ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ) != 0)
        return outcome;
    outcome.started = true;

    auto state = std::make_shared<ChildState>();
    auto reap = [pid, state] {
        int status = 0;
        pid_t got;
        do
            got = ::waitpid(pid, &status, 0);
        while (got < 0 && errno == EINTR);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->exitCode = got == pid ? exitCodeOf(status) : 1;
        state->ended.notify_all();
    };

    std::thread reaper;
    try {
        reaper = std::thread(reap);
    } catch (const std::system_error &) {
        // No thread to spare: poll through the wait; a child outliving it
        // then stays a zombie until this process ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        for (;;) {
            pid_t got = ::waitpid(pid, &status, WNOHANG);
            if (got == pid) {
                outcome.finished = true;
                outcome.exitCode = exitCodeOf(status);
                return outcome;
            }
            if (got < 0 && errno != EINTR)
                return outcome;
            if (std::chrono::steady_clock::now() >= deadline)
                return outcome;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->done; })) {
        outcome.finished = true;
        outcome.exitCode = state->exitCode;
        lock.unlock();
        reaper.join();
    } else {
        lock.unlock();
        reaper.detach(); // reaps the child whenever it ends
    }
    return outcome;
}

} // namespace platform::linux_backend
