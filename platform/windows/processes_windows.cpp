/*
 * Lists the running processes, reads facts about one of them, ends one and reports processor times
 * through Win32 and ntdll calls. A pid is turned into a handle when a query object is opened, and
 * that object keeps the handle, so its later readings concern one process even if the pid is
 * reused. The creation time serves as identity: what a query reports as startTime is what
 * endProcess compares before it terminates. Failures come back as empty optionals, null pointers,
 * empty strings or an EndResult. Query objects refer to the account-name cache inside the single
 * service instance.
 */
#include "platform/processes.h"
#include "platform/windows/handle.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <map>
#include <mutex>
#include <sddl.h>
#include <vector>

namespace platform {
namespace {

// The sizes the callers' records are built around; a different SDK layout
// would make the calls fill records the wrong way.
static_assert(sizeof(PROCESSENTRY32W) == 568, "PROCESSENTRY32W must be 568 bytes");
static_assert(sizeof(PROCESS_MEMORY_COUNTERS_EX) == 80, "PROCESS_MEMORY_COUNTERS_EX must be 80 bytes");
static_assert(TH32CS_SNAPPROCESS == 2);
static_assert(sizeof(SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION) == 48, "one processor's entry must be 48 bytes");
static_assert((PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ) == 0x1010);

// OpenProcess grants all the requested rights or none, so a process that refuses memory reads gets
// no query object at all.
constexpr DWORD kQueryAccess = PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ;
// The query right reads the creation time on the very handle the process is
// terminated through; SYNCHRONIZE waits on it for the process to be gone.
constexpr DWORD kEndAccess = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE;
// Whoever reads the exit code of an ended process sees this value; being nonzero, it does not pass
// for a normal success.
constexpr UINT kTerminatedExitCode = 1;
// Termination completes asynchronously; "ended" waits for the handle to say so.
constexpr DWORD kTerminateWaitMs = 2000;

// The length counts UTF-16 units, not bytes, and the text needs no terminator. A failed conversion
// gives an empty string.
std::string toUtf8(const wchar_t *text, std::size_t length)
{
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered before
    // the call.
    if (length == 0)
        return {};
    const int wideLength = static_cast<int>(length);
    // The first call only measures. One unit can take several bytes: a single "é" needs 2. With an
    // explicit length no terminator is counted or written, so the size fits the string exactly.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, wideLength, out.data(), size, nullptr, nullptr);
    return out;
}

// All three count 100-nanosecond units, but creation is a point in time while kernel and user are
// durations.
struct ProcessTimes
{
    std::uint64_t creation = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

// The exit time has to be asked for because the call demands all four pointers; it is undefined
// while the process runs, so it is dropped here.
std::optional<ProcessTimes> processTimes(HANDLE process)
{
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetProcessTimes(process, &creation, &exit, &kernel, &user))
        return std::nullopt;
    return ProcessTimes{win::toU64(creation), win::toU64(kernel), win::toU64(user)};
}

// The system's kernel time includes its idle time.
SystemTimes systemTimesOf(std::uint64_t idle, std::uint64_t kernel, std::uint64_t user)
{
    // Kernel 90 with idle 70 inside it and user 10 make a total of 100, of which 30 were busy. The
    // min keeps the unsigned subtraction from wrapping: idle 101 against a total of 100 gives 0
    // busy, not a huge number.
    const std::uint64_t total = kernel + user;
    return SystemTimes{win::fromHundredNs(idle), win::fromHundredNs(total - std::min(idle, total))};
}

// Account names by SID: LookupAccountSid may have to ask a domain controller,
// so each SID is looked up once.
class AccountNames
{
public:
    // The lock is held during the lookup itself, so two threads asking for the same SID cause one
    // lookup; the price is that a slow one makes callers with other SIDs wait.
    std::string name(PSID sid)
    {
        // The key is the SID's raw bytes. The explicit length keeps zero bytes inside it from
        // cutting the key short.
        const std::string key(static_cast<const char *>(sid), GetLengthSid(sid));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto known = m_names.find(key); known != m_names.end())
            return known->second;

