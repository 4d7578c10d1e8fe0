#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <utility>

// Work that may block for a while (reading many files, asking another
// program) runs on a pool thread; its result comes back to the owner's thread.
// Work still running when the object goes is waited for, so none outlives
// what it uses.
class BackgroundCalls : public QObject
{
public:
    using QObject::QObject;

    ~BackgroundCalls() override
    {
        const auto watchers = findChildren<QFutureWatcherBase *>(QString(), Qt::FindDirectChildrenOnly);
        for (QFutureWatcherBase *watcher : watchers)
            watcher->waitForFinished();
    }

    template <class T>
    void run(std::function<T()> work, std::function<void(const T &)> done)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        auto *watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
            if (watcher->future().resultCount() > 0)
                done(watcher->result());
            watcher->deleteLater();
        });
        watcher->setFuture(future);
        QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
            promise->addResult(work());
            promise->finish();
        });
    }
};
