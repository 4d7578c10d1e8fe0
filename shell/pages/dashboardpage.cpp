/*
 * Shows memory, disk, clock, location and weather figures, fed by two timers. The constructor
 * builds the cards and wires the look-up service to its labels but starts no timer;
 * startLiveUpdates does that. The statistics tick reads the platform services directly and redraws
 * the clock, while location and weather arrive later as signals from the look-up service. The
 * settings decide whether look-ups are enabled and whether they repeat.
 */
#include "shell/pages/dashboardpage.h"

#include "effects/glasscard.h"
#include "platform/desktop.h"
#include "platform/memory_disk.h"
#include "shell/appsettings.h"
#include "shell/figurelabel.h"
#include "shell/live_info.h"
#include "shell/livelookupservice.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The format already contains the finished number. QProgressBar replaces only %p, %v and %m, so a
// text such as "42% used" appears unchanged.
void showPercent(QProgressBar *bar, int percent, const QString &format)
{
    bar->setValue(percent);
    bar->setFormat(format);
}

} // namespace

DashboardPage::DashboardPage(AppSettings *settings, QWidget *parent) : ShellPage(parent), m_settings(settings)
{
    GlassCard *intro = createGlassCard(this, QStringLiteral("Dashboard"));
    addWrappedLabel(intro, QStringLiteral(
        "Premium safe optimizer: live system stats and trusted maintenance actions only."));

    auto *row = new QWidget(this);
    auto *rowLayout = new QGridLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setHorizontalSpacing(16);
    rowLayout->setVerticalSpacing(16);
    // Equal stretch shares the spare width evenly between the RAM and disk cards.
    rowLayout->setColumnStretch(0, 1);
    rowLayout->setColumnStretch(1, 1);

    GlassCard *ramCard = createGlassCard(row, QStringLiteral("RAM"));
    m_ramValue = addFigure(ramCard, QStringLiteral("--"), "statValue");
    m_ramBar = addPercentBar(ramCard);
    rowLayout->addWidget(ramCard, 0, 0);

    const QString systemDisk = QString::fromStdString(platform::desktop().vocabulary().systemDisk);
    GlassCard *diskCard = createGlassCard(row, QStringLiteral("System Disk (%1)").arg(systemDisk));
    m_diskValue = addFigure(diskCard, QStringLiteral("--"), "statValue");
    m_diskBar = addPercentBar(diskCard);
    rowLayout->addWidget(diskCard, 0, 1);

    GlassCard *live = createGlassCard(this, QStringLiteral("Live Info"));
    m_time = addFigure(live, QStringLiteral("--"), "statValue");
    m_date = addFigure(live, QStringLiteral("--"), "cardTitle");
    m_location = addFigure(live, QStringLiteral("Location: Resolving..."));
    m_weather = addFigure(live, QStringLiteral("Weather: Resolving..."));
    // Remote answers are shown as they came, never read as markup.
    m_location->setTextFormat(Qt::PlainText);
    m_weather->setTextFormat(Qt::PlainText);

    QVBoxLayout *layout = pageLayout();
    layout->addWidget(intro, 0);
    layout->addWidget(row, 0);
    layout->addWidget(live, 0);
    layout->addStretch(1);

    m_statsTimer = new QTimer(this);
    connect(m_statsTimer, &QTimer::timeout, this, &DashboardPage::updateSystemStats);

    m_lookups = new LiveLookupService(this);
    // Connected before the service is enabled, so no text it sends can miss the labels.
    connect(m_lookups, &LiveLookupService::locationTextChanged, m_location, &QLabel::setText);
    connect(m_lookups, &LiveLookupService::weatherTextChanged, m_weather, &QLabel::setText);
    // The signal below reports only later changes, so the present setting is applied by hand.
    m_lookups->setEnabled(settings->onlineLookups());
    connect(settings, &AppSettings::onlineLookupsChanged, m_lookups, &LiveLookupService::setEnabled);

    m_weatherTimer = new QTimer(this);
    connect(m_weatherTimer, &QTimer::timeout, this, &DashboardPage::refreshLiveLocationWeather);
    connect(settings, &AppSettings::performanceModeChanged, this, &DashboardPage::onPerformanceModeChanged);
}

