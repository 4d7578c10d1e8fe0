#include "linux_test_support.h"

#include "platform/linux/proc_parse.h"
#include "platform/linux/processes_linux.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <memory>
#include <vector>

using namespace linuxtest;
using platform::EndResult;
using platform::linux_backend::LinuxProcesses;

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

// Exit codes of a probe that never got to the call.
constexpr int kNoFilter = 250;
constexpr int kNoNamespace = 251;
constexpr std::uint32_t kKernelThread = 0x00200000;
// Above the kernel's PID_MAX_LIMIT: no process can ever have it.
constexpr std::uint32_t kNoSuchPid = (1u << 22) + 1;

// How a process ended, as an exit code: its own, or 128 plus the signal.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

std::optional<platform::linux_backend::StatFields> statOf(pid_t pid, std::string &text)
{
    text = readFile("/proc/" + std::to_string(pid) + "/stat");
    return platform::linux_backend::parseStat(text);
}

std::uint64_t startTimeOf(pid_t pid)
{
    std::string text;
    auto stat = statOf(pid, text);
    return stat ? stat->startTime : 0;
}

char stateOf(pid_t pid)
{
    std::string text;
    auto stat = statOf(pid, text);
    return stat ? stat->state : '-';
}

// What a child does when asked to end.
enum class OnTerm {
    Default,    // the default action ends it
    Save,       // writes its work to the save file, then exits 0
    SaveSlowly, // the same after 300 ms of work
    Ignore,
};

// Set before forking; the signal handler of the child reads its own copy.
const char *g_savePath = nullptr;
bool g_saveSlowly = false;

void saveAndExit(int)
{
    if (g_saveSlowly) {
        timespec work{0, 300'000'000};
        ::nanosleep(&work, nullptr);
    }
    const int fd = ::open(g_savePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        static const char saved[] = "saved";
        (void)!::write(fd, saved, sizeof saved - 1);
        ::close(fd);
    }
    ::_exit(0);
}

// In a forked child: only async-signal-safe calls. Tells readyFd once the
// handler is in place, so nothing is sent before the child can take it.
[[noreturn]] void becomeTarget(OnTerm onTerm, int readyFd)
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onTerm == OnTerm::Ignore ? SIG_IGN : onTerm == OnTerm::Default ? SIG_DFL : saveAndExit;
    ::sigaction(SIGTERM, &action, nullptr);
    (void)!::write(readyFd, "r", 1);
    ::close(readyFd);
    for (;;)
        ::pause();
}

struct Pipe
{
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    void closeRead()
    {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
    template <class T>
    bool receive(T &value)
    {
        closeWrite();
        return ::read(read, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    }
};

// A child of the test's own, ready for the request; null when it could not be started.
std::unique_ptr<Child> startChild(OnTerm onTerm)
{
    Pipe ready;
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeTarget(onTerm, ready.write);
    auto child = std::make_unique<Child>(pid);
    char byte = 0;
    if (pid < 0 || !ready.receive(byte))
        return nullptr;
    return child;
}

// The init of a new PID namespace, started through a middle process that
// stays outside it and exits with what became of the init: its exit code, or
// 128 plus the signal that ended it.
struct NamespaceInit
{
    std::unique_ptr<Child> middle;
    pid_t init = 0;
};

NamespaceInit startNamespaceInit(OnTerm onTerm)
{
    Pipe ready;
    Pipe report;
    const pid_t middle = ::fork();
    if (middle == 0) {
        if (::unshare(CLONE_NEWPID) != 0)
            ::_exit(kNoNamespace);
        const pid_t init = ::fork();
        if (init == 0)
            becomeTarget(onTerm, ready.write);
        char byte = 0;
        ::close(ready.write);
        if (init < 0 || ::read(ready.read, &byte, 1) != 1)
            ::_exit(kNoNamespace);
        (void)!::write(report.write, &init, sizeof init);
        int status = 0;
        ::waitpid(init, &status, 0);
        ::_exit(exitCodeOf(status));
    }
    NamespaceInit started;
    started.middle = std::make_unique<Child>(middle);
    if (middle < 0 || !report.receive(started.init))
        started.init = 0;
    return started;
}

// Runs one call in a forked probe under a seccomp filter: with forbidSignals
// any attempt to send a signal kills the probe (SIGSYS) before the signal
// leaves; with noPidfds pidfd_open fails as on a kernel without it. The
// probe's exit code is the call's result.
template <class Call>
int probe(bool forbidSignals, bool noPidfds, Call call)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<sock_filter> filter{
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        auto answer = [&](long number, std::uint32_t action) {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1));
            filter.push_back(BPF_STMT(BPF_RET | BPF_K, action));
        };
        if (noPidfds)
            answer(SYS_pidfd_open, SECCOMP_RET_ERRNO | ENOSYS);
        if (forbidSignals) {
            for (long number : {SYS_kill, SYS_tkill, SYS_tgkill, SYS_rt_sigqueueinfo, SYS_rt_tgsigqueueinfo,
                                SYS_pidfd_send_signal})
                answer(number, SECCOMP_RET_KILL_PROCESS);
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
        if (kAuditArch == 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            || ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
            ::_exit(kNoFilter);
        ::_exit(static_cast<int>(call()));
    }
    return Child(pid).reap();
}

std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGSYS ? "the probe tried to send a signal"
                                          : "the probe died of signal " + std::to_string(WTERMSIG(status));
    return "the probe exited with " + std::to_string(WEXITSTATUS(status));
}

