// The maintenance buttons: confirmations, the library calls, the command
// runner and what each reports to the log and the toasts.

#include "shell/mainwindow.h"

#include "core/optimizer_core.h"
#include "platform/desktop.h"
#include "platform/filesystem.h"
#include "platform/network_maintenance.h"
#include "shell/backgroundcalls.h"
#include "shell/live_info.h"
#include "toast/desktop_toast_manager.h"

#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using OptimizerCore::OpenAction;
using platform::NetworkTask;

// The indexes count pages from 0 in the order of the Page enum in MainWindow, so Cleaner is 1,
// Startup 2 and Network 5. A page added or moved there must be followed here, or the button states
// refresh on the wrong page.
constexpr int kCleanerPage = 1;
constexpr int kStartupPage = 2;
constexpr int kNetworkPage = 5;

// Shared strings, so that a toast and its log line say the same thing. kNotAvailable serves
// reportNotAvailable for open buttons and network tasks alike.
const QString kRunningState = QStringLiteral("Running...");
const QString kNotAvailable = QStringLiteral("Not available on this system.");

// A null bar is skipped, so the maintenance slots can report progress without checking that the
// widget exists.
void setProgress(QProgressBar *bar, int value)
{
    if (bar)
        bar->setValue(value);
}

// What an open button says. The first five texts are the system's own where
// the actions' Windows names are; the last three serve where they are not.
struct OpenTexts
{
    // The key of the row: textsOf searches by it, and refreshActionStates matches buttons to texts
    // by it.
    OpenAction action;
    const char *toastTitle;
    const char *toastOk;
    const char *toastFailed;
    // Both log lines must end in a full stop, because withDetail cuts the last character off
    // before it adds the tool.
    const char *logOk;
    const char *logFailed;
    // Used when the chosen tool has a name. An empty tool name selects toastOk instead; a failure
    // shows toastFailed in both cases.
    const char *toastOkHere; // %1: what opened it
    const char *tipHere;     // %1: what opens it and how
    // Shown when the choice is not available, even if the button stays enabled because its target
    // is missing.
    const char *tipMissing;
};

// The row order matters: refreshActionStates fills ActionStates::choices by walking this table and
// later reads the two side by side by index. The texts pass through QString::fromLatin1, so they
// must stay within Latin-1.
const OpenTexts kOpenTexts[] = {
    {OpenAction::StorageSense, "Storage Sense", "Opened Windows Storage Sense.", "Could not open Storage Sense.",
     "Opened Storage Sense.", "Failed opening Storage Sense.", "Opened %1.",
     "Storage Sense is the storage tool of Windows; here this opens %1.",
     "No disk-usage analyser or file manager is installed."},
    {OpenAction::TempFolder, "Temp Folder", "Opened TEMP folder.", "Could not open TEMP folder.",
     "Opened TEMP folder.", "Failed opening TEMP folder.", "Opened TEMP folder.", "Opens the temp folder in %1.",
     "No file manager is installed, or the temp folder is missing."},
    {OpenAction::PrefetchFolder, "Prefetch Folder", "Opened Prefetch folder.", "Could not open Prefetch folder.",
     "Opened Prefetch folder.", "Failed opening Prefetch folder.", "Opened Prefetch folder.",
     "Opens the Prefetch folder in %1.",
     "Prefetch is the folder of start-up traces Windows keeps; this system has none."},
    {OpenAction::BrowserCache, "Browser Cache Helper", "Opened browser clear-data pages.",
     "No supported browser page opened.", "Opened browser cache helper pages.",
     "Failed opening browser cache helper.", "Opened the clear-data page of %1.",
     "Opens the clear-data page of the default browser: %1.",
     "The default browser has no clear-data page to open, or no default browser is set."},
    {OpenAction::StartupApps, "Startup Apps", "Opened Startup Apps settings.",
     "Could not open Startup Apps settings.", "Opened Startup Apps settings.",
     "Failed opening Startup Apps settings.", "Opened %1.", "Opens where the desktop keeps its startup entries: %1.",
     "No startup settings or file manager is installed."},
    {OpenAction::WindowsSecurity, "Windows Security", "Opened Windows Security.", "Could not open Windows Security.",
     "Opened Windows Security.", "Failed opening Windows Security.", "Opened %1.",
     "Windows Security holds the firewall of Windows; here this opens %1.",
     "No firewall settings tool is installed."},
};

