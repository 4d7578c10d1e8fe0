/*
 * Exercises the Linux process backend in two settings: against the live kernel, using this process
 * and forked children whose behaviour is known, and against temporary folders laid out like /proc,
 * whose files are rewritten between readings. A typical test lists the processes, opens one by PID
 * and then compares the query's readings with figures obtained independently, by plain file reads,
 * clocks or hand-written numbers. Two ideas run through the tests: a process is identified by PID
 * plus start time, so a reused PID must not be mistaken for the old process, and a backend keeps
 * stat and io descriptors open between samples only within a budget. Live processes are polled
 * with a time limit, because a child reaches its expected state at a moment the test can't choose.
 */
#include "linux_test_support.h"

#include "platform/linux/processes_linux.h"
#include "platform/processes.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/statfs.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace linuxtest;

namespace {

constexpr long kTmpfsMagic = 0x01021994;

// One clock tick, the unit /proc counts processor time in (exact for 100 Hz).
std::chrono::microseconds tickLength()
{
    // At 100 ticks per second this gives 10,000 microseconds. The division is on integers, so a
    // rate that does not divide a million would lose its remainder.
    return std::chrono::microseconds(1'000'000 / ::sysconf(_SC_CLK_TCK));
}

// Lays out the line as the kernel does: the state is field 3, utime and stime are fields 14 and
// 15, the start time is field 22 and rss, counted in pages, is field 24. The name goes in
// unescaped, so a caller can plant spaces and parentheses in it to test the parser.
std::string statLine(std::uint32_t pid, const std::string &comm, std::uint64_t utime, std::uint64_t stime,
                     std::uint64_t start, std::uint64_t rss = 10)
{
    return std::to_string(pid) + " (" + comm + ") S 1 1 1 0 -1 4194304 10 0 0 0 " + std::to_string(utime) + " "
        + std::to_string(stime) + " 0 0 20 0 1 0 " + std::to_string(start) + " 1000 " + std::to_string(rss)
        + " 18446744073709551615\n";
}

// Keeps this thread busy until the process has used that much processor time.
void burnOwnCpu(long nanoseconds)
{
    // The clock covers the whole process, so time used by other threads would count towards the
    // target as well.
    timespec begin{}, now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &begin);
    // The nanosecond difference may be negative and the sum still comes out right: from 1.9 s to
    // 2.1 s it is 1,000,000,000 - 800,000,000 = 200,000,000.
    do
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    while ((now.tv_sec - begin.tv_sec) * 1000000000L + (now.tv_nsec - begin.tv_nsec) < nanoseconds);
}

// Field 22 of a real stat file, read the plain way.
std::uint64_t startTimeOf(pid_t pid)
{
    // The process must still have a stat file. With an empty text, rfind gives npos, adding 2
    // wraps round to 1, and substr throws.
    std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The name may itself contain spaces and parentheses, so counting starts after the last
    // closing one. Skipping two characters, the parenthesis and the space, makes the state, field
    // 3, the first word read.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    // Twenty words are read, fields 3 to 22, each overwriting the one before, so the start time is
    // what remains.
    for (int index = 3; index <= 22; ++index)
        fields >> field;
    return std::stoull(field);
}

// The result points into the caller's list and is valid only while that list lives unchanged; null
// means that the PID is not listed.
const platform::ProcessEntry *findPid(const std::vector<platform::ProcessEntry> &list, std::uint32_t pid)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const auto &entry) { return entry.pid == pid; });
    return it == list.end() ? nullptr : &*it;
}

// A child that waits for SIGKILL; after fork only async-signal-safe calls.
Child startSleeper()
{
    // A failed fork passes -1 on to the Child, which is why the tests check pid() before using it.
    pid_t pid = ::fork();
    if (pid == 0) {
        // pause() returns after a handled signal, so it is called again. Leaving the loop would
        // let the child run on into a second copy of the test.
        for (;;)
            ::pause();
    }
    return Child(pid);
}

// A child that keeps one processor busy until it is killed.
Child startSpinner()
{
    pid_t pid = ::fork();
    if (pid == 0) {
        // The volatile accesses count as side effects, so the compiler may neither drop the
        // endless loop nor assume that it ends.
        volatile unsigned long spins = 0;
        for (;;)
            spins = spins + 1;
    }
    return Child(pid);
}