// The call's result, or a failure that says what went wrong instead.
::testing::AssertionResult probeAnswered(int status, EndResult expected)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == static_cast<int>(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(status) << ", expected result " << static_cast<int>(expected);
}

bool filterUnavailable(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == kNoFilter; }

enum class Target { Child, NamespaceInit, Zombie, NoSuchPid };

// What became of the target.
enum class After {
    Saved,        // exited 0 after writing its save file
    EndedByTerm,
    EndedByKill,
    Untouched,    // still running, nothing saved
    StillZombie,
    Nothing,      // there was no process
};

struct EndCase
{
    const char *name;
    Target target;
    OnTerm onTerm;
    std::uint32_t graceMs;
    bool staleStamp;
    EndResult result;
    After after;
};

void PrintTo(const EndCase &c, std::ostream *out) { *out << c.name; }

// Every case that expects nothing to be sent runs with signals forbidden.
bool sendsNothing(const EndCase &c)
{
    return c.after == After::Untouched || c.after == After::StillZombie || c.after == After::Nothing;
}

const EndCase kEndCases[] = {
    // A grace of 10 s that the process never needs: the call returns as soon as it is gone.
    {"EndsOnTheRequest", Target::Child, OnTerm::Default, 10000, false, EndResult::Ended, After::EndedByTerm},
    {"SavesOnTheRequest", Target::Child, OnTerm::Save, 10000, false, EndResult::Ended, After::Saved},
    {"SavesSlowlyWithinTheGrace", Target::Child, OnTerm::SaveSlowly, 10000, false, EndResult::Ended, After::Saved},
    {"IgnoresTheRequestAndIsKilled", Target::Child, OnTerm::Ignore, 200, false, EndResult::Ended, After::EndedByKill},
    {"PidNowAnotherProcess", Target::Child, OnTerm::Save, 200, true, EndResult::NotSameProcess, After::Untouched},
    {"ZombieIsNotEnded", Target::Zombie, OnTerm::Default, 200, false, EndResult::NotEnded, After::StillZombie},
    {"NoSuchProcess", Target::NoSuchPid, OnTerm::Default, 200, false, EndResult::Refused, After::Nothing},
    // From an ancestor namespace an init takes the request only through a
    // handler; SIGKILL reaches it regardless.
    {"NamespaceInitDropsTheRequestAndIsKilled", Target::NamespaceInit, OnTerm::Default, 200, false,
     EndResult::Ended, After::EndedByKill},
    {"NamespaceInitSavesOnTheRequest", Target::NamespaceInit, OnTerm::Save, 10000, false, EndResult::Ended,
     After::Saved},
};

enum class Pidfds { Used, Unavailable };

class EndProcess : public ::testing::TestWithParam<std::tuple<EndCase, Pidfds>>
{
};

