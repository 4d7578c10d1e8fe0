#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace OptimizerCore {
enum class OpenAction;
}
namespace platform {
enum class NetworkTask;
struct MaintenanceCommand;
}

class BackgroundCalls;
class QPushButton;

// The maintenance buttons of the Cleaner, Startup and Network pages: the
// questions, the library calls, the command runner and what each reports.
// Lines and toasts go out as signals; the window logs and routes them.
class MaintenanceActions : public QObject
{
    Q_OBJECT

public:
    enum class Action {
        CleanTemp,
        EmptyRecycleBin,
        FlushDns,
        RamFree,
        StorageSense,
        TempFolder,
        PrefetchFolder,
        BrowserCache,
        RenewIp,
        ResetWinsock,
        StartupApps,
        WindowsSecurity,
    };

    // A Yes/No question box; true only for Yes.
    using Asker = std::function<bool(const QString &title, const QString &text)>;

    MaintenanceActions(Asker ask, QObject *parent);
    // Commands still running are ended; none reports.
    ~MaintenanceActions() override;

    // Runs the action on each click; the button is enabled and explained from
    // what this machine has, at every refresh.
    void attach(QPushButton *button, Action action);
    // Reads what each action can do here off the GUI thread, then updates the
    // buttons. Tools may come and go while the app runs.
    void refreshStates();

public slots:
    void onCleanTemp();
    void onEmptyRecycle();
    void onFlushDns();
    void onRamFreeHelper();
    void onOpenStorageSense();
    void onOpenTempFolder();
    void onOpenPrefetchFolder();
    void onOpenBrowserCacheHelper();
    void onRenewIp();
    void onResetWinsock();
    void onOpenStartupApps();
    void onOpenWindowsSecurity();

signals:
    // The Cleaner page's action progress.
    void progressChanged(int value);
    void logRequested(const QString &message);
    void toastRequested(const QString &title, const QString &text, bool running, bool success);

private:
    struct Attached
    {
        QPointer<QPushButton> button;
        Action action;
    };

    void run(Action action);
    void runCommandAsync(const QString &title, const QString &text, const QString &program,
                         const QStringList &arguments, bool restartHint);
    // The task's command, or none after reporting that the system has nothing for it.
    std::optional<platform::MaintenanceCommand> taskCommand(platform::NetworkTask task, const QString &title);
    void startTask(const QString &title, const platform::MaintenanceCommand &command);
    void reportNotAvailable(const QString &title);
    // Chooses off the GUI thread, then opens and reports.
    void openAction(OptimizerCore::OpenAction action);
    QList<QPushButton *> buttonsFor(Action action) const;

    Asker m_ask;
    BackgroundCalls *m_background = nullptr;
    QList<Attached> m_attached;
};
