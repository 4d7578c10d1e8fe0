#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace OptimizerCore {
enum class OpenAction;
}
namespace platform {
enum class NetworkTask;
struct MaintenanceCommand;
}

class AnimatedNav;
class BackgroundCalls;
class DesktopToastManager;
class LiveLookupService;
class NetworkMonitor;
class PageTransitions;
class PCConfigPage;
class ParticleCanvas;
class ProcessWatcherWidget;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSaveFile;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class QToolButton;

// The one main window: title bar, sidebar, the stack of eight pages and the
// activity log. Page index = stack position = sidebar item id.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Appends "[hh:mm:ss] message" to both log views. The message is plain
    // text: it carries paths and process names, never markup.
    void log(const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;

    // Path chosen for "Export Logs"; empty when the user cancels. Tests answer
    // here instead of a dialog.
    virtual QString exportFileName();
    // The file the export writes through; tests hand in one that fails.
    virtual std::unique_ptr<QSaveFile> createExportFile(const QString &path);
    // A Yes/No question box; true only for Yes. Tests answer here.
    virtual bool askQuestion(const QString &title, const QString &text);

    // Title-bar dragging and the hover lift.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void onCleanTemp();
    void onEmptyRecycle();
    void onFlushDns();
    void updateSystemStats();
    void onNavChanged(int pageIndex);
    void onAccentHueChanged(int value);
    void onAccentSaturationChanged(int value);
    void onAccentValueChanged(int value);
    void onParticleDensityChanged(int value);
    void onParticleSpeedChanged(int value);
    void onParticlesToggled(bool enabled);
    void onAutoColorShiftToggled(bool enabled);
    void onRandomizeTheme();
    void tickParticles();
    void onOpenStorageSense();
    void onOpenTempFolder();
    void onOpenPrefetchFolder();
    void onOpenBrowserCacheHelper();
    void onRenewIp();
    void onResetWinsock();
    void onOpenStartupApps();
    void onOpenWindowsSecurity();
    void onRamFreeHelper();
    void onNotifPositionChanged(int index);
    void onNotifOffsetXChanged(int value);
    void onNotifOffsetYChanged(int value);
    void onShowLogFromToast();
    void onProcessWatcherToast(const QString &title, const QString &text, const QString &state, bool success,
                               bool autoDismiss);
    void refreshLiveLocationWeather();
    void onOnlineLookupsToggled(bool enabled);

private:
    void buildLayers();
    void endChildWork();
    void buildNav();
    QWidget *buildDashboardPage();
    QWidget *buildCleanerPage();
    QWidget *buildStartupPage();
    QWidget *buildNetworkPage();
    void startNetworkFigures(QLabel *pingLabel, QLabel *throughputLabel, QLabel *adapterLabel);
    void startStartupListing(QWidget *page, QTableWidget *table, std::function<void()> applyFilter);
    QWidget *buildLogsPage();
    QWidget *buildSettingsPage();

    void exportLogs();
    bool writeLogFile(const QString &path);

    // Maintenance actions.
    void connectActions();
    void runCommandAsync(const QString &title, const QString &text, const QString &program,
                         const QStringList &arguments, bool restartHint);
    // The task's command, or none after reporting that the system has nothing for it.
    std::optional<platform::MaintenanceCommand> taskCommand(platform::NetworkTask task, const QString &title);
    void startTask(const QString &title, const platform::MaintenanceCommand &command);
    void reportNotAvailable(const QString &title);
    // Chooses off the GUI thread, then opens and reports.
    void openAction(OptimizerCore::OpenAction action);
    // Enables and explains the action buttons from what this machine has;
    // runs off the GUI thread, again whenever a page with such buttons shows.
    void refreshActionStates();

    // Dashboard figures, location and weather.
    void startLiveTimers();
    void scheduleFirstLiveUpdates();
    void updateLiveDateTime();

    // Toasts.
    void showActionToast(const QString &title, const QString &text, bool running, bool success);
    void applyNotificationSettings();
    void installToastBridge();
    void removeToastBridge();

    // Theme, Performance Mode and the particle background.
    void applyTheme();
    void setAccentFromSliders(int hue, int saturation, int value);
    void onPerformanceModeChanged(int mode);
    void buildParticleCanvas();
    void connectAppearanceControls();
    void pushParticleSettings();

    // Window chrome.
    void installChromeHooks();
    void updateWindowMask();
    void applyNativeAcrylic();
    void registerHoverLift(QWidget *widget);
    void startDrag(const QPointF &globalPosition);
    void dragTo(const QPointF &globalPosition);

    QWidget *rootSurface = nullptr;
    QWidget *contentLayer = nullptr;
    QFrame *windowSurface = nullptr;
    QFrame *titleBar = nullptr;
    QLabel *titleLabel = nullptr;
    QToolButton *titleBtn = nullptr;
    QToolButton *titleBtnClose = nullptr;
    QTextEdit *activityLogView = nullptr;
    QTextEdit *logsPageView = nullptr;
    QProgressBar *actionProgress = nullptr;
    QPushButton *cleanTempButton = nullptr;
    QPushButton *emptyRecycleButton = nullptr;
    QPushButton *flushDnsButton = nullptr;
    QPushButton *ramFreeButton = nullptr;
    QPushButton *storageSenseButton = nullptr;
    QPushButton *tempFolderButton = nullptr;
    QPushButton *prefetchButton = nullptr;
    QPushButton *browserCacheButton = nullptr;
    QPushButton *renewIpButton = nullptr;
    QPushButton *resetWinsockButton = nullptr;
    QPushButton *startupAppsButton = nullptr;
    QPushButton *windowsSecurityButton = nullptr;
    QPushButton *startupPageSettingsButton = nullptr;
    QPushButton *networkFlushDnsButton = nullptr;
    QPushButton *networkResetButton = nullptr;
    QLabel *ramValueLabel = nullptr;
    QLabel *diskValueLabel = nullptr;
    QLabel *timeLabel = nullptr;
    QLabel *dateLabel = nullptr;
    QLabel *locationLabel = nullptr;
    QLabel *weatherLabel = nullptr;
    QProgressBar *ramBar = nullptr;
    QProgressBar *diskBar = nullptr;
    QStackedWidget *pageStack = nullptr;
    AnimatedNav *nav = nullptr;
    PCConfigPage *pcConfigPage = nullptr;
    ProcessWatcherWidget *processWatcher = nullptr;
    PageTransitions *pageTransitions = nullptr;
    QSlider *hueSlider = nullptr;
    QSlider *saturationSlider = nullptr;
    QSlider *brightnessSlider = nullptr;
    QSlider *densitySlider = nullptr;
    QSlider *speedSlider = nullptr;
    QSlider *notifOffsetXSlider = nullptr;
    QSlider *notifOffsetYSlider = nullptr;
    QCheckBox *particlesCheck = nullptr;
    QCheckBox *autoShiftCheck = nullptr;
    QCheckBox *onlineLookupsCheck = nullptr;
    QComboBox *notifPositionCombo = nullptr;
    QPushButton *randomizeButton = nullptr;
    ParticleCanvas *particleCanvas = nullptr;
    QTimer *particleTimer = nullptr;
    DesktopToastManager *toastManager = nullptr;
    QTimer *statsTimer = nullptr;
    QTimer *weatherTimer = nullptr;
    BackgroundCalls *backgroundCalls = nullptr;
    LiveLookupService *liveLookups = nullptr;
    NetworkMonitor *networkMonitor = nullptr;
    QColor accentColor;
    bool dragging = false;
    QPoint dragOffset;
};
