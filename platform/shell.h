#pragma once

#include "service.h"

#include <cstdint>
#include <string>

namespace platform {

inline constexpr std::uint32_t kStillActive = 259;

struct HiddenRunResult
{
    bool started = false;
    // 259 (kStillActive) when the command outlived its wait; it keeps running.
    std::uint32_t exitCode = 1;
};

class ShellServices
{
public:
    virtual ~ShellServices() = default;

    // Starts the command line without a console window and waits up to timeoutMs.
    virtual HiddenRunResult runHidden(const std::wstring &commandLine, std::uint32_t timeoutMs) = 0;

    // The "open" verb on a URI or folder. A value above 32 means it opened.
    virtual std::intptr_t shellOpen(const std::wstring &target) = 0;

    // Empties the Recycle Bin of all drives, silently. Non-negative means emptied.
    virtual std::int32_t emptyRecycleBin() = 0;
};

template <>
ShellServices &nativeService<ShellServices>();

inline ShellServices &shell() { return service<ShellServices>(); }

} // namespace platform
