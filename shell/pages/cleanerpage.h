#pragma once

#include "shell/pages/shellpage.h"

class ActivityLog;
class ActivityLogView;
class MaintenanceActions;
class QProgressBar;

// "Cleaner": the twelve safe maintenance actions, their progress bar and the
// activity log.
class CleanerPage : public ShellPage
{
    Q_OBJECT

public:
    CleanerPage(MaintenanceActions *actions, ActivityLog *log, QWidget *parent);

    // What its buttons can do here may have changed since.
    void pageShown() override;

    QProgressBar *actionProgress() const { return m_progress; }
    ActivityLogView *activityLogView() const { return m_log; }

private:
    MaintenanceActions *m_actions;
    QProgressBar *m_progress = nullptr;
    ActivityLogView *m_log = nullptr;
};