TEST_P(EndProcess, ReportsWhatBecameOfTheProcess)
{
    const EndCase &c = std::get<0>(GetParam());
    const bool noPidfds = std::get<1>(GetParam()) == Pidfds::Unavailable;
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    const std::string savePath = (dir / "work.txt").string();
    g_savePath = savePath.c_str();
    g_saveSlowly = c.onTerm == OnTerm::SaveSlowly;

    std::unique_ptr<Child> child;
    NamespaceInit namespaceInit;
    pid_t target = 0;
    switch (c.target) {
    case Target::Child:
        child = startChild(c.onTerm);
        ASSERT_TRUE(child);
        target = child->pid();
        break;
    case Target::NamespaceInit:
        if (::geteuid() != 0)
            GTEST_SKIP() << "a PID namespace needs root";
        namespaceInit = startNamespaceInit(c.onTerm);
        if (namespaceInit.init == 0)
            GTEST_SKIP() << "no new PID namespace can be made here";
        target = namespaceInit.init;
        break;
    case Target::Zombie: {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(3);
        child = std::make_unique<Child>(pid);
        siginfo_t info{};
        // Waits for the exit and leaves it unreaped.
        ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
        target = pid;
        break;
    }
    case Target::NoSuchPid:
        target = static_cast<pid_t>(kNoSuchPid);
        break;
    }
    ASSERT_GT(target, 0);
    const std::uint64_t start = c.target == Target::NoSuchPid ? 1 : startTimeOf(target);
    ASSERT_NE(start, 0u);
    const std::uint64_t expectedStart = c.staleStamp ? start + 1 : start;

    const int status = probe(sendsNothing(c), noPidfds, [&] {
        return LinuxProcesses().endProcess(static_cast<std::uint32_t>(target), expectedStart, c.graceMs);
    });
    if (filterUnavailable(status))
        GTEST_SKIP() << "seccomp filters are not available here";
    EXPECT_TRUE(probeAnswered(status, c.result));

    switch (c.after) {
    case After::Saved:
    case After::EndedByTerm:
    case After::EndedByKill: {
        int ended = 0;
        if (c.target == Target::NamespaceInit) {
            const int middle = namespaceInit.middle->reap();
            ASSERT_TRUE(WIFEXITED(middle));
            ended = WEXITSTATUS(middle);
        } else {
            ended = exitCodeOf(child->reap());
        }
        const int expected = c.after == After::Saved         ? 0
                             : c.after == After::EndedByTerm ? 128 + SIGTERM
                                                             : 128 + SIGKILL;
        EXPECT_EQ(ended, expected);
        EXPECT_EQ(readFile(savePath), c.after == After::Saved ? "saved" : "");
        break;
    }
    case After::Untouched:
        EXPECT_TRUE(child->running());
        EXPECT_EQ(stateOf(target), 'S');
        EXPECT_FALSE(fs::exists(savePath));
        break;
    case After::StillZombie:
        EXPECT_EQ(stateOf(target), 'Z');
        EXPECT_EQ(WEXITSTATUS(child->reap()), 3);
        break;
    case After::Nothing:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndProcess,
    ::testing::Combine(::testing::ValuesIn(kEndCases), ::testing::Values(Pidfds::Used, Pidfds::Unavailable)),
    [](const ::testing::TestParamInfo<EndProcess::ParamType> &testCase) {
        return std::string(std::get<0>(testCase.param).name)
            + (std::get<1>(testCase.param) == Pidfds::Used ? "_Pidfd" : "_NoPidfd");
    });

// Without this the refusal tests could not fail: a probe that does send
// something must die for it.
TEST(EndProcessProbe, CatchesASignalBeforeItLeaves)
{
    auto child = startChild(OnTerm::Save);
    ASSERT_TRUE(child);
    const std::uint64_t start = startTimeOf(child->pid());
    for (bool noPidfds : {false, true}) {
        SCOPED_TRACE(noPidfds ? "without pidfds" : "with pidfds");
        const int status = probe(true, noPidfds, [&] {
            return LinuxProcesses().endProcess(static_cast<std::uint32_t>(child->pid()), start, 200);
        });
        if (filterUnavailable(status))
            GTEST_SKIP() << "seccomp filters are not available here";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << describe(status);
        EXPECT_TRUE(child->running());
    }
}

// Processes that are never the test's own: refused before anything could be
// sent, and the probe makes sure nothing is.
TEST(EndProcessRefusal, RefusesPidOneKernelThreadsAndImpossiblePids)
{
    struct Refusal
    {
        const char *what;
        std::uint32_t pid;
    };
    std::vector<Refusal> refusals{{"PID 0", 0}, {"PID 1", 1}, {"above INT_MAX", std::uint32_t(INT_MAX) + 1}};
    std::string text;
    auto kthreadd = statOf(2, text);
    if (kthreadd && (kthreadd->flags & kKernelThread))
        refusals.push_back({"kernel thread (PID 2)", 2});
    else
        std::printf("PID 2 is no kernel thread here; that case is left out\n");

    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const std::uint64_t start = refusal.pid == 0 || refusal.pid > INT_MAX ? 1 : startTimeOf(pid_t(refusal.pid));
        ASSERT_NE(start, 0u);
        for (bool noPidfds : {false, true}) {
            SCOPED_TRACE(noPidfds ? "without pidfds" : "with pidfds");
            const int status = probe(true, noPidfds,
                                     [&] { return LinuxProcesses().endProcess(refusal.pid, start, 200); });
            if (filterUnavailable(status))
                GTEST_SKIP() << "seccomp filters are not available here";
            EXPECT_TRUE(probeAnswered(status, EndResult::Refused));
        }
    }
}

