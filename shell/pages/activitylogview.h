#pragma once

#include <QTextEdit>

class ActivityLog;

// A read-only view of the activity log: one paragraph per line, from the
// moment it is made. Lines are always text, never markup (they carry paths
// and process names), and the view follows the end while it is scrolled to it.
class ActivityLogView : public QTextEdit
{
    Q_OBJECT

public:
    ActivityLogView(ActivityLog *log, QWidget *parent);

    void appendLine(const QString &line);
};
