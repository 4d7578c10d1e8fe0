// The Dashboard's live figures: RAM, system disk, clock and date every second,
// location and weather shortly after start and every 15 minutes.

#include "shell/mainwindow.h"

#include "platform/memory_disk.h"
#include "shell/figurelabel.h"
#include "shell/live_info.h"
#include "shell/livelookupservice.h"
#include "shell/networkmonitor.h"

#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

constexpr int kStatsIntervalMs = 1000;
constexpr int kWeatherIntervalMs = 900000;
constexpr int kFirstStatsDelayMs = 80;
constexpr int kFirstWeatherDelayMs = 1200;

void showPercent(QProgressBar *bar, int percent, const QString &format)
{
    if (!bar)
        return;
    bar->setValue(percent);
    bar->setFormat(format);
}

} // namespace

void MainWindow::startLiveTimers()
{
    // Remote answers are shown as they came, never read as markup.
    for (QLabel *label : {locationLabel, weatherLabel}) {
        if (label)
            label->setTextFormat(Qt::PlainText);
    }

    statsTimer = new QTimer(this);
    connect(statsTimer, &QTimer::timeout, this, &MainWindow::updateSystemStats);
    statsTimer->start(kStatsIntervalMs);

    liveLookups = new LiveLookupService(this);
    if (locationLabel)
        connect(liveLookups, &LiveLookupService::locationTextChanged, locationLabel, &QLabel::setText);
    if (weatherLabel)
        connect(liveLookups, &LiveLookupService::weatherTextChanged, weatherLabel, &QLabel::setText);

    weatherTimer = new QTimer(this);
    connect(weatherTimer, &QTimer::timeout, this, &MainWindow::refreshLiveLocationWeather);
    weatherTimer->start(kWeatherIntervalMs);
}

void MainWindow::scheduleFirstLiveUpdates()
{
    QTimer::singleShot(kFirstStatsDelayMs, this, &MainWindow::updateSystemStats);
    QTimer::singleShot(kFirstWeatherDelayMs, this, &MainWindow::refreshLiveLocationWeather);
}

void MainWindow::updateSystemStats()
{
    platform::MemoryDiskServices &system = platform::memoryDisk();

    if (const std::optional<platform::MemoryStatus> memory = system.memoryStatus()) {
        // A reading with more available than total would otherwise wrap around.
        const quint64 used = memory->availPhys < memory->totalPhys ? memory->totalPhys - memory->availPhys : 0;
        const int load = static_cast<int>(memory->memoryLoad);
        if (ramValueLabel)
            figurelabel::setText(ramValueLabel, liveinfo::formatBytesULongLong(used) + QStringLiteral(" / ")
                                                    + liveinfo::formatBytesULongLong(memory->totalPhys)
                                                    + QStringLiteral(" (") + QString::number(load)
                                                    + QStringLiteral("%)"));
        showPercent(ramBar, load, QString::number(load) + QStringLiteral("% used"));
    } else {
        if (ramValueLabel)
            figurelabel::setText(ramValueLabel, QStringLiteral("RAM stats unavailable"));
        showPercent(ramBar, 0, QStringLiteral("Unavailable"));
    }

    if (const std::optional<platform::DiskSpace> disk = system.systemDiskSpace()) {
        const quint64 used = disk->totalFree < disk->totalBytes ? disk->totalBytes - disk->totalFree : 0;
        // The share as the system's own tools show it, which on some systems
        // leaves out space kept back for the administrator.
        const quint64 percent = qMin<quint64>(disk->usedPercent, 100);
        if (diskValueLabel)
            figurelabel::setText(diskValueLabel, liveinfo::formatBytesULongLong(used) + QStringLiteral(" / ")
                                                     + liveinfo::formatBytesULongLong(disk->totalBytes)
                                                     + QStringLiteral(" (") + QString::number(percent)
                                                     + QStringLiteral("% used)"));
        showPercent(diskBar, static_cast<int>(percent), QString::number(percent) + QStringLiteral("% used"));
    } else {
        if (diskValueLabel)
            figurelabel::setText(diskValueLabel, QStringLiteral("Disk stats unavailable"));
        showPercent(diskBar, 0, QStringLiteral("Unavailable"));
    }

    updateLiveDateTime();
}

void MainWindow::updateLiveDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (timeLabel)
        figurelabel::setText(timeLabel, liveinfo::clockText(now));
    if (dateLabel)
        figurelabel::setText(dateLabel, liveinfo::dateText(now));
}

void MainWindow::refreshLiveLocationWeather()
{
    if (liveLookups)
        liveLookups->refresh();
}

// Off keeps everything on the machine: no look-up and no gateway echo. The
// throughput and adapter lines are local readings and stay.
void MainWindow::onOnlineLookupsToggled(bool enabled)
{
    if (liveLookups)
        liveLookups->setEnabled(enabled);
    if (networkMonitor)
        networkMonitor->setEchoEnabled(enabled);
}
