/*
 * Runs a command without a console window and empties the recycle bin. runHidden joins program and
 * arguments into one command line, waits up to the given time and turns the exit code into an
 * outcome; it does not end a command that takes longer.
 */
#include "platform/shell.h"
#include "platform/windows/command_line.h"
#include "platform/windows/handle.h"
#include "platform/windows/text.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace platform {
namespace {

constexpr DWORD kNoConsoleWindow = CREATE_NO_WINDOW; // 0x08000000
constexpr DWORD kRecycleSilently = SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND; // 7

static_assert(kNoConsoleWindow == 0x08000000);
static_assert(kRecycleSilently == 7);

class WindowsShell final : public ShellServices
{
public:
    RunOutcome runHidden(const Command &command, std::chrono::milliseconds wait) override
    {
        std::vector<std::wstring> arguments;
        for (const std::string &argument : command.arguments)
            arguments.push_back(win::fromUtf8(argument));
        const std::wstring line = win::commandLine(win::fromUtf8(command.program), arguments);
        // CreateProcessW may write into the command line, so it gets its own copy.
        std::vector<wchar_t> writable(line.begin(), line.end());
        // CreateProcessW finds the end of the line by its terminator, which the iterator copy
        // leaves out.
        writable.push_back(L'\0');

        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, kNoConsoleWindow, nullptr, nullptr,
                            &startup, &info))
            return RunOutcome::NotStarted;
        // Both handles are ours to close, the thread's too, although only the process is waited
        // on.
        win::Handle process(info.hProcess);
        win::Handle thread(info.hThread);

        WaitForSingleObject(process.get(), static_cast<DWORD>(wait.count()));
        // Starts as a failure code, so an exit code that cannot be read counts as Failed.
        DWORD code = 1;
        GetExitCodeProcess(process.get(), &code);
        // A command still running here keeps running; only our handles go.
        if (code == STILL_ACTIVE)
            return RunOutcome::StillRunning;
        return code == 0 ? RunOutcome::Succeeded : RunOutcome::Failed;
    }

    // No path means the bins of all drives; no owner window is given.
    bool emptyRecycleBin() override { return SHEmptyRecycleBinW(nullptr, nullptr, kRecycleSilently) >= 0; }
};

} // namespace

template <>
ShellServices &nativeService<ShellServices>()
{
    static WindowsShell instance;
    return instance;
}

} // namespace platform
