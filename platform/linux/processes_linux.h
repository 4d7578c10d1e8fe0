#pragma once

#include "platform/processes.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::linux_backend {

class LinuxProcesses final : public ProcessServices
{
public:
    // procRoot lets tests point the readers at a fixture tree.
    explicit LinuxProcesses(std::string procRoot = "/proc");

    std::optional<std::vector<ProcessEntry>> listProcesses() override;
    std::unique_ptr<ProcessQuery> openForQuery(std::uint32_t pid) override;
    TerminateResult terminate(std::uint32_t pid, std::optional<std::uint64_t> expectedStartTime) override;
    std::optional<SystemTimes> systemTimes() override;
    std::uint64_t tickCountMs() override;

    // Executable names remembered from earlier listings.
    std::size_t cachedNameCount();

private:
    struct CachedName
    {
        std::uint64_t startTime = 0;
        std::uint64_t inode = 0; // of /proc/PID when last seen; 0 if unknown
        std::string name;
        std::uint64_t listing = 0; // the listing that last saw the PID
    };

    std::string m_procRoot;
    std::uint64_t m_ticksPerSecond;
    std::uint64_t m_pageSize;
    std::mutex m_namesMutex;
    // Keyed by PID; the start time tells a reused PID from the one named.
    // Read once per process: a thousand readlinks per tick would cost more
    // than all the other readings together.
    std::unordered_map<std::uint32_t, CachedName> m_names;
    std::uint64_t m_listing = 0;
};

} // namespace platform::linux_backend
