// The inventory's PowerShell queries, answered by the stand-in powershell.exe
// (built beside this test in standin/) put first on PATH.

#include "platform/inventory.h"
#include "platform/lookup.h"
#include "platform/windows/inventory_windows.h"
#include "platform/windows/powershell_windows.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using platform::InventoryFact;
namespace fs = std::filesystem;

namespace {

// The fifteen CIM queries exactly as Windows must be asked them, in fact order.
const std::vector<std::pair<InventoryFact, std::string>> kQueries = {
    {InventoryFact::CpuName, "(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty Name)"},
    {InventoryFact::CpuManufacturer,
     "(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty Manufacturer)"},
    {InventoryFact::CpuCores, "(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty NumberOfCores)"},
    {InventoryFact::CpuLogicalProcessors,
     "(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty NumberOfLogicalProcessors)"},
    {InventoryFact::CpuMaxClockMhz,
     "(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty MaxClockSpeed)"},
    {InventoryFact::GpuName, "(Get-CimInstance Win32_VideoController | Select-Object -First 1 -ExpandProperty Name)"},
    {InventoryFact::GpuAdapterRamBytes,
     "(Get-CimInstance Win32_VideoController | Select-Object -First 1 -ExpandProperty AdapterRAM)"},
    {InventoryFact::GpuDriverVersion,
     "(Get-CimInstance Win32_VideoController | Select-Object -First 1 -ExpandProperty DriverVersion)"},
    {InventoryFact::RamTotalBytes,
     "(Get-CimInstance Win32_ComputerSystem | Select-Object -First 1 -ExpandProperty TotalPhysicalMemory)"},
    {InventoryFact::RamAvailableBytes,
     "[int64](Get-CimInstance Win32_OperatingSystem | Select-Object -First 1 -ExpandProperty FreePhysicalMemory) * 1024"},
    {InventoryFact::RamSpeedMhz, "(Get-CimInstance Win32_PhysicalMemory | Select-Object -First 1 -ExpandProperty Speed)"},
    {InventoryFact::RamTypeCode,
     "(Get-CimInstance Win32_PhysicalMemory | Select-Object -First 1 -ExpandProperty SMBIOSMemoryType)"},
    {InventoryFact::BoardManufacturer,
     "(Get-CimInstance Win32_BaseBoard | Select-Object -First 1 -ExpandProperty Manufacturer)"},
    {InventoryFact::BoardProduct, "(Get-CimInstance Win32_BaseBoard | Select-Object -First 1 -ExpandProperty Product)"},
    {InventoryFact::BoardSerial,
     "(Get-CimInstance Win32_BaseBoard | Select-Object -First 1 -ExpandProperty SerialNumber)"},
};

const std::vector<std::string> kOptions = {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"};

// Asks twice: the call with size 0 returns the length including the terminating null, and the
// second returns the length without it, so the last resize drops the terminator. An unset variable
// gives 0 both times and therefore an empty string.
std::wstring environment(const wchar_t *name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// What one start of the stand-in was given.
struct Start
{
    DWORD pid = 0;
    // Everything after the program name, one entry per logged argument, in command-line order.
    std::vector<std::string> arguments;
};

// Puts the stand-in first on PATH (or, with present false, leaves PATH with no
// powershell at all) for the lifetime of the object.
class StandInPowerShell
{
public:
    // The counter gives each object its own directory name, such as standin-run-1, so the logs of
    // two runs do not mix. The old PATH is saved before the body changes it.
    explicit StandInPowerShell(const std::vector<std::pair<std::string, std::string>> &replies, bool present = true)
        : m_dir(L"standin-run-" + std::to_wstring(++s_runs)), m_oldPath(environment(L"PATH"))
    {
        std::ofstream table(m_dir.path() / "replies.txt", std::ios::binary);
        for (const auto &[query, reply] : replies)
            table << query << '\t' << reply << '\n';
        table.close();
        SetEnvironmentVariableW(L"VEYRA_STANDIN_DIR", m_dir.path().wstring().c_str());
        const std::wstring folder = (wintest::ownExecutable().parent_path() / L"standin").wstring();
        // Without PowerShell, PATH is just the fixture directory, which holds no program. The
        // temporary strings live until the call returns, so the pointers taken from them stay
        // valid.
        SetEnvironmentVariableW(L"PATH", present ? (folder + L";" + m_oldPath).c_str() : m_dir.path().wstring().c_str());
    }
    // Puts back the PATH found at construction; a null value deletes the directory variable.
    // Objects that overlap must end in reverse order, or an inner one's saved PATH would overwrite
    // the original.
    ~StandInPowerShell()
    {
        SetEnvironmentVariableW(L"PATH", m_oldPath.c_str());
        SetEnvironmentVariableW(L"VEYRA_STANDIN_DIR", nullptr);
    }

    std::vector<Start> starts() const
    {
        std::vector<Start> starts;
        std::ifstream log(m_dir.path() / "starts.txt", std::ios::binary);
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("start ", 0) == 0)
                starts.push_back({static_cast<DWORD>(std::stoul(line.substr(6))), {}});
            else if (line.rfind("arg ", 0) == 0 && !starts.empty())
                starts.back().arguments.push_back(line.substr(4));
        }
        return starts;
    }

private:
    // Shared by all objects in this test process and never reset.
    static inline int s_runs = 0;
    wintest::FixtureDir m_dir;
    std::wstring m_oldPath;
};

// Failing to open the pid counts as gone. An ended process can still be opened while someone holds
// a handle to it, so a handle that does open is polled with a zero timeout: it is signalled once
// the process has ended.
bool processGone(DWORD pid)
{
    platform::win::Handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    return !process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

struct Case
{
    const char *name;
    // Reply per query in fact order: text, "!hang" or nullptr for none.
    std::vector<const char *> replies;
    // An empty string stands for an unknown fact as well as for a blank reply.
    std::vector<std::string> expected; // the fifteen answers in fact order
    // Makes the test also demand that the deadline was nearly used up.
    bool hangs = false;
};

// Each case starts as a copy of the typical replies and answers and changes just the entries it is
// about. The indexes used here are positions in kQueries, so reordering the queries means
// adjusting them too.
std::vector<Case> cases()
{
    const std::vector<const char *> typical = {
        "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz\\r\\n",
        "GenuineIntel\\r\\n",
        "8\\r\\n",
        "8\\r\\n",
        "3600\\r\\n",
        "NVIDIA GeForce RTX 3060\\r\\n",
        "4293918720\\r\\n",
        "31.0.15.3623\\r\\n",
        "17179869184\\r\\n",
        "0\\r\\n",
        "3200\\r\\n",
        "26\\r\\n",
        "  Gigabyte Technology Co., Ltd. \\r\\n\\r\\n",
        "Z390 AORUS PRO\\r\\n",
        "\\r\\n",
    };
    const std::vector<std::string> typicalAnswers = {
        "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz", "GenuineIntel", "8", "8", "3600", "NVIDIA GeForce RTX 3060",
        "4293918720", "31.0.15.3623", "17179869184", "0", "3200", "26", "Gigabyte Technology Co., Ltd.",
        "Z390 AORUS PRO", ""};

    std::vector<Case> all;
    all.push_back({"every query answered", typical, typicalAnswers});

    Case someFail{"each query fails on its own", typical, typicalAnswers};
    for (const std::size_t failing : {0u, 6u, 10u, 14u}) {
        someFail.replies[failing] = nullptr;
        someFail.expected[failing].clear();
    }
    all.push_back(someFail);

    // UTF-8 "Zürich Instruments – Ökonom", whatever the console's code page.
    Case accents{"letters beyond ASCII survive", typical, typicalAnswers};
    // A hex escape swallows any hex digits after it. Here another escape, a space, "r" or "k" ends
    // each one, which matters when the text is changed.
    accents.replies[12] = "Z\xC3\xBCrich Instruments \xE2\x80\x93 \xC3\x96konom\\r\\n";
    accents.expected[12] = "Z\xC3\xBCrich Instruments \xE2\x80\x93 \xC3\x96konom";
    all.push_back(accents);

    Case multiline{"inner line breaks stay, the ends are trimmed", typical, typicalAnswers};
    // The break and blanks before "first" and after "second" go, while the carriage return and
    // line feed between them stay.
    multiline.replies[0] = "\\r\\n  first\\r\\nsecond  \\r\\n";
    multiline.expected[0] = "first\r\nsecond";
    all.push_back(multiline);

    // A cold CIM service: the speed query never returns. What came before
    // it is kept, the rest is unknown, and the deadline is not exceeded.
    Case hang{"a hanging query keeps what came before", typical, typicalAnswers, true};
    hang.replies[10] = "!hang";
    for (std::size_t i = 10; i < hang.expected.size(); ++i)
        hang.expected[i].clear();
    all.push_back(hang);
    return all;
}

// Picks the facts in kQueries order so they compare directly with a case's expected list. The
// operating system facts are left out, since no query here asks for them.
std::vector<std::string> cimAnswers(const platform::InventoryAnswers &answers)
{
    std::vector<std::string> out;
    for (const auto &[fact, query] : kQueries)
        out.push_back(answers[fact]);
    return out;
}

} // namespace

TEST(WindowsInventory, QueriesInOneProcess)
{
    constexpr auto kDeadline = std::chrono::milliseconds(1500);
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> replies;
        for (std::size_t i = 0; i < kQueries.size(); ++i)
            if (c.replies[i])
                replies.emplace_back(kQueries[i].second, c.replies[i]);
        StandInPowerShell standIn(replies);

        const auto inventory = platform::win::makePowerShellInventory(kDeadline);
        const auto begin = std::chrono::steady_clock::now();
        const platform::InventoryAnswers answers = inventory->readAll();
        const auto took = std::chrono::steady_clock::now() - begin;

        EXPECT_EQ(cimAnswers(answers), c.expected);
        // At least 1400 ms must pass here. A quicker return would mean the hanging query was given
        // up before its time.
        if (c.hangs) {
            EXPECT_GE(took, kDeadline - std::chrono::milliseconds(100));
        }
        // Applies to all cases: 1500 ms plus 5 s of room for starting and ending a process on a
        // slow machine.
        EXPECT_LT(took, kDeadline + std::chrono::seconds(5));

        // One start, the fixed options, and a script holding every query
        // verbatim as a single-quoted text.
        const std::vector<Start> starts = standIn.starts();
        // These two stop the test on a mismatch, because the lines below index the first start and
        // its fifth argument.
        ASSERT_EQ(starts.size(), 1u);
        ASSERT_EQ(starts[0].arguments.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(starts[0].arguments.begin(), starts[0].arguments.begin() + 4), kOptions);
        // Each search begins where the previous match ended, so the queries must also appear in
        // fact order. A query that is not found leaves the position alone, and the later ones are
        // still checked.
        std::size_t at = 0;
        for (const auto &[fact, query] : kQueries) {
            const std::size_t found = starts[0].arguments[4].find("'" + query + "'", at);
            EXPECT_NE(found, std::string::npos) << query;
            if (found != std::string::npos)
                at = found + query.size();
        }
        // Nothing is left running past the deadline.
        EXPECT_TRUE(processGone(starts[0].pid));
    }
}

