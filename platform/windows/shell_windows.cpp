#include "platform/shell.h"
#include "platform/windows/handle.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace platform {
namespace {

constexpr DWORD kNoConsoleWindow = CREATE_NO_WINDOW; // 0x08000000
constexpr DWORD kRecycleSilently = SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND; // 7

static_assert(kNoConsoleWindow == 0x08000000);
static_assert(kRecycleSilently == 7);
static_assert(STILL_ACTIVE == kStillActive);

class WindowsShell final : public ShellServices
{
public:
    HiddenRunResult runHidden(const std::wstring &commandLine, std::uint32_t timeoutMs) override
    {
        // CreateProcessW may write into the command line, so it gets its own copy.
        std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
        writable.push_back(L'\0');

        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        HiddenRunResult result;
        if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, kNoConsoleWindow, nullptr,
                            nullptr, &startup, &info))
            return result;
        win::Handle process(info.hProcess);
        win::Handle thread(info.hThread);
        result.started = true;

        WaitForSingleObject(process.get(), timeoutMs);
        DWORD code = 1;
        if (GetExitCodeProcess(process.get(), &code))
            result.exitCode = code;
        // A command still running here keeps running; only our handles go.
        return result;
    }

    std::intptr_t shellOpen(const std::wstring &target) override
    {
        HINSTANCE outcome = ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<std::intptr_t>(outcome);
    }

    std::int32_t emptyRecycleBin() override
    {
        return static_cast<std::int32_t>(SHEmptyRecycleBinW(nullptr, nullptr, kRecycleSilently));
    }
};

} // namespace

template <>
ShellServices &nativeService<ShellServices>()
{
    static WindowsShell instance;
    return instance;
}

} // namespace platform
