#pragma once

#include "shell/pages/shellpage.h"

class MaintenanceActions;
class QLineEdit;
class QTableWidget;
class StartupListing;

// "Startup": the machine's own start-up entries, read when the page is built
// and again each time it is shown, with a search filter and a button that
// opens where the system keeps them.
class StartupPage : public ShellPage
{
    Q_OBJECT

public:
    StartupPage(MaintenanceActions *actions, QWidget *parent);

    void pageShown() override;

    QLineEdit *searchField() const { return m_search; }
    QTableWidget *table() const { return m_table; }

private:
    void applyFilter();

    MaintenanceActions *m_actions;
    QLineEdit *m_search = nullptr;
    QTableWidget *m_table = nullptr;
    StartupListing *m_listing = nullptr;
};
