#include "processes_linux.h"

#include "fd.h"
#include "proc_parse.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace platform {

namespace linux_backend {

namespace {

// /proc/PID/stat stays well under this even with a 64-character comm.
constexpr std::size_t kStatBuffer = 1024;

std::optional<StatFields> readStat(int dirFd, const char *name, char (&buffer)[kStatBuffer])
{
    auto text = readSmallFile(dirFd, name, buffer, sizeof buffer);
    if (!text)
        return std::nullopt; // the process has ended in the meantime
    return parseStat(*text);
}

bool parsePid(const char *name, std::uint32_t &pid)
{
    if (*name < '1' || *name > '9')
        return false;
    auto value = parseUnsigned(name);
    if (!value || *value > INT_MAX)
        return false;
    pid = static_cast<std::uint32_t>(*value);
    return true;
}

std::string executableName(int pidDirFd, std::string_view statComm)
{
    char target[PATH_MAX];
    ssize_t length = ::readlinkat(pidDirFd, "exe", target, sizeof target);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
        std::string_view name = exeFileName(std::string_view(target, static_cast<std::size_t>(length)));
        if (!name.empty())
            return std::string(name);
    }
    // Kernel threads have no executable; other users' links are closed to us.
    char comm[64];
    if (auto text = readSmallFile(pidDirFd, "comm", comm, sizeof comm)) {
        std::string_view name = *text;
        if (!name.empty() && name.back() == '\n')
            name.remove_suffix(1);
        if (!name.empty())
            return std::string(name);
    }
    return std::string(statComm);
}

class LinuxProcessQuery final : public ProcessQuery
{
public:
    LinuxProcessQuery(UniqueFd pidDir, const StatFields &stat, std::uint64_t ticksPerSecond, std::uint64_t pageSize)
        : m_pidDir(std::move(pidDir))
        , m_ticksPerSecond(ticksPerSecond)
        , m_pageSize(pageSize)
        , m_openedCpuTicks(stat.utime + stat.stime)
        , m_startTime(stat.startTime)
    {
    }

    std::optional<std::uint64_t> cpuTime() override
    {
        // The reading taken when opening serves the first call; later calls read anew.
        std::uint64_t ticks;
        if (m_openedCpuFresh) {
            m_openedCpuFresh = false;
            ticks = m_openedCpuTicks;
        } else {
            char buffer[kStatBuffer];
            auto stat = readStat(m_pidDir.get(), "stat", buffer);
            if (!stat)
                return std::nullopt;
            ticks = stat->utime + stat->stime;
        }
        return ticksTo100ns(ticks, m_ticksPerSecond);
    }

    std::optional<std::uint64_t> workingSetBytes() override
    {
        char buffer[256];
        auto text = readSmallFile(m_pidDir.get(), "statm", buffer, sizeof buffer);
        if (!text)
            return std::nullopt;
        auto pages = parseStatmResident(*text);
        if (!pages)
            return std::nullopt;
        return *pages * m_pageSize;
    }

    std::optional<std::uint64_t> ioBytes() override
    {
        char buffer[512];
        auto text = readSmallFile(m_pidDir.get(), "io", buffer, sizeof buffer);
        if (!text)
            return std::nullopt;
        return parseIoBytes(*text);
    }