// This process's descriptors that are open on /proc/PID/file.
std::vector<int> descriptorsOn(pid_t pid, const char *file)
{
    // Every entry in /proc/self/fd is a link named after the descriptor number and pointing at the
    // opened file, so comparing link targets finds descriptors the backend holds without asking
    // it.
    const std::string target = "/proc/" + std::to_string(pid) + "/" + file;
    std::vector<int> fds;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd", error)) {
        // A descriptor may be closed between listing and reading its link. The error then yields
        // an empty path, which matches no target, instead of an exception.
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable).string() == target)
            fds.push_back(std::stoi(entry.path().filename().string()));
    }
    // Directory order is not specified; sorting lets two results be compared directly.
    std::sort(fds.begin(), fds.end());
    return fds;
}

// The comparison is strict because the limit is one above the highest number allowed: with
// FD_SETSIZE at 1024, a limit of 1024 ends at descriptor 1023, still within select()'s range.
bool softLimitAboveFdSetSize()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > FD_SETSIZE;
}

TEST(LinuxProcesses, KeptDescriptorsReadTheSameProcessAcrossSamples)
{
    platform::linux_backend::LinuxProcesses backend;
    // One process needs two descriptors, one for stat and one for io.
    if (backend.descriptorBudget() < 2)
        GTEST_SKIP() << "the descriptor limit leaves no room for kept descriptors";
    Child spinner = startSpinner();
    ASSERT_GT(spinner.pid(), 0);
    const auto pid = static_cast<std::uint32_t>(spinner.pid());
    ASSERT_TRUE(waitUntil([&] { return readFile("/proc/" + std::to_string(pid) + "/stat").size() > 0; },
                          std::chrono::milliseconds(1000)));
    // The listing has to come before the query: a backend that has not listed a process reads it
    // by path and keeps nothing open for it.
    auto list = backend.listProcesses();
    ASSERT_TRUE(list);
    ASSERT_NE(findPid(*list, pid), nullptr);

    auto first = backend.openForQuery(pid);
    ASSERT_TRUE(first);
    const auto firstCpu = first->cpuTime();
    ASSERT_TRUE(firstCpu);
    EXPECT_EQ(first->startTime(), startTimeOf(spinner.pid()));
    const std::vector<int> stat = descriptorsOn(spinner.pid(), "stat");
    const std::vector<int> io = descriptorsOn(spinner.pid(), "io");
    ASSERT_EQ(stat.size(), 1u);
    ASSERT_EQ(io.size(), 1u);
    EXPECT_EQ(backend.heldDescriptorCount(), 2u);
    // Out of select()'s reach, where they crowd out no one else's descriptors.
    if (softLimitAboveFdSetSize()) {
        EXPECT_GE(stat.front(), FD_SETSIZE);
        EXPECT_GE(io.front(), FD_SETSIZE);
    }

    // Later samples read on through the same descriptors and see the time grow.
    std::optional<std::chrono::microseconds> laterCpu;
    // Each round samples as a regular user of the backend would, listing first and then opening
    // anew. Any missing reading makes the round fail and be tried again until the time is up.
    const bool advanced = waitUntil([&] {
        backend.listProcesses();
        auto later = backend.openForQuery(pid);
        if (!later || later->startTime() != startTimeOf(spinner.pid()) || !later->ioBytes()
            || !later->workingSetBytes())
            return false;
        laterCpu = later->cpuTime();
        // Processor time is reported in whole ticks, so growth is asked for in ticks too: 20 ms at
        // 100 Hz, little for a child that never stops spinning.
        return laterCpu && *laterCpu >= *firstCpu + tickLength() * 2;
    }, std::chrono::milliseconds(2000));
    EXPECT_TRUE(advanced);
    // Comparing the whole lists catches an additional descriptor as well as one that moved to
    // another number.
    EXPECT_EQ(descriptorsOn(spinner.pid(), "stat"), stat);
    EXPECT_EQ(descriptorsOn(spinner.pid(), "io"), io);
    EXPECT_EQ(backend.heldDescriptorCount(), 2u);
}

