// The maintenance buttons: confirmations, the library calls, the command
// runner and what each reports to the log and the toasts.

#include "shell/maintenanceactions.h"

#include "core/optimizer_core.h"
#include "platform/desktop.h"
#include "platform/filesystem.h"
#include "platform/network_maintenance.h"
#include "shell/backgroundcalls.h"
#include "shell/live_info.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using OptimizerCore::OpenAction;
using platform::NetworkTask;

using Action = MaintenanceActions::Action;

// How long ending a command waits for it to be gone.
constexpr int kChildEndWaitMs = 5000;
// Ends in a full stop because the toast shows it alone and the log appends it to the title, as in
// "Renew IP: Not available on this system."
const QString kNotAvailable = QStringLiteral("Not available on this system.");

// What an open button says. The first five texts are the system's own where
// the actions' Windows names are; the last three serve where they are not.
struct OpenTexts
{
    // The key of the row: textsOf searches by it, and refreshStates hands it to chooseOpen.
    OpenAction action;
    Action button;
    const char *toastTitle;
    const char *toastOk;
    const char *toastFailed;
    const char *logOk;
    const char *logFailed;
    const char *toastOkHere; // %1: what opened it
    const char *tipHere;     // %1: what opens it and how
    const char *tipMissing;
};

// Row order matters: refreshStates fills ActionStates::choices by walking this table and later
// reads choices[i] beside kOpenTexts[i]. The two log texts of a row must end in a full stop, since
// withDetail cuts their last character. The texts are read as Latin-1, so other characters would
// show wrongly.
const OpenTexts kOpenTexts[] = {
    {OpenAction::StorageSense, Action::StorageSense, "Storage Sense", "Opened Windows Storage Sense.", "Could not open Storage Sense.",
     "Opened Storage Sense.", "Failed opening Storage Sense.", "Opened %1.",
     "Storage Sense is the storage tool of Windows; here this opens %1.",
     "No disk-usage analyser or file manager is installed."},
    {OpenAction::TempFolder, Action::TempFolder, "Temp Folder", "Opened TEMP folder.", "Could not open TEMP folder.",
     "Opened TEMP folder.", "Failed opening TEMP folder.", "Opened TEMP folder.", "Opens the temp folder in %1.",
     "No file manager is installed, or the temp folder is missing."},
    {OpenAction::PrefetchFolder, Action::PrefetchFolder, "Prefetch Folder", "Opened Prefetch folder.", "Could not open Prefetch folder.",
     "Opened Prefetch folder.", "Failed opening Prefetch folder.", "Opened Prefetch folder.",
     "Opens the Prefetch folder in %1.",
     "Prefetch is the folder of start-up traces Windows keeps; this system has none."},
    {OpenAction::BrowserCache, Action::BrowserCache, "Browser Cache Helper", "Opened browser clear-data pages.",
     "No supported browser page opened.", "Opened browser cache helper pages.",
     "Failed opening browser cache helper.", "Opened the clear-data page of %1.",
     "Opens the clear-data page of the default browser: %1.",
     "The default browser has no clear-data page to open, or no default browser is set."},
    {OpenAction::StartupApps, Action::StartupApps, "Startup Apps", "Opened Startup Apps settings.",
     "Could not open Startup Apps settings.", "Opened Startup Apps settings.",
     "Failed opening Startup Apps settings.", "Opened %1.", "Opens where the desktop keeps its startup entries: %1.",
     "No startup settings or file manager is installed."},
    {OpenAction::WindowsSecurity, Action::WindowsSecurity, "Windows Security", "Opened Windows Security.", "Could not open Windows Security.",
     "Opened Windows Security.", "Failed opening Windows Security.", "Opened %1.",
     "Windows Security holds the firewall of Windows; here this opens %1.",
     "No firewall settings tool is installed."},
};

// The reference points into a table that lives as long as the program, so callers may keep it.
const OpenTexts &textsOf(OpenAction action)
{
    for (const OpenTexts &texts : kOpenTexts)
        if (texts.action == action)
            return texts;
    // An action without a row of its own would be reported with the first row's texts, so a new
    // OpenAction needs a row in the table.
    return kOpenTexts[0];
}

struct TaskTexts
{
    NetworkTask task;
    Action button;
    const char *title;
    const char *tipHere; // %1: the command
    const char *tipMissing;
};

