/*
 * Finds PowerShell, quotes text for it, and runs a script with a deadline while collecting what it
 * prints. runScript() gives the child the write end of a pipe and then waits on two things at
 * once, a finished read and the end of the process, so a silent or hanging child cannot hold it
 * past the deadline for long. The pipe keeps one overlapped read under way at a time; that read
 * must be completed or cancelled before its buffer is used again or destroyed. Output gathered
 * before a forced end is still returned.
 */
#include "platform/windows/powershell_windows.h"
#include "platform/windows/handle.h"

#include <windows.h>

#include <atomic>

namespace platform::win {
namespace {

// Far more than any script here prints; a program that keeps writing is ended.
constexpr std::size_t kMaxOutputBytes = 1 << 20;
// A program ended at its deadline is normally gone at once; this bounds the wait.
constexpr DWORD kEndWaitMs = 1000;

// A deadline already passed gives 0, never a negative value that would turn into a huge wait. Part
// of a millisecond is cut off, so 0.9 ms also counts as none left.
DWORD millisecondsUntil(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

// The read end of a child's standard output, read without blocking so that
// the deadline holds whatever the child does.
class OutputPipe
{
public:
    // A named pipe is used because anonymous pipes do not support overlapped reads. The process id
    // and a counter keep names apart between processes and between pipes of one process.
    OutputPipe()
    {
        static std::atomic<unsigned> serial{0};
        const std::wstring name = L"\\\\.\\pipe\\veyra-output-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++serial);
        m_server = SnapshotHandle(CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0,
            nullptr));
        if (!m_server)
            return;
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        // Only this write end is inheritable. The read end is created without security attributes,
        // so the child gets no copy of it.
        m_client = SnapshotHandle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr));
        // Manual reset, so the signal of a finished read stays until readMore() or drain() clears
        // it for the next one.
        m_event = Handle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_overlapped.hEvent = m_event.get();
    }

    // The read writes into members of this object, so it must be over before they go.
    ~OutputPipe() { cancel(); }
    OutputPipe(const OutputPipe &) = delete;
    OutputPipe &operator=(const OutputPipe &) = delete;

    bool valid() const { return m_server && m_client && m_event; }
    HANDLE childEnd() const { return m_client.get(); }
    HANDLE readEvent() const { return m_event.get(); }
    bool ended() const { return m_ended; }
    std::string &text() { return m_text; }

    // Ours is closed once the child has its copy, so the end of its output shows.
    void closeChildEnd() { m_client.reset(); }

    // Starts the next read; reads that complete at once are taken at once.
    void readMore()
    {
        // Leaves in one of two states: a read is pending and its event will fire, or the output
        // has ended.
        while (!m_ended && !m_pending) {
            ResetEvent(m_event.get());
            if (ReadFile(m_server.get(), m_buffer, sizeof m_buffer, nullptr, &m_overlapped)) {
                takeCompleted(false);
            } else if (GetLastError() == ERROR_IO_PENDING) {
                m_pending = true;
            } else {
                m_ended = true; // ERROR_BROKEN_PIPE: every writer is gone
            }
        }
    }

    // After readEvent() fired.
    void onReadEvent()
    {
        if (!m_pending)
            return;
        m_pending = false;
        takeCompleted(false);
        readMore();
    }

    // What is still in the pipe once the child is gone or ended.
    void drain()
    {
        // The pending read has to go first, because drain() uses the same buffer and OVERLAPPED.
        // Peeking before each read keeps it from waiting on a pipe that another process still
        // holds open.
        cancel();
        DWORD available = 0;
        while (!m_ended && PeekNamedPipe(m_server.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            ResetEvent(m_event.get());
            if (!ReadFile(m_server.get(), m_buffer, sizeof m_buffer, nullptr, &m_overlapped) &&
                GetLastError() != ERROR_IO_PENDING)
                break;
            // Data is there, so this completes without waiting.
            takeCompleted(true);
        }
    }

private:
    // Adds the bytes of a finished read to the text. The limit is tested after the append, so the
    // text can pass it by up to one buffer.
    void takeCompleted(bool wait)
    {
        DWORD got = 0;
        if (!GetOverlappedResult(m_server.get(), &m_overlapped, &got, wait ? TRUE : FALSE)) {
            m_ended = true;
            return;
        }
        m_text.append(m_buffer, got);
        if (m_text.size() > kMaxOutputBytes)
            m_ended = true;
    }

    // A read still under way owns the buffer until it is cancelled and done.
    void cancel()
    {
        if (!m_pending)
            return;
        CancelIoEx(m_server.get(), &m_overlapped);
        m_pending = false;
        // Waits until the system has let go of the buffer; bytes that arrived just before the
        // cancel are kept. A cancelled read reports failure and marks the output as ended, which
        // the next line undoes so that drain() can go on.
        takeCompleted(true);
        m_ended = false;
    }

    SnapshotHandle m_server;
    SnapshotHandle m_client;
    Handle m_event;
    OVERLAPPED m_overlapped{};
    char m_buffer[4096];
    bool m_pending = false;
    bool m_ended = false;
    std::string m_text;
};

} // namespace