TEST(WindowsInventory, WithoutPowerShellOnlyTheSystemsOwnFacts)
{
    StandInPowerShell none({}, false);
    const auto inventory = platform::win::makePowerShellInventory(std::chrono::milliseconds(1500));
    const auto begin = std::chrono::steady_clock::now();
    const platform::InventoryAnswers answers = inventory->readAll();
    // The limit lies below the 1500 ms deadline, so waiting it out for a program that does not
    // exist would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
    EXPECT_EQ(cimAnswers(answers), std::vector<std::string>(kQueries.size()));
    EXPECT_TRUE(none.starts().empty());
    EXPECT_EQ(answers[InventoryFact::OsKernel], "winnt");
}

// The native instance gives all queries one 2.5 s deadline together.
TEST(WindowsInventory, NativeDeadlineIsSharedByAllQueries)
{
    std::vector<std::pair<std::string, std::string>> replies = {{kQueries[0].second, "Intel\\r\\n"},
                                                                {kQueries[1].second, "!hang"}};
    StandInPowerShell standIn(replies);
    const auto begin = std::chrono::steady_clock::now();
    const platform::InventoryAnswers answers = platform::nativeService<platform::InventoryServices>().readAll();
    const auto took = std::chrono::steady_clock::now() - begin;
    // The 2.5 s deadline less 100 ms of timer tolerance.
    EXPECT_GE(took, std::chrono::milliseconds(2400));
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_EQ(answers[InventoryFact::CpuName], "Intel");
    EXPECT_EQ(answers[InventoryFact::CpuManufacturer], "");
    EXPECT_EQ(standIn.starts().size(), 1u);
}

