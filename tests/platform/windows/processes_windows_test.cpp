#include "platform/processes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

namespace fs = std::filesystem;
using platform::EndResult;

platform::ProcessServices &processes() { return platform::nativeService<platform::ProcessServices>(); }

std::optional<std::string> listedName(std::uint32_t pid)
{
    const auto list = processes().listProcesses();
    if (!list)
        return std::nullopt;
    for (const platform::ProcessEntry &entry : *list)
        if (entry.pid == pid)
            return entry.name;
    return std::nullopt;
}

// Spins until this process has used `target` of processor time, or gives up
// at the deadline; the caller checks which it was.
void burnCpu(platform::ProcessQuery &self, std::chrono::microseconds target, std::chrono::seconds deadline)
{
    const std::chrono::microseconds none{0};
    const std::chrono::microseconds start = self.cpuTime().value_or(none);
    const auto end = std::chrono::steady_clock::now() + deadline;
    volatile std::uint64_t sink = 0;
    while (std::chrono::steady_clock::now() < end && self.cpuTime().value_or(none) - start < target)
        for (int i = 0; i < 100000; ++i)
            sink = sink * 6364136223846793005ull + 1442695040888963407ull;
}

TEST(WindowsProcesses, ListHoldsOwnProcessWithItsFileName)
{
    const auto name = listedName(GetCurrentProcessId());
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, wintest::utf8(wintest::ownExecutable().filename().wstring()));
}

