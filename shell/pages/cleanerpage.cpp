/*
 * Builds the page from one table that pairs each action with its button text. The buttons are laid
 * out first and then handed to the shared MaintenanceActions object, which also drives the
 * progress bar through a signal. The log card below shows the lines of the shared ActivityLog, and
 * each showing of the page has the button states refreshed.
 */
#include "shell/pages/cleanerpage.h"

#include "effects/glasscard.h"
#include "shell/maintenanceactions.h"
#include "shell/pages/activitylogview.h"

#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Action = MaintenanceActions::Action;

// One button. The text is read as Latin-1, so it must stay within that character set.
struct Cell
{
    Action action;
    const char *text;
};

// Three to a row.
const Cell kCells[] = {
    {Action::CleanTemp, "Clean Temp"},
    {Action::EmptyRecycleBin, "Empty Recycle Bin"},
    {Action::FlushDns, "Flush DNS"},
    {Action::RamFree, "RAM Free (Safe)"},
    {Action::StorageSense, "Open Storage Sense"},
    {Action::TempFolder, "Open Temp Folder"},
    {Action::PrefetchFolder, "Open Prefetch Folder"},
    {Action::BrowserCache, "Browser Cache Helper"},
    {Action::RenewIp, "Renew IP"},
    {Action::ResetWinsock, "Reset Winsock"},
    {Action::StartupApps, "Startup Apps Settings"},
    {Action::WindowsSecurity, "Open Windows Security"},
};

} // namespace

CleanerPage::CleanerPage(MaintenanceActions *actions, ActivityLog *log, QWidget *parent)
    : ShellPage(parent)
    , m_actions(actions)
{
    GlassCard *card = createGlassCard(this, QStringLiteral("Safe System Actions"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    QList<QPushButton *> buttons;
    int index = 0;
    for (const Cell &cell : kCells) {
        auto *button = new QPushButton(QString::fromLatin1(cell.text), card);
        // Row and column follow from the table position: index 5 lands in row 1, column 2, so
        // reordering the table moves the buttons.
        grid->addWidget(button, index / 3, index % 3);
        buttons << button;
        ++index;
    }
    cardLayout(card)->addLayout(grid);
    addWrappedLabel(card, QStringLiteral(
        "RAM Free is a safe helper. It does not increase physical RAM; it only reports memory "
        "pressure and suggests closing heavy apps."));
    m_progress = new QProgressBar(card);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    cardLayout(card)->addWidget(m_progress);

    GlassCard *logCard = createGlassCard(this, QStringLiteral("Activity Log"));
    m_log = new ActivityLogView(log, logCard);
    cardLayout(logCard)->addWidget(m_log, 1);

    QVBoxLayout *layout = pageLayout();
    layout->addWidget(card, 0);
    // Only the log card has a stretch factor, so it takes the spare height.
    layout->addWidget(logCard, 1);

    // The buttons were collected in table order, so the same index finds a button and its action.
    for (int i = 0; i < buttons.size(); ++i)
        actions->attach(buttons.at(i), kCells[i].action);
    connect(actions, &MaintenanceActions::progressChanged, m_progress, &QProgressBar::setValue);
}

void CleanerPage::pageShown()
{
    m_actions->refreshStates();
}