// A linear search over six rows. It returns a reference into the static table, so the result stays
// valid for as long as a caller needs it.
const OpenTexts &textsOf(OpenAction action)
{
    for (const OpenTexts &texts : kOpenTexts)
        if (texts.action == action)
            return texts;
    // Keeps the function total: an action with no row gets the Storage Sense texts, so a new
    // OpenAction needs its own row to be described correctly.
    return kOpenTexts[0];
}

// The words for one network task. The title matches the one its slot uses, while the two tips are
// read where the desktop does not use Windows names.
struct TaskTexts
{
    NetworkTask task;
    const char *title;
    const char *tipHere; // %1: the command
    const char *tipMissing;
};

// Row order is shared with ActionStates::commands and with the taskButtons array in
// refreshActionStates. Neither carries a key, so inserting or moving a row means changing
// taskButtons in step, or the tips land on the wrong buttons.
const TaskTexts kTaskTexts[] = {
    {NetworkTask::FlushDns, "Flush DNS", "Clears the system's cache of name look-ups: %1",
     "Nothing on this system keeps a DNS cache to flush."},
    {NetworkTask::RenewAddress, "Renew IP", "Asks the network for the address again: %1",
     "Nothing here can renew the address (no network manager or DHCP client, or no adapter with the default "
     "route)."},
    {NetworkTask::ResetStack, "Reset Winsock", "Resets the network stack: %1",
     "Winsock is the network stack of Windows; this system has none to reset."},
};

// Goes through std::filesystem::path and wideFromPath rather than straight to QString, so the
// callers need not care which character type the platform uses for its native strings.
QString fromNative(const platform::NativeString &text)
{
    return QString::fromStdWString(platform::wideFromPath(std::filesystem::path(text)));
}

// "program argument...", for the log and the tooltips; names that are no
// UTF-8 show with replacement characters.
QString launchText(const platform::OpenChoice &choice)
{
    // A choice can hold several launches, and the text shows the first. With no launches the list
    // stays empty and the result is an empty string; front() on an empty vector would be
    // undefined.
    QStringList words;
    if (!choice.launches.empty())
        for (const platform::NativeString &word : choice.launches.front())
            words << fromNative(word);
    return words.join(QLatin1Char(' '));
}

// Joins program and arguments with single spaces and no quoting, so the result is for reading and
// not for running. A program "tool" with arguments "-a" and "my file" reads "tool -a my file";
// startTask hands the real argument list to the process separately.
QString commandText(const platform::Command &command)
{
    QStringList words{QString::fromStdString(command.program)};
    for (const std::string &argument : command.arguments)
        words << QString::fromStdString(argument);
    return words.join(QLatin1Char(' '));
}

// "Disk Usage Analyzer (baobab)".
QString toolText(const platform::OpenChoice &choice)
{
    // Combines the readable name with the command behind it, so a tooltip or log line tells which
    // program is meant.
    return QString::fromStdString(choice.tool) + QStringLiteral(" (") + launchText(choice) + QLatin1Char(')');
}

// "Opened Storage Sense." with what opened it: "Opened Storage Sense: ... ."
QString withDetail(const char *line, const QString &detail)
{
    // For "Opened Storage Sense." and the detail "Disk Usage Analyzer (baobab)" the full stop is
    // chopped, then ": ", the detail and a new full stop follow: "Opened Storage Sense: Disk Usage
    // Analyzer (baobab)."
    QString text = QString::fromLatin1(line);
    text.chop(1);
    return text + QStringLiteral(": ") + detail + QLatin1Char('.');
}

// Carries the whole result of the background look-up to the callback in one piece. Both vectors
// are filled in full, one entry per table row, which is what lets the callback index them without
// a range check. A missing command is an empty optional, not a skipped entry.
struct ActionStates
{
    std::vector<platform::OpenChoice> choices;                         // as kOpenTexts
    std::vector<std::optional<platform::MaintenanceCommand>> commands; // as kTaskTexts
};

} // namespace

