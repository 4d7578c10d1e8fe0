#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

struct ProcessRow
{
    QString name;
    quint32 pid = 0;
    double cpuPercent = 0.0;
    double memoryMB = 0.0;
    double diskKBps = 0.0;
    QString status;
    // With the PID, identifies the process for its whole life; lets End Task and
    // the rate baselines tell a reused PID from the process that had it.
    std::optional<quint64> startTime;
    // Read once per process; empty where the system will not tell.
    QString user;
    QString commandLine;
    QString executablePath;
};

struct ProcessSnapshot
{
    QList<ProcessRow> rows;
    double cpuPercent = 0.0;
    quint64 ramUsedBytes = 0;
    quint64 ramTotalBytes = 0;
    double diskKBps = 0.0;
    quint64 uptimeSeconds = 0;
};

Q_DECLARE_METATYPE(ProcessSnapshot)
