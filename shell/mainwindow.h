#pragma once

#include <QMainWindow>
#include <QPoint>

class ActivityLog;
class AnimatedNav;
class AppSettings;
class CleanerPage;
class DashboardPage;
class DesktopToastManager;
class LogsPage;
class MaintenanceActions;
class NetworkPage;
class PageTransitions;
class PCConfigPage;
class ParticleBackground;
class ProcessWatcherWidget;
class QFrame;
class QLabel;
class QStackedWidget;
class QToolButton;
class SettingsPage;
class StartupPage;

// The one main window: the frameless chrome, the sidebar, the stack of eight
// pages and the switching between them, the particle background, the theme,
// and the routing of every toast and log line. Page index = stack position =
// sidebar item id. The pages own their widgets and wiring.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum Page { Dashboard, Cleaner, Startup, ProcWatch, PCConfig, Network, Settings, Logs, PageCount };

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Appends "[hh:mm:ss] message" to the activity log. The message is plain
    // text: it carries paths and process names, never markup.
    void log(const QString &message);

    AppSettings *settings() const { return m_settings; }
    ActivityLog *activityLog() const { return m_activityLog; }
    MaintenanceActions *actions() const { return m_actions; }
    DesktopToastManager *toastManager() const { return m_toastManager; }
    ParticleBackground *particleBackground() const { return m_particles; }
    QStackedWidget *pageStack() const { return m_pageStack; }
    DashboardPage *dashboardPage() const { return m_dashboard; }
    CleanerPage *cleanerPage() const { return m_cleaner; }
    StartupPage *startupPage() const { return m_startup; }
    ProcessWatcherWidget *processWatcher() const { return m_processWatcher; }
    PCConfigPage *pcConfigPage() const { return m_pcConfig; }
    NetworkPage *networkPage() const { return m_network; }
    SettingsPage *settingsPage() const { return m_settingsPage; }
    LogsPage *logsPage() const { return m_logs; }

protected:
    void resizeEvent(QResizeEvent *event) override;

    // A Yes/No question box; true only for Yes. Tests answer here.
    virtual bool askQuestion(const QString &title, const QString &text);

    // Title-bar dragging and the hover lift.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void onNavChanged(int pageIndex);
    void onShowLogFromToast();
    void onProcessWatcherToast(const QString &title, const QString &text, const QString &state, bool success,
                               bool autoDismiss);

private:
    void buildLayers();
    void buildNav();
    void buildPages();
    void useCachedPanelGlow();
    void endChildWork();

    // Toasts.
    void showActionToast(const QString &title, const QString &text, bool running, bool success);
    void applyNotificationSettings();
    void installToastBridge();
    void removeToastBridge();

    // Theme and Performance Mode.
    void applyTheme();
    void onPerformanceModeChanged();

    // Window chrome.
    void installChromeHooks();
    void updateWindowMask();
    void applyNativeAcrylic();
    void registerHoverLift(QWidget *widget);
    void startDrag(const QPointF &globalPosition);
    void dragTo(const QPointF &globalPosition);

    AppSettings *m_settings = nullptr;
    ActivityLog *m_activityLog = nullptr;
    MaintenanceActions *m_actions = nullptr;
    QWidget *rootSurface = nullptr;
    QWidget *contentLayer = nullptr;
    QFrame *windowSurface = nullptr;
    QFrame *titleBar = nullptr;
    QLabel *titleLabel = nullptr;
    QToolButton *titleBtn = nullptr;
    QToolButton *titleBtnClose = nullptr;
    AnimatedNav *nav = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    PageTransitions *pageTransitions = nullptr;
    DashboardPage *m_dashboard = nullptr;
    CleanerPage *m_cleaner = nullptr;
    StartupPage *m_startup = nullptr;
    ProcessWatcherWidget *m_processWatcher = nullptr;
    PCConfigPage *m_pcConfig = nullptr;
    NetworkPage *m_network = nullptr;
    SettingsPage *m_settingsPage = nullptr;
    LogsPage *m_logs = nullptr;
    ParticleBackground *m_particles = nullptr;
    DesktopToastManager *m_toastManager = nullptr;
    bool dragging = false;
    QPoint dragOffset;
};
