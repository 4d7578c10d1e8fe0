#pragma once

#include "fd.h"
#include "platform/processes.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::linux_backend {

// Account names by uid, looked up in the password database once each: a
// directory service behind it may take a network round trip per look-up.
class UserNames
{
public:
    std::string name(std::uint32_t uid);

private:
    std::mutex m_mutex;
    std::unordered_map<std::uint32_t, std::string> m_names;
};

class LinuxProcesses final : public ProcessServices
{
public:
    // procRoot lets tests point the readers at a fixture tree. descriptorBudget
    // caps the descriptors kept open between samples; by default it follows
    // the descriptor limit.
    explicit LinuxProcesses(std::string procRoot = "/proc",
                            std::optional<std::size_t> descriptorBudget = std::nullopt);

    std::optional<std::vector<ProcessEntry>> listProcesses() override;
    std::unique_ptr<ProcessQuery> openForQuery(std::uint32_t pid) override;
    // Defined in process_end_linux.cpp.
    EndResult endProcess(std::uint32_t pid, std::uint64_t startTime, std::uint32_t graceMs) override;
    std::optional<SystemTimes> systemTimes() override;
    std::optional<std::vector<ProcessorTimes>> processorTimes() override;
    std::uint64_t tickCountMs() override;

    // Executable names remembered from earlier listings.
    std::size_t cachedNameCount();
    // stat and io descriptors held open for listed processes.
    std::size_t heldDescriptorCount();
    std::size_t descriptorBudget() const { return m_descriptorBudget; }

private:
    struct CachedProcess
    {
        std::uint64_t startTime = 0;
        std::uint64_t inode = 0; // of /proc/PID when last seen; 0 if unknown
        std::string name;
        std::uint64_t listing = 0; // the listing that last saw the PID
        // Kept open across samples. Each stays bound to the process it was
        // opened on and fails to read once that process is gone, so a good
        // read is always this process's, whatever the PID names by then.
        UniqueFd stat;
        UniqueFd io;
    };

    void dropDescriptors(CachedProcess &process);
    // Takes fd into slot, moved above the floor, while the budget allows.
    bool keepDescriptor(UniqueFd &slot, UniqueFd &fd);

    std::string m_procRoot;
    std::uint64_t m_ticksPerSecond;
    std::uint64_t m_pageSize;
    std::size_t m_descriptorBudget;
    int m_descriptorFloor; // kept descriptors are moved to this number or above
    UserNames m_userNames; // queries use it, so they must not outlive the backend
    std::mutex m_namesMutex;
    // Keyed by PID; the start time tells a reused PID from the one named.
    // Read once per process: a thousand readlinks per tick would cost more
    // than all the other readings together.
    std::unordered_map<std::uint32_t, CachedProcess> m_names;
    std::uint64_t m_listing = 0;
    std::size_t m_heldDescriptors = 0;
};

} // namespace platform::linux_backend
