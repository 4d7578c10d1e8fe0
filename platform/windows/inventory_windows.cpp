/*
 * Collects facts about the operating system and the hardware into one set of answers. The OS facts
 * come straight from Win32 calls and the registry; the hardware facts come from a single
 * PowerShell process that runs a list of CIM queries. A query's position in that list is the only
 * link to its fact: the script prints the position with each result, and the parser adds it to the
 * first queried fact to find the slot. Both halves write into the same answers object, so a
 * missing PowerShell or a passed deadline costs only hardware facts.
 */
#include "platform/windows/inventory_windows.h"
#include "platform/windows/powershell_windows.h"

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <string_view>

namespace platform {
namespace {

// One budget for starting PowerShell and running all the queries, not an allowance for each query.
constexpr std::chrono::milliseconds kQueryDeadline{2500};

// The CIM query behind each hardware fact, from CpuName on, in fact order.
const wchar_t *const kQueries[] = {
    L"(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty Name)",
    L"(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty Manufacturer)",
    L"(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty NumberOfCores)",
    L"(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty NumberOfLogicalProcessors)",
    L"(Get-CimInstance Win32_Processor | Select-Object -First 1 -ExpandProperty MaxClockSpeed)",
    L"(Get-CimInstance Win32_VideoController | Select-Object -First 1 -ExpandProperty Name)",
    L"(Get-CimInstance Win32_VideoController | Select-Object -First 1 -ExpandProperty AdapterRAM)",
    L"(Get-CimInstance Win32_VideoController | Select-Object -First 1 -ExpandProperty DriverVersion)",
    L"(Get-CimInstance Win32_ComputerSystem | Select-Object -First 1 -ExpandProperty TotalPhysicalMemory)",
    L"[int64](Get-CimInstance Win32_OperatingSystem | Select-Object -First 1 -ExpandProperty FreePhysicalMemory) * 1024",
    L"(Get-CimInstance Win32_PhysicalMemory | Select-Object -First 1 -ExpandProperty Speed)",
    L"(Get-CimInstance Win32_PhysicalMemory | Select-Object -First 1 -ExpandProperty SMBIOSMemoryType)",
    L"(Get-CimInstance Win32_BaseBoard | Select-Object -First 1 -ExpandProperty Manufacturer)",
    L"(Get-CimInstance Win32_BaseBoard | Select-Object -First 1 -ExpandProperty Product)",
    L"(Get-CimInstance Win32_BaseBoard | Select-Object -First 1 -ExpandProperty SerialNumber)",
};
// Position 0 in kQueries belongs to CpuName, and each later position to the fact that many places
// after it.
constexpr std::size_t kFirstQueried = static_cast<std::size_t>(InventoryFact::CpuName);
// Stops the build when a fact is added without its query or the other way round. It compares
// counts only, so two swapped queries would still compile and fill each other's facts.
static_assert(kFirstQueried + std::size(kQueries) == kInventoryFactCount);

// All queries in one PowerShell: each runs in its own try/catch, so one that
// fails leaves the others, and prints "@<n>=" and its console text as base64
// of UTF-8, which no code page can garble. Lines printed before the deadline
// count even when a later query hangs.
std::wstring queryScript()
{
    // The queries become the elements of a PowerShell array of string literals. They stay plain
    // text until the loop compiles each one on its own, so a query that does not parse fails
    // inside its own try block.
    std::wstring list;
    for (const wchar_t *query : kQueries) {
        if (!list.empty())
            list += L",";
        list += win::singleQuoted(query);
    }
    return L"$q=@(" + list +
           L");for($n=0;$n -lt $q.Count;$n++){$t='';"
           L"try{$t=& ([ScriptBlock]::Create($q[$n])) | Out-String}catch{};"
           L"[Console]::Out.WriteLine('@'+$n+'='+[Convert]::ToBase64String([Text.Encoding]::UTF8.GetBytes([string]$t)))}";
}

// Returns a view into the caller's text, so the result must not outlive it. Text made only of
// white space comes back empty.
std::string_view trimmed(std::string_view s)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Decodes base64 six bits at a time and gives nothing at all when a character is outside the
// alphabet. Padding is dropped first, and bits left over at the end that make no whole byte are
// ignored. "QUI=" holds the values 16, 20 and 8: after the second, 12 bits are in and the top 8
// give 65, 'A'; after the third, 10 bits are waiting and give 66, 'B', with 2 left over.
std::optional<std::string> fromBase64(std::string_view text)
{
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int v = value(c);
        if (v < 0)
            return std::nullopt;
        // Bytes already taken are never cleared from the low end; they move up and fall off the
        // top of the 32 bits, and the mask below hides them meanwhile.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// Complete "@<n>=<base64>" lines into their facts; anything else is ignored.
void takeAnswers(std::string_view output, InventoryAnswers &answers)
{
    while (!output.empty()) {
        const auto eol = output.find('\n');
        // Only a line with its newline is known to be whole. A shortened base64 text could still
        // decode, and would then pass for a full answer.
        if (eol == std::string_view::npos)
            break; // cut off by the deadline
        std::string_view line = trimmed(output.substr(0, eol));
        output.remove_prefix(eol + 1);
        const auto equals = line.find('=');
        // The equals sign must stand at position 2 or later, which leaves room for at least one
        // digit after the '@'.
        if (line.size() < 3 || line.front() != '@' || equals == std::string_view::npos || equals < 2)
            continue;
        std::size_t index = 0;
        bool number = true;
        // Once a character is no digit or the index leaves the query list, number stays false
        // whatever follows. With 15 queries "@14=" is taken, while "@15=" is refused at its second
        // digit.
        for (const char c : line.substr(1, equals - 1)) {
            number = number && c >= '0' && c <= '9';
            index = index * 10 + static_cast<std::size_t>(c - '0');
            if (index >= std::size(kQueries))
                number = false;
        }
        if (!number)
            continue;
        // A query that failed prints an empty base64 text, which is stored as an empty answer.
        // Text that does not decode leaves the fact as it was.
        if (const auto text = fromBase64(line.substr(equals + 1)))
            answers.texts[kFirstQueried + index] = std::string(trimmed(*text));
    }
}

// --- the OS facts, as the toolkit's system information words them ---------

struct WindowsVersion
{
    // The defaults are placeholders; windowsVersion() fills all four fields or returns no record.
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    bool workstation = true;
};

// RtlGetVersion tells the truth where GetVersionEx answers for the manifest.
std::optional<WindowsVersion> windowsVersion()
{
    using RtlGetVersionFunction = LONG(WINAPI *)(OSVERSIONINFOEXW *);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // The function is looked up at run time, and the cast passes through void* because
    // GetProcAddress returns an unrelated function pointer type.
    const auto rtlGetVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                    reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    if (!rtlGetVersion)
        return std::nullopt;
    OSVERSIONINFOEXW info{};
    // The size tells the call which version record it is filling. The short record has no
    // wProductType, which the workstation test below needs.
    info.dwOSVersionInfoSize = sizeof(info);
    if (rtlGetVersion(&info) != 0)
        return std::nullopt;
    return WindowsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
                          info.wProductType == VER_NT_WORKSTATION};
}

// Reads one string value of the CurrentVersion key. A missing value, one of another type or one
// too long for the buffer gives an empty string, which productName() takes as no release known.
std::wstring currentVersionString(const wchar_t *name)
{
    wchar_t value[256];
    // In bytes, not characters, as the registry call counts it.
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", name, RRF_RT_REG_SZ,
                     nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// "Windows 11 Version 23H2", as winver names it.
std::string productName(const WindowsVersion &v)
{
    const std::string number = std::to_string(v.major) + "." + std::to_string(v.minor);
    // Windows 10 and 11 both report version 10.0 and differ only in the build; anything else is
    // named by its number, so 6.1 becomes "Windows 6.1". Within 10.0, a workstation with build
    // 22631 is "11" and one with 19045 is "10".
    if (v.major != 10 || v.minor != 0)
        return "Windows " + number;
    std::string name;
    if (v.workstation)
        name = v.build >= 22000 ? "11" : "10";
    else
        name = v.build >= 20348 ? "Server 2022" : v.build >= 17763 ? "Server 2019" : "Server 2016";
    // The release id stopped changing with 20H2 (build 19042); DisplayVersion took over.
    const std::wstring release = currentVersionString(v.build >= 19042 ? L"DisplayVersion" : L"ReleaseId");
    std::string text = "Windows " + name;
    if (!release.empty())
        text += " Version " + win::toUtf8(release);
    return text;
}

// GetNativeSystemInfo describes the machine even when a 32-bit process runs under WOW64, where
// GetSystemInfo would describe the emulated one.
std::string machineName()
{
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return "x86_64";
    case PROCESSOR_ARCHITECTURE_ARM64:
        return "arm64";
    case PROCESSOR_ARCHITECTURE_IA64:
    case PROCESSOR_ARCHITECTURE_IA32_ON_WIN64:
        return "ia64";
    case PROCESSOR_ARCHITECTURE_INTEL:
        return "i386";
    default:
        return "x86_64"; // what this build is for
    }
}

// Without a version, the name, version and build are left untouched, while kernel and machine are
// still filled.
void readOs(InventoryAnswers &answers)
{
    if (const auto version = windowsVersion()) {
        const std::string numbers = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                                    std::to_string(version->build);
        answers[InventoryFact::OsName] = productName(*version);
        answers[InventoryFact::OsVersion] = "Windows " + numbers;
        answers[InventoryFact::OsBuild] = numbers;
    }
    answers[InventoryFact::OsKernel] = "winnt";
    answers[InventoryFact::OsMachine] = machineName();
}

class PowerShellInventory final : public InventoryServices
{
public:
    explicit PowerShellInventory(std::chrono::milliseconds deadline) : m_deadline(deadline) {}

