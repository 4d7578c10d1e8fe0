#pragma once

// Helpers for the Windows backend tests: the test's own executable, children
// the test starts and owns, and a throw-away folder next to the executable.

#include "platform/windows/handle.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace wintest {

// Makes the test executable sleep for the given milliseconds instead of testing.
inline constexpr char kSleepFlag[] = "--veyra-sleep-ms";
// Makes it write the arguments after the file name into that file, one per
// line, as its C runtime split them.
inline constexpr char kEchoFlag[] = "--veyra-echo-arguments";

inline int echoArguments(int argc, char **argv)
{
    FILE *out = std::fopen(argv[2], "wb");
    if (!out)
        return 2;
    for (int i = 3; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    return std::fclose(out) == 0 ? 0 : 2;
}

inline std::filesystem::path ownExecutable()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

inline std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

inline std::wstring sleeperCommandLine(const std::filesystem::path &exe, unsigned sleepMs)
{
    std::wstring flag(kSleepFlag, kSleepFlag + sizeof(kSleepFlag) - 1);
    return L"\"" + exe.wstring() + L"\" " + flag + L" " + std::to_wstring(sleepMs);
}

inline std::uint64_t nowFileTime()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return platform::win::toU64(now);
}

// A sleeping child the test started; terminated and waited for if still alive
// when the test ends, so nothing outlives the test. It gets no console at all:
// under Wine a child ended before it attached to its console leaves the
// console host running, holding the test's output pipe (and ctest) forever.
class Child
{
public:
    static std::optional<Child> start(const std::filesystem::path &exe, unsigned sleepMs)
    {
        std::wstring line = sleeperCommandLine(exe, sleepMs);
        std::vector<wchar_t> writable(line.begin(), line.end());
        writable.push_back(L'\0');
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                            &startup, &info))
            return std::nullopt;
        platform::win::Handle thread(info.hThread);
        return Child(platform::win::Handle(info.hProcess), info.dwProcessId);
    }

    Child(Child &&) = default;
    Child &operator=(Child &&) = default;
    ~Child()
    {
        if (m_process && running()) {
            TerminateProcess(m_process.get(), 99);
            WaitForSingleObject(m_process.get(), 5000);
        }
    }

    DWORD pid() const { return m_pid; }
    HANDLE handle() const { return m_process.get(); }
    bool running() const { return WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT; }
    bool waitForExit(DWORD ms) const { return WaitForSingleObject(m_process.get(), ms) == WAIT_OBJECT_0; }
    std::optional<DWORD> exitCode() const
    {
        DWORD code = 0;
        if (!GetExitCodeProcess(m_process.get(), &code))
            return std::nullopt;
        return code;
    }

private:
    Child(platform::win::Handle process, DWORD pid) : m_process(std::move(process)), m_pid(pid) {}

    platform::win::Handle m_process;
    DWORD m_pid = 0;
};

// Processes whose parent is this one: what the test started, console hosts included.
inline std::vector<DWORD> ownChildren()
{
    std::vector<DWORD> out;
    platform::win::SnapshotHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    if (!snapshot || !Process32FirstW(snapshot.get(), &entry))
        return out;
    do {
        if (entry.th32ParentProcessID == GetCurrentProcessId())
            out.push_back(entry.th32ProcessID);
    } while (Process32NextW(snapshot.get(), &entry));
    return out;
}

inline void terminateAndWait(DWORD pid)
{
    platform::win::Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process)
        return;
    TerminateProcess(process.get(), 99);
    WaitForSingleObject(process.get(), 5000);
}

// A folder of its own next to the test executable, removed again at the end.
class FixtureDir
{
public:
    explicit FixtureDir(const std::wstring &tag)
        : m_path(ownExecutable().parent_path() / (tag + L"-" + std::to_wstring(GetCurrentProcessId())))
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
        std::filesystem::create_directories(m_path, ec);
    }
    ~FixtureDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    FixtureDir(const FixtureDir &) = delete;
    FixtureDir &operator=(const FixtureDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace wintest
