#include "processes_linux.h"

#include "fd.h"
#include "proc_parse.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

namespace platform::linux_backend {

namespace {

// A killed process is gone only once its memory is freed, which takes a
// moment for a large one; "ended" is not claimed before that.
constexpr std::int64_t kKillWaitMs = 2000;
// Without a pidfd there is nothing to wait on, only /proc to look at again.
constexpr long kLookAgainNs = 10'000'000;
constexpr std::uint32_t kKernelThread = 0x00200000; // PF_KTHREAD

// The raw system calls: glibc gained wrappers only in 2.36.
int pidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

int pidfdSendSignal(int pidfd, int signal)
{
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    (void)pidfd;
    (void)signal;
    errno = ENOSYS;
    return -1;
#endif
}

std::int64_t nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// A pidfd turns readable when its process has exited, reaped or not.
bool exitedWithin(int pidfd, std::int64_t waitMs)
{
    const std::int64_t deadline = nowMs() + waitMs;
    for (;;) {
        pollfd entry{pidfd, POLLIN, 0};
        const std::int64_t left = std::clamp<std::int64_t>(deadline - nowMs(), 0, INT_MAX);
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0)
            return (entry.revents & (POLLIN | POLLHUP)) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

enum class Target {
    Endable,
    Gone,
    Other,        // the PID names a process that started at another time
    Untouchable,  // a kernel thread: it takes no signals from us
    Exited,       // a zombie: dead already, it stays listed until its parent reaps it
};

Target targetOf(const std::string &procRoot, std::uint32_t pid, std::uint64_t startTime)
{
    const std::string path = procRoot + "/" + std::to_string(pid) + "/stat";
    char buffer[1024];
    auto text = readSmallFile(AT_FDCWD, path.c_str(), buffer, sizeof buffer);
    auto stat = text ? parseStat(*text) : std::nullopt;
    if (!stat)
        return Target::Gone;
    if (stat->startTime != startTime)
        return Target::Other;
    if (stat->flags & kKernelThread)
        return Target::Untouchable;
    if (stat->state == 'Z' || stat->state == 'X')
        return Target::Exited;
    return Target::Endable;
}

EndResult refusal(Target target)
{
    switch (target) {
    case Target::Other:
        return EndResult::NotSameProcess;
    case Target::Exited:
        return EndResult::NotEnded;
    case Target::Endable:
    case Target::Gone:
    case Target::Untouchable:
        break;
    }
    return EndResult::Refused;
}

// The PID the pidfd's process has in the namespace of the procfs at procRoot;
// empty once it is reaped, 0 when that namespace cannot see it.
std::optional<std::uint64_t> pinnedPid(const std::string &procRoot, int pidfd)
{
    const std::string path = procRoot + "/self/fdinfo/" + std::to_string(pidfd);
    char buffer[512];
    auto text = readSmallFile(AT_FDCWD, path.c_str(), buffer, sizeof buffer);
    return text ? findKeyedValue(*text, "Pid") : std::nullopt;
}

// Whether the procfs at procRoot numbers processes as this process's own
// namespace does; a procfs of another namespace names others by the same PIDs.
bool procfsIsOurs(const std::string &procRoot)
{
    char target[32];
    const ssize_t length = ::readlink((procRoot + "/self").c_str(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const auto self = parseUnsigned(target);
    return self && *self == static_cast<std::uint64_t>(::getpid());
}

bool goneWithin(const std::string &procRoot, std::uint32_t pid, std::uint64_t startTime, std::int64_t waitMs)
{
    const std::int64_t deadline = nowMs() + waitMs;
    for (;;) {
        if (targetOf(procRoot, pid, startTime) != Target::Endable)
            return true;
        if (nowMs() >= deadline)
            return false;
        timespec pause{0, kLookAgainNs};
        ::nanosleep(&pause, nullptr);
    }
}

// The plain calls, for kernels without pidfds or filters that forbid them. The
// PID is looked at again right before each signal; a newcomer could take it
// only in the moment between the look and the signal.
EndResult endWithoutPidfd(const std::string &procRoot, std::uint32_t pid, std::uint64_t startTime,
                          std::uint32_t graceMs)
{
    if (!procfsIsOurs(procRoot))
        return EndResult::Refused;
    const Target target = targetOf(procRoot, pid, startTime);
    if (target != Target::Endable)
        return refusal(target);
    const auto process = static_cast<pid_t>(pid);
    if (::kill(process, SIGTERM) != 0)
        return EndResult::Refused;
    if (goneWithin(procRoot, pid, startTime, graceMs))
        return EndResult::Ended;
    if (targetOf(procRoot, pid, startTime) != Target::Endable)
        return EndResult::Ended;
    ::kill(process, SIGKILL);
    return goneWithin(procRoot, pid, startTime, kKillWaitMs) ? EndResult::Ended : EndResult::NotEnded;
}

} // namespace

EndResult LinuxProcesses::endProcess(std::uint32_t pid, std::uint64_t startTime, std::uint32_t graceMs)
{
    // PID 1 drops, from its own namespace, every signal it has no handler
    // for, SIGKILL included: it would still be there after any attempt.
    if (pid <= 1 || pid > INT_MAX)
        return EndResult::Refused;

    // A pidfd pins the process: whatever the PID names later, signals through
    // it reach this process or none.
    UniqueFd pidfd(pidfdOpen(static_cast<pid_t>(pid)));
    if (!pidfd) {
        if (errno == ENOSYS || errno == EPERM)
            return endWithoutPidfd(m_procRoot, pid, startTime, graceMs);
        return EndResult::Refused; // gone already, or no descriptor to spare
    }

    // Pinned as the PID the listing showed, before and after stat is read: in
    // between the PID cannot have passed on, so stat was this process's.
    if (pinnedPid(m_procRoot, pidfd.get()) != pid)
        return EndResult::Refused;
    const Target target = targetOf(m_procRoot, pid, startTime);
    if (pinnedPid(m_procRoot, pidfd.get()) != pid)
        return EndResult::Refused;
    if (target != Target::Endable)
        return refusal(target);

    // Asked first, so that a program that saves its work on SIGTERM gets to.
    if (pidfdSendSignal(pidfd.get(), SIGTERM) != 0)
        return EndResult::Refused; // not ours to signal
    if (exitedWithin(pidfd.get(), graceMs))
        return EndResult::Ended;
    pidfdSendSignal(pidfd.get(), SIGKILL);
    return exitedWithin(pidfd.get(), kKillWaitMs) ? EndResult::Ended : EndResult::NotEnded;
}

} // namespace platform::linux_backend