        std::string result;
        wchar_t account[256];
        wchar_t domain[256];
        DWORD accountLength = 256;
        DWORD domainLength = 256;
        SID_NAME_USE use{};
        if (LookupAccountSidW(nullptr, sid, account, &accountLength, domain, &domainLength, &use)) {
            result = toUtf8(account, accountLength);
        } else {
            // A deleted or foreign account: its SID in text form, as the system shows it.
            wchar_t *text = nullptr;
            // On success the text is allocated by the system and has to be released with
            // LocalFree.
            if (ConvertSidToStringSidW(sid, &text)) {
                result = toUtf8(text, wcslen(text));
                LocalFree(text);
            }
        }
        // An empty result is stored too, so a SID that gave neither a name nor a text form is not
        // tried again while this object lives.
        m_names.emplace(key, result);
        return result;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_names;
};

// Goes from the process to its token, from the token to the user's SID, and from there to the
// cached name. A failure on the way gives an empty string.
std::string tokenUser(HANDLE process, AccountNames &names)
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken))
        return {};
    win::Handle token(rawToken);
    DWORD size = 0;
    // Expected to fail: with no buffer it only reports the size, which depends on the length of
    // the SID.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<unsigned char> buffer(size); // operator new's alignment suits TOKEN_USER
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    // The Sid pointer leads into buffer, so the buffer has to stay alive until name() has copied
    // the bytes.
    return names.name(reinterpret_cast<const TOKEN_USER *>(buffer.data())->User.Sid);
}

// Tries a short buffer first and the longest path Windows allows second. Only a short buffer leads
// to the second try; after another error a larger one would not help. On success length excludes
// the terminator.
std::string imagePath(HANDLE process)
{
    for (DWORD capacity : {DWORD(MAX_PATH), DWORD(32768)}) {
        std::vector<wchar_t> path(capacity);
        DWORD length = capacity;
        if (QueryFullProcessImageNameW(process, 0, path.data(), &length))
            return toUtf8(path.data(), length);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
    }
    return {};
}

// The command line, from NtQueryInformationProcess's command-line class
// (Windows 8.1 and later), which needs only the limited query right; where
// the system has no such class (Wine has none), out of the process's own
// parameter block, which the VM-read right it was opened with allows.
struct CountedUnicodeString
{
    USHORT length; // bytes
    USHORT maximumLength;
    PWSTR buffer;
};
// What the basic-information class fills in. Only pebBaseAddress is used; the other fields keep it
// at its offset, 8 after padding, and give the record the size the call expects.
struct BasicInformation
{
    LONG exitStatus;
    PVOID pebBaseAddress;
    ULONG_PTR affinityMask;
    LONG basePriority;
    ULONG_PTR uniqueProcessId;
    ULONG_PTR inheritedFromUniqueProcessId;
};
using QueryInformationProcess = LONG(WINAPI *)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kProcessBasicInformation = 0;
constexpr ULONG kProcessCommandLineInformation = 60;
// The x86-64 layouts: PEB.ProcessParameters, RTL_USER_PROCESS_PARAMETERS.CommandLine.
static_assert(sizeof(void *) == 8, "the offsets below are those of 64-bit processes");
constexpr std::size_t kPebProcessParameters = 0x20;
constexpr std::size_t kParametersCommandLine = 0x70;

// Looked up at the first call and kept from then on, a null result included, so callers have to
// test for null.
QueryInformationProcess queryInformationProcess()
{
    static const auto query = reinterpret_cast<QueryInformationProcess>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    return query;
}

// Copies sizeof(T) bytes out of another process; a partial read counts as failure. T has to be a
// plain record, since its bytes are overwritten. A pointer read this way is an address in the
// other process and must not be dereferenced here.
template <class T>
bool readRemote(HANDLE process, const void *address, T &out)
{
    SIZE_T read = 0;
    return ReadProcessMemory(process, address, &out, sizeof out, &read) && read == sizeof out;
}

// An empty optional means this way did not work and the fallback should be tried; an empty string
// is a valid answer for a process without command-line text.
std::optional<std::string> commandLineByClass(HANDLE process, QueryInformationProcess query)
{
    std::vector<unsigned char> buffer(1024);
    // A buffer that is too short is enlarged to the size the call reported: if 3000 bytes are
    // needed, the first try with 1024 fails and the second has room. The limit ends the loop if
    // the reported size keeps growing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(process, kProcessCommandLineInformation, buffer.data(), ULONG(buffer.size()),
                                  &needed);
        if (status >= 0) {
            const auto *text = reinterpret_cast<const CountedUnicodeString *>(buffer.data());
            // The header and its text both lie in our buffer, so the pointer can be read directly.
            // The length is in bytes: 20 bytes are 10 units.
            return text->buffer ? toUtf8(text->buffer, text->length / sizeof(wchar_t)) : std::string();
        }
        if (needed <= buffer.size())
            return std::nullopt; // a failure other than a short buffer
        buffer.resize(needed);
    }
    return std::nullopt;
}

