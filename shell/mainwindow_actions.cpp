// The maintenance buttons: confirmations, the library calls, the command
// runner and what each reports to the log and the toasts.

#include "shell/mainwindow.h"

#include "core/optimizer_core.h"
#include "platform/filesystem.h"
#include "shell/live_info.h"
#include "toast/desktop_toast_manager.h"

#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <memory>
#include <utility>

namespace {

const QString kRunningState = QStringLiteral("Running...");

void setProgress(QProgressBar *bar, int value)
{
    if (bar)
        bar->setValue(value);
}

} // namespace

bool MainWindow::askQuestion(const QString &title, const QString &text)
{
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The Settings notification controls are wired here too, with the buttons.
void MainWindow::connectActions()
{
    const std::pair<QPushButton *, void (MainWindow::*)()> actions[] = {
        {cleanTempButton, &MainWindow::onCleanTemp},
        {emptyRecycleButton, &MainWindow::onEmptyRecycle},
        {flushDnsButton, &MainWindow::onFlushDns},
        {ramFreeButton, &MainWindow::onRamFreeHelper},
        {storageSenseButton, &MainWindow::onOpenStorageSense},
        {tempFolderButton, &MainWindow::onOpenTempFolder},
        {prefetchButton, &MainWindow::onOpenPrefetchFolder},
        {browserCacheButton, &MainWindow::onOpenBrowserCacheHelper},
        {renewIpButton, &MainWindow::onRenewIp},
        {resetWinsockButton, &MainWindow::onResetWinsock},
        {startupAppsButton, &MainWindow::onOpenStartupApps},
        {windowsSecurityButton, &MainWindow::onOpenWindowsSecurity},
    };
    for (const auto &[button, slot] : actions) {
        if (button)
            connect(button, &QPushButton::clicked, this, slot);
    }

    if (notifPositionCombo)
        connect(notifPositionCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onNotifPositionChanged);
    if (notifOffsetXSlider)
        connect(notifOffsetXSlider, &QSlider::valueChanged, this, &MainWindow::onNotifOffsetXChanged);
    if (notifOffsetYSlider)
        connect(notifOffsetYSlider, &QSlider::valueChanged, this, &MainWindow::onNotifOffsetYChanged);
}

void MainWindow::runCommandAsync(const QString &title, const QString &text, const QString &program,
                                 const QStringList &arguments, bool restartHint)
{
    if (toastManager)
        toastManager->showToast(title, text, kRunningState, true, false);
    log(title + QStringLiteral(": Running..."));

    auto *process = new QProcess(this);
    // Whichever of finished and errorOccurred comes first reports; a crash
    // raises both.
    auto handled = std::make_shared<bool>(false);

    connect(process, &QProcess::finished, this,
            [this, process, handled, title, restartHint](int exitCode, QProcess::ExitStatus status) {
                if (*handled)
                    return;
                *handled = true;
                const bool success = exitCode == 0 && status == QProcess::NormalExit;
                QString result = success ? QStringLiteral("Done") : QStringLiteral("Failed");
                if (success && restartHint)
                    result += QStringLiteral(" (restart recommended)");
                showActionToast(title, result, false, success);
                log(title + QStringLiteral(": ") + result);
                process->deleteLater();
            });
    connect(process, &QProcess::errorOccurred, this, [this, process, handled, title](QProcess::ProcessError) {
        if (*handled)
            return;
        *handled = true;
        showActionToast(title, QStringLiteral("Failed to start."), false, false);
        log(title + QStringLiteral(": Failed to start."));
        process->deleteLater();
    });

    process->start(program, arguments, QIODevice::ReadWrite);
}

void MainWindow::onFlushDns()
{
    setProgress(actionProgress, 10);
    runCommandAsync(QStringLiteral("Flush DNS"), QStringLiteral("Running ipconfig /flushdns"),
                    QStringLiteral("ipconfig"), {QStringLiteral("/flushdns")}, false);
    setProgress(actionProgress, 100);
}

void MainWindow::onRenewIp()
{
    runCommandAsync(QStringLiteral("Renew IP"), QStringLiteral("Running ipconfig /renew"),
                    QStringLiteral("ipconfig"), {QStringLiteral("/renew")}, false);
}

void MainWindow::onResetWinsock()
{
    if (!askQuestion(QStringLiteral("Reset Winsock"), QStringLiteral("Reset Winsock now?\nThis may require restart.")))
        return;
    runCommandAsync(QStringLiteral("Reset Winsock"), QStringLiteral("Running netsh winsock reset"),
                    QStringLiteral("netsh"), {QStringLiteral("winsock"), QStringLiteral("reset")}, true);
}

void MainWindow::onCleanTemp()
{
    if (!askQuestion(QStringLiteral("Confirm"), QStringLiteral("Delete temp files?")))
        return;
    setProgress(actionProgress, 10);
    log(QStringLiteral("Cleaning temp files..."));
    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();
    setProgress(actionProgress, 100);
    for (const std::filesystem::path &root : result.skippedRoots)
        log(QStringLiteral("Skipped unsafe TEMP folder: ")
            + QDir::fromNativeSeparators(QString::fromStdWString(platform::wideFromPath(root))));
    log(QStringLiteral("Temp cleaned. Deleted %1 items.").arg(result.deletedCount));
}

void MainWindow::onEmptyRecycle()
{
    if (!askQuestion(QStringLiteral("Confirm"), QStringLiteral("Empty Recycle Bin?")))
        return;
    setProgress(actionProgress, 10);
    log(QStringLiteral("Emptying Recycle Bin..."));
    const bool emptied = OptimizerCore::emptyRecycleBin();
    setProgress(actionProgress, 100);
    log(emptied ? QStringLiteral("Recycle Bin emptied.") : QStringLiteral("Recycle Bin failed."));
}

void MainWindow::reportOpen(bool opened, const QString &toastTitle, const QString &toastOk,
                            const QString &toastFailed, const QString &logOk, const QString &logFailed)
{
    showActionToast(toastTitle, opened ? toastOk : toastFailed, false, opened);
    log(opened ? logOk : logFailed);
}

void MainWindow::onOpenStorageSense()
{
    reportOpen(OptimizerCore::openStorageSense(), QStringLiteral("Storage Sense"),
               QStringLiteral("Opened Windows Storage Sense."), QStringLiteral("Could not open Storage Sense."),
               QStringLiteral("Opened Storage Sense."), QStringLiteral("Failed opening Storage Sense."));
}

void MainWindow::onOpenTempFolder()
{
    reportOpen(OptimizerCore::openTempFolder(), QStringLiteral("Temp Folder"), QStringLiteral("Opened TEMP folder."),
               QStringLiteral("Could not open TEMP folder."), QStringLiteral("Opened TEMP folder."),
               QStringLiteral("Failed opening TEMP folder."));
}

void MainWindow::onOpenPrefetchFolder()
{
    if (!askQuestion(QStringLiteral("Open Prefetch"),
                     QStringLiteral("Open Prefetch folder only? No files will be deleted.")))
        return;
    reportOpen(OptimizerCore::openPrefetchFolder(), QStringLiteral("Prefetch Folder"),
               QStringLiteral("Opened Prefetch folder."), QStringLiteral("Could not open Prefetch folder."),
               QStringLiteral("Opened Prefetch folder."), QStringLiteral("Failed opening Prefetch folder."));
}

void MainWindow::onOpenBrowserCacheHelper()
{
    reportOpen(OptimizerCore::openBrowserClearCachePages(), QStringLiteral("Browser Cache Helper"),
               QStringLiteral("Opened browser clear-data pages."), QStringLiteral("No supported browser page opened."),
               QStringLiteral("Opened browser cache helper pages."),
               QStringLiteral("Failed opening browser cache helper."));
}

void MainWindow::onOpenStartupApps()
{
    reportOpen(OptimizerCore::openStartupAppsSettings(), QStringLiteral("Startup Apps"),
               QStringLiteral("Opened Startup Apps settings."), QStringLiteral("Could not open Startup Apps settings."),
               QStringLiteral("Opened Startup Apps settings."),
               QStringLiteral("Failed opening Startup Apps settings."));
}

void MainWindow::onOpenWindowsSecurity()
{
    reportOpen(OptimizerCore::openWindowsSecurity(), QStringLiteral("Windows Security"),
               QStringLiteral("Opened Windows Security."), QStringLiteral("Could not open Windows Security."),
               QStringLiteral("Opened Windows Security."), QStringLiteral("Failed opening Windows Security."));
}

void MainWindow::onRamFreeHelper()
{
    const OptimizerCore::MemoryPressureInfo info = OptimizerCore::getMemoryPressureInfo();
    const quint64 used = info.availPhys < info.totalPhys ? info.totalPhys - info.availPhys : 0;
    const QString message = QStringLiteral("Memory pressure: ") + QString::number(info.memoryLoad)
                            + QStringLiteral("% | Used ") + liveinfo::formatBytesULongLong(used)
                            + QStringLiteral(" / ") + liveinfo::formatBytesULongLong(info.totalPhys)
                            + QStringLiteral(". Suggestion: close heavy background apps via Task Manager.");
    showActionToast(QStringLiteral("RAM Free (Safe)"), message, false, true);
    log(message);
}
