#pragma once

#include <QObject>
#include <QString>

class QTime;

// The run's activity log: every message becomes one time-stamped line, shown
// by every view that follows the log. Nothing is kept beyond the views, and
// nothing survives the run. GUI thread only.
class ActivityLog : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // "[hh:mm:ss] message" with the current local time.
    void append(const QString &message);

    static QString lineFor(const QTime &time, const QString &message);

signals:
    void lineAppended(const QString &line);
};
