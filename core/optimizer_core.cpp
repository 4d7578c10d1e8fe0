/*
 * Cleans temp folders, empties the recycle bin, runs network maintenance, opens system pages and
 * reads memory figures through the platform services. The toast callback and its mutex are the one
 * mutable state kept between calls. In the cleaning path, cleanTemp collects the roots,
 * TempCleaner compares each with the protected places, and the entries of those that pass go to a
 * removal session. Network tasks end in run, which turns an absent command or the result of a
 * hidden process into a CommandOutcome. Opening goes through chooseOpen first and then open, which
 * takes the choice made.
 */
#include "core/optimizer_core.h"

#include "platform/environment.h"
#include "platform/filesystem.h"
#include "platform/memory_disk.h"
#include "platform/network_maintenance.h"
#include "platform/shell.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace OptimizerCore {
namespace {

namespace fs = std::filesystem;

// Declared in this order so the callback is destroyed before the mutex.
std::mutex g_toastMutex;
ToastCallback g_toastCb;

void Notify(const std::string &title, const std::string &text, bool running, bool success)
{
    // Held through the call itself, not just the test, so setToastCallback cannot replace the
    // callback while it runs. The mutex is not recursive: a callback that ends up here again would
    // lock it twice.
    std::lock_guard<std::mutex> lock(g_toastMutex);
    if (g_toastCb)
        g_toastCb(title, text, running, success);
}

const std::string kNotAvailable = "Not available on this system.";

// Nothing stands in for a task the system cannot do.
CommandOutcome run(const std::optional<platform::MaintenanceCommand> &command, std::chrono::milliseconds wait)
{
    if (!command)
        return CommandOutcome::NotAvailable;
    // Succeeded is the one outcome that counts as Done; whatever else runHidden reports becomes
    // Failed.
    return platform::shell().runHidden(command->command, wait) == platform::RunOutcome::Succeeded
        ? CommandOutcome::Done
        : CommandOutcome::Failed;
}

CommandOutcome runTask(platform::NetworkTask task, std::chrono::milliseconds wait)
{
    return run(platform::networkMaintenance().command(task), wait);
}

platform::OpenTarget targetOf(OpenAction action)
{
    switch (action) {
    case OpenAction::StorageSense:
        return platform::OpenTarget::StorageSettings;
    case OpenAction::PrefetchFolder:
        return platform::OpenTarget::PrefetchFolder;
    case OpenAction::StartupApps:
        return platform::OpenTarget::StartupSettings;
    case OpenAction::WindowsSecurity:
        return platform::OpenTarget::SecuritySettings;
    // chooseOpen handles TempFolder before calling here, so in practice BrowserCache alone reaches
    // the return below. With no default label, a compiler can warn when a new OpenAction lacks a
    // case.
    case OpenAction::BrowserCache:
    case OpenAction::TempFolder:
        break;
    }
    return platform::OpenTarget::BrowserClearData;
}

platform::OpenChoice missingTarget()
{
    platform::OpenChoice choice;
    choice.targetMissing = true;
    return choice;
}

// ---- cleaning ----------------------------------------------------------

struct Places
{
    std::vector<fs::path> homes;
    std::vector<fs::path> systemFolders;
    std::vector<fs::path> tempFolders;
};

// Brings paths into the form the root checks compare in. Empty paths and those without such a form
// are dropped, so the result may be shorter than the input.
std::vector<fs::path> comparable(platform::FileSystemServices &files, const std::vector<fs::path> &paths)
{
    std::vector<fs::path> out;
    for (const fs::path &path : paths) {
        if (path.empty())
            continue;
        if (std::optional<fs::path> c = files.comparablePath(path))
            out.push_back(std::move(*c));
    }
    return out;
}

Places protectedPlaces(platform::FileSystemServices &files)
{
    const platform::ProtectedPlaces given = platform::environment().protectedPlaces();
    return {comparable(files, given.homes), comparable(files, given.systemFolders), comparable(files, given.tempFolders)};
}

// Compares whole path components, not characters: /home is an ancestor of /home/user but not of
// /homestead, since "home" and "homestead" differ. A candidate longer than the other path runs
// into o == of.end() and gives false.
bool isSameOrAncestor(const fs::path &candidate, const fs::path &of)
{
    auto o = of.begin();
    for (auto c = candidate.begin(); c != candidate.end(); ++c, ++o) {
        if (o == of.end() || *c != *o)
            return false;
    }
    return true;
}

bool isSeparator(fs::path::value_type c)
{
    return c == static_cast<fs::path::value_type>('/') || c == static_cast<fs::path::value_type>('\\');
}

// A filesystem or drive root, or the root of a network share (\\server\share).
bool isVolumeRoot(const fs::path &path)
{
    // Nothing follows the root in "/" or "C:\". An empty path has no relative part either and is
    // treated as a root.
    if (!path.has_relative_path())
        return true;
    const fs::path::string_type name = path.root_name().native();
    // A drive name such as "C:" has two characters and fails the size test. For \\server\share the
    // root name is \\server and one component is left, so it is a root; \\server\share\tmp leaves
    // two and is not.
    if (name.size() > 2 && isSeparator(name[0]) && isSeparator(name[1])) {
        const fs::path rest = path.relative_path();
        return std::distance(rest.begin(), rest.end()) <= 1;
    }
    return false;
}

// The root is passed as the first argument of the test and the place as the second. With
// isSameOrAncestor this asks whether the root contains a place, with isAtOrBelow whether it lies
// inside one.
bool anyOf(const std::vector<fs::path> &places, const fs::path &root, bool (*test)(const fs::path &, const fs::path &))
{
    return std::any_of(places.begin(), places.end(), [&](const fs::path &place) { return test(root, place); });
}

bool isSame(const fs::path &a, const fs::path &b) { return a == b; }
bool isAtOrBelow(const fs::path &root, const fs::path &place) { return isSameOrAncestor(place, root); }

// Homes and the folders holding them; the system's folders with everything
// around them, where temp folders are the exception; and the root of every
// mounted file system but the temp folders themselves.
bool isDangerousRoot(const fs::path &root, const Places &places, platform::FileSystemServices &files)
{
    if (isVolumeRoot(root) || anyOf(places.homes, root, isSameOrAncestor))
        return true;
    // With C:\Windows as a system folder and C:\Windows\Temp as a temp folder, C:\Windows\Temp
    // passes the next check although it lies below a system folder. C:\Windows itself is refused
    // in either case, because the ancestor test ignores this flag.
    const bool inTempFolder = anyOf(places.tempFolders, root, isAtOrBelow);
    if (anyOf(places.systemFolders, root, isSameOrAncestor)
        || (!inTempFolder && anyOf(places.systemFolders, root, isAtOrBelow)))
        return true;
    // A temp folder may be a file system of its own, as /tmp often is, so an exact match is
    // exempt. A mount somewhere below a temp folder is still refused.
    return !anyOf(places.tempFolders, root, isSame) && files.isMountRoot(root);
}

// The user's folder comes first. Both may name the same folder, which is then walked twice, the
// second time over what the first walk left.
std::vector<fs::path> tempRoots()
{
    std::vector<fs::path> roots;
    if (std::optional<fs::path> temp = platform::environment().userTempFolder(); temp && !temp->empty())
        roots.push_back(std::move(*temp));
    if (std::optional<fs::path> system = platform::environment().systemTempFolder(); system && !system->empty())
        roots.push_back(std::move(*system));
    return roots;
}

class TempCleaner
{
public:
    explicit TempCleaner(CleanTempResult &result)
        : m_files(platform::fileSystem()), m_places(protectedPlaces(m_files)), m_result(result)
    {
    }

