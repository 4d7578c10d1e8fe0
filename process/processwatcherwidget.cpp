#include "processwatcherwidget.h"

#include "endtaskrunner.h"
#include "processitemdelegate.h"
#include "processsampler.h"
#include "processtablemodel.h"
#include "processtableview.h"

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
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int stopWaitMs = 1200;

// The card and the column share a title but not a scale; the column says
// its own in the model's header.
const char *const machineCpuToolTip = "Processor use of the whole machine over the last interval: "
                                      "100% is all logical processors fully busy.";

int intervalForIndex(int index)
{
    return index == 0 ? 1000 : index == 1 ? 2000 : 3000;
}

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

    model = new ProcessTableModel(this);
    proxy = new ProcessFilterProxy(model, this);
    table = new ProcessTableView(this);
    table->setModel(proxy);
    table->setItemDelegate(new ProcessItemDelegate(table));
    // With the indicator set first, switching sorting on is the one sort by "CPU %".
    table->horizontalHeader()->setSortIndicator(ProcessTableModel::CpuColumn, Qt::DescendingOrder);
    table->setSortingEnabled(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Row numbers only count places in whatever order the table has this
    // second, and sizing their header measures a hundred of them per refresh.
    table->verticalHeader()->hide();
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
        // The first sample is taken even for a page nobody sees yet, so the
        // first one shown already has rates.
        QMetaObject::invokeMethod(sampler, "start", Qt::QueuedConnection,
                                  Q_ARG(int, intervalForIndex(refreshCombo->currentIndex())));
        samplerStarted = true;
        samplerRunning = true;
        updateSampling();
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
    if (!isSeen()) {
        pendingSnapshot = snapshot;
        return;
    }
    showSnapshot(snapshot);
}

void ProcessWatcherWidget::showSnapshot(const ProcessSnapshot &snapshot)
{
    cpuValueLabel->setText(QString::number(snapshot.cpuPercent, 'f', 1) + QLatin1Char('%'));
    ramValueLabel->setText(QStringLiteral("%1 / %2").arg(formatBytes(snapshot.ramUsedBytes),
                                                          formatBytes(snapshot.ramTotalBytes)));
    diskValueLabel->setText(QString::number(snapshot.diskKBps, 'f', 1) + QStringLiteral(" KB/s"));
    uptimeValueLabel->setText(QStringLiteral("%1h %2m")
                                  .arg(snapshot.uptimeSeconds / 3600)
                                  .arg((snapshot.uptimeSeconds % 3600) / 60));
    model->setRows(snapshot.rows);
}

bool ProcessWatcherWidget::isSeen() const
{
    return isVisible() && !window()->isMinimized();
}

void ProcessWatcherWidget::updateSampling()
{
    const bool seen = isSeen();
    if (seen && pendingSnapshot) {
        // Filled before the first paint, from the last snapshot taken.
        const ProcessSnapshot snapshot = *std::exchange(pendingSnapshot, std::nullopt);
        showSnapshot(snapshot);
    }
    if (!samplerStarted || seen == samplerRunning)
        return;
    samplerRunning = seen;
    QMetaObject::invokeMethod(sampler, seen ? "resume" : "stop", Qt::QueuedConnection);
}

void ProcessWatcherWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Minimising is told to the window, not to the pages in it.
    if (watchedWindow != window()) {
        if (watchedWindow)
            watchedWindow->removeEventFilter(this);
        watchedWindow = window();
        watchedWindow->installEventFilter(this);
    }
    updateSampling();
}

void ProcessWatcherWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateSampling();
}

bool ProcessWatcherWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == watchedWindow && event->type() == QEvent::WindowStateChange)
        updateSampling();
    return QWidget::eventFilter(watched, event);
}

void ProcessWatcherWidget::onSearchChanged(const QString &text)
{
    filterText = text.trimmed();
    proxy->setFilterText(filterText);
}

void ProcessWatcherWidget::onRefreshRateChanged(int index)
{
    QMetaObject::invokeMethod(sampler, "start", Qt::QueuedConnection, Q_ARG(int, intervalForIndex(index)));
    if (!samplerStarted)
        return; // the thread's start picks the interval up
    samplerRunning = true;
    updateSampling();
}

std::optional<ProcessRow> ProcessWatcherWidget::selectedProcess() const
{
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    const QModelIndex source = proxy->mapToSource(selected.first());
    if (!source.isValid())
        return std::nullopt;
    return model->process(source.row());
}

void ProcessWatcherWidget::onEndTask()
{
    // The identity, not a row number: snapshots keep moving the rows while the question is open.
    const std::optional<ProcessRow> target = selectedProcess();
    if (!target)
        return;
    const quint32 pid = target->pid;
    const QString name = target->name;
    std::optional<std::uint64_t> startTime;
    if (target->startTime)
        startTime = *target->startTime;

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