TEST(LinuxProcesses, KeptDescriptorsOfAnEndedChildGiveNothingAndAreDropped)
{
    platform::linux_backend::LinuxProcesses backend;
    if (backend.descriptorBudget() < 2)
        GTEST_SKIP() << "the descriptor limit leaves no room for kept descriptors";

    // Dropped by the next reading, or by the next listing.
    for (bool dropByListing : {false, true}) {
        SCOPED_TRACE(dropByListing ? "listing" : "reading");
        Child sleeper = startSleeper();
        ASSERT_GT(sleeper.pid(), 0);
        const pid_t pid = sleeper.pid();
        ASSERT_TRUE(waitUntil([&] { return readFile("/proc/" + std::to_string(pid) + "/stat").size() > 0; },
                              std::chrono::milliseconds(1000)));
        backend.listProcesses();
        ASSERT_TRUE(backend.openForQuery(static_cast<std::uint32_t>(pid)));
        ASSERT_EQ(descriptorsOn(pid, "stat").size(), 1u);
        // Only the sleeper's stat and io are held, although the listing before went through all
        // processes: listing alone keeps no descriptors, opening does.
        EXPECT_EQ(backend.heldDescriptorCount(), 2u);

        ::kill(pid, SIGKILL);
        // Reaping must come before the checks. A killed child that nobody has waited for stays in
        // /proc as a zombie and could still be listed and opened.
        sleeper.reap();
        if (dropByListing) {
            auto list = backend.listProcesses();
            ASSERT_TRUE(list);
            EXPECT_EQ(findPid(*list, static_cast<std::uint32_t>(pid)), nullptr);
        } else {
            EXPECT_FALSE(backend.openForQuery(static_cast<std::uint32_t>(pid)));
        }
        EXPECT_EQ(backend.heldDescriptorCount(), 0u);
        EXPECT_TRUE(descriptorsOn(pid, "stat").empty());
        EXPECT_TRUE(descriptorsOn(pid, "io").empty());
    }
}

TEST(LinuxProcesses, ProcessesBeyondTheDescriptorBudgetAreReadByPath)
{
    Child sleeper = startSleeper();
    ASSERT_GT(sleeper.pid(), 0);
    const pid_t child = sleeper.pid();
    ASSERT_TRUE(waitUntil([&] { return readFile("/proc/" + std::to_string(child) + "/stat").size() > 0; },
                          std::chrono::milliseconds(1000)));
    const pid_t self = ::getpid();

    // One budget with the number of descriptors expected on the child's two files. With a budget
    // of 3, self is opened first and takes two, the child's stat gets the last one, and its io is
    // read by path.
    struct Case
    {
        std::size_t budget;
        bool list;
        std::size_t childStat, childIo;
    };
    // Self takes two; the child gets what is left, or nothing when unlisted.
    const Case cases[] = {
        {2, true, 0, 0},
        {3, true, 1, 0},
        {4, true, 1, 1},
        {4, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget) + (c.list ? ", listed" : ", not listed"));
        platform::linux_backend::LinuxProcesses backend("/proc", c.budget);
        // The backend may grant less than was asked for. Skipping leaves the whole test, which
        // loses nothing that could still run, since the later cases ask for at least as much.
        if (backend.descriptorBudget() < c.budget)
            GTEST_SKIP() << "the descriptor limit leaves no room for kept descriptors";
        if (c.list)
            backend.listProcesses();
        // Twice: the second round reads through whatever the first one kept.
        for (int round = 0; round < 2; ++round) {
            // Self has to be opened before the child, because descriptors go to whoever comes
            // first and the expected counts rest on that. The query is discarded at once; what was
            // kept for it stays with the backend.
            ASSERT_TRUE(backend.openForQuery(static_cast<std::uint32_t>(self)));
            auto query = backend.openForQuery(static_cast<std::uint32_t>(child));
            // Readings must succeed whatever the budget; it decides only how the files are
            // reached.
            ASSERT_TRUE(query);
            EXPECT_EQ(query->startTime(), startTimeOf(child));
            EXPECT_TRUE(query->cpuTime());
            EXPECT_TRUE(query->workingSetBytes());
            EXPECT_TRUE(query->ioBytes());
        }
        // Two processes with two files each can use at most four descriptors, so a listed case
        // fills its budget exactly.
        EXPECT_EQ(backend.heldDescriptorCount(), c.list ? std::min<std::size_t>(c.budget, 4) : 0u);
        EXPECT_EQ(descriptorsOn(child, "stat").size(), c.childStat);
        EXPECT_EQ(descriptorsOn(child, "io").size(), c.childIo);
    }
}

