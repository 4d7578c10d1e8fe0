// The Startup page's rows: the machine's own start-up entries, read when the
// page is built and again each time it is shown. Reading may take a while
// (the package database on Linux, the programs' version resources on
// Windows), so it runs on a pool thread and the rows follow when it is done.

#include "shell/mainwindow.h"

#include "platform/startup.h"
#include "shell/backgroundcalls.h"

#include <QStackedWidget>
#include <QTableWidget>

#include <memory>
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

// Owned by the table. The newest read decides the rows; a read still running
// when the table goes is waited for, so none outlives the services it uses.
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

} // namespace

void MainWindow::startStartupListing(QWidget *page, QTableWidget *table, std::function<void()> applyFilter)
{
    auto *listing = new StartupListing(table, std::move(applyFilter));
    listing->read();
    connect(pageStack, &QStackedWidget::currentChanged, listing, [this, page, listing](int index) {
        if (pageStack->widget(index) == page)
            listing->read();
    });
}