TEST(WindowsProcesses, OwnTimesAndSystemTimesAdvanceWhileBurningCpu)
{
    auto self = processes().openForQuery(GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    const auto cpuBefore = self->cpuTime();
    const auto systemBefore = processes().systemTimes();
    const std::uint64_t tickBefore = processes().tickCountMs();
    const auto wallBefore = std::chrono::steady_clock::now();

    constexpr std::chrono::microseconds kTarget{300'000};
    burnCpu(*self, kTarget, std::chrono::seconds(10));

    const auto cpuAfter = self->cpuTime();
    const auto systemAfter = processes().systemTimes();
    const std::uint64_t tickAfter = processes().tickCountMs();
    const double wallUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wallBefore).count();
    ASSERT_TRUE(cpuBefore && cpuAfter && systemBefore && systemAfter);

    // One busy thread: it gets there however loaded the machine is, and never
    // uses more than the time that passed (plus tick granularity).
    const double ownDelta = double((*cpuAfter - *cpuBefore).count());
    EXPECT_GE(ownDelta, double(kTarget.count()));
    EXPECT_LE(ownDelta, wallUs + 50'000);

    // Over all processors busy and idle together cover at least the wall time
    // that passed, and the busy part at least what this process used.
    const double busy = double((systemAfter->busy - systemBefore->busy).count());
    const double idle = double((systemAfter->idle - systemBefore->idle).count());
    EXPECT_GE(idle, 0.0);
    EXPECT_GE(busy + idle, 0.9 * wallUs);
    EXPECT_GE(busy, 0.5 * ownDelta);

    EXPECT_NEAR(double(tickAfter - tickBefore), wallUs / 1e3, 100.0);
}

TEST(WindowsProcesses, ProcessorTimesCoverThisGroupAndAdvanceWhileBurningCpu)
{
    auto self = processes().openForQuery(GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    const auto systemBefore = processes().systemTimes();
    const auto first = processes().processorTimes();
    ASSERT_TRUE(first && systemBefore);
    PROCESSOR_NUMBER running{};
    GetCurrentProcessorNumberEx(&running);
    const DWORD inGroup = GetActiveProcessorCount(running.Group);
    EXPECT_EQ(first->size(), std::min<std::size_t>(inGroup, 64));
    for (std::size_t i = 0; i < first->size(); ++i) {
        EXPECT_EQ((*first)[i].number, i);
        EXPECT_GE((*first)[i].times.busy.count(), 0) << i;
        EXPECT_GE((*first)[i].times.idle.count(), 0) << i;
    }

    const auto cpuBefore = self->cpuTime();
    constexpr std::chrono::microseconds kTarget{300'000};
    burnCpu(*self, kTarget, std::chrono::seconds(10));
    const auto cpuAfter = self->cpuTime();
    const auto second = processes().processorTimes();
    const auto systemAfter = processes().systemTimes();
    ASSERT_TRUE(second && cpuBefore && cpuAfter && systemAfter);
    ASSERT_EQ(second->size(), first->size());
    std::chrono::microseconds busy{0};
    std::chrono::microseconds idle{0};
    for (std::size_t i = 0; i < first->size(); ++i) {
        busy += (*second)[i].times.busy - (*first)[i].times.busy;
        idle += (*second)[i].times.idle - (*first)[i].times.idle;
    }
    // The time burnt here shows up as busy time on the processors.
    EXPECT_GE(double(busy.count()), 0.5 * double((*cpuAfter - *cpuBefore).count()));
    EXPECT_GE(idle.count(), 0);
    // Read inside the machine's readings, the processors' busy time is part of
    // the machine's: a processor's idle time counted as busy would exceed it.
    // Each converted value may have lost part of a microsecond.
    const std::chrono::microseconds rounding(2 * std::int64_t(first->size()));
    EXPECT_LE(busy.count(), (systemAfter->busy - systemBefore->busy + rounding).count());
}

TEST(WindowsProcesses, OwnWorkingSetAndStartTime)
{
    auto self = processes().openForQuery(GetCurrentProcessId());
    ASSERT_NE(self, nullptr);

    const auto before = self->workingSetBytes();
    constexpr std::size_t kTouched = 64u << 20;
    std::vector<char> block(kTouched);
    std::memset(block.data(), 1, block.size());
    const auto after = self->workingSetBytes();
    ASSERT_TRUE(before && after);
    EXPECT_GE(double(*after) - double(*before), 0.75 * kTouched);

    const auto start = self->startTime();
    ASSERT_TRUE(start.has_value());
    const std::uint64_t now = wintest::nowFileTime();
    EXPECT_LE(*start, now);
    EXPECT_LT(now - *start, 600ull * 10'000'000ull) << "the test started moments ago";

    // Wine answers with all zeros, so only the call itself is checked; callers'
    // disk-rate handling is covered against the fake.
    EXPECT_TRUE(self->ioBytes().has_value());
}

TEST(WindowsProcesses, ProcessesThatCannotBeOpenedAreRefused)
{
    for (std::uint32_t pid : {0u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(processes().openForQuery(pid), nullptr);
        EXPECT_EQ(processes().endProcess(pid, 1, 0), EndResult::Refused);
    }
}

// Children are copies of this executable under a non-ASCII name, so the list
// shows whether names reach callers as UTF-8.
class WindowsChildProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::copy_file(wintest::ownExecutable(), copy, fs::copy_options::overwrite_existing));
    }

    std::optional<wintest::Child> startChild() { return wintest::Child::start(copy, 60000); }

    wintest::FixtureDir dir{L"child-process"};
    const fs::path copy = dir.path() / L"veyra-sleeper-\u00fc\u20ac.exe";
};

TEST_F(WindowsChildProcess, ListedWithUtf8NameAndReadable)
{
    auto child = startChild();
    ASSERT_TRUE(child.has_value());

    EXPECT_EQ(listedName(child->pid()), std::optional<std::string>(u8"veyra-sleeper-\u00fc\u20ac.exe"));

    auto query = processes().openForQuery(child->pid());
    ASSERT_NE(query, nullptr);
    const auto workingSet = query->workingSetBytes();
    ASSERT_TRUE(workingSet.has_value());
    EXPECT_GT(*workingSet, 0u);

    auto self = processes().openForQuery(GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    const auto childStart = query->startTime();
    const auto ownStart = self->startTime();
    ASSERT_TRUE(childStart && ownStart);
    EXPECT_GE(*childStart, *ownStart);
    EXPECT_LE(*childStart, wintest::nowFileTime());

    // Wine reports the caller's own times for other processes, so the
    // child's figure cannot be judged here; the fake covers the callers.
    EXPECT_TRUE(query->cpuTime().has_value());
}

TEST_F(WindowsChildProcess, DetailsNameItsProgramCommandLineAndOwner)
{
    auto child = startChild();
    ASSERT_TRUE(child.has_value());
    auto query = processes().openForQuery(child->pid());
    ASSERT_NE(query, nullptr);
    // Windows keeps no single state per process.
    EXPECT_EQ(query->state(), platform::ProcessState::Unknown);

    // Under Wine the child fills in its own parameter block once it runs, so
    // just after CreateProcess returns the command line may still be empty.
    auto details = query->details();
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         details && details->commandLine.empty() && std::chrono::steady_clock::now() < deadline;
         details = query->details())
        Sleep(10);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->executablePath, wintest::utf8(copy.wstring()));
    EXPECT_EQ(details->commandLine, wintest::utf8(wintest::sleeperCommandLine(copy, 60000)));
    wchar_t user[257];
    DWORD length = 257;
    ASSERT_TRUE(GetUserNameW(user, &length));
    EXPECT_EQ(details->user, wintest::utf8(std::wstring(user, length - 1)));
}

// A grace far longer than any test: Windows terminates at once and never waits for it.
constexpr std::uint32_t kUnusedGraceMs = 600000;

struct EndCase
{
    const char *name;
    unsigned sleepMs;  // how long the child lives on its own
    bool exitedFirst;  // ended on its own before the call, its handle still held
    bool staleStamp;
    EndResult result;
    std::optional<DWORD> exitCode; // once it is gone; empty: still running
};

void PrintTo(const EndCase &c, std::ostream *out) { *out << c.name; }

class WindowsEndProcess : public WindowsChildProcess, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(WindowsEndProcess, EndedOnlyOnceTheHandleIsSignalled)
{
    const EndCase &c = GetParam();
    auto child = wintest::Child::start(copy, c.sleepMs);
    ASSERT_TRUE(child.has_value());
    auto query = processes().openForQuery(child->pid());
    ASSERT_NE(query, nullptr);
    const auto start = query->startTime();
    ASSERT_TRUE(start.has_value());
    if (c.exitedFirst) {
        ASSERT_TRUE(child->waitForExit(10000));
    }

    EXPECT_EQ(processes().endProcess(child->pid(), c.staleStamp ? *start + 1 : *start, kUnusedGraceMs), c.result);
    if (c.exitCode) {
        // Ended means gone already: no waiting here.
        EXPECT_TRUE(child->waitForExit(0));
        EXPECT_EQ(child->exitCode(), c.exitCode);
    } else {
        EXPECT_FALSE(child->waitForExit(200)) << "a refused end must leave the process alone";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsEndProcess,
                         ::testing::Values(EndCase{"Running", 60000, false, false, EndResult::Ended, DWORD(1)},
                                           EndCase{"PidNowAnotherProcess", 60000, false, true,
                                                   EndResult::NotSameProcess, std::nullopt},
                                           EndCase{"ExitedOnItsOwn", 0, true, false, EndResult::NotEnded, DWORD(0)}),
                         [](const ::testing::TestParamInfo<EndCase> &testCase) { return std::string(testCase.param.name); });

} // namespace