// As with kOpenTexts, a row's position is also the index of its command in ActionStates::commands.
// A missing command changes only the tooltip; it does not disable the button.
const TaskTexts kTaskTexts[] = {
    {NetworkTask::FlushDns, Action::FlushDns, "Flush DNS", "Clears the system's cache of name look-ups: %1",
     "Nothing on this system keeps a DNS cache to flush."},
    {NetworkTask::RenewAddress, Action::RenewIp, "Renew IP", "Asks the network for the address again: %1",
     "Nothing here can renew the address (no network manager or DHCP client, or no adapter with the default "
     "route)."},
    {NetworkTask::ResetStack, Action::ResetWinsock, "Reset Winsock", "Resets the network stack: %1",
     "Winsock is the network stack of Windows; this system has none to reset."},
};

QString fromNative(const platform::NativeString &text)
{
    // The detour through a path accepts whichever character type the platform's paths use, so the
    // callers need no separate branch for each system.
    return QString::fromStdWString(platform::wideFromPath(std::filesystem::path(text)));
}

// "program argument...", for the log and the tooltips; names that are no
// UTF-8 show with replacement characters.
QString launchText(const platform::OpenChoice &choice)
{
    QStringList words;
    // Only the first launch is shown, even when the choice holds several. The check comes first
    // because front() on an empty list is undefined; without launches the text is empty.
    if (!choice.launches.empty())
        for (const platform::NativeString &word : choice.launches.front())
            words << fromNative(word);
    return words.join(QLatin1Char(' '));
}

// For display only. Arguments are joined with plain spaces and not quoted, so one that contains a
// space looks like two; startTask therefore passes the real arguments on as a list and never
// splits this text.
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
    return QString::fromStdString(choice.tool) + QStringLiteral(" (") + launchText(choice) + QLatin1Char(')');
}

// "Opened Storage Sense." with what opened it: "Opened Storage Sense: ... ."
QString withDetail(const char *line, const QString &detail)
{
    QString text = QString::fromLatin1(line);
    // Drops the final full stop so the detail can follow: "Opened Storage Sense." with "Disk Usage
    // Analyzer (baobab)" becomes "Opened Storage Sense: Disk Usage Analyzer (baobab)." The last
    // character goes whatever it is.
    text.chop(1);
    return text + QStringLiteral(": ") + detail + QLatin1Char('.');
}

// Everything one refresh finds out, gathered by the background part of refreshStates and handed
// over as a single value, so that the buttons are only touched once all of it is known.
struct ActionStates
{
    std::vector<platform::OpenChoice> choices;                         // as kOpenTexts
    std::vector<std::optional<platform::MaintenanceCommand>> commands; // as kTaskTexts
};

} // namespace

MaintenanceActions::MaintenanceActions(Asker ask, QObject *parent)
    : QObject(parent)
    , m_ask(std::move(ask))
    , m_background(new BackgroundCalls(this))
{
}

// A command killed here still finishes, and would report: its connections
// to this object are cut first.
MaintenanceActions::~MaintenanceActions()
{
    // Choices still being made are waited for; none reports any more.
    delete m_background;
    // Deleting a child also takes it off this object's child list, so QObject's own destructor
    // will not delete it a second time.
    m_background = nullptr;
    // Finds the processes runCommandAsync created with this object as their parent. One that has
    // finished but still waits for its deleteLater may be among them; deleting it here cancels
    // that pending deletion.
    const auto processes = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes) {
        QObject::disconnect(process, nullptr, this, nullptr);
        process->kill();
        // Waiting can itself raise finished, which is why the disconnect has to come before it.
        // The limit applies to each process in turn, not to the loop as a whole.
        process->waitForFinished(kChildEndWaitMs);
        delete process;
    }
}

// Several buttons may share one action, and all of them follow its state. Attaching sets neither
// tooltip nor enabled state; those come with the next result of refreshStates, which looks the
// buttons up only when it arrives.
void MaintenanceActions::attach(QPushButton *button, Action action)
{
    if (!button)
        return;
    // The list holds a QPointer, so a button destroyed with its page turns null here instead of
    // dangling; buttonsFor skips such entries.
    m_attached.append({button, action});
    connect(button, &QPushButton::clicked, this, [this, action] { run(action); });
}

QList<QPushButton *> MaintenanceActions::buttonsFor(Action action) const
{
    QList<QPushButton *> buttons;
    for (const Attached &attached : m_attached)
        if (attached.action == action && attached.button)
            buttons << attached.button;
    return buttons;
}