TEST(LinuxProcesses, ListsOwnProcessUnderItsExecutableName)
{
    auto list = platform::processes().listProcesses();
    ASSERT_TRUE(list);
    const auto *self = findPid(*list, static_cast<std::uint32_t>(::getpid()));
    ASSERT_NE(self, nullptr);
    // The kernel cuts the name in comm to 15 characters, so a longer executable name comes through
    // whole from the exe link but not from there.
    EXPECT_EQ(self->name, std::filesystem::read_symlink("/proc/self/exe").filename().string());
    // An ordinary user can't read the exe link of PID 1 when it belongs to root; it has to be
    // listed all the same.
    EXPECT_NE(findPid(*list, 1), nullptr);
}

TEST(LinuxProcesses, NamesAreCachedPerStartTimeAndPruned)
{
    TempDir proc;
    ASSERT_TRUE(proc.valid());
    // The three processes cover the sources of a name. PID 7 has no exe link, so comm wins over
    // the name in stat; PID 8 takes the last part of its link, without the deleted mark; PID 9 has
    // nothing but its stat line.
    writeFile(proc / "7" / "stat", statLine(7, "fall back", 1, 1, 100));
    writeFile(proc / "7" / "comm", "first\n");
    writeFile(proc / "8" / "stat", statLine(8, "kworker/0:1", 1, 1, 5));
    std::filesystem::create_symlink("/opt/some tool/runner (deleted)", proc / "8" / "exe");
    writeFile(proc / "9" / "stat", statLine(9, "stat name", 1, 1, 5)); // no comm, no exe
    // The next three must not be listed: a name that is no number, a number with a leading zero,
    // and a folder without a stat file.
    writeFile(proc / "self" / "stat", statLine(7, "self", 1, 1, 100));
    writeFile(proc / "0123" / "stat", statLine(123, "padded", 1, 1, 100));
    writeFile(proc / "10" / "status", "no stat file: the process went away\n");

    platform::linux_backend::LinuxProcesses fixture(proc.path().string());
    // Sorted, so that the order in which the folder is read doesn't matter. A failed listing comes
    // out as an empty vector and fails the comparison.
    auto names = [&] {
        std::vector<std::pair<std::uint32_t, std::string>> out;
        if (auto list = fixture.listProcesses())
            for (const auto &entry : *list)
                out.emplace_back(entry.pid, entry.name);
        std::sort(out.begin(), out.end());
        return out;
    };
    using Names = std::vector<std::pair<std::uint32_t, std::string>>;
    EXPECT_EQ(names(), (Names{{7, "first"}, {8, "runner"}, {9, "stat name"}}));
    EXPECT_EQ(fixture.cachedNameCount(), 3u);

    // Same directory: the name was read once and is not read again.
    writeFile(proc / "7" / "comm", "second\n");
    EXPECT_EQ(names(), (Names{{7, "first"}, {8, "runner"}, {9, "stat name"}}));

    // A new directory with the same start time is the same process seen
    // afresh; one with a new start time is a new process under the old PID.
    // The new folder exists before the old goes, so its inode differs.
    auto replaceDirectory = [&](std::uint32_t pid, const std::string &stat, const std::string &comm) {
        const fs::path fresh = proc / (std::to_string(pid) + ".new");
        writeFile(fresh / "stat", stat);
        writeFile(fresh / "comm", comm);
        fs::remove_all(proc / std::to_string(pid));
        fs::rename(fresh, proc / std::to_string(pid));
    };
    // The start time is still 100, so the cached name stays although comm now says otherwise.
    replaceDirectory(7, statLine(7, "x", 1, 1, 100), "third\n");
    EXPECT_EQ(names(), (Names{{7, "first"}, {8, "runner"}, {9, "stat name"}}));
    // Start time 200 marks a new process, so its name is read afresh.
    replaceDirectory(7, statLine(7, "x", 1, 1, 200), "fourth\n");
    fs::remove_all(proc / "8");
    EXPECT_EQ(names(), (Names{{7, "fourth"}, {9, "stat name"}}));
    // The entry for PID 8 is gone, and the new PID 7 has replaced the old one instead of being
    // added beside it.
    EXPECT_EQ(fixture.cachedNameCount(), 2u);

    // A root that can't be read is reported as a failure, not as an empty list.
    platform::linux_backend::LinuxProcesses missing((proc / "nowhere").string());
    EXPECT_FALSE(missing.listProcesses());
}

