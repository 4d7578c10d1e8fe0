#pragma once

#include "processsnapshot.h"

#include "platform/processes.h"

#include <QHash>
#include <QObject>

#include <optional>
#include <string>

class QTimer;

class ProcessSampler : public QObject
{
    Q_OBJECT

public:
    explicit ProcessSampler(QObject *parent = nullptr);

    // Takes one measurement and emits it; the timer calls this on every tick.
    void sample();

signals:
    void snapshotReady(const ProcessSnapshot &snapshot);

public slots:
    void start(int intervalMs);
    void stop();
    // Samples at once and goes on at the interval of the last start, with the
    // baselines kept through the pause: the first rates cover the whole gap.
    void resume();

private:
    // A counter reading of one process, tagged with that process's start stamp so
    // that a new process reusing the PID never inherits it.
    struct Baseline
    {
        std::optional<quint64> startTime;
        quint64 value = 0;
    };

    // The converted form of the name a PID was last listed under, reused while
    // the list reports the very same bytes for it.
    struct CachedName
    {
        std::string source;
        QString name;
        quint64 sample = 0; // the sample that last listed the PID
    };

    QTimer *timer = nullptr;
    // The machine's busy and idle times at the previous sample.
    std::optional<platform::SystemTimes> prevSystemTimes;
    quint64 lastSampleTickMs = 0;
    // Hashed: nothing reads them in key order, and a thousand processes per
    // tick make the tree's node allocations and pointer chasing show.
    QHash<quint32, Baseline> prevCpuTimes; // processor time, microseconds
    QHash<quint32, Baseline> prevIoBytes;  // read + write transfer bytes
    QHash<quint32, CachedName> names;

    // What never changes for a process, read once per (PID, start stamp).
    struct CachedDetails
    {
        std::optional<quint64> startTime;
        bool read = false;
        QString user;
        QString commandLine;
        QString executablePath;
        quint64 sample = 0; // the sample that last listed the PID
    };
    QHash<quint32, CachedDetails> details;
    quint64 sampleCount = 0;
    // The machine's whole-disk byte total and when it was read, where the
    // platform keeps one.
    std::optional<quint64> prevDiskBytes;
    quint64 prevDiskTickMs = 0;
};
