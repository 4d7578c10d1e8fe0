#include "endtaskrunner.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <memory>

EndTaskRunner::EndTaskRunner(QObject *parent)
    : QObject(parent)
{
    // The main window outlives the event loop, so its pages are not destroyed
    // before the process ends; the quit is the last moment to wait.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &EndTaskRunner::waitForAll);
}

EndTaskRunner::~EndTaskRunner()
{
    // Finished workers are children and go with this object; what they would
    // have reported is dropped with it.
    waitForAll();
}

void EndTaskRunner::setGraceMs(int graceMs)
{
    m_graceMs = std::max(graceMs, 0);
}

void EndTaskRunner::start(quint32 pid, quint64 startTime)
{
    // Resolved here, so the worker uses the services in force when it was asked.
    platform::ProcessServices &services = platform::processes();
    const auto graceMs = static_cast<std::uint32_t>(m_graceMs);
    auto result = std::make_shared<platform::EndResult>(platform::EndResult::Refused);
    QThread *worker = QThread::create(
        [&services, pid, startTime, graceMs, result] { *result = services.endProcess(pid, startTime, graceMs); });
    worker->setParent(this);
    m_workers.append(worker);
    // Queued: finished is emitted on the worker's thread.
    connect(worker, &QThread::finished, this, [this, worker, result] {
        m_workers.removeOne(worker);
        worker->wait();
        delete worker;
        emit finished(*result);
    });
    worker->start();
}

void EndTaskRunner::waitForAll()
{
    for (QThread *worker : std::as_const(m_workers))
        worker->wait();
}
