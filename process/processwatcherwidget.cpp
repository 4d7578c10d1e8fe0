#include "processwatcherwidget.h"

#include "endtaskrunner.h"
#include "processsampler.h"

#include "platform/processes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

constexpr int stopWaitMs = 1200;
constexpr int startTimeRole = Qt::UserRole;

// The card and the column share a title but not a scale.
const char *const machineCpuToolTip = "Processor use of the whole machine over the last interval: "
                                      "100% is all logical processors fully busy.";
const char *const rowCpuToolTip = "Processor time of each process over the last interval: 100% is one logical "
                                  "processor fully busy, so a process that keeps several busy shows more than 100%.";

// Sorts the number columns by value instead of by text.
class NumericItem : public QTableWidgetItem
{
public:
    NumericItem(const QString &text, double value)
        : QTableWidgetItem(text)
        , value(value)
    {
    }
    ~NumericItem() override = default;

    bool operator<(const QTableWidgetItem &other) const override
    {
        if (const auto *numeric = dynamic_cast<const NumericItem *>(&other))
            return value < numeric->value;
        return QTableWidgetItem::operator<(other);
    }

    double value = 0.0;
};

QLabel *addCard(QWidget *page, QHBoxLayout *cards, const QString &title)
{
    auto *card = new QFrame(page);
    card->setObjectName(QStringLiteral("glassCard"));
    auto *layout = new QVBoxLayout(card);
    auto *titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    auto *valueLabel = new QLabel(QStringLiteral("--"), card);
    valueLabel->setObjectName(QStringLiteral("statValue"));
    layout->addWidget(titleLabel);
    layout->addWidget(valueLabel);
    cards->addWidget(card);
    return valueLabel;
}

} // namespace

ProcessWatcherWidget::ProcessWatcherWidget(QWidget *parent)
    : QWidget(parent)
{
    samplerThread = new QThread(this);
    sampler = new ProcessSampler;

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(12);

    auto *cards = new QHBoxLayout;
    cpuValueLabel = addCard(this, cards, QStringLiteral("CPU %"));
    cpuValueLabel->parentWidget()->setToolTip(QString::fromLatin1(machineCpuToolTip));
    ramValueLabel = addCard(this, cards, QStringLiteral("RAM"));
    diskValueLabel = addCard(this, cards, QStringLiteral("Disk I/O"));
    uptimeValueLabel = addCard(this, cards, QStringLiteral("Uptime"));
    pageLayout->addLayout(cards);

    auto *controls = new QHBoxLayout;
    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(QStringLiteral("Search process..."));
    refreshCombo = new QComboBox(this);
    refreshCombo->addItems({QStringLiteral("1 sec"), QStringLiteral("2 sec"), QStringLiteral("3 sec")});
    refreshCombo->setCurrentIndex(0);
    endTaskButton = new QPushButton(QStringLiteral("End Task"), this);
    controls->addWidget(searchEdit, 1);
    controls->addWidget(refreshCombo);
    controls->addWidget(endTaskButton);
    pageLayout->addLayout(controls);

    table = new QTableWidget(this);
    table->setColumnCount(6);
    table->setHorizontalHeaderLabels({QStringLiteral("Process Name"), QStringLiteral("PID"),
                                      QStringLiteral("CPU %"), QStringLiteral("Memory (MB)"),
                                      QStringLiteral("Disk (KB/s)"), QStringLiteral("Status")});
    table->horizontalHeaderItem(2)->setToolTip(QString::fromLatin1(rowCpuToolTip));
    table->setSortingEnabled(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    pageLayout->addWidget(table, 1);

    connect(searchEdit, &QLineEdit::textChanged, this, &ProcessWatcherWidget::onSearchChanged);
    connect(refreshCombo, &QComboBox::currentIndexChanged, this, &ProcessWatcherWidget::onRefreshRateChanged);
    connect(endTaskButton, &QPushButton::clicked, this, &ProcessWatcherWidget::onEndTask);

    endTaskRunner = new EndTaskRunner(this);
    connect(endTaskRunner, &EndTaskRunner::finished, this, &ProcessWatcherWidget::reportEndResult);

    qRegisterMetaType<ProcessSnapshot>("ProcessSnapshot");
    sampler->moveToThread(samplerThread);
    connect(samplerThread, &QThread::finished, sampler, &QObject::deleteLater);
    connect(samplerThread, &QThread::started, this, [this] {
        QMetaObject::invokeMethod(sampler, "start", Qt::QueuedConnection, Q_ARG(int, 1000));
    });
    connect(sampler, &ProcessSampler::snapshotReady, this, &ProcessWatcherWidget::applySnapshot,
            Qt::QueuedConnection);
    samplerThread->start(QThread::InheritPriority);
}

ProcessWatcherWidget::~ProcessWatcherWidget()
{
    // Nothing from the sampler may reach this page once it starts going away.
    disconnect(sampler, nullptr, this, nullptr);
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);

    if (!samplerThread->isRunning())
        return;
    QMetaObject::invokeMethod(sampler, "stop", Qt::QueuedConnection);
    samplerThread->quit();
    if (samplerThread->wait(QDeadlineTimer(stopWaitMs, Qt::CoarseTimer)))
        return;

    // A sample is still running: destroying the thread now would abort the
    // process. Let it finish on its own and clean up after itself.
    samplerThread->setParent(nullptr);
    connect(samplerThread, &QThread::finished, samplerThread, &QObject::deleteLater);
    if (samplerThread->isFinished())
        samplerThread->deleteLater();
    samplerThread = nullptr;
}

