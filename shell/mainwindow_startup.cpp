// The Startup page's rows: the machine's own start-up entries, read when the
// page is built and again each time it is shown.

#include "shell/mainwindow.h"

#include "platform/startup.h"

#include <QStackedWidget>
#include <QTableWidget>

namespace {

// Start-up impact is the system's own measurement, not open to other programs.
const QString kImpactNotMeasured = QStringLiteral("Not measured");
const QString kUnknownPublisher = QStringLiteral("Unknown");

void fillStartupTable(QTableWidget *table)
{
    table->setRowCount(0);
    for (const platform::StartupEntry &entry : platform::startup().startupEntries()) {
        const int row = table->rowCount();
        table->insertRow(row);
        const QString publisher = QString::fromStdString(entry.publisher);
        table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(entry.name)));
        table->setItem(row, 1, new QTableWidgetItem(publisher.isEmpty() ? kUnknownPublisher : publisher));
        table->setItem(row, 2, new QTableWidgetItem(kImpactNotMeasured));
    }
}

} // namespace

void MainWindow::startStartupListing(QWidget *page, QTableWidget *table, std::function<void()> applyFilter)
{
    fillStartupTable(table);
    connect(pageStack, &QStackedWidget::currentChanged, table, [this, page, table, applyFilter](int index) {
        if (pageStack->widget(index) != page)
            return;
        fillStartupTable(table);
        applyFilter();
    });
}
