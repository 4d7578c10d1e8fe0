#include "processes_linux.h"

#include "fd.h"
#include "proc_parse.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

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

// Empty when the process has no executable (kernel threads, zombies) or it
// is not ours to see.
std::string exeTarget(int pidDirFd)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(pidDirFd, "exe", target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return {};
    return std::string(target, static_cast<std::size_t>(length));
}

std::string executableName(int pidDirFd, std::string_view statComm)
{
    const std::string target = exeTarget(pidDirFd);
    if (std::string_view name = exeFileName(target); !name.empty())
        return std::string(name);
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

// root + "/" + PID + "/" + file, built on the stack: the sampler opens two
// files of every process on every tick.
class PidPath
{
public:
    PidPath(const std::string &root, std::uint32_t pid)
    {
        char digits[12];
        std::size_t count = 0;
        do
            digits[count++] = static_cast<char>('0' + pid % 10);
        while ((pid /= 10) != 0);
        // Room for the root, '/', the digits, '/', a file name and the end.
        if (root.size() + count + 2 + kLongestFile >= sizeof m_path)
            return;
        char *out = std::copy(root.begin(), root.end(), m_path);
        *out++ = '/';
        while (count)
            *out++ = digits[--count];
        *out++ = '/';
        m_prefix = static_cast<std::size_t>(out - m_path);
    }

    explicit operator bool() const { return m_prefix != 0; }

    template <std::size_t N>
    const char *file(const char (&name)[N])
    {
        static_assert(N - 1 <= kLongestFile, "file name longer than the room kept for it");
        std::memcpy(m_path + m_prefix, name, N);
        return m_path;
    }

private:
    static constexpr std::size_t kLongestFile = 8;
    char m_path[PATH_MAX];
    std::size_t m_prefix = 0;
};

struct Readings
{
    char state = '?';
    std::uint64_t startTime = 0;
    std::uint64_t cpuTicks = 0;
    std::optional<std::uint64_t> rssPages;
    std::optional<std::uint64_t> ioBytes;
};

Readings fromStat(const StatFields &stat)
{
    Readings readings;
    readings.state = stat.state;
    readings.startTime = stat.startTime;
    readings.cpuTicks = stat.utime + stat.stime;
    readings.rssPages = stat.rssPages;
    return readings;
}

std::optional<std::uint64_t> readIo(int fd, bool kept)
{
    char io[512];
    auto text = kept ? preadSmallFd(fd, io, sizeof io) : readSmallFd(fd, io, sizeof io);
    return text ? parseIoBytes(*text) : std::nullopt;
}

struct OpenedFiles
{
    UniqueFd stat;
    UniqueFd io;
};

// stat and io of one process by path, without holding its directory open.
// Empty when stat cannot be opened, read or parsed. With files, the
// descriptors are handed back for keeping.
std::optional<Readings> readProcess(const std::string &root, std::uint32_t pid, OpenedFiles *files = nullptr)
{
    PidPath path(root, pid);
    if (!path)
        return std::nullopt;
    UniqueFd statFd = openAt(AT_FDCWD, path.file("stat"), O_RDONLY);
    if (!statFd)
        return std::nullopt;
    // io is opened before stat is read. A descriptor stays bound to the
    // process it was opened on and fails to read once that one is gone, so a
    // good stat read afterwards proves the PID had not passed to another
    // process when io was opened: both readings are the same process's.
    UniqueFd ioFd = openAt(AT_FDCWD, path.file("io"), O_RDONLY);

    char buffer[kStatBuffer];
    auto text = readSmallFd(statFd.get(), buffer, sizeof buffer);
    auto stat = text ? parseStat(*text) : std::nullopt;
    if (!stat)
        return std::nullopt;
    Readings readings = fromStat(*stat);
    if (ioFd)
        readings.ioBytes = readIo(ioFd.get(), false);
    if (files) {
        files->stat = std::move(statFd);
        files->io = std::move(ioFd);
    }
    return readings;
}

// Through a kept stat descriptor, which must still show the start time it was
// kept for. Without a kept io descriptor, io is opened by path before stat is
// read, for the same reason as above, and handed back in openedIo.
std::optional<Readings> readKept(const std::string &root, std::uint32_t pid, std::uint64_t startTime, int statFd,
                                 int keptIo, UniqueFd &openedIo, bool &keptIoFailed)
{
    if (keptIo < 0) {
        PidPath path(root, pid);
        if (path)
            openedIo = openAt(AT_FDCWD, path.file("io"), O_RDONLY);
    }
    char buffer[kStatBuffer];
    auto text = preadSmallFd(statFd, buffer, sizeof buffer);
    auto stat = text ? parseStat(*text) : std::nullopt;
    if (!stat || stat->startTime != startTime)
        return std::nullopt;
    Readings readings = fromStat(*stat);
    if (keptIo >= 0) {
        readings.ioBytes = readIo(keptIo, true);
        keptIoFailed = !readings.ioBytes;
    } else if (openedIo) {
        readings.ioBytes = readIo(openedIo.get(), false);
    }
    return readings;
}

// True when some line of a (cut-off) /proc/stat text after its first is not a
// cpu line: all the processors' lines were read.
bool startsLineAfterProcessors(std::string_view text)
{
    for (std::size_t at = text.find('\n'); at != std::string_view::npos && at + 3 < text.size();
         at = text.find('\n', at + 1))
        if (text.compare(at + 1, 3, "cpu") != 0)
            return true;
    return false;
}

// Half the soft descriptor limit less a margin, so the rest of the program
// keeps ample room. The limit itself is left alone: children inherit it, and
// libraries in this process still call select().
constexpr std::uint64_t kDescriptorMargin = 256;

struct DescriptorRoom
{
    std::size_t budget = 0;
    int floor = 0;
};

DescriptorRoom descriptorRoom()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {};
    const std::uint64_t soft = std::min<std::uint64_t>(limit.rlim_cur, std::uint64_t(1) << 20);
    DescriptorRoom room;
    std::uint64_t budget = soft / 2 > kDescriptorMargin ? soft / 2 - kDescriptorMargin : 0;
    if (soft > FD_SETSIZE) {
        // Kept descriptors go above what select() can watch, so they never
        // push another part's descriptors out of its reach.
        room.floor = FD_SETSIZE;
        const std::uint64_t above = soft - FD_SETSIZE;
        budget = std::min(budget, above > kDescriptorMargin ? above - kDescriptorMargin : 0);
    }
    room.budget = static_cast<std::size_t>(budget);
    return room;
}

