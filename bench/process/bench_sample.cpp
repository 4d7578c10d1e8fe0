// One full sample of the native backend, against `top -b` refreshes of the
// same machine in the same run, and against a bare reader of stat, statm and
// io that calibrates how loaded the machine is. Sleeping children of its own
// bring the machine to the number of processes asked for; they are killed and
// reaped at the end. Also reports how many descriptors the backend keeps open
// and the kernel memory they hold.
//
//   bench_process_sample [processes=1200] [samples=20] [rounds=3]

#include "process/processsampler.h"

#include "platform/linux/fd.h"
#include "platform/linux/processes_linux.h"
#include "platform/processes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Children's user + system seconds of `top -b -n refreshes`, from the shell's `times`.
double topCpuSeconds(int refreshes)
{
    QProcess shell;
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("top -b -d 0.2 -n %1 >/dev/null; times").arg(refreshes)});
    shell.waitForFinished(120000);
    const QStringList lines = QString::fromLocal8Bit(shell.readAllStandardOutput()).split('\n');
    if (lines.size() < 2)
        return -1.0;
    static const QRegularExpression field(QStringLiteral("(\\d+)m([\\d.]+)s"));
    double total = 0.0;
    for (auto it = field.globalMatch(lines[1]); it.hasNext();) {
        const auto m = it.next();
        total += m.captured(1).toDouble() * 60.0 + m.captured(2).toDouble();
    }
    return total;
}

// Calls visit with the name of each PID directory of /proc.
template <typename Visit>
void forEachPidEntry(Visit visit)
{
    using namespace platform::linux_backend;
    UniqueDir dir = openDirStream(openAt(AT_FDCWD, "/proc", O_RDONLY | O_DIRECTORY));
    if (!dir)
        return;
    while (dirent *entry = ::readdir(dir.get()))
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9')
            visit(entry->d_name);
}

// The least any /proc reader of these figures does: list the PIDs, then open,
// read and close stat, statm and io of each, with no parsing.
void bareReadOnce(std::size_t &bytes)
{
    // Room for any directory entry name, not only PIDs.
    char path[sizeof "/proc//statm" + 256];
    char buffer[1024];
    forEachPidEntry([&](const char *pid) {
        for (const char *file : {"stat", "statm", "io"}) {
            std::snprintf(path, sizeof path, "/proc/%s/%s", pid, file);
            if (auto text = platform::linux_backend::readSmallFile(AT_FDCWD, path, buffer, sizeof buffer))
                bytes += text->size();
        }
    });
}

// The least the sampler's own sources can cost: the listing, then one read of
// stat and of io through descriptors kept open since the first pass, with no
// parsing and no bookkeeping. What the sampler spends above this is its own.
// It keeps no more descriptors than the limit leaves room for (with the
// backend's own kept ones); processes beyond that are read by path.
class KeptFloorReader
{
public:
    explicit KeptFloorReader(std::size_t keptProcesses) : m_budget(keptProcesses) {}

    void readOnce(std::size_t &bytes)
    {
        using namespace platform::linux_backend;
        // Room for any directory entry name, not only PIDs.
        char path[sizeof "/proc//statm" + 256];
        char buffer[1024];
        std::size_t at = 0;
        forEachPidEntry([&](const char *pid) {
            if (at == m_files.size()) {
                Files files;
                if (m_files.size() < m_budget) {
                    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
                    files.stat = openAt(AT_FDCWD, path, O_RDONLY);
                    std::snprintf(path, sizeof path, "/proc/%s/io", pid);
                    files.io = openAt(AT_FDCWD, path, O_RDONLY);
                }
                m_files.push_back(std::move(files));
            }
            // The listing of a steady machine keeps its order, so position
            // stands in for the PID here.
            if (at < m_budget) {
                for (const UniqueFd *fd : {&m_files[at].stat, &m_files[at].io})
                    if (*fd)
                        if (auto text = preadSmallFd(fd->get(), buffer, sizeof buffer))
                            bytes += text->size();
            } else {
                for (const char *file : {"stat", "io"}) {
                    std::snprintf(path, sizeof path, "/proc/%s/%s", pid, file);
                    if (auto text = readSmallFile(AT_FDCWD, path, buffer, sizeof buffer))
                        bytes += text->size();
                }
            }
            ++at;
        });
    }

    std::size_t kept() const { return std::min(m_budget, m_files.size()); }

private:
    struct Files
    {
        platform::linux_backend::UniqueFd stat;
        platform::linux_backend::UniqueFd io;
    };
    std::size_t m_budget;
    std::vector<Files> m_files;
};

std::size_t openDescriptors()
{
    std::size_t count = 0;
    platform::linux_backend::UniqueDir dir = platform::linux_backend::openDirStream(
        platform::linux_backend::openAt(AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY));
    if (dir)
        while (dirent *entry = ::readdir(dir.get()))
            count += entry->d_name[0] != '.';
    return count;
}

