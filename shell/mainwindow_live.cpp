// The Dashboard's live figures: RAM, system disk, clock and date every second,
// location and weather shortly after start and every 15 minutes.

#include "shell/mainwindow.h"

#include "platform/capabilities.h"
#include "platform/memory_disk.h"
#include "shell/figurelabel.h"
#include "shell/live_info.h"

#include <QDateTime>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

#include <memory>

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
    if (locationLabel)
        locationLabel->setText(QStringLiteral("Location: Resolving..."));
    if (weatherLabel)
        weatherLabel->setText(QStringLiteral("Weather: Resolving..."));

    const LiveLookupSettings &settings = liveLookupSettings();
    const QString geolocation = liveinfo::geolocationUrl(settings);
    const QString weather = liveinfo::weatherUrl(settings);
    startLookup(geolocation, liveinfo::geolocationCommand(geolocation), &liveinfo::geolocationLineFromJson,
                &MainWindow::onLocationLookupDone);
    startLookup(weather, liveinfo::weatherCommand(weather), &liveinfo::weatherLineFromJson,
                &MainWindow::onWeatherLookupDone);
}

// One look-up, through PowerShell where the system has it, else one GET in
// process. Either way the completion runs exactly once: with the printed line,
// or with nothing when the look-up cannot start, fails, answers more than
// kMaxAnswerBytes or outlives the time-out. An answer is never held beyond
// that size: a larger one is cut off as soon as it shows.
void MainWindow::startLookup(const QString &url, const QString &command, QString (*lineFromJson)(const QByteArray &),
                             void (MainWindow::*completion)(const QString &))
{
    const int timeoutMs = liveLookupSettings().timeoutMs;
    auto settled = std::make_shared<bool>(false);
    auto settle = [this, settled, completion](const QString &output) {
        if (*settled)
            return false;
        *settled = true;
        (this->*completion)(output);
        return true;
    };

    auto answer = std::make_shared<QByteArray>();
    if (platform::capabilities().hasPowerShell()) {
        auto *process = new QProcess(this);
        // Never read, so never kept.
        process->setStandardErrorFile(QProcess::nullDevice());
        auto *deadline = new QTimer(process);
        deadline->setSingleShot(true);
        connect(process, &QProcess::readyReadStandardOutput, this, [process, answer, settle] {
            if (liveinfo::readAnswer(*process, *answer))
                return;
            process->closeReadChannel(QProcess::StandardOutput);
            if (settle(QString()))
                process->kill(); // finished follows and deletes it
        });
        connect(process, &QProcess::finished, this, [process, answer, settle] {
            settle(liveinfo::readAnswer(*process, *answer) ? QString::fromLocal8Bit(*answer) : QString());
            process->deleteLater();
        });
        connect(process, &QProcess::errorOccurred, this, [process, settle](QProcess::ProcessError error) {
            // Nothing else follows a failed start; other errors end in finished.
            if (error == QProcess::FailedToStart && settle(QString()))
                process->deleteLater();
        });
        connect(deadline, &QTimer::timeout, this, [process, settle] {
            if (settle(QString()))
                process->kill(); // finished follows and deletes it
        });
        deadline->start(timeoutMs);
        process->start(QStringLiteral("powershell"),
                       {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                        QStringLiteral("-Command"), command},
                       QIODevice::ReadWrite);
        return;
    }

    if (!lookupNetwork)
        lookupNetwork = new QNetworkAccessManager(this);
    QNetworkReply *reply = lookupNetwork->get(QNetworkRequest(QUrl(url)));
    // What is not read yet stays with the network stack, up to this much.
    reply->setReadBufferSize(liveinfo::kMaxAnswerBytes);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > liveinfo::kMaxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, answer] {
        if (!liveinfo::readAnswer(*reply, *answer))
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, answer, settle, lineFromJson] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool answered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300
                              && liveinfo::readAnswer(*reply, *answer);
        settle(answered ? lineFromJson(*answer) : QString());
        reply->deleteLater();
    });
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(timeoutMs);
}

void MainWindow::onLocationLookupDone(const QString &output)
{
    if (locationLabel)
        locationLabel->setText(liveinfo::locationLabelText(output));
}

void MainWindow::onWeatherLookupDone(const QString &output)
{
    if (weatherLabel)
        weatherLabel->setText(liveinfo::weatherLabelText(output));
}
