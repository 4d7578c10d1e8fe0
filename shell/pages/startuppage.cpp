#include "shell/pages/startuppage.h"

#include "effects/glasscard.h"
#include "platform/desktop.h"
#include "platform/startup.h"
#include "shell/backgroundcalls.h"
#include "shell/maintenanceactions.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <vector>

namespace {

using StartupEntries = std::vector<platform::StartupEntry>;

// Start-up impact is the system's own measurement, not open to other programs.
const QString kImpactNotMeasured = QStringLiteral("Not measured");
const QString kUnknownPublisher = QStringLiteral("Unknown");

void fillStartupTable(QTableWidget *table, const StartupEntries &entries)
{
    table->setRowCount(0);
    for (const platform::StartupEntry &entry : entries) {
        const int row = table->rowCount();
        table->insertRow(row);
        const QString publisher = QString::fromStdString(entry.publisher);
        table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(entry.name)));
        table->setItem(row, 1, new QTableWidgetItem(publisher.isEmpty() ? kUnknownPublisher : publisher));
        table->setItem(row, 2, new QTableWidgetItem(kImpactNotMeasured));
    }
}

// A row stays visible when any of its cells contains the text, ignoring case.
// The text is used as typed, so an empty one shows every row.
void filterStartupTable(QTableWidget *table, const QString &text)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        bool matches = false;
        for (int column = 0; column < table->columnCount() && !matches; ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            if (!item)
                continue;
            matches = item->data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive);
        }
        table->setRowHidden(row, !matches);
    }
}

} // namespace

// Reading may take a while (the package database on Linux, the programs'
// version resources on Windows), so it runs on a pool thread and the rows
// follow when it is done. Owned by the table. The newest read decides the
// rows; a read still running when the table goes is waited for, so none
// outlives the services it uses.
class StartupListing : public BackgroundCalls
{
public:
    StartupListing(QTableWidget *table, std::function<void()> applyFilter)
        : BackgroundCalls(table)
        , m_table(table)
        , m_applyFilter(std::move(applyFilter))
    {
    }

    void read()
    {
        const quint64 generation = ++m_generation;
        run<StartupEntries>([] { return platform::startup().startupEntries(); },
                            [this, generation](const StartupEntries &entries) {
                                if (generation != m_generation)
                                    return;
                                fillStartupTable(m_table, entries);
                                m_applyFilter();
                            });
    }

private:
    QTableWidget *m_table;
    std::function<void()> m_applyFilter;
    quint64 m_generation = 0;
};

StartupPage::StartupPage(MaintenanceActions *actions, QWidget *parent) : ShellPage(parent), m_actions(actions)
{
    GlassCard *card = createGlassCard(this, QStringLiteral("Startup Manager"));
    addWrappedLabel(card, platform::desktop().vocabulary().windowsNames
                              ? QStringLiteral("Read-only startup listing with safe helper actions. Use "
                                               "Windows Startup settings to toggle reliably.")
                              : QStringLiteral("Read-only startup listing with safe helper actions. Use "
                                               "your desktop's startup settings to toggle reliably."));

    m_search = new QLineEdit(card);
    m_search->setPlaceholderText(QStringLiteral("Search startup entries..."));
    cardLayout(card)->addWidget(m_search);

    m_table = new QTableWidget(0, 3, card);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Startup Entry"), QStringLiteral("Publisher"), QStringLiteral("Impact")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cardLayout(card)->addWidget(m_table, 1);

    auto *openSettings = new QPushButton(QStringLiteral("Open Startup Apps Settings"), card);
    cardLayout(card)->addWidget(openSettings);

    pageLayout()->addWidget(card, 1);

    m_listing = new StartupListing(m_table, [this] { applyFilter(); });
    m_listing->read();

    connect(m_search, &QLineEdit::textChanged, m_table,
            [this](const QString &text) { filterStartupTable(m_table, text); });
    actions->attach(openSettings, MaintenanceActions::Action::StartupApps);
}

void StartupPage::pageShown()
{
    m_listing->read();
    m_actions->refreshStates();
}

void StartupPage::applyFilter()
{
    filterStartupTable(m_table, m_search->text());
}