void MaintenanceActions::run(Action action)
{
    using Slot = void (MaintenanceActions::*)();
    // The one place that ties an action to its handler. An action missing from this table makes
    // its button do nothing, without any message. The search does not stop at a match, so a second
    // row for the same action would run as well.
    const std::pair<Action, Slot> handlers[] = {
        {Action::CleanTemp, &MaintenanceActions::onCleanTemp},
        {Action::EmptyRecycleBin, &MaintenanceActions::onEmptyRecycle},
        {Action::FlushDns, &MaintenanceActions::onFlushDns},
        {Action::RamFree, &MaintenanceActions::onRamFreeHelper},
        {Action::StorageSense, &MaintenanceActions::onOpenStorageSense},
        {Action::TempFolder, &MaintenanceActions::onOpenTempFolder},
        {Action::PrefetchFolder, &MaintenanceActions::onOpenPrefetchFolder},
        {Action::BrowserCache, &MaintenanceActions::onOpenBrowserCacheHelper},
        {Action::RenewIp, &MaintenanceActions::onRenewIp},
        {Action::ResetWinsock, &MaintenanceActions::onResetWinsock},
        {Action::StartupApps, &MaintenanceActions::onOpenStartupApps},
        {Action::WindowsSecurity, &MaintenanceActions::onOpenWindowsSecurity},
    };
    for (const auto &[candidate, slot] : handlers)
        if (candidate == action)
            (this->*slot)();
}

// Starts the program and returns at once; the outcome comes later through one of the two
// connections below. The title must be the same in the first and the last toast, because the
// window uses it to find the "Running..." toast that the result replaces.
void MaintenanceActions::runCommandAsync(const QString &title, const QString &text, const QString &program,
                                         const QStringList &arguments, bool restartHint)
{
    emit toastRequested(title, text, true, true);
    emit logRequested(title + QStringLiteral(": Running..."));

    // The parent is more than clean-up: the destructor finds running commands by looking through
    // this object's children.
    auto *process = new QProcess(this);
    // Whichever of finished and errorOccurred comes first reports; a crash
    // raises both.
    auto handled = std::make_shared<bool>(false);

    connect(process, &QProcess::finished, this,
            [this, process, handled, title, restartHint](int exitCode, QProcess::ExitStatus status) {
                if (*handled)
                    return;
                *handled = true;
                // Both tests are needed, because the exit code means nothing after a crash. Exit
                // code 0 with NormalExit is "Done"; exit code 1, or a crash with any code, is
                // "Failed".
                const bool success = exitCode == 0 && status == QProcess::NormalExit;
                QString result = success ? QStringLiteral("Done") : QStringLiteral("Failed");
                if (success && restartHint)
                    result += QStringLiteral(" (restart recommended)");
                emit toastRequested(title, result, false, success);
                emit logRequested(title + QStringLiteral(": ") + result);
                // Deletion is put off because this code runs inside a signal of that same process.
                process->deleteLater();
            });
    // QProcess never emits finished for a program that could not be started, so without this
    // connection the "Running..." toast would get no result.
    connect(process, &QProcess::errorOccurred, this, [this, process, handled, title](QProcess::ProcessError) {
        if (*handled)
            return;
        *handled = true;
        emit toastRequested(title, QStringLiteral("Failed to start."), false, false);
        emit logRequested(title + QStringLiteral(": Failed to start."));
        process->deleteLater();
    });

    // Comes after both connections because a failed start may be signalled before start() returns.
    // Program and arguments go over separately, with no shell between, so spaces in an argument
    // need no quoting.
    process->start(program, arguments, QIODevice::ReadWrite);
}

void MaintenanceActions::reportNotAvailable(const QString &title)
{
    emit toastRequested(title, kNotAvailable, false, false);
    emit logRequested(title + QStringLiteral(": ") + kNotAvailable);
}

// Asks the platform again at each press instead of relying on the last refresh, since tools may
// have come or gone. With an empty result the user has already been told, so callers just return.
std::optional<platform::MaintenanceCommand> MaintenanceActions::taskCommand(NetworkTask task, const QString &title)
{
    std::optional<platform::MaintenanceCommand> command = platform::networkMaintenance().command(task);
    if (!command)
        reportNotAvailable(title);
    return command;
}

// The command is turned into text twice: joined for the toast, for example "Running program
// argument", and as a separate list for the process itself.
void MaintenanceActions::startTask(const QString &title, const platform::MaintenanceCommand &command)
{
    QStringList arguments;
    for (const std::string &argument : command.command.arguments)
        arguments << QString::fromStdString(argument);
    runCommandAsync(title, QStringLiteral("Running ") + commandText(command.command),
                    QString::fromStdString(command.command.program), arguments, command.restartRecommended);
}

