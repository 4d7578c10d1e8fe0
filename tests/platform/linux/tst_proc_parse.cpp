/*
 * Checks the parsers that turn text from /proc into values, using fixed strings and no real files.
 * Most tests are tables of input and expected result, run in a loop with the input or a case name
 * as trace, so a failure shows which row broke. Text that cannot be read is expected to give an
 * empty optional and not a zero, and the loops stop there before looking at the values. Times go
 * in as clock ticks together with a tick rate and come out as microseconds. The last tests cover
 * command lines and the conversion between UTF-8 and wide strings.
 */
#include "platform/linux/proc_parse.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

using namespace platform::linux_backend;

namespace {

// The name may itself hold spaces and parentheses, so it runs from the first opening to the last
// closing one: "42 (a) (b c) R" gives "a) (b c". Fields are counted from there: state is the 3rd,
// ppid the 4th, utime and stime the 14th and 15th, the start time the 22nd. Other columns may be
// negative, such as -1 or -51, without spoiling the line.
TEST(ProcParse, StatFieldsAfterLastParenthesis)
{
    struct Case
    {
        const char *line;
        const char *comm;
        char state;
        std::uint32_t ppid;
        // Raw clock ticks as they stand in the line, not yet converted to a duration.
        std::uint64_t utime, stime, startTime;
        // Empty where the resident size cannot be read. It is the one field here whose absence
        // leaves the rest of the result valid.
        std::optional<std::uint64_t> rssPages;
    };
    const Case cases[] = {
        {"1234 (bash) S 1000 1234 1234 34816 5678 4194304 2000 30000 1 5 150 75 10 20 20 0 1 0 987654 10000000 500 "
         "18446744073709551615\n",
         "bash", 'S', 1000, 150, 75, 987654, 500},
        {"42 (a) (b c) R 7 42 42 0 -1 4194560 1 2 3 4 11 22 0 0 -51 0 3 0 5555 1 1\n", "a) (b c", 'R', 7, 11, 22, 5555, 1},
        {"9 ((sd-pam)) Z 1 9 9 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 1 0 0", "(sd-pam)", 'Z', 1, 0, 0, 1, 0},
        {"77 () S 2 0 0 0 -1 0 0 0 0 0 8 9 0 0 20 0 1 0 12 0 0", "", 'S', 2, 8, 9, 12, 0},
        // rss is the 24th field; lines that stop before it, or hold no number
        // there, still give the other fields.
        {"5 (x) S 1 5 5 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 99\n", "x", 'S', 1, 3, 4, 99, std::nullopt},
        {"5 (x) S 1 5 5 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 99 4096\n", "x", 'S', 1, 3, 4, 99, std::nullopt},
        {"5 (x) S 1 5 5 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 99 4096 -1 0\n", "x", 'S', 1, 3, 4, 99, std::nullopt},
        {"5 (a b 1 2 3) S 1 5 5 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 99 4096 18446744073709551615 7\n", "a b 1 2 3", 'S',
         1, 3, 4, 99, 18446744073709551615ull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        auto fields = parseStat(c.line);
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->comm, c.comm);
        EXPECT_EQ(fields->state, c.state);
        EXPECT_EQ(fields->ppid, c.ppid);
        EXPECT_EQ(fields->utime, c.utime);
        EXPECT_EQ(fields->stime, c.stime);
        EXPECT_EQ(fields->startTime, c.startTime);
        EXPECT_EQ(fields->rssPages, c.rssPages);
    }
}

// Field 9: End Task tells kernel threads by their PF_KTHREAD bit (0x00200000).
TEST(ProcParse, StatFlags)
{
    struct Case
    {
        const char *line;
        std::uint32_t flags;
    };
    // 2129984 is 0x208040 and contains the kernel thread bit; 4194304 is 0x400000 and does not.
    // The third row is the largest value that fits 32 bits.
    const Case cases[] = {
        {"2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 15 0 0 18446744073709551615\n", 2129984},
        {"1234 (bash) S 1000 1234 1234 34816 5678 4194304 2000 30000 1 5 150 75 10 20 20 0 1 0 987654 1 5\n", 4194304},
        {"9 (x) S 1 9 9 0 -1 4294967295 0 0 0 0 0 0 0 0 20 0 1 0 1 0 0", 4294967295u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        auto fields = parseStat(c.line);
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->flags, c.flags);
    }
    // One more than 32 bits can hold. Unlike a bad resident size, bad flags void the whole line,
    // so no caller can mistake a cut-off value for real flags.
    EXPECT_FALSE(parseStat("9 (x) S 1 9 9 0 -1 4294967296 0 0 0 0 0 0 0 0 20 0 1 0 1 0 0"));
    EXPECT_FALSE(parseStat("9 (x) S 1 9 9 0 -1 -5 0 0 0 0 0 0 0 0 20 0 1 0 1 0 0"));
}

TEST(ProcParse, StatRejectsBrokenText)
{
    // Beyond the rows explained beside them: the fourth has a letter where utime belongs, the
    // fifth a state of two characters, and the last a closing parenthesis before the opening one,
    // which leaves no name between them.
    const char *broken[] = {
        "",
        "1234 bash S 1 2 3",                                      // no parentheses
        "1234 (bash) S 1000 1234 1234 34816 5678 4194304 2000",  // cut before starttime
        "1234 (bash) S 1000 1234 1234 34816 5678 4194304 2000 30000 1 5 x 75 10 20 20 0 1 0 987654",
        "1234 (bash) SS 1000 1234 1234 34816 5678 4194304 2000 30000 1 5 1 75 10 20 20 0 1 0 987654",
        ") 1 (x",
    };
    for (const char *text : broken)
        EXPECT_FALSE(parseStat(text)) << text;
}

TEST(ProcParse, StatmIoAndKeyedValues)
{
    // The second number is the resident size, in pages. A line with just the first number gives
    // nothing.
    EXPECT_EQ(parseStatmResident("12345 678 90 1 0 300 0\n"), 678u);
    EXPECT_FALSE(parseStatmResident("12345"));
    EXPECT_FALSE(parseStatmResident(""));

    const char *io = "rchar: 6976\nwchar: 10\nsyscr: 10\nsyscw: 1\nread_bytes: 4096\nwrite_bytes: 8192\n"
                     "cancelled_write_bytes: 123456\n";
    // Reads and writes are added up, 12288 here. The rchar and wchar lines also count bytes, but
    // stay out of the sum.
    EXPECT_EQ(parseIoBytes(io), 4096u + 8192u);
    // cancelled_write_bytes must not stand in for a missing write_bytes.
    EXPECT_FALSE(parseIoBytes("read_bytes: 1\ncancelled_write_bytes: 5\n"));
    // A key with no number after it is a failure, not a zero.
    EXPECT_FALSE(parseIoBytes("read_bytes: 1\nwrite_bytes: \n"));

    // The key must match up to the colon, so MemTotalX is passed over. The number comes back as
    // written, without applying the kB unit.
    EXPECT_EQ(findKeyedValue("MemTotalX: 5 kB\nMemTotal:  7 kB\n", "MemTotal"), 7u);
    EXPECT_FALSE(findKeyedValue("Mem: 5\n", "MemTotal"));
}

// Sizes are expected in bytes, so each kB figure is multiplied by 1024. The load is the share that
// is not available: 16000000 minus 4000000 is 12000000, or 75 percent. More available than total
// must give 0 and not wrap below zero. A total of 0 is refused, as there is nothing to divide by,
// and MemFree does not replace a missing MemAvailable.
TEST(ProcParse, Meminfo)
{
    struct Case
    {
        const char *text;
        bool valid;
        std::uint64_t total, avail;
        std::uint32_t load;
    };
    const Case cases[] = {
        {"MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\nBuffers: 1 kB\n", true,
         16000000ull * 1024, 4000000ull * 1024, 75},
        // The percent is truncated, not rounded.
        {"MemTotal: 3 kB\nMemAvailable: 1 kB\n", true, 3072, 1024, 66},
        {"MemTotal: 100 kB\nMemAvailable: 100 kB\n", true, 102400, 102400, 0},
        {"MemTotal: 100 kB\nMemAvailable: 150 kB\n", true, 102400, 153600, 0},
        {"MemTotal: 100 kB\nMemAvailable: 0 kB\n", true, 102400, 0, 100},
        {"MemTotal: 100 kB\nMemFree: 50 kB\n", false, 0, 0, 0},
        {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        auto status = parseMeminfo(c.text);
        ASSERT_EQ(status.has_value(), c.valid);
        if (!status)
            continue;
        EXPECT_EQ(status->totalPhys, c.total);
        EXPECT_EQ(status->availPhys, c.avail);
        EXPECT_EQ(status->memoryLoad, c.load);
    }
}

// Waiting for I/O counts as idle, so the first row has 400 + 50 = 450 idle ticks and 171 busy
// ones. At 100 ticks per second a tick is 10000 microseconds, at 250 it is 4000. The label must be
// exactly cpu, at least four columns are needed, and a rate of 0 gives no result.
TEST(ProcParse, CpuLineAsBusyAndIdle)
{
    using std::chrono::microseconds;
    struct Case
    {
        const char *text;
        std::uint64_t ticksPerSecond;
        // Idle comes first and busy second, the order in which the checks below read them.
        std::optional<std::pair<microseconds, microseconds>> idleBusy;
    };
    const Case cases[] = {
        // user nice system idle iowait irq softirq steal guest guest_nice; the
        // guest columns are already part of user and nice.
        {"cpu  100 20 30 400 50 6 7 8 9 10\ncpu0 1 2 3 4 5 6 7 8 9 10\n", 100,
         std::pair{microseconds(450 * 10000), microseconds((100 + 20 + 30 + 6 + 7 + 8) * 10000)}},
        // Kernels without iowait and later columns.
        {"cpu 1 2 3 4\n", 250, std::pair{microseconds(4 * 4000), microseconds(6 * 4000)}},
        {"cpu0 1 2 3 4 5\n", 100, std::nullopt},
        {"cpu 1 2 3\n", 100, std::nullopt},
        {"cpu 1 2 x 4\n", 100, std::nullopt},
        {"cpu 1 2 3 4\n", 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<platform::SystemTimes> times = parseCpuLine(c.text, c.ticksPerSecond);
        ASSERT_EQ(times.has_value(), c.idleBusy.has_value());
        if (!times)
            continue;
        EXPECT_EQ(times->idle, c.idleBusy->first);
        EXPECT_EQ(times->busy, c.idleBusy->second);
    }
}

// Processors are reported by the number in their label, since offline ones leave gaps: cpu0 and
// cpu2 are entries 0 and 1 of the result. A last line without its newline is dropped even if it
// looks complete, because its final number may have been cut. If no processor is left the result
// is empty, not a list of length zero.
TEST(ProcParse, ProcessorLinesAsBusyAndIdle)
{
    struct Case
    {
        const char *name;
        std::string text;
        // number, idle, busy in ticks of 1/100 s; empty: no reading
        std::vector<std::array<std::uint64_t, 3>> expected;
    };
    // The sum over all processors comes first in the text and must not be counted as a processor.
    const std::string total = "cpu  100 20 30 400 50 6 7 8 9 10\n";
    const Case cases[] = {
        {"two processors, then the other lines",
         total + "cpu0 10 2 3 40 5 1 1 1 0 0\ncpu1 1 0 2 30 0 0 0 0 0 0\nintr 5 1 2\nctxt 9\n",
         {{0, 40 + 5, 10 + 2 + 3 + 1 + 1 + 1}, {1, 30, 1 + 2}}},
        {"an offline processor has no line", total + "cpu0 1 0 1 1\ncpu2 2 0 2 2\nintr 1\n",
         {{0, 1, 2}, {2, 2, 4}}},
        {"the cut-off line at the end is left out", total + "cpu0 1 0 1 1\ncpu1 2 0 2 2",
         {{0, 1, 2}}},
        {"cut off inside the first processor's line", total + "cpu0 1 0 1", {}},
        {"only the total", total + "intr 1\n", {}},
        {"a broken number", total + "cpu0 1 0 x 1\n", {}},
        {"too few columns", total + "cpu0 1 0 1\n", {}},
        {"numbers out of order", total + "cpu1 1 0 1 1\ncpu0 1 0 1 1\n", {}},
        {"a label that is not a number", total + "cpuX 1 0 1 1\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto processors = parseProcessorLines(c.text, 100);
        ASSERT_EQ(processors.has_value(), !c.expected.empty());
        if (!processors)
            continue;
        // Has to stop the test on a mismatch, because the loop below indexes the result by the
        // expected length.
        ASSERT_EQ(processors->size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto &[number, idle, busy] = c.expected[i];
            EXPECT_EQ((*processors)[i].number, number);
            // At the rate of 100 passed above, one tick is 10000 microseconds.
            EXPECT_EQ((*processors)[i].times.idle, std::chrono::microseconds(idle * 10000));
            EXPECT_EQ((*processors)[i].times.busy, std::chrono::microseconds(busy * 10000));
        }
    }
    EXPECT_FALSE(parseProcessorLines(total + "cpu0 1 2 3 4\n", 0));
}

TEST(ProcParse, TickConversionDoesNotOverflow)
{
    using std::chrono::microseconds;
    EXPECT_EQ(ticksToDuration(0, 100), microseconds(0));
    EXPECT_EQ(ticksToDuration(1, 100), microseconds(10000));
    // A third of a second does not come out even; the fraction is cut off.
    EXPECT_EQ(ticksToDuration(1, 3), microseconds(333333));
    // Years of uptime on many CPUs: the naive product would wrap.
    const std::uint64_t ticks = 1ull << 50;
    EXPECT_EQ(ticksToDuration(ticks, 100), microseconds(static_cast<std::int64_t>(ticks * 10000)));
}

// The second column is the mount point. Spaces and backslashes arrive there as octal escapes, so
// \040 becomes a space and \134 a backslash. The proc and sysfs mounts are left out while tmpfs
// stays, the line without columns is skipped, and the order of the table is kept.
TEST(ProcParse, MountPoints)
{
    const char *mounts = "/dev/vda / ext4 rw,relatime 0 0\n"
                         "proc /proc proc rw 0 0\n"
                         "sysfs /sys sysfs rw 0 0\n"
                         "/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n"
                         "tmpfs /run/user/1000 tmpfs rw 0 0\n"
                         "/dev/sdc1 /mnt/back\\134slash ext4 rw 0 0\n"
                         "broken-line\n";
    const std::vector<std::string> expected = {"/", "/media/My Disk", "/run/user/1000", "/mnt/back\\slash"};
    EXPECT_EQ(parseMountPoints(mounts), expected);
}

// The kernel adds " (deleted)" to the link of a program whose file is gone, and that must not end
// up in the name. Text without a slash is returned whole, and a path ending in a slash has no file
// name.
TEST(ProcParse, ExecutableFileName)
{
    EXPECT_EQ(exeFileName("/usr/bin/bash"), "bash");
    EXPECT_EQ(exeFileName("/opt/my tool/run (deleted)"), "run");
    EXPECT_EQ(exeFileName("plain"), "plain");
    EXPECT_EQ(exeFileName("/usr/bin/"), "");
}

TEST(ProcParse, StateLetters)
{
    using platform::ProcessState;
    // Case matters: R is running but r is unknown, and T and t are separate entries that happen to
    // share a state.
    const std::pair<char, ProcessState> cases[] = {
        {'R', ProcessState::Running},   {'S', ProcessState::Sleeping}, {'D', ProcessState::DiskSleep},
        {'T', ProcessState::Stopped},   {'t', ProcessState::Stopped},  {'Z', ProcessState::Zombie},
        {'I', ProcessState::Idle},
        // Letters of older kernels.
        {'X', ProcessState::Zombie},    {'x', ProcessState::Zombie},   {'W', ProcessState::Running},
        {'K', ProcessState::DiskSleep}, {'P', ProcessState::Idle},
        // Nothing a kernel has used.
        {'?', ProcessState::Unknown},   {'r', ProcessState::Unknown},  {'\0', ProcessState::Unknown},
    };
    // The letter is printed as a number, so a failure for the zero character stays readable.
    for (const auto &[letter, state] : cases)
        EXPECT_EQ(processStateFromLetter(letter), state) << "letter " << int(letter);
}

TEST(ProcParse, RealUidAndCommandLine)
{
    // The first number of the Uid line is the real user, the second the effective one. For sudo
    // these are 1000 and 0, and the person who started it is wanted.
    EXPECT_EQ(parseRealUid("Name:\tsudo\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t1000\t0\t0\t0\nGid:\t5\t5\t5\t5\n"),
              1000u);
    EXPECT_EQ(parseRealUid("Uid:\t4294967295\t0\t0\t0\n"), 4294967295u);
    // One above the 32-bit maximum is refused and not wrapped to 0, which would name root.
    EXPECT_FALSE(parseRealUid("Uid:\t4294967296\t0\t0\t0\n"));
    EXPECT_FALSE(parseRealUid("Name:\tx\nGid:\t5\t5\t5\t5\n"));
    EXPECT_FALSE(parseRealUid("Uid:\n"));

    using namespace std::string_literals;
    // The s suffix keeps the zero bytes inside the strings; a plain literal would end at the first
    // one. Zero bytes between arguments turn into single spaces, those at the end disappear along
    // with trailing blanks, and double spaces inside an argument stay. A byte that is not UTF-8
    // becomes the replacement character.
    const std::pair<std::string, std::string> lines[] = {
        {"python3\0serve.py\0--port\0" "8080\0"s, "python3 serve.py --port 8080"},
        {"bash\0-c\0echo  two\0\0"s, "bash -c echo  two"},
        {"sshd: alice [priv]"s, "sshd: alice [priv]"}, // rewritten in place, no separators
        {"sshd: alice [priv]   \0\0\0"s, "sshd: alice [priv]"},
        {"caf\xc3\xa9\0\xff\0"s, "caf\xc3\xa9 \xef\xbf\xbd"},
        {""s, ""},
        {"\0\0"s, ""},
    };
    for (const auto &[raw, joined] : lines)
        EXPECT_EQ(joinCommandLine(raw), joined);
}

TEST(ProcParse, Utf8BothWays)
{
    const std::wstring wide = L"Gr\u00fc\u00dfe \u20ac \U0001D11E";
    // The literal is split before the e because a hex escape takes in each hex digit that follows,
    // so \x9fe would be read as one number.
    const std::string utf8 = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9d\x84\x9e";
    EXPECT_EQ(toUtf8(wide), utf8);
    EXPECT_EQ(fromUtf8(utf8), wide);

    // Broken input turns into replacement characters, one per bad byte.
    EXPECT_EQ(fromUtf8("a\xff" "b"), L"a\ufffd" L"b");
    EXPECT_EQ(fromUtf8("\xc0\xaf"), L"\ufffd\ufffd");      // overlong '/'
    // These three bytes would encode U+D800, which UTF-8 does not allow, so each one is replaced.
    EXPECT_EQ(fromUtf8("\xed\xa0\x80"), L"\ufffd\ufffd\ufffd"); // surrogate
    EXPECT_EQ(fromUtf8("\xe2\x82"), L"\ufffd\ufffd");      // cut short
    // The other direction: a lone surrogate has no UTF-8 form and becomes the three bytes of
    // U+FFFD.
    EXPECT_EQ(toUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
}

} // namespace
