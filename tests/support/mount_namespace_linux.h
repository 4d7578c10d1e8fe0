#pragma once

// Runs part of a test in a forked child with a private mount namespace, so the
// tmpfs and bind mounts it makes never reach the machine and vanish with the
// child. The child's assertion failures print as usual and fail its exit
// status. Linux only; needs root.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace mountns {

enum class Outcome { Passed, Failed, Skipped };

inline constexpr int kSkipStatus = 77;

// Inside the body: ends the child as skipped, with the reason printed.
[[noreturn]] inline void skip(const std::string &reason)
{
    std::printf("skipped inside the mount namespace: %s\n", reason.c_str());
    std::fflush(nullptr);
    _exit(kSkipStatus);
}

inline Outcome run(const std::function<void()> &body)
{
    if (::geteuid() != 0)
        return Outcome::Skipped;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return Outcome::Failed;
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            skip("no private mount namespace here");
        body();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipStatus)
        return Outcome::Skipped;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::Passed : Outcome::Failed;
}

inline bool mountTmpfs(const std::filesystem::path &where, const char *options = "mode=0755")
{
    std::filesystem::create_directories(where);
    return ::mount("none", where.c_str(), "tmpfs", 0, options) == 0;
}

// A folder, or a file, seen a second time at `where`.
inline bool bindMount(const std::filesystem::path &what, const std::filesystem::path &where)
{
    return ::mount(what.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

} // namespace mountns

// The three lines every namespace test ends with.
#define EXPECT_PASSED_IN_MOUNT_NAMESPACE(outcome)                                                                 \
    do {                                                                                                         \
        const mountns::Outcome veyraOutcome = (outcome);                                                         \
        if (veyraOutcome == mountns::Outcome::Skipped)                                                           \
            GTEST_SKIP() << "needs root and a private mount namespace (unshare --mount --propagation private)";   \
        EXPECT_EQ(veyraOutcome, mountns::Outcome::Passed) << "the failures inside the namespace are printed above"; \
    } while (false)