void MaintenanceActions::onFlushDns()
{
    const QString title = QStringLiteral("Flush DNS");
    // Nothing to run claims no progress.
    const std::optional<platform::MaintenanceCommand> command = taskCommand(NetworkTask::FlushDns, title);
    if (!command)
        return;
    // The progress covers the launch, not the command: startTask does not wait, and the outcome
    // arrives later by toast and log.
    emit progressChanged(10);
    startTask(title, *command);
    emit progressChanged(100);
}

void MaintenanceActions::onRenewIp()
{
    const QString title = QStringLiteral("Renew IP");
    if (const std::optional<platform::MaintenanceCommand> command = taskCommand(NetworkTask::RenewAddress, title))
        startTask(title, *command);
}

void MaintenanceActions::onResetWinsock()
{
    const QString title = QStringLiteral("Reset Winsock");
    // No question about a reset this system cannot do.
    const std::optional<platform::MaintenanceCommand> command = taskCommand(NetworkTask::ResetStack, title);
    if (!command)
        return;
    // Asked only once a command is known to exist. Answering No leaves no toast and no log line.
    if (!m_ask(title, QStringLiteral("Reset Winsock now?\nThis may require restart.")))
        return;
    startTask(title, *command);
}

void MaintenanceActions::onCleanTemp()
{
    if (!m_ask(QStringLiteral("Confirm"), QStringLiteral("Delete temp files?")))
        return;
    emit progressChanged(10);
    emit logRequested(QStringLiteral("Cleaning temp files..."));
    // Runs on the calling thread, so the window handles no events until the deletion is over; the
    // progress and log signals before it are therefore sent first.
    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();
    emit progressChanged(100);
    // Folders that were left alone are logged one by one before the total, so the count below can
    // be read with them in mind.
    for (const std::filesystem::path &root : result.skippedRoots)
        emit logRequested(QStringLiteral("Skipped unsafe TEMP folder: ")
                          + QDir::fromNativeSeparators(QString::fromStdWString(platform::wideFromPath(root))));
    emit logRequested(QStringLiteral("Temp cleaned. Deleted %1 items.").arg(result.deletedCount));
}

void MaintenanceActions::onEmptyRecycle()
{
    if (!m_ask(QStringLiteral("Confirm"), QStringLiteral("Empty Recycle Bin?")))
        return;
    emit progressChanged(10);
    emit logRequested(QStringLiteral("Emptying Recycle Bin..."));
    // Progress reaches 100 whether or not this succeeds; the log line alone tells the two cases
    // apart.
    const bool emptied = OptimizerCore::emptyRecycleBin();
    emit progressChanged(100);
    emit logRequested(emptied ? QStringLiteral("Recycle Bin emptied.") : QStringLiteral("Recycle Bin failed."));
}

// The first function runs in the background and captures only the action, by value, so it touches
// no member of this object. The second receives its choice, does the opening and emits the
// signals.
void MaintenanceActions::openAction(OpenAction action)
{
    // The choice may ask another program (the default browser); the window
    // goes on meanwhile, and opening itself never waits.
    m_background->run<platform::OpenChoice>([action] { return OptimizerCore::chooseOpen(action); },
                                            [this, action](const platform::OpenChoice &choice) {
        const OpenTexts &texts = textsOf(action);
        const QString title = QString::fromLatin1(texts.toastTitle);
        const platform::OpenOutcome outcome = OptimizerCore::open(choice);
        // Handled before success and failure because nothing was tried: the user gets the general
        // text instead of "Could not open ...".
        if (outcome == platform::OpenOutcome::NotAvailableHere) {
            reportNotAvailable(title);
            return;
        }
        // Any outcome other than Opened that gets this far is reported as a failure.
        const bool opened = outcome == platform::OpenOutcome::Opened;
        // A page of the system's own says it all; a tool of this machine is named.
        if (choice.tool.empty()) {
            emit toastRequested(title, QString::fromLatin1(opened ? texts.toastOk : texts.toastFailed), false, opened);
            emit logRequested(QString::fromLatin1(opened ? texts.logOk : texts.logFailed));
            return;
        }
        const QString tool = QString::fromStdString(choice.tool);
        // A failure toast leaves the tool out; the log line below names it in both cases, together
        // with its launch command.
        emit toastRequested(title,
                            opened ? QString::fromLatin1(texts.toastOkHere).arg(tool)
                                   : QString::fromLatin1(texts.toastFailed),
                            false, opened);
        emit logRequested(withDetail(opened ? texts.logOk : texts.logFailed, toolText(choice)));
    });
}