TEST(LinuxProcesses, FixtureReadingsUseThePidDirectory)
{
    TempDir proc;
    ASSERT_TRUE(proc.valid());
    const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Only the two storage counters enter the total, 4096 + 1024 = 5120. Adding rchar and wchar by
    // mistake would give 5123.
    const std::string io = "rchar: 1\nwchar: 2\nread_bytes: 4096\nwrite_bytes: 1024\ncancelled_write_bytes: 0\n";
    // The name holds a closing parenthesis, so a parser that stops at the first one would read
    // every later field wrongly. The 150 and 50 ticks add up to 200, which is two seconds at 100
    // Hz.
    writeFile(proc / "42" / "stat", statLine(42, "a) (b", 150, 50, 777, 25));
    writeFile(proc / "42" / "io", io);
    // Cut after the start time: a valid line that carries no working set.
    writeFile(proc / "43" / "stat", "43 (no io) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 1\n");
    // Without the closing parenthesis the fields can't be located, so opening this process has to
    // fail.
    writeFile(proc / "44" / "stat", "44 (broken");

    platform::linux_backend::LinuxProcesses fixture(proc.path().string());
    auto query = fixture.openForQuery(42);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->cpuTime(), tickLength() * 200);
    EXPECT_EQ(query->workingSetBytes(), 25 * pageSize);
    EXPECT_EQ(query->ioBytes(), 5120u);
    EXPECT_EQ(query->startTime(), 777u);

    // Later readings see the process as it is then.
    writeFile(proc / "42" / "stat", statLine(42, "a) (b", 250, 50, 777, 30));
    writeFile(proc / "42" / "io", "read_bytes: 8192\nwrite_bytes: 0\n");
    // The query opened before the rewrite is used again: it holds no copy of the figures but reads
    // them on each call, here 250 + 50 ticks.
    EXPECT_EQ(query->cpuTime(), tickLength() * 300);
    EXPECT_EQ(query->workingSetBytes(), 30 * pageSize);
    EXPECT_EQ(query->ioBytes(), 8192u);

    // Once the PID names a process with another start time, nothing more is
    // read for the one that was opened.
    writeFile(proc / "42" / "stat", statLine(42, "other", 900, 50, 778, 40));
    EXPECT_FALSE(query->cpuTime());
    EXPECT_FALSE(query->workingSetBytes());
    EXPECT_FALSE(query->ioBytes());
    // The start time is fixed when the query is opened, so it stays known after the PID has passed
    // to another process.
    EXPECT_EQ(query->startTime(), 777u);

    // A missing io file or working set costs only that one reading; the process can still be
    // opened.
    auto noIo = fixture.openForQuery(43);
    ASSERT_TRUE(noIo);
    EXPECT_FALSE(noIo->ioBytes());
    EXPECT_FALSE(noIo->workingSetBytes());
    EXPECT_EQ(noIo->startTime(), 1u);

    // In turn: a malformed stat line, a PID without a folder, and PID 0, which has no folder
    // either.
    EXPECT_FALSE(fixture.openForQuery(44));
    EXPECT_FALSE(fixture.openForQuery(45));
    EXPECT_FALSE(fixture.openForQuery(0));
}