// Long enough for any command line a person reads in a tooltip; the kernel
// allows megabytes.
constexpr std::size_t kCommandLineLimit = 32 * 1024;
constexpr std::string_view kCut = " \u2026";

// Through the process's own directory, which stops answering once that
// process is gone: a reused PID never lends its facts to the one opened.
std::optional<ProcessDetails> readDetails(const std::string &root, std::uint32_t pid, std::uint64_t startTime,
                                          UserNames &users)
{
    UniqueFd dir = openAt(AT_FDCWD, (root + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY);
    if (!dir)
        return std::nullopt;
    char statBuffer[kStatBuffer];
    auto fields = readStat(dir.get(), "stat", statBuffer);
    if (!fields || fields->startTime != startTime)
        return std::nullopt;

    ProcessDetails details;
    char status[4096]; // the Uid line comes early; a cut-off tail does not matter
    std::optional<std::uint32_t> uid;
    if (auto text = readSmallFile(dir.get(), "status", status, sizeof status))
        uid = parseRealUid(*text);
    if (!uid) {
        struct stat info {};
        if (::fstat(dir.get(), &info) == 0)
            uid = static_cast<std::uint32_t>(info.st_uid);
    }
    if (uid)
        details.user = users.name(*uid);

    // An exec swaps the executable first and fills the new command line a
    // moment later; a reading that straddles it is not this process's yet.
    const std::string executable = exeTarget(dir.get());
    std::vector<char> commandLine(kCommandLineLimit);
    if (auto text = readSmallFile(dir.get(), "cmdline", commandLine.data(), commandLine.size())) {
        details.commandLine = joinCommandLine(*text);
        if (text->size() == commandLine.size())
            details.commandLine += kCut;
    }
    if (exeTarget(dir.get()) != executable || (!executable.empty() && details.commandLine.empty()))
        return std::nullopt;
    details.executablePath = toUtf8(fromUtf8(executable));
    return details;
}

class LinuxProcessQuery final : public ProcessQuery
{
public:
    LinuxProcessQuery(const std::string &procRoot, std::uint32_t pid, const Readings &readings,
                      std::uint64_t ticksPerSecond, std::uint64_t pageSize, UserNames &users)
        : m_procRoot(procRoot)
        , m_pid(pid)
        , m_readings(readings)
        , m_ticksPerSecond(ticksPerSecond)
        , m_pageSize(pageSize)
        , m_users(users)
    {
    }

    std::optional<std::chrono::microseconds> cpuTime() override
    {
        if (!take(kCpu))
            return std::nullopt;
        return ticksToDuration(m_readings.cpuTicks, m_ticksPerSecond);
    }

    // The working set comes from stat's rss rather than statm: the same
    // kernel counter, one file fewer to open for every process.
    std::optional<std::uint64_t> workingSetBytes() override
    {
        if (!take(kMemory) || !m_readings.rssPages)
            return std::nullopt;
        return *m_readings.rssPages * m_pageSize;
    }

    std::optional<std::uint64_t> ioBytes() override
    {
        if (!take(kIo))
            return std::nullopt;
        return m_readings.ioBytes;
    }

    std::optional<std::uint64_t> startTime() override { return m_readings.startTime; }

    ProcessState state() override { return processStateFromLetter(m_readings.state); }

    std::optional<ProcessDetails> details() override
    {
        return readDetails(m_procRoot, m_pid, m_readings.startTime, m_users);
    }

private:
    enum : unsigned { kCpu = 1, kMemory = 2, kIo = 4, kAll = 7 };

    // The readings taken when opening serve the first call of each; a second
    // call reads anew, as long as the PID still names the same process.
    bool take(unsigned reading)
    {
        if (!(m_unused & reading)) {
            auto fresh = readProcess(m_procRoot, m_pid);
            if (!fresh || fresh->startTime != m_readings.startTime)
                return false;
            m_readings = *fresh;
            m_unused = kAll;
        }
        m_unused &= ~reading;
        return true;
    }

    std::string m_procRoot; // "/proc" fits the string's own buffer: no allocation
    std::uint32_t m_pid;
    Readings m_readings;
    std::uint64_t m_ticksPerSecond;
    std::uint64_t m_pageSize;
    unsigned m_unused = kAll;
    UserNames &m_users;
};

} // namespace