// Searches the folders of PATH alone, since SearchPathW looks nowhere else when given a path.
// Returns an empty string when nothing is found, which runScript() takes as a reason not to start.
std::wstring findPowerShell()
{
    const DWORD pathSize = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (pathSize == 0)
        return {};
    std::wstring path(pathSize, L'\0');
    // The first call counted the terminator and this one does not, so the resize trims it off.
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), pathSize));
    if (path.empty())
        return {};

    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            SearchPathW(path.c_str(), L"powershell.exe", nullptr, static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (size == 0)
            return {};
        // A result that fits is returned without its terminator, one that does not with it. A path
        // of 300 characters first gives 301 against a 260-character buffer; after growing to 301
        // the next try gives 300 and is accepted.
        if (size < found.size()) {
            found.resize(size);
            return found;
        }
        found.resize(size);
    }
}

std::string toUtf8(const std::wstring &text)
{
    // The conversion treats a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                            nullptr);
    return out;
}

std::wstring fromUtf8(const std::string &text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// PowerShell reads a doubled quote inside a single-quoted literal as one quote: it's becomes
// 'it''s'. Nothing else is expanded in such a literal, so $ stays as it is.
std::wstring singleQuoted(const std::wstring &text)
{
    std::wstring quoted = L"'";
    for (const wchar_t c : text) {
        quoted += c;
        if (c == L'\'')
            quoted += c;
    }
    return quoted + L"'";
}

// Quotes one argument so that the usual Windows command-line parsing gives it back unchanged. An
// empty argument must be quoted too, or it would vanish. One backslash before a quote becomes 2 *
// 1 + 1 = 3, which reads back as a backslash and a literal quote.
std::wstring quotedArgument(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// Runs the script and reports whether it started, whether it ended by itself in time, and what it
// printed. The clock starts before any setup, so creating the process counts against the deadline.
ScriptOutput runScript(const std::wstring &program, const std::wstring &script, std::chrono::milliseconds deadline)
{
    ScriptOutput result;
    const auto until = std::chrono::steady_clock::now() + deadline;
    if (program.empty())
        return result;

    OutputPipe output;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Input reads as empty and error output is discarded, so the child neither waits for typing
    // nor mixes errors into the result.
    SnapshotHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr));
    if (!output.valid() || !nul)
        return result;

    std::wstring commandLine = quotedArgument(program);
    for (const std::wstring &option : powerShellOptions())
        commandLine += L" " + quotedArgument(option);
    commandLine += L" " + quotedArgument(script);
    commandLine.push_back(L'\0'); // CreateProcessW may write into it

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.get();
    startup.hStdOutput = output.childEnd();
    startup.hStdError = nul.get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info))
        return result;
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    result.started = true;
    // While this process holds a write end, the pipe never reports its end, even after the child
    // has gone.
    output.closeChildEnd();
    nul.reset();

    bool exited = false;
    output.readMore();
    while (!output.ended()) {
        const DWORD left = millisecondsUntil(until);
        if (left == 0)
            break;
        const HANDLE waits[] = {output.readEvent(), process.get()};
        // The process handle stays signalled after the exit and would wake every later wait at
        // once, so it is left out from then on. Reading goes on because a process started by the
        // child may still hold the pipe.
        const DWORD woke = WaitForMultipleObjects(exited ? 1 : 2, waits, FALSE, left);
        if (woke == WAIT_OBJECT_0)
            output.onReadEvent();
        else if (woke == WAIT_OBJECT_0 + 1)
            exited = true;
        else
            break;
    }
    // Output can end before the process does, so the exit gets whatever time is left. With none
    // left this is a plain check.
    if (!exited)
        exited = WaitForSingleObject(process.get(), millisecondsUntil(until)) == WAIT_OBJECT_0;
    result.finished = exited;
    if (!exited) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), kEndWaitMs);
    }
    // Comes after the exit or the forced end, when the child should write no more, and picks up
    // what the loop had not yet read.
    output.drain();
    result.standardOutput = std::move(output.text());
    return result;
}

} // namespace platform::win
