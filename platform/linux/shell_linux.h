#pragma once

#include "platform/shell.h"

#include <string>
#include <vector>

namespace platform::linux_backend {

// ShellExecute's answers, kept so callers see the same kind of values.
inline constexpr std::intptr_t kShellOpened = 42;
inline constexpr std::intptr_t kShellFileNotFound = 2;
inline constexpr std::intptr_t kShellNoAssociation = 31;
inline constexpr std::int32_t kEmptyFailed = static_cast<std::int32_t>(0x80004005); // E_FAIL

class LinuxShell final : public ShellServices
{
public:
    // The mount table is read from procRoot/self/mounts, so tests can offer
    // fixture volumes instead of the machine's.
    explicit LinuxShell(std::string procRoot = "/proc");

    HiddenRunResult runHidden(const std::wstring &commandLine, std::uint32_t timeoutMs) override;
    std::intptr_t shellOpen(const std::wstring &target) override;
    std::int32_t emptyRecycleBin() override;

private:
    std::string m_procRoot;
};

} // namespace platform::linux_backend
