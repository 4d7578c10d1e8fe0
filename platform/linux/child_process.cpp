/*
 * Starts programs without a shell in three ways: waited for up to a limit, detached for good, or
 * with their standard output collected. Each way resolves the first word to an executable path and
 * builds an argument array pointing into the caller's words. The waited and collecting ways share
 * one posix_spawn helper and stay the child's parent, so they have to reap it. The detached way
 * forks twice instead and learns through a pipe whether the exec worked. Failures come back as
 * values, with no error text.
 */
#include "child_process.h"

#include "fd.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>
#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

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

// The regular-file test is needed because access with X_OK also succeeds on a folder that may be
// entered. stat follows symbolic links, so a link to a program counts.
bool isExecutableFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Follows the shell's convention: a child that exits with 3 gives 3, one ended by SIGKILL (9)
// gives 128 + 9 = 137.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

// Shared by runChild and its reaper thread through a shared_ptr, because after a time-out the
// thread outlives the call. done and exitCode are touched only with mutex held.
struct ChildState
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int exitCode = 1;
};

// Ties the init and destroy calls together. Destroying is allowed only after a successful init,
// hence m_ok, and a copy would destroy the same object twice.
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

// The result borrows the strings, so words must outlive it and stay unchanged. {"ls", "-l"} gives
// three entries, the last being the null pointer that exec needs to find the end.
std::vector<char *> argumentVector(const std::vector<std::string> &words)
{
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (const std::string &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts the program with its standard streams on /dev/null, or its output on
// outputFd when that is given, and nothing else of ours open; -1 on failure.
pid_t spawn(const std::string &program, std::vector<char *> &argv, int outputFd)
{
    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok())
        return -1;
    for (int fd = 0; fd <= 2; ++fd) {
        // The duplicate made on descriptor 1 does not inherit close-on-exec, so it survives the
        // exec while the pipe's original descriptor closes there.
        if (fd == 1 && outputFd >= 0)
            ::posix_spawn_file_actions_adddup2(actions.get(), outputFd, 1);
        else
            ::posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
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
        return -1;
    return pid;
}

// Gives the raw wait status, or -1 when there is none: on an error, and with WNOHANG also while
// the child still runs. A raw 0 means a normal exit with code 0, so callers must compare with -1,
// not with zero.
int waitFor(pid_t pid, int options)
{
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(pid, &status, options);
    while (got < 0 && errno == EINTR);
    return got == pid ? status : -1;
}

// The grandchild side of startDetached: only async-signal-safe calls, for the
// process it forked from had other threads.
[[noreturn]] void execDetached(const char *program, char *const *argv, int devNull, int reportFd)
{
    // An exec resets caught signals but leaves ignored ones ignored, so each is set to default
    // here. This has to precede the unblocking below, or a pending signal could still run one of
    // our handlers in the child.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (devNull >= 0) {
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(devNull, fd);
    }
    // Whatever of ours is still open without CLOEXEC stays with us.
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
#endif
    ::execve(program, argv, environ);
    // Saved first, since the write may change errno. _exit then skips the exit handlers and stdio
    // buffers copied from the parent.
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

} // namespace

// A name with a slash is taken as a path and not searched for. With PATH "/a::/b", the name "tool"
// is tried as /a/tool, ./tool and /b/tool, an empty entry standing for the current folder.
std::string findProgram(const std::string &program)
{
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos)
        return isExecutableFile(program) ? program : std::string();

    const char *path = std::getenv("PATH");
    std::string search = path ? path : "/bin:/usr/bin";
    std::size_t start = 0;
    // Equality is allowed so that an empty last entry counts: for "/a:" the second round starts at
    // 3, the size, and tries the current folder.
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

    std::vector<char *> argv = argumentVector(words);
    const pid_t pid = spawn(program, argv, -1);
    if (pid < 0)
        return outcome;
    outcome.started = true;

    auto state = std::make_shared<ChildState>();
    // Captures by value, because the thread may run on after runChild has returned and its locals
    // are gone.
    auto reap = [pid, state] {
        int status = 0;
        pid_t got;
        do
            got = ::waitpid(pid, &status, 0);
        while (got < 0 && errno == EINTR);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        // done is set even when waitpid fails, so the waiter is released at once and sees exit
        // code 1.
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
            // Gives 0 while the child runs, which matches neither test below. The check comes
            // before the deadline test, so even a time-out of 0 looks once.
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
    // The predicate covers a child that ended before the wait began, and spurious wake-ups. Both
    // branches must join or detach the thread, since destroying a joinable one terminates the
    // process.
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

StartOutcome startDetached(const std::vector<std::string> &words)
{
    const std::string program = words.empty() ? std::string() : findProgram(words.front());
    if (program.empty())
        return StartOutcome::NoProgram;
    // Everything the forked side needs is prepared before the fork, because allocating memory
    // there could deadlock on a lock another thread held.
    std::vector<char *> argv = argumentVector(words);
    UniqueFd devNull = openAt(AT_FDCWD, "/dev/null", O_RDWR);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return StartOutcome::Failed;
    UniqueFd reportRead(ends[0]);
    UniqueFd reportWrite(ends[1]);

    // Blocked across the forks, so no handler of ours runs in the children.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        // The middle process only makes the program an orphan, which the
        // system then reaps.
        ::setsid();
        // Forked after setsid, the grandchild belongs to the new session without leading it, so
        // opening a terminal does not make that its controlling one.
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            execDetached(program.c_str(), argv.data(), devNull.get(), reportWrite.get());
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Our own copy of the write end has to go before the read below, which would otherwise wait
    // for an end of file that cannot come.
    reportWrite.reset();
    if (child < 0)
        return StartOutcome::Failed;
    // Short, since the middle process exits right after its fork. Its code 1 says that the second
    // fork failed.
    const int status = waitFor(child, 0);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return StartOutcome::Failed;

    // The report pipe closes at the exec; an errno arrives when it failed.
    int error = 0;
    ssize_t got;
    do
        got = ::read(reportRead.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    return got == 0 ? StartOutcome::Started : StartOutcome::Failed;
}

std::optional<std::string> readOutputOf(const std::vector<std::string> &words, std::uint32_t timeoutMs,
                                        std::size_t maxBytes)
{
    const std::string program = words.empty() ? std::string() : findProgram(words.front());
    if (program.empty())
        return std::nullopt;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    UniqueFd outputRead(ends[0]);
    UniqueFd outputWrite(ends[1]);
    std::vector<char *> argv = argumentVector(words);
    const pid_t pid = spawn(program, argv, outputWrite.get());
    // Closed here so that end of file arrives once the child's side has closed its copies.
    outputWrite.reset();
    if (pid < 0)
        return std::nullopt;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string output;
    bool complete = false;
    // Going over the limit ends the loop without complete being set. With maxBytes 4096, output of
    // exactly 4096 bytes is read on to its end, but one more byte leads to the kill and no result.
    while (!complete && output.size() <= maxBytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready{outputRead.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break;
        char chunk[4096];
        const ssize_t got = ::read(outputRead.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            complete = got == 0;
        else
            output.append(chunk, static_cast<std::size_t>(got));
    }
    // End of file can come before the exit, so the status is polled until the deadline. Without
    // end of file, -1 goes straight to the kill.
    int status = complete ? waitFor(pid, WNOHANG) : -1;
    while (complete && status == -1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        status = waitFor(pid, WNOHANG);
    }
    if (status == -1) {
        ::kill(pid, SIGKILL);
        // Blocks until the killed child is reaped, so it does not remain as a zombie.
        waitFor(pid, 0);
        return std::nullopt;
    }
    if (!complete || output.size() > maxBytes || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

} // namespace platform::linux_backend
