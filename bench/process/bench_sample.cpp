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

    // top: startup cost taken out by differencing a 1-refresh and an N-refresh run.
    const int topRefreshes = samples + 1;
    const double topOne = topCpuSeconds(1);
    const double topMany = topCpuSeconds(topRefreshes);
    const double topPerRefresh = (topMany - topOne) / (topRefreshes - 1);

    const double listStart = cpuSeconds();
    for (int i = 0; i < samples; ++i)
        platform::processes().listProcesses();
    const double listPerCall = (cpuSeconds() - listStart) / samples;

    QElapsedTimer wall;
    wall.start();
    const double start = cpuSeconds();
    for (int i = 0; i < samples; ++i) {
        sampler.sample();
        QThread::msleep(50); // let the counters move a little, as between real ticks
    }
    const double perSample = (cpuSeconds() - start) / samples;
    const double wallPerSample = (double(wall.elapsed()) / samples - 50.0) / 1000.0;

    const double topAfter = (topCpuSeconds(topRefreshes) - topOne) / (topRefreshes - 1);

    std::printf("processes in sample:        %lld (sleepers started: %zu)\n", (long long)rows,
                sleepers.pids.size());
    std::printf("sampler CPU per sample:     %.3f ms  (wall %.3f ms)\n", perSample * 1e3, wallPerSample * 1e3);
    std::printf("sampler CPU per process:    %.2f us\n", perSample * 1e6 / double(rows ? rows : 1));
    std::printf("  of which listProcesses:   %.3f ms per call\n", listPerCall * 1e3);
    std::printf("top -b CPU per refresh:     %.3f ms before, %.3f ms after (1-refresh run %.3f ms)\n",
                topPerRefresh * 1e3, topAfter * 1e3, topOne * 1e3);
    const double topMean = (topPerRefresh + topAfter) / 2.0;
    std::printf("ratio sampler / top:        %.2f  (target <= 0.50)\n", perSample / topMean);
    return 0;
}
