#include "platform/processes.h"
#include "platform/windows/handle.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cwchar>

namespace platform {
namespace {

// The sizes the callers' records are built around; a different SDK layout
// would make the calls fill records the wrong way.
static_assert(sizeof(PROCESSENTRY32W) == 568, "PROCESSENTRY32W must be 568 bytes");
static_assert(sizeof(PROCESS_MEMORY_COUNTERS_EX) == 80, "PROCESS_MEMORY_COUNTERS_EX must be 80 bytes");
static_assert(TH32CS_SNAPPROCESS == 2);
static_assert(sizeof(SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION) == 48, "one processor's entry must be 48 bytes");
static_assert((PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ) == 0x1010);

constexpr DWORD kQueryAccess = PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ;
// The query right reads the creation time on the very handle the process is
// terminated through; SYNCHRONIZE waits on it for the process to be gone.
constexpr DWORD kEndAccess = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE;
constexpr UINT kTerminatedExitCode = 1;
// Termination completes asynchronously; "ended" waits for the handle to say so.
constexpr DWORD kTerminateWaitMs = 2000;

std::string toUtf8(const wchar_t *text, std::size_t length)
{
    if (length == 0)
        return {};
    const int wideLength = static_cast<int>(length);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, wideLength, out.data(), size, nullptr, nullptr);
    return out;
}

struct ProcessTimes
{
    std::uint64_t creation = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

std::optional<ProcessTimes> processTimes(HANDLE process)
{
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetProcessTimes(process, &creation, &exit, &kernel, &user))
        return std::nullopt;
    return ProcessTimes{win::toU64(creation), win::toU64(kernel), win::toU64(user)};
}

class WindowsProcessQuery final : public ProcessQuery
{
public:
    explicit WindowsProcessQuery(win::Handle process) : m_process(std::move(process)) {}

    std::optional<std::uint64_t> cpuTime() override
    {
        if (auto times = processTimes(m_process.get()))
            return times->kernel + times->user;
        return std::nullopt;
    }

    std::optional<std::uint64_t> workingSetBytes() override
    {
        PROCESS_MEMORY_COUNTERS_EX counters{};
        counters.cb = sizeof(counters);
        if (!K32GetProcessMemoryInfo(m_process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                                     sizeof(counters)))
            return std::nullopt;
        return counters.WorkingSetSize;
    }

    std::optional<std::uint64_t> ioBytes() override
    {
        IO_COUNTERS counters{};
        if (!GetProcessIoCounters(m_process.get(), &counters))
            return std::nullopt;
        return counters.ReadTransferCount + counters.WriteTransferCount;
    }

    std::optional<std::uint64_t> startTime() override
    {
        if (auto times = processTimes(m_process.get()))
            return times->creation;
        return std::nullopt;
    }

private:
    win::Handle m_process;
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
        entry.dwSize = sizeof(entry);
        if (!Process32FirstW(snapshot.get(), &entry))
            return std::nullopt;

        std::vector<ProcessEntry> out;
        do {
            ProcessEntry row;
            row.pid = entry.th32ProcessID;
            row.name = toUtf8(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH));
            out.push_back(std::move(row));
        } while (Process32NextW(snapshot.get(), &entry));
        return out;
    }

    std::unique_ptr<ProcessQuery> openForQuery(std::uint32_t pid) override
    {
        win::Handle process(OpenProcess(kQueryAccess, FALSE, pid));
        if (!process)
            return nullptr;
        return std::make_unique<WindowsProcessQuery>(std::move(process));
    }

    EndResult endProcess(std::uint32_t pid, std::uint64_t startTime, std::uint32_t /*graceMs*/) override
    {
        win::Handle process(OpenProcess(kEndAccess, FALSE, pid));
        if (!process)
            return EndResult::Refused;
        // Same handle as the termination, so the PID cannot change hands in between.
        auto times = processTimes(process.get());
        if (!times)
            return EndResult::Refused;
        if (times->creation != startTime)
            return EndResult::NotSameProcess;
        // Exited already and kept only by someone's open handle: nothing left to end.
        if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
            return EndResult::NotEnded;
        if (!TerminateProcess(process.get(), kTerminatedExitCode))
            return EndResult::NotEnded;
        return WaitForSingleObject(process.get(), kTerminateWaitMs) == WAIT_OBJECT_0 ? EndResult::Ended
                                                                                     : EndResult::NotEnded;
    }

    std::optional<SystemTimes> systemTimes() override
    {
        FILETIME idle{}, kernel{}, user{};
        if (!GetSystemTimes(&idle, &kernel, &user))
            return std::nullopt;
        return SystemTimes{win::toU64(idle), win::toU64(kernel), win::toU64(user)};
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
        const std::size_t count = std::min<std::size_t>(returned / sizeof(info[0]), 64);
        if (count == 0)
            return std::nullopt;
        std::vector<ProcessorTimes> processors(count);
        for (std::size_t i = 0; i < count; ++i) {
            processors[i].number = static_cast<std::uint32_t>(i);
            processors[i].times = SystemTimes{static_cast<std::uint64_t>(info[i].IdleTime.QuadPart),
                                              static_cast<std::uint64_t>(info[i].KernelTime.QuadPart),
                                              static_cast<std::uint64_t>(info[i].UserTime.QuadPart)};
        }
        return processors;
    }

    std::uint64_t tickCountMs() override { return GetTickCount64(); }
};

} // namespace

template <>
ProcessServices &nativeService<ProcessServices>()
{
    static WindowsProcesses instance;
    return instance;
}

} // namespace platform
