#pragma once

#include "service.h"

#include <chrono>
#include <string>
#include <vector>

namespace platform {

// A program and its arguments, UTF-8. The program is looked up on the search
// path when it names no folder.
struct Command
{
    std::string program;
    std::vector<std::string> arguments;
};

// How a command run with a bounded wait came out.
enum class RunOutcome {
    Succeeded,    // it ended on its own with exit code 0
    Failed,       // it ended with another code, or was ended by a signal
    StillRunning, // it outlived the wait and keeps running unattended
    NotStarted,   // no such program, or it could not be started
};

class ShellServices
{
public:
    virtual ~ShellServices() = default;

    // Runs the command without a window of its own (Windows: no console;
    // Linux: standard streams on /dev/null, no shell in between) and waits
    // up to wait for it. Windows quotes the arguments into one command line
    // as the C runtime splits it again.
    virtual RunOutcome runHidden(const Command &command, std::chrono::milliseconds wait) = 0;

    // Empties the user's Recycle Bin / Trash completely and silently; true
    // when everything in it went. Windows: every drive's Recycle Bin, no
    // confirmation, progress or sound. Linux: the home Trash and the Trash
    // folders of every mounted volume that belong to this user, never
    // crossing into another mount.
    virtual bool emptyRecycleBin() = 0;
};

template <>
ShellServices &nativeService<ShellServices>();

inline ShellServices &shell() { return service<ShellServices>(); }

} // namespace platform
