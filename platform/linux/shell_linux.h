#pragma once

#include "platform/shell.h"

#include <string>
#include <vector>

namespace platform::linux_backend {

class LinuxShell final : public ShellServices
{
public:
    // The mount table is read from procRoot/self/mounts, so tests can offer
    // fixture volumes instead of the machine's.
    explicit LinuxShell(std::string procRoot = "/proc");

    RunOutcome runHidden(const Command &command, std::chrono::milliseconds wait) override;
    bool emptyRecycleBin() override;

private:
    std::string m_procRoot;
};

} // namespace platform::linux_backend