std::string UserNames::name(std::uint32_t uid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (auto known = m_names.find(uid); known != m_names.end())
        return known->second;

    std::string name = std::to_string(uid); // what ps shows for a uid without an entry
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    for (;;) {
        passwd entry{};
        passwd *found = nullptr;
        const int error = ::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0 && found && found->pw_name && *found->pw_name)
            name = toUtf8(fromUtf8(found->pw_name));
        break;
    }
    m_names.emplace(uid, name);
    return name;
}

LinuxProcesses::LinuxProcesses(std::string procRoot, std::optional<std::size_t> descriptorBudget)
    : m_procRoot(std::move(procRoot))
{
    long ticks = ::sysconf(_SC_CLK_TCK);
    m_ticksPerSecond = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100;
    long page = ::sysconf(_SC_PAGESIZE);
    m_pageSize = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
    const DescriptorRoom room = descriptorRoom();
    m_descriptorBudget = descriptorBudget ? std::min(*descriptorBudget, room.budget) : room.budget;
    m_descriptorFloor = room.floor;
}

void LinuxProcesses::dropDescriptors(CachedProcess &process)
{
    m_heldDescriptors -= (process.stat ? 1 : 0) + (process.io ? 1 : 0);
    process.stat.reset();
    process.io.reset();
}

bool LinuxProcesses::keepDescriptor(UniqueFd &slot, UniqueFd &fd)
{
    if (!fd || slot || m_heldDescriptors >= m_descriptorBudget)
        return false;
    if (m_descriptorFloor > 0 && fd.get() < m_descriptorFloor) {
        UniqueFd moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, m_descriptorFloor));
        if (!moved)
            return false;
        fd = std::move(moved);
    }
    slot = std::move(fd);
    ++m_heldDescriptors;
    return true;
}