void MaintenanceActions::refreshStates()
{
    m_background->run<ActionStates>(
        [] {
            // Filled strictly in table order, with one entry per row even when nothing is
            // available. Skipping a row would shift all later results onto the wrong buttons.
            ActionStates states;
            for (const OpenTexts &texts : kOpenTexts)
                states.choices.push_back(OptimizerCore::chooseOpen(texts.action));
            for (const TaskTexts &texts : kTaskTexts)
                states.commands.push_back(platform::networkMaintenance().command(texts.task));
            return states;
        },
        [this](const ActionStates &states) {
            // Where the desktop uses the Windows names, the texts on the buttons already fit, so
            // tooltips are left untouched and only the enabled state of the open buttons is
            // updated.
            const bool explain = !platform::desktop().vocabulary().windowsNames;
            for (std::size_t i = 0; i < std::size(kOpenTexts); ++i) {
                const platform::OpenChoice &choice = states.choices[i];
                // Disabled only when nothing here opens it; a target that
                // cannot be named still reports its failure when pressed.
                const bool usable = choice.available() || choice.targetMissing;
                // Tooltip and enabled state can differ: with targetMissing set and nothing
                // available, the button stays enabled but carries the tipMissing text.
                const QString tip = !explain ? QString()
                    : choice.available()
                    ? QString::fromLatin1(kOpenTexts[i].tipHere).arg(toolText(choice))
                    : QString::fromLatin1(kOpenTexts[i].tipMissing);
                for (QPushButton *button : buttonsFor(kOpenTexts[i].button)) {
                    button->setEnabled(usable);
                    if (explain)
                        button->setToolTip(tip);
                }
            }
            if (!explain)
                return;
            // Task buttons get a tooltip but are not disabled. Pressing one without a command ends
            // in taskCommand, which reports that it is not available.
            for (std::size_t i = 0; i < std::size(kTaskTexts); ++i) {
                const std::optional<platform::MaintenanceCommand> &command = states.commands[i];
                const QString tip = command ? QString::fromLatin1(kTaskTexts[i].tipHere).arg(commandText(command->command))
                                            : QString::fromLatin1(kTaskTexts[i].tipMissing);
                for (QPushButton *button : buttonsFor(kTaskTexts[i].button))
                    button->setToolTip(tip);
            }
            for (QPushButton *button : buttonsFor(Action::EmptyRecycleBin))
                button->setToolTip(QStringLiteral("Empties the Trash."));
        });
}

void MaintenanceActions::onOpenStorageSense()
{
    openAction(OpenAction::StorageSense);
}

void MaintenanceActions::onOpenTempFolder()
{
    openAction(OpenAction::TempFolder);
}

void MaintenanceActions::onOpenPrefetchFolder()
{
    // The only open action that asks first; on No, nothing is chosen, opened or logged.
    if (!m_ask(QStringLiteral("Open Prefetch"), QStringLiteral("Open Prefetch folder only? No files will be deleted.")))
        return;
    openAction(OpenAction::PrefetchFolder);
}

void MaintenanceActions::onOpenBrowserCacheHelper()
{
    openAction(OpenAction::BrowserCache);
}

void MaintenanceActions::onOpenStartupApps()
{
    openAction(OpenAction::StartupApps);
}

void MaintenanceActions::onOpenWindowsSecurity()
{
    openAction(OpenAction::WindowsSecurity);
}

// Frees nothing: it reads the memory figures once and reports them with a suggestion, which is why
// its toast is always a success.
void MaintenanceActions::onRamFreeHelper()
{
    const OptimizerCore::MemoryPressureInfo info = OptimizerCore::getMemoryPressureInfo();
    // The values are unsigned, so subtracting a larger available figure would wrap round to a huge
    // number; used is 0 then, and also when both are equal or zero. With 16 GB in total and 6 GB
    // available it is 10 GB.
    const quint64 used = info.availPhys < info.totalPhys ? info.totalPhys - info.availPhys : 0;
    // The percentage is the reported memoryLoad, not worked out from used and total, so it need
    // not match their ratio exactly.
    const QString message = QStringLiteral("Memory pressure: ") + QString::number(info.memoryLoad)
                            + QStringLiteral("% | Used ") + liveinfo::formatBytesULongLong(used)
                            + QStringLiteral(" / ") + liveinfo::formatBytesULongLong(info.totalPhys)
                            + QStringLiteral(". Suggestion: close heavy background apps via Task Manager.");
    emit toastRequested(QStringLiteral("RAM Free (Safe)"), message, false, true);
    emit logRequested(message);
}