TEST(LinuxProcesses, FixtureDetailsComeFromTheProcessDirectory)
{
    using namespace std::string_literals;
    TempDir proc;
    ASSERT_TRUE(proc.valid());
    writeFile(proc / "42" / "stat", statLine(42, "python3", 1, 1, 500));
    writeFile(proc / "42" / "status", "Name:\tpython3\nUid:\t0\t1000\t1000\t1000\nGid:\t0\t0\t0\t0\n");
    // The arguments are separated by NUL bytes. The s suffix keeps them in the string; built from
    // a plain literal, it would end after the first argument.
    writeFile(proc / "42" / "cmdline", "python3\0serve.py\0--root\0/srv/a b\0"s);
    fs::create_symlink("/usr/lib/python3.11/bin/python3 (deleted)", proc / "42" / "exe");
    // A uid without an entry in the password database; no exe link, as for a kernel thread.
    writeFile(proc / "43" / "stat", statLine(43, "worker", 1, 1, 600));
    writeFile(proc / "43" / "status", "Name:\tworker\nUid:\t3999999\t0\t0\t0\n");
    // A command line longer than anyone reads in a tooltip.
    writeFile(proc / "44" / "stat", statLine(44, "java", 1, 1, 700));
    writeFile(proc / "44" / "cmdline", "java\0-cp\0"s + std::string(40000, 'x') + "\0"s);

    platform::linux_backend::LinuxProcesses fixture(proc.path().string());
    struct Case
    {
        std::uint32_t pid;
        std::string user, commandLine, executablePath;
    };
    // Separators turn into spaces and the last one is dropped, so an argument that contains a
    // space looks like two. The path keeps the deleted mark that a listed name loses, and a
    // missing cmdline or exe file gives an empty text, not a failure.
    const Case cases[] = {
        // The real uid names the user, not the effective one.
        {42, "root", "python3 serve.py --root /srv/a b", "/usr/lib/python3.11/bin/python3 (deleted)"},
        {43, "3999999", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pid);
        auto query = fixture.openForQuery(c.pid);
        ASSERT_TRUE(query);
        auto details = query->details();
        ASSERT_TRUE(details);
        EXPECT_EQ(details->user, c.user);
        EXPECT_EQ(details->commandLine, c.commandLine);
        EXPECT_EQ(details->executablePath, c.executablePath);
    }

    auto longLine = fixture.openForQuery(44);
    ASSERT_TRUE(longLine);
    auto details = longLine->details();
    ASSERT_TRUE(details);
    // The text is cut at 32,768 bytes and then marked with a space and an ellipsis. The ellipsis
    // takes three bytes in UTF-8, so the total is 32,772.
    EXPECT_EQ(details->commandLine.size(), 32u * 1024 + std::string(" \u2026").size());
    EXPECT_EQ(details->commandLine.compare(0, 12, "java -cp xxx"), 0);
    // Five bytes are the last x, the space and the three bytes of the ellipsis.
    EXPECT_EQ(details->commandLine.substr(details->commandLine.size() - 5), "x \u2026");
    // Without a status file the owner of the directory answers.
    EXPECT_EQ(details->user, ::getpwuid(::getuid())->pw_name);

    // Once the PID names another process, nothing is told for the opened one.
    auto query = fixture.openForQuery(42);
    ASSERT_TRUE(query);
    // Only the start time, 501 instead of 500, has to differ for the opened query to refuse.
    writeFile(proc / "42" / "stat", statLine(42, "other", 1, 1, 501));
    EXPECT_FALSE(query->details());
}

TEST(LinuxProcesses, ChildStatesAsTheKernelReportsThem)
{
    using platform::ProcessState;
    // Every poll opens a new query. A process that can't be opened counts as Unknown, which none
    // of the waits below accept, so polling goes on.
    auto stateOf = [](pid_t pid) {
        auto query = platform::processes().openForQuery(static_cast<std::uint32_t>(pid));
        return query ? query->state() : ProcessState::Unknown;
    };
    const auto within = std::chrono::milliseconds(3000);

    Child spinner = startSpinner();
    ASSERT_GT(spinner.pid(), 0);
    EXPECT_TRUE(waitUntil([&] { return stateOf(spinner.pid()) == ProcessState::Running; }, within));

    Child sleeper = startSleeper();
    ASSERT_GT(sleeper.pid(), 0);
    EXPECT_TRUE(waitUntil([&] { return stateOf(sleeper.pid()) == ProcessState::Sleeping; }, within));
    ::kill(sleeper.pid(), SIGSTOP);
    EXPECT_TRUE(waitUntil([&] { return stateOf(sleeper.pid()) == ProcessState::Stopped; }, within));

    // Ended but not reaped yet.
    Child ended = startSleeper();
    ASSERT_GT(ended.pid(), 0);
    ::kill(ended.pid(), SIGKILL);
    // The state lasts until the parent waits for the child, so polling can't miss it.
    EXPECT_TRUE(waitUntil([&] { return stateOf(ended.pid()) == ProcessState::Zombie; }, within));
}