DashboardPage::~DashboardPage()
{
    // Deleted here, while the labels and the rest of the page still exist, instead of with the
    // other children in the base destructor. The null pointer is what refreshLiveLocationWeather
    // checks.
    delete m_lookups;
    m_lookups = nullptr;
}

void DashboardPage::startLiveUpdates()
{
    m_statsTimer->start(kStatsIntervalMs);
    // Low memory leaves out only the repeating timer; the single first refresh below is still
    // requested.
    if (!m_settings->lowMemory())
        m_weatherTimer->start(kWeatherIntervalMs);
    // The repeating timers first fire after a full interval, which would leave the figures at "--"
    // for a second and the weather unresolved for 15 minutes.
    QTimer::singleShot(kFirstStatsDelayMs, this, &DashboardPage::updateSystemStats);
    QTimer::singleShot(kFirstWeatherDelayMs, this, &DashboardPage::refreshLiveLocationWeather);
}

// Low Memory stops the periodic look-ups; any other mode starts the interval anew.
void DashboardPage::onPerformanceModeChanged()
{
    if (m_settings->lowMemory())
        m_weatherTimer->stop();
    else
        m_weatherTimer->start(kWeatherIntervalMs);
}

void DashboardPage::updateSystemStats()
{
    platform::MemoryDiskServices &system = platform::memoryDisk();

    if (const std::optional<platform::MemoryStatus> memory = system.memoryStatus()) {
        // A reading with more available than total would otherwise wrap around.
        const quint64 used = memory->availPhys < memory->totalPhys ? memory->totalPhys - memory->availPhys : 0;
        // The percentage is the system's own load figure, not worked out from the used bytes, so
        // the two may differ slightly.
        const int load = static_cast<int>(memory->memoryLoad);
        figurelabel::setText(m_ramValue, liveinfo::formatBytesULongLong(used) + QStringLiteral(" / ")
                                             + liveinfo::formatBytesULongLong(memory->totalPhys)
                                             + QStringLiteral(" (") + QString::number(load) + QStringLiteral("%)"));
        showPercent(m_ramBar, load, QString::number(load) + QStringLiteral("% used"));
    } else {
        // Text and bar are both reset, so a failed reading does not leave old figures looking
        // current.
        figurelabel::setText(m_ramValue, QStringLiteral("RAM stats unavailable"));
        showPercent(m_ramBar, 0, QStringLiteral("Unavailable"));
    }

    if (const std::optional<platform::DiskSpace> disk = system.systemDiskSpace()) {
        // Guards the unsigned subtraction as for memory: free space equal to or above the total
        // counts as 0 used.
        const quint64 used = disk->totalFree < disk->totalBytes ? disk->totalBytes - disk->totalFree : 0;
        // The share as the system's own tools show it, which on some systems
        // leaves out space kept back for the administrator.
        const quint64 percent = qMin<quint64>(disk->usedPercent, 100);
        figurelabel::setText(m_diskValue, liveinfo::formatBytesULongLong(used) + QStringLiteral(" / ")
                                              + liveinfo::formatBytesULongLong(disk->totalBytes)
                                              + QStringLiteral(" (") + QString::number(percent)
                                              + QStringLiteral("% used)"));
        showPercent(m_diskBar, static_cast<int>(percent), QString::number(percent) + QStringLiteral("% used"));
    } else {
        figurelabel::setText(m_diskValue, QStringLiteral("Disk stats unavailable"));
        showPercent(m_diskBar, 0, QStringLiteral("Unavailable"));
    }

    // Outside both branches, so the clock keeps running when a reading fails.
    updateLiveDateTime();
}

void DashboardPage::updateLiveDateTime()
{
    // One reading serves both labels; two could fall on either side of midnight and pair the old
    // time with the new date.
    const QDateTime now = QDateTime::currentDateTime();
    figurelabel::setText(m_time, liveinfo::clockText(now));
    figurelabel::setText(m_date, liveinfo::dateText(now));
}

void DashboardPage::refreshLiveLocationWeather()
{
    if (m_lookups)
        m_lookups->refresh();
}
