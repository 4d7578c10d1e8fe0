#pragma once

#include "service.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry
{
    std::uint32_t pid = 0;
    std::string name; // executable file name, UTF-8, no path
};

// What a process is doing at the moment of a reading. Linux maps the state
// letter of /proc/PID/stat; Windows keeps no such state per process and
// always answers Unknown.
enum class ProcessState { Unknown, Running, Sleeping, DiskSleep, Stopped, Zombie, Idle };

// Facts that stay with a process for its whole life, read once per process.
// UTF-8; each is empty where the system will not tell.
struct ProcessDetails
{
    // The owner's account name. Linux: the real uid looked up in the password
    // database, or the uid in decimal when it has no entry. Windows: the
    // token user's account name, without the domain.
    std::string user;
    // Linux: /proc/PID/cmdline with its arguments joined by spaces. Windows:
    // the command line the process was started with.
    std::string commandLine;
    // The executable's full path. Linux: the target of /proc/PID/exe.
    // Windows: the image name in Win32 form.
    std::string executablePath;
};

// Processor time of the whole machine since it started, summed over its
// logical processors. Busy is every running moment (user, kernel, interrupts;
// Linux also nice and steal), idle every other one (Linux: iowait too). A
// share is the busy part of two readings' difference.
struct SystemTimes
{
    std::chrono::microseconds idle{0};
    std::chrono::microseconds busy{0};
};

// One logical processor's times since the system started, in SystemTimes'
// terms.
struct ProcessorTimes
{
    std::uint32_t number = 0; // the system's own number for the processor
    SystemTimes times;
};

// An opened process. Each reading is empty when the system refuses it.
class ProcessQuery
{
public:
    virtual ~ProcessQuery() = default;

    // Processor time the process has used so far, in the kernel and in user
    // space. Linux counts in clock ticks (usually 10 ms), Windows in 100 ns
    // (truncated to whole microseconds here).
    virtual std::optional<std::chrono::microseconds> cpuTime() = 0;
    virtual std::optional<std::uint64_t> workingSetBytes() = 0;
    // Read plus write transfer counts in bytes.
    virtual std::optional<std::uint64_t> ioBytes() = 0;
    // An opaque start stamp that, with the PID, identifies one process for its
    // whole life (Windows creation time, Linux start time since boot).
    virtual std::optional<std::uint64_t> startTime() = 0;

    // As of the opening readings; Unknown on Windows, where the system keeps none.
    virtual ProcessState state() = 0;
    // Read afresh on every call, so callers keep the result per process. Empty
    // once the PID no longer names the process that was opened.
    virtual std::optional<ProcessDetails> details() = 0;
};

// What became of a request to end a process.
enum class EndResult {
    Ended,          // the system reports the process gone
    NotEnded,       // still there after the request (and the kill), or it had already exited and waits to be reaped
    Refused,        // nothing was sent: no such process, access denied, identity not checkable, PID 1, a kernel thread
    NotSameProcess, // nothing was sent: the PID now belongs to another process
};

class ProcessServices
{
public:
    virtual ~ProcessServices() = default;

    // Empty when the process list cannot be taken at all.
    virtual std::optional<std::vector<ProcessEntry>> listProcesses() = 0;

    // Null when the process cannot be opened for queries.
    virtual std::unique_ptr<ProcessQuery> openForQuery(std::uint32_t pid) = 0;

    // Ends the process pid, but only while the PID still belongs to the process
    // that had startTime (ProcessQuery::startTime). Linux asks it to end
    // (SIGTERM), gives it up to graceMs to exit on its own, then kills it
    // (SIGKILL). Windows terminates it at once with exit code 1 and has no use
    // for graceMs. Ended only once the system says the process is gone (Linux:
    // its pidfd is readable; Windows: its handle is signalled). Blocks for up to
    // graceMs plus a short wait after the kill, so call it off the GUI thread.
    virtual EndResult endProcess(std::uint32_t pid, std::uint64_t startTime, std::uint32_t graceMs) = 0;

    virtual std::optional<SystemTimes> systemTimes() = 0;

    // Each logical processor's times, ascending by number; busy shares come
    // from two readings' differences, as with systemTimes(). Linux: the cpuN
    // lines of /proc/stat, so a processor taken offline is missing. Windows:
    // NtQuerySystemInformation(SystemProcessorPerformanceInformation), which
    // covers the calling thread's processor group (up to 64 processors).
    // Empty when they cannot be read, and from services that keep none.
    virtual std::optional<std::vector<ProcessorTimes>> processorTimes() { return std::nullopt; }

    // Milliseconds since system start.
    virtual std::uint64_t tickCountMs() = 0;
};

template <>
ProcessServices &nativeService<ProcessServices>();

inline ProcessServices &processes() { return service<ProcessServices>(); }

} // namespace platform
