/*
 * Turns a message into a stamped line and emits it at once, so a view connected later misses
 * earlier lines.
 */
#include "shell/activitylog.h"

#include <QTime>

void ActivityLog::append(const QString &message)
{
    emit lineAppended(lineFor(QTime::currentTime(), message));
}

QString ActivityLog::lineFor(const QTime &time, const QString &message)
{
    return QLatin1Char('[') + time.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("] ") + message;
}