    // True once the root passed every check and its walk began.
    bool cleanRoot(const fs::path &root)
    {
        // A relative name would be resolved against whatever folder the
        // process happens to work in.
        if (!root.is_absolute()) {
            m_result.skippedRoots.push_back(root);
            return false;
        }
        // A missing root is not recorded as skipped, so it cannot make cleanTemp report a refusal.
        // Errors other than "not found" make fs::status throw, and cleanTemp then gives up this
        // root alone.
        if (!fs::exists(fs::status(root)))
            return false;
        // The checks need the comparable form; a root without one cannot be judged and is refused.
        // The result keeps the root as it was named.
        const std::optional<fs::path> comparable = m_files.comparablePath(root);
        if (!comparable || isDangerousRoot(*comparable, m_places, m_files)) {
            m_result.skippedRoots.push_back(root);
            return false;
        }
        // Created for the first accepted root and shared with later ones; when no root is
        // accepted, no removal session is begun.
        if (!m_session)
            m_session = m_files.beginRemoval();

        std::error_code ec;
        fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        const fs::directory_iterator end;
        while (!ec && it != end) {
            try {
                // Only the entries inside the root are handed over, never the root itself. An
                // entry counts once however much it holds: a folder of 40 files removed completely
                // adds 1, one removed in part adds 0.
                const platform::RemovalOutcome outcome = m_session->removeTree(it->path());
                if (outcome.complete && outcome.removedObjects > 0)
                    ++m_result.deletedCount;
            } catch (...) {
                // this entry stays; the next one may still go
            }
            // The overload with ec reports a failed step instead of throwing, and the loop
            // condition then ends the walk.
            it.increment(ec);
        }
        return true;
    }

private:
    platform::FileSystemServices &m_files;
    // Built from m_files, so it must stay declared after it: members are initialised in
    // declaration order, whatever the constructor's list says.
    const Places m_places;
    // Updated in place during the walk, so what was counted before an exception still reaches the
    // caller.
    CleanTempResult &m_result;
    std::unique_ptr<platform::RemovalSession> m_session;
};

} // namespace