std::optional<std::vector<ProcessEntry>> LinuxProcesses::listProcesses()
{
    UniqueDir dir = openDirStream(openAt(AT_FDCWD, m_procRoot.c_str(), O_RDONLY | O_DIRECTORY));
    if (!dir)
        return std::nullopt;
    const int procFd = ::dirfd(dir.get());

    std::vector<ProcessEntry> entries;
    std::lock_guard<std::mutex> lock(m_namesMutex);
    entries.reserve(m_names.size() + 16);
    // Entries are marked in place, so known processes cost no allocation here.
    const std::uint64_t listing = ++m_listing;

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
            cached->second.listing = listing;
            entries.push_back({pid, cached->second.name});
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
        if (cached == m_names.end()) {
            cached = m_names.emplace(pid, CachedProcess{}).first;
            cached->second.name = executableName(pidDir.get(), stat->comm);
        } else if (cached->second.startTime != stat->startTime) {
            dropDescriptors(cached->second);
            cached->second.name = executableName(pidDir.get(), stat->comm);
        }
        cached->second.startTime = stat->startTime;
        cached->second.inode = inode;
        cached->second.listing = listing;
        entries.push_back({pid, cached->second.name});
    }
    // Processes that were not seen this time are gone; their names and
    // descriptors with them.
    for (auto it = m_names.begin(); it != m_names.end();) {
        if (it->second.listing == listing) {
            ++it;
        } else {
            dropDescriptors(it->second);
            it = m_names.erase(it);
        }
    }
    return entries;
}

std::size_t LinuxProcesses::cachedNameCount()
{
    std::lock_guard<std::mutex> lock(m_namesMutex);
    return m_names.size();
}

std::size_t LinuxProcesses::heldDescriptorCount()
{
    std::lock_guard<std::mutex> lock(m_namesMutex);
    return m_heldDescriptors;
}

std::unique_ptr<ProcessQuery> LinuxProcesses::openForQuery(std::uint32_t pid)
{
    if (pid == 0 || pid > INT_MAX)
        return nullptr;
    std::optional<Readings> readings;
    {
        std::lock_guard<std::mutex> lock(m_namesMutex);
        auto cached = m_names.find(pid);
        if (cached == m_names.end()) {
            // Not listed: nothing would ever drop what was kept.
            readings = readProcess(m_procRoot, pid);
        } else {
            CachedProcess &process = cached->second;
            if (process.stat) {
                UniqueFd openedIo;
                bool keptIoFailed = false;
                readings = readKept(m_procRoot, pid, process.startTime, process.stat.get(), process.io.get(),
                                    openedIo, keptIoFailed);
                if (!readings) {
                    // Ended, whatever the PID names now; the next listing looks afresh.
                    dropDescriptors(process);
                    process.inode = 0;
                } else if (keptIoFailed) {
                    // Access can change with the process's credentials; from now
                    // on io is opened each time, as for a process never kept.
                    --m_heldDescriptors;
                    process.io.reset();
                } else {
                    keepDescriptor(process.io, openedIo);
                }
            }
            if (!process.stat) {
                OpenedFiles files;
                readings = readProcess(m_procRoot, pid, &files);
                if (readings && readings->startTime == process.startTime) {
                    if (keepDescriptor(process.stat, files.stat))
                        keepDescriptor(process.io, files.io);
                } else if (readings) {
                    process.inode = 0; // the listing named the process this PID had before
                }
            }
        }
    }
    if (!readings)
        return nullptr;
    return std::make_unique<LinuxProcessQuery>(m_procRoot, pid, *readings, m_ticksPerSecond, m_pageSize,
                                               m_userNames);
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

std::optional<std::vector<ProcessorTimes>> LinuxProcesses::processorTimes()
{
    // Room for every configured processor's line at its longest (ten 20-digit
    // columns) and the total before them; the long interrupt lines that come
    // after them are cut off. Read again with more room while no line after
    // the processors' made it in.
    const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
    std::size_t size = (static_cast<std::size_t>(std::max(configured, 1L)) + 1) * 256;
    constexpr std::size_t kLargest = std::size_t(1) << 24;
    std::vector<char> buffer;
    for (;;) {
        buffer.resize(size);
        auto text = readSmallFile(AT_FDCWD, (m_procRoot + "/stat").c_str(), buffer.data(), buffer.size());
        if (!text)
            return std::nullopt;
        if (text->size() < buffer.size() || startsLineAfterProcessors(*text) || size >= kLargest)
            return parseProcessorLines(*text, m_ticksPerSecond);
        size *= 4;
    }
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
