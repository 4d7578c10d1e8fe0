// One full sample over ~1,000 processes on the native backend, against `top -b`
// refreshes of the same machine in the same run, and against a bare reader of
// stat, statm and io that calibrates how loaded the machine is. Also reports
// how many descriptors the backend keeps open and the kernel memory they hold.
//
//   bench_process_sample [sleepers=1000] [samples=20] [rounds=3]

#include "process/processsampler.h"

#include "platform/linux/fd.h"
#include "platform/linux/processes_linux.h"
#include "platform/processes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <sys/resource.h>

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
    char path[64];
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
class KeptFloorReader
{
public:
    void readOnce(std::size_t &bytes)
    {
        using namespace platform::linux_backend;
        char path[64];
        char buffer[1024];
        std::size_t at = 0;
        forEachPidEntry([&](const char *pid) {
            if (at == m_files.size()) {
                Files files;
                std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
                files.stat = openAt(AT_FDCWD, path, O_RDONLY);
                std::snprintf(path, sizeof path, "/proc/%s/io", pid);
                files.io = openAt(AT_FDCWD, path, O_RDONLY);
                m_files.push_back(std::move(files));
            }
            // The listing of a steady machine keeps its order, so position
            // stands in for the PID here.
            for (const UniqueFd *fd : {&m_files[at].stat, &m_files[at].io})
                if (*fd)
                    if (auto text = preadSmallFd(fd->get(), buffer, sizeof buffer))
                        bytes += text->size();
            ++at;
        });
    }

private:
    struct Files
    {
        platform::linux_backend::UniqueFd stat;
        platform::linux_backend::UniqueFd io;
    };
    std::vector<Files> m_files;
};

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

struct Sleepers
{
    std::vector<qint64> pids;
    ~Sleepers()
    {
        for (qint64 pid : pids) {
            auto query = platform::processes().openForQuery(quint32(pid));
            if (auto start = query ? query->startTime() : std::nullopt)
                platform::processes().endProcess(quint32(pid), *start, 0);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int sleeperCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int samples = argc > 2 ? std::atoi(argv[2]) : 20;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    Sleepers sleepers;
    for (int i = 0; i < sleeperCount; ++i) {
        qint64 pid = 0;
        if (QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("600")}, QString(), &pid))
            sleepers.pids.push_back(pid);
    }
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
    std::vector<double> ratios, bareRatios, samplerPerBare, floorRatios;
    std::size_t bareBytes = 0;
    KeptFloorReader floorReader;
    floorReader.readOnce(bareBytes); // opens what it keeps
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
    std::printf("median ratio sampler / top: %.2f (target <= 0.50); bare / top %.2f; sampler / bare %.2f; "
                "floor / top %.2f\n",
                median(ratios), median(bareRatios), median(samplerPerBare), median(floorRatios));
    std::printf("sleepers started: %zu; load average at end: %s\n", sleepers.pids.size(), loadAverage().c_str());
    return 0;
}