// Runs init as the first process of a new PID namespace and answers its exit
// code; kNoNamespace when it cannot be made.
template <class Init>
int asNamespaceInit(Init init)
{
    const pid_t outer = ::fork();
    if (outer == 0) {
        if (::unshare(CLONE_NEWPID) != 0)
            ::_exit(kNoNamespace);
        const pid_t first = ::fork();
        if (first == 0)
            ::_exit(init());
        int status = 0;
        ::waitpid(first, &status, 0);
        ::_exit(exitCodeOf(status));
    }
    return exitCodeOf(Child(outer).reap());
}

// The call made from inside a namespace was refused and sent nothing.
::testing::AssertionResult refusedFromInside(int code)
{
    if (code == static_cast<int>(EndResult::Refused))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (code == 128 + SIGSYS ? "the probe tried to send a signal"
                                                                  : "exit code " + std::to_string(code));
}

// What a program in a container sees: its namespace's init is PID 1, and that
// init drops every signal from inside its namespace that it has no handler
// for, SIGKILL included. Refused, with nothing sent.
TEST(EndProcessRefusal, RefusesTheInitOfItsOwnNamespace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a PID and a mount namespace need root";
    const int code = asNamespaceInit([] {
        const pid_t member = ::fork();
        if (member == 0) {
            // Its own /proc, numbered as its namespace numbers processes.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
                ::_exit(kNoNamespace);
            const std::uint64_t start = startTimeOf(1);
            ::_exit(exitCodeOf(probe(true, false, [&] { return LinuxProcesses().endProcess(1, start, 200); })));
        }
        int status = 0;
        ::waitpid(member, &status, 0);
        return exitCodeOf(status);
    });
    if (code == kNoNamespace)
        GTEST_SKIP() << "no new PID and mount namespace can be made here";
    if (code == kNoFilter)
        GTEST_SKIP() << "seccomp filters are not available here";
    EXPECT_TRUE(refusedFromInside(code));
}

// A program started in a new PID namespace without a /proc of its own sees
// the outer namespace's numbers, while the PIDs it passes to the kernel are
// its own namespace's. Here the number of the test's child names a bystander
// in the inner namespace: nothing may reach either.
TEST(EndProcessRefusal, RefusesAPidThatItsOwnNamespaceNumbersDifferently)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a PID namespace needs root";
    auto child = startChild(OnTerm::Save);
    ASSERT_TRUE(child);
    const pid_t number = child->pid();
    const std::uint64_t start = startTimeOf(number);
    ASSERT_NE(start, 0u);
    constexpr int kBystanderEnded = 200;

    for (bool noPidfds : {false, true}) {
        SCOPED_TRACE(noPidfds ? "without pidfds" : "with pidfds");
        const int code = asNamespaceInit([&] {
            // The next PID of this namespace: the number the test's child has outside.
            const std::string last = std::to_string(number - 1);
            const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::write(fd, last.data(), last.size()) != static_cast<ssize_t>(last.size()))
                ::_exit(kNoNamespace);
            ::close(fd);
            const pid_t bystander = ::fork();
            if (bystander == 0) {
                for (;;)
                    ::pause();
            }
            if (bystander != number)
                ::_exit(kNoNamespace);
            const int status = probe(true, noPidfds, [&] {
                return LinuxProcesses().endProcess(static_cast<std::uint32_t>(number), start, 200);
            });
            const bool bystanderAlive = ::waitpid(bystander, nullptr, WNOHANG) == 0;
            ::kill(bystander, SIGKILL);
            ::waitpid(bystander, nullptr, 0);
            return bystanderAlive ? exitCodeOf(status) : kBystanderEnded;
        });
        if (code == kNoNamespace)
            GTEST_SKIP() << "no PID namespace with a chosen next PID can be made here";
        if (code == kNoFilter)
            GTEST_SKIP() << "seccomp filters are not available here";
        EXPECT_NE(code, kBystanderEnded) << "the bystander was ended";
        EXPECT_TRUE(refusedFromInside(code));
        EXPECT_TRUE(child->running());
    }
}

} // namespace
