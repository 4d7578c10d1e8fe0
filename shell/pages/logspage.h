#pragma once

#include "shell/pages/shellpage.h"

#include <memory>

class ActivityLog;
class ActivityLogView;
class QSaveFile;

// "Logs": the activity log again, and "Export Logs" to a text file.
class LogsPage : public ShellPage
{
    Q_OBJECT

public:
    LogsPage(ActivityLog *log, QWidget *parent);

    ActivityLogView *logView() const { return m_view; }

public slots:
    // Asks where, writes the lines shown, and logs how it went.
    void exportLogs();

protected:
    // Path chosen for "Export Logs"; empty when the user cancels. Tests answer
    // here instead of a dialog.
    virtual QString exportFileName();
    // The file the export writes through; tests hand in one that fails.
    virtual std::unique_ptr<QSaveFile> createExportFile(const QString &path);

private:
    bool writeLogFile(const QString &path);

    ActivityLog *m_log;
    ActivityLogView *m_view = nullptr;
};