    std::optional<std::uint64_t> startTime() override { return m_startTime; }

private:
    UniqueFd m_pidDir;
    std::uint64_t m_ticksPerSecond;
    std::uint64_t m_pageSize;
    std::uint64_t m_openedCpuTicks;
    bool m_openedCpuFresh = true;
    std::uint64_t m_startTime;
};

// The raw system calls: glibc gained wrappers only in 2.36.
int pidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

int pidfdSendSignal(int pidfd, int signal)
{
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    (void)pidfd;
    (void)signal;
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

LinuxProcesses::LinuxProcesses(std::string procRoot)
    : m_procRoot(std::move(procRoot))
{
    long ticks = ::sysconf(_SC_CLK_TCK);
    m_ticksPerSecond = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100;
    long page = ::sysconf(_SC_PAGESIZE);
    m_pageSize = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

std::optional<std::vector<ProcessEntry>> LinuxProcesses::listProcesses()
{
    UniqueDir dir = openDirStream(openAt(AT_FDCWD, m_procRoot.c_str(), O_RDONLY | O_DIRECTORY));
    if (!dir)
        return std::nullopt;
    const int procFd = ::dirfd(dir.get());

    std::vector<ProcessEntry> entries;
    std::unordered_map<std::uint32_t, CachedName> seen;
    std::lock_guard<std::mutex> lock(m_namesMutex);
    seen.reserve(m_names.size() + 16);

    char buffer[kStatBuffer];
    while (dirent *entry = ::readdir(dir.get())) {
        std::uint32_t pid = 0;
        if (!parsePid(entry->d_name, pid))
            continue;

        // The directory's inode changes whenever the PID passes to another
        // process, which spares reading stat for processes already named.
        const std::uint64_t inode = entry->d_ino > 1 ? entry->d_ino : 0;
        auto cached = m_names.find(pid);
        if (cached != m_names.end() && inode != 0 && cached->second.inode == inode) {
            entries.push_back({pid, cached->second.name});
            seen.emplace(pid, std::move(cached->second));
            continue;
        }

        // Start time and name from the process's own directory, so both
        // belong to the same process.
        UniqueFd pidDir = openAt(procFd, entry->d_name, O_RDONLY | O_DIRECTORY);
        if (!pidDir)
            continue; // the process has ended in the meantime
        auto stat = readStat(pidDir.get(), "stat", buffer);
        if (!stat)
            continue;
        CachedName named;
        named.startTime = stat->startTime;
        named.inode = inode;
        if (cached != m_names.end() && cached->second.startTime == stat->startTime)
            named.name = std::move(cached->second.name);
        else
            named.name = executableName(pidDir.get(), stat->comm);
        entries.push_back({pid, named.name});
        seen.emplace(pid, std::move(named));
    }
    // Processes that were not seen this time are gone; their names with them.
    m_names.swap(seen);
    return entries;
}

std::size_t LinuxProcesses::cachedNameCount()
{
    std::lock_guard<std::mutex> lock(m_namesMutex);
    return m_names.size();
}

std::unique_ptr<ProcessQuery> LinuxProcesses::openForQuery(std::uint32_t pid)
{
    if (pid == 0 || pid > INT_MAX)
        return nullptr;
    std::string path = m_procRoot + "/" + std::to_string(pid);
    UniqueFd pidDir = openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
    if (!pidDir)
        return nullptr;
    char buffer[kStatBuffer];
    auto stat = readStat(pidDir.get(), "stat", buffer);
    if (!stat)
        return nullptr;
    return std::make_unique<LinuxProcessQuery>(std::move(pidDir), *stat, m_ticksPerSecond, m_pageSize);
}

TerminateResult LinuxProcesses::terminate(std::uint32_t pid, std::optional<std::uint64_t> expectedStartTime)
{
    if (pid == 0 || pid > INT_MAX)
        return TerminateResult::OpenFailed;
    const auto target = static_cast<pid_t>(pid);

    auto startTimeMatches = [&] {
        char path[32];
        char buffer[kStatBuffer];
        std::snprintf(path, sizeof path, "%u/stat", pid);
        UniqueFd procFd = openAt(AT_FDCWD, m_procRoot.c_str(), O_RDONLY | O_DIRECTORY);
        auto stat = procFd ? readStat(procFd.get(), path, buffer) : std::nullopt;
        return stat && stat->startTime == *expectedStartTime;
    };

    // A pidfd pins the process: once it is open, the PID cannot pass to
    // another process without the pidfd noticing.
    UniqueFd pidfd(pidfdOpen(target));
    if (!pidfd && errno == ESRCH)
        return TerminateResult::OpenFailed;

    if (pidfd) {
        bool same = !expectedStartTime || startTimeMatches();
        // Still alive after the check, so the stat read above was its own.
        if (pidfdSendSignal(pidfd.get(), 0) != 0)
            return TerminateResult::OpenFailed;
        if (!same)
            return TerminateResult::NotSameProcess;
        return pidfdSendSignal(pidfd.get(), SIGKILL) == 0 ? TerminateResult::Terminated : TerminateResult::Failed;
    }

    // No pidfds on this kernel (or a filter forbids them): the plain calls.
    if (::kill(target, 0) != 0)
        return TerminateResult::OpenFailed;
    if (expectedStartTime && !startTimeMatches())
        return TerminateResult::NotSameProcess;
    return ::kill(target, SIGKILL) == 0 ? TerminateResult::Terminated : TerminateResult::Failed;
}

std::optional<SystemTimes> LinuxProcesses::systemTimes()
{
    // Only the first line matters; the per-CPU lines after it may be long.
    char buffer[4096];
    auto text = readSmallFile(AT_FDCWD, (m_procRoot + "/stat").c_str(), buffer, sizeof buffer);
    if (!text)
        return std::nullopt;
    return parseCpuLine(*text, m_ticksPerSecond);
}

std::uint64_t LinuxProcesses::tickCountMs()
{
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

} // namespace linux_backend

template <>
ProcessServices &nativeService<ProcessServices>()
{
    static linux_backend::LinuxProcesses instance;
    return instance;
}

} // namespace platform