// Follows a chain of addresses in the other process: its PEB, the parameter block, the string
// header and finally the text. The process keeps running meanwhile, so each step may fail, and
// then the result is empty.
std::string commandLineFromParameters(HANDLE process, QueryInformationProcess query)
{
    BasicInformation basic{};
    ULONG length = 0;
    if (query(process, kProcessBasicInformation, &basic, sizeof basic, &length) < 0 || !basic.pebBaseAddress)
        return {};
    const char *parameters = nullptr;
    if (!readRemote(process, static_cast<const char *>(basic.pebBaseAddress) + kPebProcessParameters, parameters)
        || !parameters)
        return {};
    CountedUnicodeString line{};
    if (!readRemote(process, parameters + kParametersCommandLine, line) || !line.buffer || line.length == 0)
        return {};
    // The length is a 16-bit byte count, so a damaged or changing header can ask for no more than
    // 32767 units.
    std::vector<wchar_t> text(line.length / sizeof(wchar_t));
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, line.buffer, text.data(), text.size() * sizeof(wchar_t), &read)
        || read != text.size() * sizeof(wchar_t))
        return {};
    return toUtf8(text.data(), text.size());
}

// The fallback runs only when the first way gave no answer; an empty command line from it is
// final.
std::string commandLine(HANDLE process)
{
    const QueryInformationProcess query = queryInformationProcess();
    if (!query)
        return {};
    if (std::optional<std::string> line = commandLineByClass(process, query))
        return *line;
    return commandLineFromParameters(process, query);
}

// Owns the process handle, which keeps the process object in existence after the process exits, so
// the handle cannot come to mean a newer process with the same pid.
class WindowsProcessQuery final : public ProcessQuery
{
public:
    WindowsProcessQuery(win::Handle process, AccountNames &names)
        : m_process(std::move(process))
        , m_names(names)
    {
    }

    // Sums the time of all threads, so on several processors it can grow faster than the clock.
    // Kernel 30000 and user 20000 units of 100 ns make 5000 microseconds.
    std::optional<std::chrono::microseconds> cpuTime() override
    {
        if (auto times = processTimes(m_process.get()))
            return win::fromHundredNs(times->kernel + times->user);
        return std::nullopt;
    }

    std::optional<std::uint64_t> workingSetBytes() override
    {
        PROCESS_MEMORY_COUNTERS_EX counters{};
        // The call takes a pointer to the shorter base record and learns from the size that the
        // longer one was passed; both start with the same fields.
        counters.cb = sizeof(counters);
        if (!K32GetProcessMemoryInfo(m_process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                                     sizeof(counters)))
            return std::nullopt;
        return counters.WorkingSetSize;
    }

    // A running total since the process started; a rate needs the difference of two readings.
    // Transfers that are neither reads nor writes are left out.
    std::optional<std::uint64_t> ioBytes() override
    {
        IO_COUNTERS counters{};
        if (!GetProcessIoCounters(m_process.get(), &counters))
            return std::nullopt;
        return counters.ReadTransferCount + counters.WriteTransferCount;
    }

    // The raw creation time. Hand it to endProcess unchanged, since that compares for exact
    // equality.
    std::optional<std::uint64_t> startTime() override
    {
        if (auto times = processTimes(m_process.get()))
            return times->creation;
        return std::nullopt;
    }

    ProcessState state() override { return ProcessState::Unknown; }

    // On the handle opened for the queries, so every fact is this process's.
    std::optional<ProcessDetails> details() override
    {
        // Each fact fails on its own and is then left empty, so a missing user name does not cost
        // the caller the path.
        ProcessDetails facts;
        facts.user = tokenUser(m_process.get(), m_names);
        facts.commandLine = commandLine(m_process.get());
        facts.executablePath = imagePath(m_process.get());
        return facts;
    }

private:
    win::Handle m_process;
    AccountNames &m_names;
};

class WindowsProcesses final : public ProcessServices
{
public:
    std::optional<std::vector<ProcessEntry>> listProcesses() override
    {
        win::SnapshotHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot)
            return std::nullopt;
        PROCESSENTRY32W entry{};
        // Process32FirstW fails unless the record's size is set beforehand.
        entry.dwSize = sizeof(entry);
        if (!Process32FirstW(snapshot.get(), &entry))
            return std::nullopt;