TEST(LinuxProcesses, ChildDetailsNameItsProgramAndOwner)
{
    // The kernel reports the resolved path, while /bin is often a link into /usr. Without
    // resolving it first, the comparison below might never match.
    const fs::path sleep = fs::canonical("/bin/sleep");
    pid_t pid = ::fork();
    if (pid == 0) {
        // argv[0] is the caller's to choose; the path is the kernel's.
        ::execl(sleep.c_str(), "my sleeper", "30", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    Child child(pid);
    ASSERT_GT(pid, 0);
    // Until exec, the child is a copy of this test.
    std::optional<platform::ProcessDetails> details;
    ASSERT_TRUE(waitUntil([&] {
        auto query = platform::processes().openForQuery(static_cast<std::uint32_t>(pid));
        details = query ? query->details() : std::nullopt;
        return details && details->executablePath == sleep.string();
    }, std::chrono::milliseconds(3000)));
    EXPECT_EQ(details->commandLine, "my sleeper 30");
    EXPECT_EQ(details->user, ::getpwuid(::getuid())->pw_name);
}

TEST(LinuxProcesses, OwnWorkingSetMatchesVmRss)
{
    // A sizeable, touched allocation keeps the comparison away from noise.
    std::vector<char> ballast(64u << 20);
    // Writing to the pages makes them resident; memory that is merely reserved would not show up
    // in either figure.
    std::memset(ballast.data(), 1, ballast.size());

    auto query = platform::processes().openForQuery(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(query);
    auto bytes = query->workingSetBytes();
    auto rssKb = statusValue("/proc/self/status", "VmRSS");
    ASSERT_TRUE(bytes && rssKb);
    // The two figures are read one after the other, so they may differ a little. With 64 MiB
    // resident, three percent allows about 2 MB; VmRSS is given in kB, hence the factor.
    EXPECT_NEAR(static_cast<double>(*bytes), static_cast<double>(*rssKb * 1024), 0.03 * static_cast<double>(*bytes));
    EXPECT_EQ(query->startTime(), startTimeOf(::getpid()));
    // Using the buffer after the measurements keeps the compiler from dropping the allocation or
    // its writes.
    EXPECT_NE(ballast[ballast.size() / 2], 0);
}

TEST(LinuxProcesses, ChildCpuTimeMatchesItsBurn)
{
    // The child reports through this pipe once it has used its half second, so the parent measures
    // after the burn and not during it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // A forked child's processor clock starts at zero, so the reading itself is the time used
        // and no starting value is needed.
        timespec used{};
        do
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        while (used.tv_sec == 0 && used.tv_nsec < 500000000);
        char done = 1;
        (void)!::write(ready[1], &done, 1);
        // A paused child uses no more processor time, so its count stands still while the parent
        // reads it, and its /proc entry stays alive.
        for (;;)
            ::pause();
    }
    Child child(pid);
    ::close(ready[1]);
    char done = 0;
    // The parent has closed its own writing end by now. If the child died early, the read would
    // return 0 and fail the test instead of blocking for good.
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);

    auto query = platform::processes().openForQuery(static_cast<std::uint32_t>(pid));
    ASSERT_TRUE(query);
    auto cpu = query->cpuTime();
    ASSERT_TRUE(cpu);
    // Half a second, give or take a few clock ticks.
    EXPECT_NEAR(static_cast<double>(cpu->count()), 500000.0, 50000.0);
    EXPECT_EQ(query->startTime(), startTimeOf(pid));
}

TEST(LinuxProcesses, IoCountersGrowAfterWritingAndSyncing)
{
    auto query = platform::processes().openForQuery(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(query);
    auto before = query->ioBytes();
    if (!before)
        GTEST_SKIP() << "/proc/self/io is not readable here";

    // Storage counters ignore tmpfs; fall back to the working folder then.
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // The word struct is needed because the function statfs has the same name and hides the type.
    struct statfs info {};
    if (::statfs(base.c_str(), &info) == 0 && info.f_type == kTmpfsMagic)
        base = std::filesystem::current_path();
    TempDir dir(base);
    ASSERT_TRUE(dir.valid());

    constexpr std::size_t kBytes = 4u << 20;
    {
        std::vector<char> data(kBytes, 'x');
        int fd = ::open((dir / "written.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        EXPECT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    auto after = query->ioBytes();
    ASSERT_TRUE(after);
    // A lower bound only, since other storage traffic of this process may be counted too. The step
    // is 4,194,304 bytes.
    EXPECT_GE(*after, *before + kBytes);
}

TEST(LinuxProcesses, SystemTimesAdvanceWithBusyCpuAndTickCountIsBootTime)
{
    auto first = platform::processes().systemTimes();
    ASSERT_TRUE(first);
    EXPECT_GT(first->busy.count(), 0);
    EXPECT_GT(first->idle.count(), 0);

    burnOwnCpu(300000000L);

    auto second = platform::processes().systemTimes();
    ASSERT_TRUE(second);
    // At least most of the 0.3 s burnt here shows up as busy time.
    EXPECT_GE(second->busy - first->busy, std::chrono::milliseconds(200));
    EXPECT_GE(second->idle, first->idle);

    timespec boot{};
    // This clock must be read before tickCountMs(), or the lower bound could fail. A reading of 12
    // s and 345,678,901 ns becomes 12,345 ms; the 500 ms above it allow for a delay between the
    // two calls.
    ASSERT_EQ(::clock_gettime(CLOCK_BOOTTIME, &boot), 0);
    const std::uint64_t expected = static_cast<std::uint64_t>(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
    const std::uint64_t ticks = platform::processes().tickCountMs();
    EXPECT_GE(ticks, expected);
    EXPECT_LT(ticks, expected + 500);
}

TEST(LinuxProcesses, ProcessorTimesFromTheStatFileOfTheRoot)
{
    TempDir proc;
    ASSERT_TRUE(proc.valid());
    // Many processors and a long interrupt line after them: all of them are read.
    std::string stat = "cpu  1 1 1 1 1 1 1 1 0 0\n";
    // Processor n gets n ticks of user time, 1 of system time and 2n idle, so every line is
    // different. Busy time is then n + 1 ticks: processor 299 has 300 busy and 598 idle.
    for (int n = 0; n < 300; ++n)
        stat += "cpu" + std::to_string(n) + " " + std::to_string(n) + " 0 1 " + std::to_string(2 * n)
            + " 0 0 0 0 0 0\n";
    stat += "intr " + std::string(20000, '1') + "\nctxt 1\n";
    writeFile(proc / "stat", stat);
    platform::linux_backend::LinuxProcesses fixture(proc.path().string());
    auto processors = fixture.processorTimes();
    ASSERT_TRUE(processors);
    // The first line, the total without a number, must not be counted as a processor.
    ASSERT_EQ(processors->size(), 300u);
    for (std::uint32_t n : {0u, 1u, 299u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ((*processors)[n].number, n);
        EXPECT_EQ((*processors)[n].times.busy, std::int64_t(n + 1) * tickLength());
        EXPECT_EQ((*processors)[n].times.idle, std::int64_t(2 * n) * tickLength());
    }

    platform::linux_backend::LinuxProcesses missing((proc / "none").string());
    EXPECT_FALSE(missing.processorTimes());
}

TEST(LinuxProcesses, ProcessorTimesCoverTheOnlineProcessorsAndAdvance)
{
    auto first = platform::processes().processorTimes();
    ASSERT_TRUE(first);
    // The kernel's stat file has lines only for processors that are online, so the configured
    // number would be the wrong one to compare with.
    EXPECT_EQ(first->size(), static_cast<std::size_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
    for (const platform::ProcessorTimes &p : *first) {
        EXPECT_GE(p.times.busy.count(), 0) << p.number;
        EXPECT_GE(p.times.idle.count(), 0) << p.number;
        EXPECT_GT((p.times.busy + p.times.idle).count(), 0) << p.number;
    }

    burnOwnCpu(300000000L);

    auto second = platform::processes().processorTimes();
    ASSERT_TRUE(second);
    // The sum below pairs entries by position, so both samples must have the same length.
    ASSERT_EQ(second->size(), first->size());
    std::chrono::microseconds busy{0};
    // The scheduler may move this thread while it burns, spreading the time over several
    // processors; only the sum over all of them is sure to contain it.
    for (std::size_t i = 0; i < first->size(); ++i)
        busy += (*second)[i].times.busy - (*first)[i].times.busy;
    // Most of the 0.3 s burnt here shows up on some processor.
    EXPECT_GE(busy, std::chrono::milliseconds(200));
}

} // namespace