// Closing the box without choosing counts as No, since the answer is compared with Yes alone. The
// call returns once the box is answered, so slots can use the result directly to stop before
// anything has changed.
bool MainWindow::askQuestion(const QString &title, const QString &text)
{
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The Settings notification controls are wired here too, with the buttons.
void MainWindow::connectActions()
{
    // Must exist before refreshActionStates, which uses it at once. The window is its parent and
    // so deletes it.
    backgroundCalls = new BackgroundCalls(this);
    refreshActionStates();
    // The look-up is repeated on entering the three pages that hold these buttons, so their state
    // follows tools installed or removed while the program runs. The other pages do not trigger
    // it.
    connect(pageStack, &QStackedWidget::currentChanged, this, [this](int index) {
        // Tools may have come or gone since.
        if (index == kCleanerPage || index == kStartupPage || index == kNetworkPage)
            refreshActionStates();
    });

    // The table copies the button pointers as they are now, so the buttons must have been created
    // before this runs. The slots take no arguments, so the checked flag of clicked is dropped.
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
    // A button that was not built is null and is passed over; connecting from a null sender would
    // fail with a warning.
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

// Starts a program without waiting for it and reports twice: a running toast and log line now, and
// the result when the process signals it. The window stays responsive in between, so a caller must
// not take the return of this method for the end of the command.
void MainWindow::runCommandAsync(const QString &title, const QString &text, const QString &program,
                                 const QStringList &arguments, bool restartHint)
{
    if (toastManager)
        toastManager->showToast(title, text, kRunningState, true, false);
    log(title + QStringLiteral(": Running..."));

    // One process object per run, so two commands can overlap without sharing state. The window
    // owns it as a fallback, and the handler that reports the outcome releases it.
    auto *process = new QProcess(this);
    // Whichever of finished and errorOccurred comes first reports; a crash
    // raises both.
    auto handled = std::make_shared<bool>(false);

    // Both handlers copy the shared pointer, so they see one flag and it lives until the last of
    // them is gone. They are connected before start, because a failure to start may be signalled
    // while start is still running.
    connect(process, &QProcess::finished, this,
            [this, process, handled, title, restartHint](int exitCode, QProcess::ExitStatus status) {
                if (*handled)
                    return;
                *handled = true;
                // Both tests are needed, as the exit code means something only after a normal
                // exit. Code 0 with a normal exit gives "Done", or "Done (restart recommended)"
                // with the hint; code 1 gives "Failed", and the hint is then left out.
                const bool success = exitCode == 0 && status == QProcess::NormalExit;
                QString result = success ? QStringLiteral("Done") : QStringLiteral("Failed");
                if (success && restartHint)
                    result += QStringLiteral(" (restart recommended)");
                showActionToast(title, result, false, success);
                log(title + QStringLiteral(": ") + result);
                // Deferred, because this code runs inside a signal of that very process; deleting
                // it here directly would destroy the sender while it is still emitting.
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

// The common ending for an action with nothing to run or open. It goes out as a failed toast, not
// a running one, plus a log line.
void MainWindow::reportNotAvailable(const QString &title)
{
    showActionToast(title, kNotAvailable, false, false);
    log(title + QStringLiteral(": ") + kNotAvailable);
}

// Looks the command up afresh at each press instead of using what refreshActionStates found, since
// the system may have changed since then. An empty result has already been reported to the user,
// so callers just return.
std::optional<platform::MaintenanceCommand> MainWindow::taskCommand(NetworkTask task, const QString &title)
{
    std::optional<platform::MaintenanceCommand> command = platform::networkMaintenance().command(task);
    if (!command)
        reportNotAvailable(title);
    return command;
}

// Converts the platform's std::string command into Qt types and passes the arguments as a list.
// Each one reaches the program whole, so spaces inside an argument need no quoting.
void MainWindow::startTask(const QString &title, const platform::MaintenanceCommand &command)
{
    QStringList arguments;
    for (const std::string &argument : command.command.arguments)
        arguments << QString::fromStdString(argument);
    runCommandAsync(title, QStringLiteral("Running ") + commandText(command.command),
                    QString::fromStdString(command.command.program), arguments, command.restartRecommended);
}

void MainWindow::onFlushDns()
{
    const QString title = QStringLiteral("Flush DNS");
    // Nothing to run claims no progress.
    const std::optional<platform::MaintenanceCommand> command = taskCommand(NetworkTask::FlushDns, title);
    if (!command)
        return;
    setProgress(actionProgress, 10);
    startTask(title, *command);
    setProgress(actionProgress, 100);
}

void MainWindow::onRenewIp()
{
    // The title ties the running toast, the result toast and the log lines together, so it is made
    // once and passed along.
    const QString title = QStringLiteral("Renew IP");
    if (const std::optional<platform::MaintenanceCommand> command = taskCommand(NetworkTask::RenewAddress, title))
        startTask(title, *command);
}

void MainWindow::onResetWinsock()
{
    const QString title = QStringLiteral("Reset Winsock");
    // No question about a reset this system cannot do.
    const std::optional<platform::MaintenanceCommand> command = taskCommand(NetworkTask::ResetStack, title);
    if (!command)
        return;
    // The command was fetched before the question and is held by value, so what runs after Yes is
    // what was found then. Answering No ends here with no toast and no log line.
    if (!askQuestion(title, QStringLiteral("Reset Winsock now?\nThis may require restart.")))
        return;
    startTask(title, *command);
}

void MainWindow::onCleanTemp()
{
    // The question comes first, so a No leaves the progress bar and the log as they were.
    if (!askQuestion(QStringLiteral("Confirm"), QStringLiteral("Delete temp files?")))
        return;
    setProgress(actionProgress, 10);
    log(QStringLiteral("Cleaning temp files..."));
    // Called directly, not through backgroundCalls, so the slot goes on when the cleaning has
    // returned and the result can be logged straight away.
    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();
    setProgress(actionProgress, 100);
    // Each folder the library refused to clean gets its own line before the total, so a low count
    // can be understood. Separators are turned into forward slashes for display.
    for (const std::filesystem::path &root : result.skippedRoots)
        log(QStringLiteral("Skipped unsafe TEMP folder: ")
            + QDir::fromNativeSeparators(QString::fromStdWString(platform::wideFromPath(root))));
    log(QStringLiteral("Temp cleaned. Deleted %1 items.").arg(result.deletedCount));
}

void MainWindow::onEmptyRecycle()
{
    // As in onCleanTemp, nothing is touched until the user says Yes.
    if (!askQuestion(QStringLiteral("Confirm"), QStringLiteral("Empty Recycle Bin?")))
        return;
    setProgress(actionProgress, 10);
    log(QStringLiteral("Emptying Recycle Bin..."));
    const bool emptied = OptimizerCore::emptyRecycleBin();
    setProgress(actionProgress, 100);
    log(emptied ? QStringLiteral("Recycle Bin emptied.") : QStringLiteral("Recycle Bin failed."));
}

// Works in two steps: chooseOpen finds out in the background what would open the target, then the
// second function opens it and reports. The background step captures just the action by value and
// touches no widget, while toasts and log lines belong to the second step.
void MainWindow::openAction(OpenAction action)
{
    // The choice may ask another program (the default browser); the window
    // goes on meanwhile, and opening itself never waits.
    backgroundCalls->run<platform::OpenChoice>([action] { return OptimizerCore::chooseOpen(action); },
                                               [this, action](const platform::OpenChoice &choice) {
        const OpenTexts &texts = textsOf(action);
        const QString title = QString::fromLatin1(texts.toastTitle);
        const platform::OpenOutcome outcome = OptimizerCore::open(choice);
        // Nothing here can open it, which is told apart from a tool that was found but failed. The
        // shared message is used and the texts for a failed opening are skipped.
        if (outcome == platform::OpenOutcome::NotAvailableHere) {
            reportNotAvailable(title);
            return;
        }
        const bool opened = outcome == platform::OpenOutcome::Opened;
        // A page of the system's own says it all; a tool of this machine is named.
        if (choice.tool.empty()) {
            // With no tool name there is nothing to fill into %1, so the plain texts are used as
            // they stand.
            showActionToast(title, QString::fromLatin1(opened ? texts.toastOk : texts.toastFailed), false, opened);
            log(QString::fromLatin1(opened ? texts.logOk : texts.logFailed));
            return;
        }
        const QString tool = QString::fromStdString(choice.tool);
        showActionToast(title,
                        opened ? QString::fromLatin1(texts.toastOkHere).arg(tool)
                               : QString::fromLatin1(texts.toastFailed),
                        false, opened);
        // The toast names just the tool, while the log adds the command too. A failure keeps that
        // detail, as in "Failed opening Storage Sense: Disk Usage Analyzer (baobab)."
        log(withDetail(opened ? texts.logOk : texts.logFailed, toolText(choice)));
    });
}

// Finds out what each open button and network task can do, then sets enabled states and tooltips.
// The call returns before the answers are in, so until then the buttons keep their previous state.
// A press in that interval is still handled, as openAction and taskCommand look things up
// themselves.
void MainWindow::refreshActionStates()
{
    backgroundCalls->run<ActionStates>(
        [] {
            // Runs in the background, so it reads the constant tables and the platform and
            // captures nothing from the window. Widgets may be touched only in the callback below.
            ActionStates states;
            for (const OpenTexts &texts : kOpenTexts)
                states.choices.push_back(OptimizerCore::chooseOpen(texts.action));
            for (const TaskTexts &texts : kTaskTexts)
                states.commands.push_back(platform::networkMaintenance().command(texts.task));
            return states;
        },
        [this](const ActionStates &states) {
            // Matched by action and not by position, so the order here is free. Startup Apps has
            // two buttons, one of them on the startup page, and both get the same state.
            const std::pair<OpenAction, std::vector<QPushButton *>> openButtons[] = {
                {OpenAction::StorageSense, {storageSenseButton}},
                {OpenAction::TempFolder, {tempFolderButton}},
                {OpenAction::PrefetchFolder, {prefetchButton}},
                {OpenAction::BrowserCache, {browserCacheButton}},
                {OpenAction::StartupApps, {startupAppsButton, startupPageSettingsButton}},
                {OpenAction::WindowsSecurity, {windowsSecurityButton}},
            };
            // Where the desktop uses the Windows names the labels explain themselves, so tooltips
            // are left alone there. Enabling and disabling happens either way.
            const bool explain = !platform::desktop().vocabulary().windowsNames;
            for (std::size_t i = 0; i < std::size(kOpenTexts); ++i) {
                const platform::OpenChoice &choice = states.choices[i];
                // Disabled only when nothing here opens it; a target that
                // cannot be named still reports its failure when pressed.
                const bool usable = choice.available() || choice.targetMissing;
                // The tip follows availability alone, not the enabled state. A choice with
                // targetMissing set and nothing available gives an enabled button whose tip says
                // why it will not work.
                const QString tip = !explain ? QString()
                    : choice.available()
                    ? QString::fromLatin1(kOpenTexts[i].tipHere).arg(toolText(choice))
                    : QString::fromLatin1(kOpenTexts[i].tipMissing);
                for (const auto &[action, buttons] : openButtons) {
                    if (action != kOpenTexts[i].action)
                        continue;
                    for (QPushButton *button : buttons) {
                        if (!button)
                            continue;
                        button->setEnabled(usable);
                        if (explain)
                            button->setToolTip(tip);
                    }
                }
            }
            // The rest is tooltips alone. Network task buttons are not disabled here: pressing one
            // without a command leads to reportNotAvailable.
            if (!explain)
                return;
            // Position i here belongs to row i of kTaskTexts: flush, renew, reset.
            const std::vector<QPushButton *> taskButtons[] = {
                {flushDnsButton, networkFlushDnsButton},
                {renewIpButton},
                {resetWinsockButton, networkResetButton},
            };
            for (std::size_t i = 0; i < std::size(kTaskTexts); ++i) {
                const std::optional<platform::MaintenanceCommand> &command = states.commands[i];
                const QString tip = command ? QString::fromLatin1(kTaskTexts[i].tipHere).arg(commandText(command->command))
                                            : QString::fromLatin1(kTaskTexts[i].tipMissing);
                for (QPushButton *button : taskButtons[i])
                    if (button)
                        button->setToolTip(tip);
            }
            if (emptyRecycleButton)
                emptyRecycleButton->setToolTip(QStringLiteral("Empties the Trash."));
        });
}

void MainWindow::onOpenStorageSense()
{
    openAction(OpenAction::StorageSense);
}

void MainWindow::onOpenTempFolder()
{
    openAction(OpenAction::TempFolder);
}

void MainWindow::onOpenPrefetchFolder()
{
    // Asked before openAction, because the look-up and the opening follow each other with no later
    // point to stop at. It is the one open button that asks first.
    if (!askQuestion(QStringLiteral("Open Prefetch"),
                     QStringLiteral("Open Prefetch folder only? No files will be deleted.")))
        return;
    openAction(OpenAction::PrefetchFolder);
}

void MainWindow::onOpenBrowserCacheHelper()
{
    openAction(OpenAction::BrowserCache);
}

void MainWindow::onOpenStartupApps()
{
    openAction(OpenAction::StartupApps);
}

void MainWindow::onOpenWindowsSecurity()
{
    openAction(OpenAction::WindowsSecurity);
}

void MainWindow::onRamFreeHelper()
{
    const OptimizerCore::MemoryPressureInfo info = OptimizerCore::getMemoryPressureInfo();
    // The comparison keeps the unsigned subtraction from wrapping to a huge number. With 16 GB in
    // total and 6 GB available it gives 10 GB; if the available figure equals or exceeds the
    // total, it gives 0.
    const quint64 used = info.availPhys < info.totalPhys ? info.totalPhys - info.availPhys : 0;
    const QString message = QStringLiteral("Memory pressure: ") + QString::number(info.memoryLoad)
                            + QStringLiteral("% | Used ") + liveinfo::formatBytesULongLong(used)
                            + QStringLiteral(" / ") + liveinfo::formatBytesULongLong(info.totalPhys)
                            + QStringLiteral(". Suggestion: close heavy background apps via Task Manager.");
    // Reports and advises only; no memory is freed here. The toast and the log carry the same
    // text.
    showActionToast(QStringLiteral("RAM Free (Safe)"), message, false, true);
    log(message);
}