        std::vector<ProcessEntry> out;
        // The first record is already filled by Process32FirstW, so it is stored before the next
        // one is fetched.
        do {
            ProcessEntry row;
            row.pid = entry.th32ProcessID;
            row.name = toUtf8(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH));
            out.push_back(std::move(row));
        } while (Process32NextW(snapshot.get(), &entry));
        return out;
    }

    // Null when the process is gone or access is refused. The returned object must not outlive
    // this service, whose name cache it uses.
    std::unique_ptr<ProcessQuery> openForQuery(std::uint32_t pid) override
    {
        win::Handle process(OpenProcess(kQueryAccess, FALSE, pid));
        if (!process)
            return nullptr;
        return std::make_unique<WindowsProcessQuery>(std::move(process), m_accountNames);
    }

    // The order matters: open, compare the creation time, see whether it has exited, and only then
    // terminate. A pid that no longer exists gives Refused, because the handle cannot be opened.
    // The grace period has no effect here.
    EndResult endProcess(std::uint32_t pid, std::uint64_t startTime, std::uint32_t /*graceMs*/) override
    {
        win::Handle process(OpenProcess(kEndAccess, FALSE, pid));
        if (!process)
            return EndResult::Refused;
        // Same handle as the termination, so the PID cannot change hands in between.
        auto times = processTimes(process.get());
        if (!times)
            return EndResult::Refused;
        // A different creation time means the pid now belongs to another process, which must be
        // left alone.
        if (times->creation != startTime)
            return EndResult::NotSameProcess;
        // Exited already and kept only by someone's open handle: nothing left to end.
        if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
            return EndResult::NotEnded;
        if (!TerminateProcess(process.get(), kTerminatedExitCode))
            return EndResult::NotEnded;
        // NotEnded can also mean that termination was requested but did not complete within the
        // wait.
        return WaitForSingleObject(process.get(), kTerminateWaitMs) == WAIT_OBJECT_0 ? EndResult::Ended
                                                                                     : EndResult::NotEnded;
    }

    std::optional<SystemTimes> systemTimes() override
    {
        FILETIME idle{}, kernel{}, user{};
        if (!GetSystemTimes(&idle, &kernel, &user))
            return std::nullopt;
        return systemTimesOf(win::toU64(idle), win::toU64(kernel), win::toU64(user));
    }

    std::optional<std::vector<ProcessorTimes>> processorTimes() override
    {
        // Documented in winternl.h, reached at run time as its page asks.
        using QueryFn = NTSTATUS(WINAPI *)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
        static const auto query = reinterpret_cast<QueryFn>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
        if (!query)
            return std::nullopt;
        // One entry per processor of the calling thread's group, at most 64.
        SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION info[64];
        ULONG returned = 0;
        if (query(SystemProcessorPerformanceInformation, info, sizeof(info), &returned) < 0)
            return std::nullopt;
        // The call reports bytes: 384 returned at 48 per entry are 8 processors. The cap keeps the
        // loop inside the array.
        const std::size_t count = std::min<std::size_t>(returned / sizeof(info[0]), 64);
        if (count == 0)
            return std::nullopt;
        std::vector<ProcessorTimes> processors(count);
        for (std::size_t i = 0; i < count; ++i) {
            processors[i].number = static_cast<std::uint32_t>(i);
            // Each processor's kernel time includes its idle time too.
            processors[i].times = systemTimesOf(static_cast<std::uint64_t>(info[i].IdleTime.QuadPart),
                                                static_cast<std::uint64_t>(info[i].KernelTime.QuadPart),
                                                static_cast<std::uint64_t>(info[i].UserTime.QuadPart));
        }
        return processors;
    }

    // Milliseconds since the system started; the 64-bit count does not wrap after 49.7 days as the
    // 32-bit one does.
    std::uint64_t tickCountMs() override { return GetTickCount64(); }

private:
    AccountNames m_accountNames; // queries use it, so they must not outlive the backend
};

} // namespace

// The instance is created at the first call, which C++ makes thread-safe, and later calls return
// the same one.
template <>
ProcessServices &nativeService<ProcessServices>()
{
    static WindowsProcesses instance;
    return instance;
}

} // namespace platform
