#pragma once

#include "platform/processes.h"

#include <QList>
#include <QObject>

class QThread;

// Ends processes off the GUI thread, so the grace a process gets to exit on
// its own never holds up the window. Each outcome comes back as finished() on
// the runner's own thread. Going away, and the application quitting, wait for
// the ends still running: they use the platform services, which must outlive
// them, and the user asked for them.
class EndTaskRunner : public QObject
{
    Q_OBJECT

public:
    explicit EndTaskRunner(QObject *parent = nullptr);
    ~EndTaskRunner() override;

    // How long a process may take to exit after being asked, before it is killed.
    int graceMs() const { return m_graceMs; }
    void setGraceMs(int graceMs);

    void start(quint32 pid, quint64 startTime);
    bool isRunning() const { return !m_workers.isEmpty(); }

signals:
    void finished(platform::EndResult result);

private:
    void waitForAll();

    int m_graceMs = 3000;
    QList<QThread *> m_workers;
};
