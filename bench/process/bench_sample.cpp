// One full sample over ~1,000 processes on the native backend, against `top -b`
// refreshes of the same machine in the same run.
//
//   bench_process_sample [sleepers=1000] [samples=20]

#include "process/processsampler.h"

#include "platform/processes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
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

struct Sleepers
{
    std::vector<qint64> pids;
    ~Sleepers()
    {
        for (qint64 pid : pids)
            platform::processes().terminate(quint32(pid), std::nullopt);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int sleeperCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int samples = argc > 2 ? std::atoi(argv[2]) : 20;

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

    // Rounds alternate top and the sampler, so both see the same machine load.
    const int rounds = 3;
    const int topRefreshes = 41;
    std::vector<double> ratios;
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
        double phaseList = 0, phaseOpen = 0, phaseMemory = 0, phaseRest = 0, phaseIo = 0, phaseClose = 0;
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
                if (q)
                    q->workingSetBytes();
            lap(phaseMemory);
            for (auto &q : queries)
                if (q) {
                    q->startTime();
                    q->cpuTime();
                }
            lap(phaseRest);
            for (auto &q : queries)
                if (q)
                    q->ioBytes();
            lap(phaseIo);
            queries.clear();
            lap(phaseClose);
        }
        const double backend = phaseList + phaseOpen + phaseMemory + phaseRest + phaseIo + phaseClose;

        const double ratio = perSample / topPerRefresh;
        ratios.push_back(ratio);
        std::printf("round %d: %lld processes\n", round + 1, (long long)rows);
        std::printf("  sampler  CPU per sample %.2f ms, per process %.2f us\n", perSample * 1e3,
                    perSample * 1e6 / double(rows ? rows : 1));
        std::printf("  backend alone %.2f ms: list %.2f, open (dir + stat) %.2f, statm %.2f, start/cpu %.2f, "
                    "io %.2f, close %.2f\n",
                    backend * 1e3 / samples, phaseList * 1e3 / samples, phaseOpen * 1e3 / samples,
                    phaseMemory * 1e3 / samples, phaseRest * 1e3 / samples, phaseIo * 1e3 / samples,
                    phaseClose * 1e3 / samples);
        std::printf("  top -b   CPU per refresh %.2f ms, per process %.2f us\n", topPerRefresh * 1e3,
                    topPerRefresh * 1e6 / double(rows ? rows : 1));
        std::printf("  ratio sampler / top %.2f\n", ratio);
        std::fflush(stdout);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio sampler / top: %.2f (target <= 0.50); sleepers started: %zu\n",
                ratios[ratios.size() / 2], sleepers.pids.size());
    return 0;
}