void setToastCallback(ToastCallback callback)
{
    // Waits for an announcement in progress. After the return the previous callback is neither
    // running nor called again.
    std::lock_guard<std::mutex> lock(g_toastMutex);
    g_toastCb = std::move(callback);
}

CleanTempResult cleanTemp()
{
    Notify("Clean Temp", "Running...", true, true);
    CleanTempResult result;
    bool walkedAny = false;
    try {
        TempCleaner cleaner(result);
        for (const fs::path &root : tempRoots()) {
            try {
                // cleanRoot stands on the left so that it runs for each root; the other way round,
                // || would skip the second root once the first was walked.
                walkedAny = cleaner.cleanRoot(root) || walkedAny;
            } catch (...) {
                // abandon this root only
            }
        }
    } catch (...) {
        // nothing more can be cleaned; the count so far stands
    }
    // Saying "Done" when every root was refused would claim a clean that never happened.
    const bool refused = !walkedAny && !result.skippedRoots.empty();
    Notify("Clean Temp", refused ? "Skipped (unsafe TEMP folder)" : "Done", false, !refused);
    return result;
}

bool emptyRecycleBin()
{
    Notify("Recycle Bin", "Running...", true, true);
    const bool ok = platform::shell().emptyRecycleBin();
    Notify("Recycle Bin", ok ? "Done" : "Failed", false, ok);
    return ok;
}

CommandOutcome flushDns()
{
    const std::optional<platform::MaintenanceCommand> command =
        platform::networkMaintenance().command(platform::NetworkTask::FlushDns);
    // Asked before the "Running..." toast, so an unavailable task gives a single final
    // announcement. The command found is then passed to run, which saves asking for it again.
    if (!command) {
        Notify("Flush DNS", kNotAvailable, false, false);
        return CommandOutcome::NotAvailable;
    }
    Notify("Flush DNS", "Running...", true, true);
    const CommandOutcome outcome = run(command, std::chrono::milliseconds(9000));
    const bool ok = outcome == CommandOutcome::Done;
    Notify("Flush DNS", ok ? "Done" : "Failed", false, ok);
    return outcome;
}

CommandOutcome renewIp() { return runTask(platform::NetworkTask::RenewAddress, std::chrono::milliseconds(15000)); }

CommandOutcome resetWinsock() { return runTask(platform::NetworkTask::ResetStack, std::chrono::milliseconds(15000)); }

platform::OpenChoice chooseOpen(OpenAction action)
{
    if (action != OpenAction::TempFolder)
        return platform::desktop().choose(targetOf(action));
    // A relative name would open whatever folder the process works in.
    const std::optional<fs::path> temp = platform::environment().userTempFolder();
    // An unset or relative folder becomes a choice marked targetMissing, so the caller still gets
    // something to inspect or pass to open.
    if (!temp || !temp->is_absolute())
        return missingTarget();
    return platform::desktop().chooseFolder(*temp);
}

platform::OpenOutcome open(const platform::OpenChoice &choice) { return platform::desktop().open(choice); }

platform::OpenOutcome openStorageSense() { return open(chooseOpen(OpenAction::StorageSense)); }

platform::OpenOutcome openTempFolder() { return open(chooseOpen(OpenAction::TempFolder)); }

platform::OpenOutcome openPrefetchFolder() { return open(chooseOpen(OpenAction::PrefetchFolder)); }

platform::OpenOutcome openStartupAppsSettings() { return open(chooseOpen(OpenAction::StartupApps)); }

platform::OpenOutcome openWindowsSecurity() { return open(chooseOpen(OpenAction::WindowsSecurity)); }

platform::OpenOutcome openBrowserClearCachePages() { return open(chooseOpen(OpenAction::BrowserCache)); }

MemoryPressureInfo getMemoryPressureInfo()
{
    MemoryPressureInfo info;
    // Without a status the fields keep their zeros, so check totalPhys before dividing by it.
    if (const std::optional<platform::MemoryStatus> status = platform::memoryDisk().memoryStatus()) {
        info.totalPhys = status->totalPhys;
        info.availPhys = status->availPhys;
        info.memoryLoad = status->memoryLoad;
    }
    return info;
}

} // namespace OptimizerCore