void ProcessWatcherWidget::applySnapshot(const ProcessSnapshot &snapshot)
{
    cpuValueLabel->setText(QString::number(snapshot.cpuPercent, 'f', 1) + QLatin1Char('%'));
    ramValueLabel->setText(QStringLiteral("%1 / %2").arg(formatBytes(snapshot.ramUsedBytes),
                                                          formatBytes(snapshot.ramTotalBytes)));
    diskValueLabel->setText(QString::number(snapshot.diskKBps, 'f', 1) + QStringLiteral(" KB/s"));
    uptimeValueLabel->setText(QStringLiteral("%1h %2m")
                                  .arg(snapshot.uptimeSeconds / 3600)
                                  .arg((snapshot.uptimeSeconds % 3600) / 60));
    rows = snapshot.rows;
    // A page the user is not looking at fills its table when it is shown:
    // nobody sees the rows of each second in between.
    if (!isVisible() && window()->isVisible()) {
        tableStale = true;
        return;
    }
    rebuildTable();
}

void ProcessWatcherWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (tableStale)
        rebuildTable();
}

void ProcessWatcherWidget::rebuildTable()
{
    tableStale = false;
    table->setSortingEnabled(false);
    table->setRowCount(0);

    QList<const ProcessRow *> shown;
    shown.reserve(rows.size());
    for (const ProcessRow &row : rows) {
        if (filterText.isEmpty() || row.name.contains(filterText, Qt::CaseInsensitive))
            shown.append(&row);
    }

    // One row-count change instead of one insertion per row; same rows, same order.
    table->setRowCount(int(shown.size()));
    for (int r = 0; r < shown.size(); ++r) {
        const ProcessRow &row = *shown[r];
        auto *pidItem = new NumericItem(QString::number(row.pid), double(row.pid));
        if (row.startTime)
            pidItem->setData(startTimeRole, QVariant::fromValue<qulonglong>(*row.startTime));
        table->setItem(r, 0, new QTableWidgetItem(row.name));
        table->setItem(r, 1, pidItem);
        table->setItem(r, 2, new NumericItem(QString::number(row.cpuPercent, 'f', 1), row.cpuPercent));
        table->setItem(r, 3, new NumericItem(QString::number(row.memoryMB, 'f', 1), row.memoryMB));
        table->setItem(r, 4, new NumericItem(QString::number(row.diskKBps, 'f', 1), row.diskKBps));
        table->setItem(r, 5, new QTableWidgetItem(row.status));
    }

    // With the indicator set first, switching sorting on is the one sort by "CPU %".
    table->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
    table->setSortingEnabled(true);
}

void ProcessWatcherWidget::onSearchChanged(const QString &text)
{
    filterText = text.trimmed();
    rebuildTable();
}

void ProcessWatcherWidget::onRefreshRateChanged(int index)
{
    const int intervalMs = index == 0 ? 1000 : index == 1 ? 2000 : 3000;
    QMetaObject::invokeMethod(sampler, "start", Qt::QueuedConnection, Q_ARG(int, intervalMs));
}

void ProcessWatcherWidget::onEndTask()
{
    const int row = table->currentRow();
    if (row < 0)
        return;

    const QTableWidgetItem *nameItem = table->item(row, 0);
    const QTableWidgetItem *pidItem = table->item(row, 1);
    bool parsed = false;
    quint32 pid = pidItem ? pidItem->text().toUInt(&parsed, 10) : 0;
    if (!parsed)
        pid = 0;
    const QString name = nameItem ? nameItem->text() : QString();
    // Read before the question: snapshots keep rebuilding the table while it is open.
    std::optional<std::uint64_t> startTime;
    if (pidItem) {
        const QVariant stamp = pidItem->data(startTimeRole);
        if (stamp.isValid())
            startTime = stamp.toULongLong();
    }

    // Ending this very process takes the window and the unsaved log with it.
    const QString question = pid == QCoreApplication::applicationPid()
        ? QStringLiteral("End Veyra itself? The window closes and the log is lost.")
        : QStringLiteral("End process \"%1\" (PID %2)?").arg(name).arg(pid);
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QStringLiteral("End Task"), question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    // Without its start time the row cannot be told from a process that took
    // its PID later. PID 0 is never a process one can end; some systems read
    // it as "my own group".
    if (pid == 0 || !startTime) {
        reportEndResult(platform::EndResult::Refused);
        return;
    }
    endTaskRunner->start(pid, *startTime);
}

void ProcessWatcherWidget::reportEndResult(platform::EndResult result)
{
    switch (result) {
    case platform::EndResult::Ended:
        emit requestToast(QStringLiteral("End Task"), QStringLiteral("Process terminated."), QStringLiteral("Done"),
                          true, true);
        break;
    case platform::EndResult::Refused:
    case platform::EndResult::NotSameProcess:
        emit requestToast(QStringLiteral("End Task"), QStringLiteral("Permission denied or process unavailable."),
                          QStringLiteral("Failed"), false, true);
        break;
    case platform::EndResult::NotEnded:
        emit requestToast(QStringLiteral("End Task"), QStringLiteral("Could not terminate process."),
                          QStringLiteral("Failed"), false, true);
        break;
    }
}

QString ProcessWatcherWidget::formatBytes(quint64 bytes) const
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', unit < 2 ? 0 : 1) + QLatin1Char(' ') + QLatin1String(units[unit]);
}