std::size_t processCount()
{
    std::size_t count = 0;
    forEachPidEntry([&](const char *) { ++count; });
    return count;
}

std::string loadAverage()
{
    char buffer[128];
    auto text = platform::linux_backend::readSmallFile(AT_FDCWD, "/proc/loadavg", buffer, sizeof buffer);
    if (!text)
        return "unknown";
    std::string out(*text);
    // The three averages only.
    std::size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = out.find(' ', end + (field ? 1 : 0));
    return out.substr(0, end);
}

// Kernel slab in KiB: unreclaimable part and total, from /proc/meminfo.
std::pair<long long, long long> slabKiB()
{
    char buffer[8192];
    auto text = platform::linux_backend::readSmallFile(AT_FDCWD, "/proc/meminfo", buffer, sizeof buffer);
    if (!text)
        return {0, 0};
    auto value = [&](const char *key) {
        const std::size_t at = text->find(key);
        return at == std::string_view::npos ? 0ll : std::atoll(text->data() + at + std::strlen(key));
    };
    return {value("SUnreclaim:"), value("Slab:")};
}

// What a filled descriptor cache holds in the kernel: slab while a second
// backend keeps its descriptors, against slab once it has let them go.
void reportDescriptorCost()
{
    std::size_t held = 0;
    std::size_t budget = 0;
    std::pair<long long, long long> filled;
    {
        platform::linux_backend::LinuxProcesses probe;
        budget = probe.descriptorBudget();
        if (auto list = probe.listProcesses())
            for (const auto &entry : *list)
                probe.openForQuery(entry.pid);
        held = probe.heldDescriptorCount();
        QThread::msleep(200);
        filled = slabKiB();
    }
    QThread::msleep(200);
    const auto released = slabKiB();
    const long long unreclaimable = filled.first - released.first;
    const long long total = filled.second - released.second;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    std::printf("descriptor limit %llu soft / %llu hard; kept descriptors %zu of a budget of %zu\n",
                (unsigned long long)limit.rlim_cur, (unsigned long long)limit.rlim_max, held, budget);
    std::printf("  kernel slab held by them: %lld KiB unreclaimable, %lld KiB in all (%.2f KiB per descriptor)\n",
                unreclaimable, total, held ? double(total) / double(held) : 0.0);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Children of this benchmark that sleep until it kills them. Unreaped until
// then, none of their PIDs can pass to another process, so the kill at the
// end reaches only them; and they die with the benchmark if it dies first.
struct Sleepers
{
    std::vector<pid_t> pids;

    void start(std::size_t count)
    {
        const pid_t parent = ::getpid();
        for (std::size_t i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(1);
                ::execl("/bin/sleep", "sleep", "3600", static_cast<char *>(nullptr));
                ::_exit(127);
            }
            if (pid < 0)
                break;
            pids.push_back(pid);
        }
    }

    ~Sleepers()
    {
        for (pid_t pid : pids)
            ::kill(pid, SIGKILL);
        for (pid_t pid : pids)
            ::waitpid(pid, nullptr, 0);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::size_t wanted = argc > 1 ? std::size_t(std::max(1, std::atoi(argv[1]))) : 1200;
    const int samples = argc > 2 ? std::atoi(argv[2]) : 20;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    // Room for what the backend keeps (two descriptors a process) and the
    // floor reader's as many again: the soft limit goes up to the hard one
    // when that helps. Only this benchmark's own limit (its children inherit
    // it; sleep and top do not mind).
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t needed = rlim_t(wanted) * 4 + 4096;
    if (limit.rlim_cur < needed && limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = std::min(needed, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            std::printf("descriptor soft limit raised from %llu to %llu for this benchmark\n",
                        (unsigned long long)limit.rlim_cur, (unsigned long long)raised.rlim_cur);
    }

    Sleepers sleepers;
    const std::size_t present = processCount();
    if (wanted > present)
        sleepers.start(wanted - present);
    QThread::msleep(500);

    ProcessSampler sampler;
    qsizetype rows = 0;
    QObject::connect(&sampler, &ProcessSampler::snapshotReady, &sampler,
                     [&rows](const ProcessSnapshot &s) { rows = s.rows.size(); });
    sampler.start(1000); // baselines, and the name cache warms up
    sampler.stop();

    std::printf("load average at start: %s\n", loadAverage().c_str());
    reportDescriptorCost();

    // Rounds alternate top, the sampler and the bare reader, so all see the same machine load.
    const int topRefreshes = 41;
    std::vector<double> ratios, bareRatios, samplerPerBare, floorRatios, samplerPerProcess, topPerProcess;
    std::size_t bareBytes = 0;
    // What the limit leaves, less a margin for top's pipes and the rest.
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const std::size_t open = openDescriptors();
    const std::size_t room = limit.rlim_cur > open + 512 ? std::size_t(limit.rlim_cur) - open - 512 : 0;
    KeptFloorReader floorReader(room / 2);
    floorReader.readOnce(bareBytes); // opens what it keeps
    std::printf("floor reader keeps descriptors for %zu processes (%zu descriptors open before it)\n",
                floorReader.kept(), open);
    for (int round = 0; round < rounds; ++round) {
        // top's start-up cost is taken out by differencing a 1- and an N-refresh run.
        const double topOne = topCpuSeconds(1);
        const double topPerRefresh = (topCpuSeconds(topRefreshes) - topOne) / (topRefreshes - 1);

        const double start = cpuSeconds();
        for (int i = 0; i < samples; ++i) {
            sampler.sample();
            QThread::msleep(20); // let the counters move a little, as between real ticks
        }
        const double perSample = (cpuSeconds() - start) / samples;

        // Where a sample's time goes: each backend call over the whole list, as phases.
        double phaseList = 0, phaseOpen = 0, phaseRead = 0, phaseClose = 0;
        for (int i = 0; i < samples; ++i) {
            double t = cpuSeconds();
            auto lap = [&t](double &phase) {
                const double now = cpuSeconds();
                phase += now - t;
                t = now;
            };
            const auto list = platform::processes().listProcesses();
            lap(phaseList);
            if (!list)
                break;
            std::vector<std::unique_ptr<platform::ProcessQuery>> queries;
            queries.reserve(list->size());
            for (const auto &entry : *list)
                queries.push_back(platform::processes().openForQuery(entry.pid));
            lap(phaseOpen);
            for (auto &q : queries)
                if (q) {
                    q->startTime();
                    q->workingSetBytes();
                    q->cpuTime();
                    q->ioBytes();
                }
            lap(phaseRead);
            queries.clear();
            lap(phaseClose);
        }
        const double backend = phaseList + phaseOpen + phaseRead + phaseClose;

        const double bareStart = cpuSeconds();
        for (int i = 0; i < samples; ++i) {
            bareReadOnce(bareBytes);
            QThread::msleep(20); // the same pauses as the sampler's, caches cool alike
        }
        const double perBare = (cpuSeconds() - bareStart) / samples;

        const double floorStart = cpuSeconds();
        for (int i = 0; i < samples; ++i) {
            floorReader.readOnce(bareBytes);
            QThread::msleep(20);
        }
        const double perFloor = (cpuSeconds() - floorStart) / samples;

        const double ratio = perSample / topPerRefresh;
        floorRatios.push_back(perFloor / topPerRefresh);
        ratios.push_back(ratio);
        bareRatios.push_back(perBare / topPerRefresh);
        samplerPerBare.push_back(perSample / perBare);
        samplerPerProcess.push_back(perSample * 1e6 / double(rows ? rows : 1));
        topPerProcess.push_back(topPerRefresh * 1e6 / double(rows ? rows : 1));
        std::printf("round %d: %lld processes\n", round + 1, (long long)rows);
        std::printf("  sampler  CPU per sample %.2f ms, per process %.2f us\n", perSample * 1e3,
                    perSample * 1e6 / double(rows ? rows : 1));
        std::printf("  backend alone %.2f ms: list %.2f, open %.2f, readings %.2f, close %.2f\n",
                    backend * 1e3 / samples, phaseList * 1e3 / samples, phaseOpen * 1e3 / samples,
                    phaseRead * 1e3 / samples, phaseClose * 1e3 / samples);
        std::printf("  bare     CPU per pass %.2f ms (list + stat, statm, io)\n", perBare * 1e3);
        std::printf("  floor    CPU per pass %.2f ms (list + kept stat, io; no parsing), floor / top %.2f\n",
                    perFloor * 1e3, floorRatios.back());
        std::printf("  top -b   CPU per refresh %.2f ms, per process %.2f us\n", topPerRefresh * 1e3,
                    topPerRefresh * 1e6 / double(rows ? rows : 1));
        std::printf("  ratio sampler / top %.2f, bare / top %.2f, sampler / bare %.2f; load %s\n", ratio,
                    bareRatios.back(), samplerPerBare.back(), loadAverage().c_str());
        std::fflush(stdout);
    }
    std::printf("median ratio sampler / top: %.2f (target <= 0.60); bare / top %.2f; sampler / bare %.2f; "
                "floor / top %.2f\n",
                median(ratios), median(bareRatios), median(samplerPerBare), median(floorRatios));
    std::printf("median per process: sampler %.2f us, top %.2f us; %lld processes\n", median(samplerPerProcess),
                median(topPerProcess), (long long)rows);
    std::printf("sleepers started: %zu; load average at end: %s\n", sleepers.pids.size(), loadAverage().c_str());
    return 0;
}