    // Blocks the caller while PowerShell runs. Whether the script started or finished is not
    // looked at, because the lines that did arrive are useful either way.
    InventoryAnswers readAll() override
    {
        InventoryAnswers answers;
        readOs(answers);
        const win::ScriptOutput output = win::runScript(win::findPowerShell(), queryScript(), m_deadline);
        takeAnswers(output.standardOutput, answers);
        return answers;
    }

    // The toolkit reads the rate from the display settings itself.
    std::optional<double> displayServerRefreshRateHz(const std::string &) override { return std::nullopt; }

private:
    std::chrono::milliseconds m_deadline;
};

} // namespace

// Each call makes a separate inventory that the caller owns.
std::unique_ptr<InventoryServices> win::makePowerShellInventory(std::chrono::milliseconds deadline)
{
    return std::make_unique<PowerShellInventory>(deadline);
}

// The path plays no part on this system.
std::unique_ptr<InventoryServices> makeInventory(const std::filesystem::path &)
{
    return win::makePowerShellInventory(kQueryDeadline);
}

// One shared instance, built on first use and kept for the life of the process. It holds nothing
// but its deadline, so calls leave no state behind.
template <>
InventoryServices &nativeService<InventoryServices>()
{
    static PowerShellInventory instance{kQueryDeadline};
    return instance;
}

} // namespace platform
