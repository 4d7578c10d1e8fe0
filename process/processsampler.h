#pragma once

#include "processsnapshot.h"

#include <QMap>
#include <QObject>

#include <optional>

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

private:
    // A counter reading of one process, tagged with that process's start stamp so
    // that a new process reusing the PID never inherits it.
    struct Baseline
    {
        std::optional<quint64> startTime;
        quint64 value = 0;
    };

    QTimer *timer = nullptr;
    quint64 prevIdleTime = 0;   // 100-ns units
    quint64 prevKernelTime = 0; // 100-ns units
    quint64 prevUserTime = 0;   // 100-ns units
    quint64 lastSampleTickMs = 0;
    QMap<quint32, Baseline> prevCpuTimes; // kernel + user, 100-ns units
    QMap<quint32, Baseline> prevIoBytes;  // read + write transfer bytes
};