// Smoke check of what this (Wine) system tells about itself.
TEST(WindowsInventory, OsFactsOfThisSystem)
{
    StandInPowerShell none({}, false);
    const platform::InventoryAnswers answers = platform::win::makePowerShellInventory(std::chrono::milliseconds(100))->readAll();
    const std::string build = answers[InventoryFact::OsBuild];
    // The whole string must match: three numbers joined by dots, such as 10.0.19045, with nothing
    // before or after.
    EXPECT_TRUE(std::regex_match(build, std::regex(R"(\d+\.\d+\.\d+)"))) << build;
    EXPECT_EQ(answers[InventoryFact::OsVersion], "Windows " + build);
    EXPECT_EQ(answers[InventoryFact::OsKernel], "winnt");
    EXPECT_EQ(answers[InventoryFact::OsMachine], "x86_64");
    EXPECT_EQ(answers[InventoryFact::OsName].rfind("Windows ", 0), 0u) << answers[InventoryFact::OsName];
    EXPECT_FALSE(platform::inventory().displayServerRefreshRateHz("\\\\.\\DISPLAY1").has_value());
}

TEST(WindowsLookups, PowerShellWebRequestsInUtf8)
{
    StandInPowerShell standIn({});
    const fs::path standInPath = wintest::ownExecutable().parent_path() / L"standin" / L"powershell.exe";
    struct LookupCase
    {
        platform::LookupKind kind;
        std::string url;
        std::string script;
    };
    const std::string utf8 = "[Console]::OutputEncoding=New-Object System.Text.UTF8Encoding $false; ";
    const LookupCase lookups[] = {
        {platform::LookupKind::Location, "http://geo.invalid/json",
         utf8 + "$i=Invoke-RestMethod 'http://geo.invalid/json'; \"$($i.city)|$($i.regionName)|$($i.country)\""},
        {platform::LookupKind::Weather, "https://weather.invalid?format=j1",
         utf8 + "$w=Invoke-RestMethod 'https://weather.invalid?format=j1'; $c=$w.current_condition[0]; "
                "\"$($c.temp_C)C, $($c.weatherDesc[0].value)\""},
        // A quote in the address cannot end the literal early.
        {platform::LookupKind::Location, "http://geo.invalid/it's/json",
         utf8 + "$i=Invoke-RestMethod 'http://geo.invalid/it''s/json'; \"$($i.city)|$($i.regionName)|$($i.country)\""},
    };
    for (const LookupCase &lookup : lookups) {
        SCOPED_TRACE(lookup.url);
        const auto command = platform::lookups().command(lookup.kind, lookup.url);
        ASSERT_TRUE(command.has_value());
        std::error_code ec;
        // Compares the files rather than their spelling, since the same path can be written in
        // several ways. With the error code, a missing file gives false instead of an exception.
        EXPECT_TRUE(fs::equivalent(fs::path(platform::win::fromUtf8(command->program)), standInPath, ec))
            << command->program;
        std::vector<std::string> expected = kOptions;
        expected.push_back(lookup.script);
        EXPECT_EQ(command->arguments, expected);
    }

    StandInPowerShell none({}, false);
    const auto missing = platform::lookups().command(platform::LookupKind::Weather, "https://weather.invalid");
    // A missing PowerShell still yields a command, recognisable by its empty program.
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->program, "");
}
