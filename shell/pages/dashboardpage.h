#pragma once

#include "shell/pages/shellpage.h"

class AppSettings;
class LiveLookupService;
class QLabel;
class QProgressBar;
class QTimer;

// "Dashboard": RAM and system-disk use, clock and date every second, location
// and weather shortly after the window is built and every 15 minutes.
class DashboardPage : public ShellPage
{
    Q_OBJECT

public:
    static constexpr int kStatsIntervalMs = 1000;
    static constexpr int kWeatherIntervalMs = 900000;
    static constexpr int kFirstStatsDelayMs = 80;
    static constexpr int kFirstWeatherDelayMs = 1200;

    DashboardPage(AppSettings *settings, QWidget *parent);
    // Ends the look-ups still running; none reports.
    ~DashboardPage() override;

    // The timers, and the first figures and look-ups soon after; the window
    // calls this once it is built.
    void startLiveUpdates();

    QLabel *ramValueLabel() const { return m_ramValue; }
    QProgressBar *ramBar() const { return m_ramBar; }
    QLabel *diskValueLabel() const { return m_diskValue; }
    QProgressBar *diskBar() const { return m_diskBar; }
    QLabel *timeLabel() const { return m_time; }
    QLabel *dateLabel() const { return m_date; }
    QLabel *locationLabel() const { return m_location; }
    QLabel *weatherLabel() const { return m_weather; }
    QTimer *weatherTimer() const { return m_weatherTimer; }

public slots:
    void updateSystemStats();
    void refreshLiveLocationWeather();

private:
    void updateLiveDateTime();
    void onPerformanceModeChanged();

    AppSettings *m_settings;
    QLabel *m_ramValue = nullptr;
    QProgressBar *m_ramBar = nullptr;
    QLabel *m_diskValue = nullptr;
    QProgressBar *m_diskBar = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_location = nullptr;
    QLabel *m_weather = nullptr;
    QTimer *m_statsTimer = nullptr;
    QTimer *m_weatherTimer = nullptr;
    LiveLookupService *m_lookups = nullptr;
};
