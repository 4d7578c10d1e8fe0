/*
 * Implements the platform service interfaces over plain public fields: a call answers from what
 * the test stored, and many calls also append what they were asked to vectors or counters for
 * later checks. Where a reply should depend on the request, it comes from a replaceable function
 * such as onRun, onOpen, onRemove or onEcho. Fakes with a mutex take it in the methods that touch
 * their records, so a test reading or changing those fields while other threads may be calling has
 * to take it too. Path comparison is not faked but passed to the native service. A fake must
 * outlive the guard that installs it and the sessions or queries it hands out.
 */
#pragma once

// Scriptable stand-ins for the platform services. A test fills in the fields,
// installs them with Installed, and every caller sees the fakes.

#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/filesystem.h"
#include "platform/memory_disk.h"
#include "platform/network.h"
#include "platform/network_maintenance.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/startup.h"
#include "platform/sound.h"

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace fake {

// Has no mutex, so the fields are to be set before other threads start asking.
struct Environment : platform::EnvironmentServices
{
    std::map<std::wstring, std::wstring> variables;
    std::optional<std::filesystem::path> systemTemp;
    std::optional<std::filesystem::path> home;

    std::wstring variable(const std::wstring &name) override
    {
        // Unset, empty and oversized values all come back as an empty string, so a caller can't
        // tell them apart. A value of 32766 characters is still returned; one of 32767 is not.
        auto it = variables.find(name);
        if (it == variables.end() || it->second.empty() || it->second.size() > 32766)
            return {};
        return it->second;
    }
    std::optional<std::filesystem::path> systemTempFolder() override { return systemTemp; }
    std::optional<std::filesystem::path> homeDirectory() override { return home; }

    // As the Windows side has it: TEMP, when set.
    std::optional<std::filesystem::path> userTempFolder() override
    {
        // Read through variable() rather than from the map, so a TEMP that is empty or too long
        // counts as unset here as well.
        const std::wstring temp = variable(L"TEMP");
        if (temp.empty())
            return std::nullopt;
        return platform::pathFromWide(temp);
    }
    // places, and the home folder among the homes.
    platform::ProtectedPlaces places;
    platform::ProtectedPlaces protectedPlaces() override
    {
        // Works on a copy, since adding the home folder to places itself would make the list grow
        // with each call.
        platform::ProtectedPlaces all = places;
        if (home)
            all.homes.push_back(*home);
        return all;
    }
};

struct MemoryDisk : platform::MemoryDiskServices
{
    // Empty until the test sets them, which callers see as a reading that could not be taken.
    std::optional<platform::MemoryStatus> memory;
    std::optional<platform::DiskSpace> disk;
    // None by default: the sampler then sums the processes' counters.
    std::optional<std::uint64_t> diskBytes;

    std::optional<platform::MemoryStatus> memoryStatus() override { return memory; }
    std::optional<platform::DiskSpace> systemDiskSpace() override { return disk; }
    std::optional<std::uint64_t> diskTransferBytes() override { return diskBytes; }
};

struct Shell : platform::ShellServices
{
    std::mutex mutex;
    // "program argument..." per run.
    std::vector<std::string> ranCommands;
    std::vector<std::chrono::milliseconds> ranWaits;
    // Called with the mutex held. It must not call back into this fake or lock the mutex, which is
    // not recursive; the thread would block on itself.
    std::function<platform::RunOutcome(const platform::Command &)> onRun = [](const platform::Command &) {
        return platform::RunOutcome::Succeeded;
    };
    bool recycleEmptied = true;
    int recycleCalls = 0;

    platform::RunOutcome runHidden(const platform::Command &command, std::chrono::milliseconds wait) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::string line = command.program;
        // Joined with single spaces and no quoting, so the arguments "a b" and "a", "b" leave the
        // same line in ranCommands.
        for (const std::string &argument : command.arguments)
            line += " " + argument;
        // Recorded before onRun answers, so a run scripted to fail is listed too. Both vectors
        // grow together under one lock, so ranWaits[i] belongs to ranCommands[i].
        ranCommands.push_back(line);
        ranWaits.push_back(wait);
        return onRun(command);
    }
    bool emptyRecycleBin() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counts the request even when recycleEmptied makes it fail.
        ++recycleCalls;
        return recycleEmptied;
    }
};

// Network tasks answered from a table the test fills; a task missing from it
// is not available.
struct NetworkMaintenance : platform::NetworkMaintenanceServices
{
    std::mutex mutex;
    std::map<platform::NetworkTask, platform::MaintenanceCommand> commands;

    // The commands Windows runs.
    static NetworkMaintenance windowsCommands()
    {
        NetworkMaintenance fake;
        fake.commands[platform::NetworkTask::FlushDns] = {{"ipconfig", {"/flushdns"}}, false};
        fake.commands[platform::NetworkTask::RenewAddress] = {{"ipconfig", {"/renew"}}, false};
        fake.commands[platform::NetworkTask::ResetStack] = {{"netsh", {"winsock", "reset"}}, true};
        return fake;
    }
    NetworkMaintenance() = default;
    // Written by hand because a mutex can't be moved: the new object takes the commands and starts
    // with a mutex of its own. The source is not locked, so move a fake only before other threads
    // use it. windowsCommands() needs this to return by value, and declaring it is why the default
    // constructor has to be spelled out.
    NetworkMaintenance(NetworkMaintenance &&other) : commands(std::move(other.commands)) {}

    std::optional<platform::MaintenanceCommand> command(platform::NetworkTask task) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = commands.find(task);
        if (it == commands.end())
            return std::nullopt;
        return it->second;
    }
};

// Opens nothing: choices come from the test, and each launch's first word is
// recorded and answered by onOpen (true: it started).
struct Desktop : platform::DesktopServices
{
    std::mutex mutex;
    std::map<platform::OpenTarget, platform::OpenChoice> choices;
    std::vector<platform::NativeString> opened;
    std::vector<std::filesystem::path> folderChoices;
    // Runs under the mutex, once per launch, so it must not call back into this fake.
    std::function<bool(const platform::NativeString &)> onOpen = [](const platform::NativeString &) { return true; };
    platform::SystemVocabulary words{"C:", true};
    // A folder opens as the launch folderOpener + folder, named folderTool;
    // by default as the shell's open verb would take it.
    std::vector<std::string> folderOpener;
    std::string folderTool;
    int chooseCalls = 0;

    // Choices as Windows makes them: the shell's own pages.
    static platform::OpenChoice targets(std::initializer_list<const char *> uris)
    {
        platform::OpenChoice choice;
        // Each string becomes a launch of its own with a single word, in the order given. Going
        // through path turns the narrow text into the platform's native string type.
        for (const char *uri : uris)
            choice.launches.push_back({std::filesystem::path(uri).native()});
        return choice;
    }
    void useWindowsChoices(const std::string &prefetchFolder)
    {
        choices[platform::OpenTarget::StorageSettings] = targets({"ms-settings:storagesense"});
        choices[platform::OpenTarget::PrefetchFolder] = targets({prefetchFolder.c_str()});
        choices[platform::OpenTarget::StartupSettings] = targets({"ms-settings:startupapps"});
        choices[platform::OpenTarget::SecuritySettings] = targets({"windowsdefender:"});
        // Two launches in one choice: open() tries both and succeeds if either starts.
        choices[platform::OpenTarget::BrowserClearData] =
            targets({"msedge://settings/clearBrowserData", "chrome://settings/clearBrowserData"});
    }

    platform::OpenChoice choose(platform::OpenTarget target) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++chooseCalls;
        auto it = choices.find(target);
        // A target the test did not list gets a default-made choice rather than an error.
        return it == choices.end() ? platform::OpenChoice{} : it->second;
    }
    platform::OpenChoice chooseFolder(const std::filesystem::path &folder) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        folderChoices.push_back(folder);
        platform::OpenChoice choice;
        std::vector<platform::NativeString> launch;
        for (const std::string &word : folderOpener)
            launch.push_back(std::filesystem::path(word).native());
        // The folder is the last word. With folderOpener {"opener", "-n"} and folder /tmp/a the
        // launch is opener, -n, /tmp/a, and open() records "opener"; with no folderOpener the
        // folder is the first word and is what gets recorded.
        launch.push_back(folder.native());
        choice.launches.push_back(std::move(launch));
        choice.tool = folderTool;
        return choice;
    }
    platform::OpenOutcome open(const platform::OpenChoice &choice) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Nothing is recorded and onOpen is not asked when the choice is unavailable;
        // targetMissing alone decides which of the two outcomes is reported.
        if (!choice.available())
            return choice.targetMissing ? platform::OpenOutcome::Failed : platform::OpenOutcome::NotAvailableHere;
        bool any = false;
        for (const auto &launch : choice.launches) {
            opened.push_back(launch.front());
            // onOpen stands on the left so it is asked for each launch, even after one has
            // started. The other way round, || would skip the rest. A launch needs at least one
            // word, as front() is taken from it.
            any = onOpen(launch.front()) || any;
        }
        return any ? platform::OpenOutcome::Opened : platform::OpenOutcome::Failed;
    }
    platform::SystemVocabulary vocabulary() override { return words; }
};

// Records every removal and deletes nothing; comparablePath is the real one so
// the guards see true paths.
struct FileSystem : platform::FileSystemServices
{
    std::mutex mutex;
    std::vector<std::filesystem::path> removals;
    int sessions = 0;
    std::function<platform::RemovalOutcome(const std::filesystem::path &)> onRemove =
        [](const std::filesystem::path &) { return platform::RemovalOutcome{1, true}; };

    std::unique_ptr<platform::RemovalSession> beginRemoval() override
    {
        // Holds no records of its own: removals from all sessions go to the owner's one list, in
        // the order they take its lock. The owner has to outlive the session.
        struct Session : platform::RemovalSession
        {
            FileSystem *owner = nullptr;
            platform::RemovalOutcome removeTree(const std::filesystem::path &entry) noexcept override
            {
                std::lock_guard<std::mutex> lock(owner->mutex);
                owner->removals.push_back(entry);
                // Runs under the owner's mutex and inside a noexcept method, so an onRemove that
                // throws ends the program, and one that begins another removal blocks on itself.
                return owner->onRemove(entry);
            }
        };
        std::lock_guard<std::mutex> lock(mutex);
        ++sessions;
        auto session = std::make_unique<Session>();
        session->owner = this;
        return session;
    }
    std::optional<std::filesystem::path> comparablePath(const std::filesystem::path &path) override
    {
        // Asks the native service directly; going through the installed one would lead back here
        // while this fake is installed.
        return platform::nativeService<platform::FileSystemServices>().comparablePath(path);
    }
    // The real answer, plus these folders, compared in comparable form.
    std::vector<std::filesystem::path> mountRoots;
    bool isMountRoot(const std::filesystem::path &folder) override
    {
        // Reads mountRoots without the mutex, so fill it before other threads use the fake. A
        // folder not listed still gets the native answer.
        for (const std::filesystem::path &root : mountRoots) {
            if (comparablePath(root) == comparablePath(folder))
                return true;
        }
        return platform::nativeService<platform::FileSystemServices>().isMountRoot(folder);
    }
};

// One scripted process; every reading may be made to fail.
struct FakeProcess
{
    std::uint32_t pid = 0;
    std::string name;
    // When false the process is still listed, but openForQuery returns null and endProcess
    // refuses.
    bool openable = true;
    std::optional<std::uint64_t> cpuTime = 0; // microseconds
    std::optional<std::uint64_t> workingSet = 0;
    std::optional<std::uint64_t> ioBytes = 0;
    std::optional<std::uint64_t> startTime = 1;
    // Cleared by endProcess. The entry stays in the table but is no longer listed or found, so a
    // later entry may reuse its pid.
    bool alive = true;
    platform::ProcessState state = platform::ProcessState::Unknown;
    std::optional<platform::ProcessDetails> details = platform::ProcessDetails{};
};

struct Processes : platform::ProcessServices
{
    std::mutex mutex;
    std::size_t detailReads = 0;
    bool listFails = false;
    std::vector<FakeProcess> table;
    std::optional<platform::SystemTimes> times = platform::SystemTimes{};
    std::optional<std::vector<platform::ProcessorTimes>> processors;
    std::uint64_t tick = 1000;
    std::vector<std::uint32_t> terminated;
    std::vector<std::uint32_t> endGraces;

    // Expects the caller to hold the mutex, and takes no lock because openForQuery and endProcess
    // already have it. The pointer goes into table, so it is good only until the table changes
    // size.
    FakeProcess *find(std::uint32_t pid)
    {
        for (auto &p : table)
            if (p.pid == pid && p.alive)
                return &p;
        return nullptr;
    }

    std::optional<std::vector<platform::ProcessEntry>> listProcesses() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A failed listing is an empty optional, distinct from an empty vector, which means that
        // no process is alive.
        if (listFails)
            return std::nullopt;
        std::vector<platform::ProcessEntry> out;
        for (const auto &p : table)
            if (p.alive)
                out.push_back({p.pid, p.name});
        return out;
    }

    std::unique_ptr<platform::ProcessQuery> openForQuery(std::uint32_t pid) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        FakeProcess *p = find(pid);
        if (!p || !p->openable)
            return nullptr;
        struct Query : platform::ProcessQuery
        {
            // A copy taken when the query was opened. Later edits to the table, or ending the
            // process, don't change what an open query reports; a new query is needed to see them.
            FakeProcess snapshot;
            std::optional<std::chrono::microseconds> cpuTime() override
            {
                if (!snapshot.cpuTime)
                    return std::nullopt;
                return std::chrono::microseconds(static_cast<std::int64_t>(*snapshot.cpuTime));
            }
            std::optional<std::uint64_t> workingSetBytes() override { return snapshot.workingSet; }
            std::optional<std::uint64_t> ioBytes() override { return snapshot.ioBytes; }
            std::optional<std::uint64_t> startTime() override { return snapshot.startTime; }
            platform::ProcessState state() override { return snapshot.state; }
            std::optional<platform::ProcessDetails> details() override
            {
                // The snapshot belongs to this query, but detailReads is shared by all queries of
                // the fake, hence the owner's lock.
                std::lock_guard<std::mutex> lock(owner->mutex);
                ++owner->detailReads;
                return snapshot.details;
            }
            Processes *owner = nullptr;
        };
        auto q = std::make_unique<Query>();
        q->snapshot = *p;
        q->owner = this;
        return q;
    }

    // Ends at once, whatever the grace; endGraces records the grace of each call.
    platform::EndResult endProcess(std::uint32_t pid, std::uint64_t startTime, std::uint32_t graceMs) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        endGraces.push_back(graceMs);
        FakeProcess *p = find(pid);
        // Checked before the start time, so an unknown, ended or unopenable process is refused
        // whatever start time is passed. The grace has been recorded by then, so endGraces can be
        // longer than terminated.
        if (!p || !p->openable || !p->startTime)
            return platform::EndResult::Refused;
        // Guards against a reused pid: if the table has pid 7 started at 5 and the caller passes
        // 4, nothing is ended.
        if (*p->startTime != startTime)
            return platform::EndResult::NotSameProcess;
        p->alive = false;
        terminated.push_back(pid);
        return platform::EndResult::Ended;
    }

    std::optional<platform::SystemTimes> systemTimes() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return times;
    }
    std::optional<std::vector<platform::ProcessorTimes>> processorTimes() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return processors;
    }
    std::uint64_t tickCountMs() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Stands still until the test changes tick; no real time passes here.
        return tick;
    }
};

// Records every sound request and plays nothing.
struct Sound : platform::SoundServices
{
    // "stop" and "media <path>", in order.
    std::vector<std::wstring> mediaCalls;
    std::vector<std::wstring> played;
    int beeps = 0;
    platform::BeepResult beepResult = platform::BeepResult::Beeped;
    std::function<platform::SoundOutcome(const std::wstring &)> onMedia = [](const std::wstring &) {
        return platform::SoundOutcome::Started;
    };

    void stopMedia() override { mediaCalls.push_back(L"stop"); }
    platform::SoundOutcome playMedia(const std::wstring &path) override
    {
        // Noted before onMedia answers, so a file that fails to start is listed as well.
        mediaCalls.push_back(L"media " + path);
        return onMedia(path);
    }
    platform::SoundOutcome playSoundFile(const std::wstring &path) override
    {
        played.push_back(path);
        return platform::SoundOutcome::Started;
    }
    platform::BeepResult messageBeep() override
    {
        ++beeps;
        return beepResult;
    }
};

// The default-route adapter as the test sets it; echoes are answered by onEcho
// and recorded with the thread that sent them. Nothing touches the network.
struct Network : platform::NetworkServices
{
    std::mutex mutex;
    std::optional<platform::NetworkAdapter> adapter;
    std::map<std::string, platform::ByteCounters> counters;
    // By default no echo is answered.
    std::function<std::optional<std::chrono::microseconds>(const platform::IpAddress &)> onEcho =
        [](const platform::IpAddress &) { return std::optional<std::chrono::microseconds>{}; };
    std::vector<platform::IpAddress> echoTargets;
    std::vector<std::uint32_t> echoTimeouts;
    std::vector<std::thread::id> echoThreads;

    std::optional<platform::NetworkAdapter> defaultRouteAdapter() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return adapter;
    }
    std::optional<platform::ByteCounters> byteCounters(const std::string &adapterId) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = counters.find(adapterId);
        if (it == counters.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<std::chrono::microseconds> echo(const platform::IpAddress &target, std::uint32_t timeoutMs) override
    {
        std::function<std::optional<std::chrono::microseconds>(const platform::IpAddress &)> answer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            echoTargets.push_back(target);
            echoTimeouts.push_back(timeoutMs);
            echoThreads.push_back(std::this_thread::get_id());
            // Copied under the lock and called after it is released, so an answer that blocks
            // holds up neither echoCount() nor other echoes. It follows that onEcho may run on
            // several threads at once.
            answer = onEcho;
        }
        return answer(target);
    }
    std::size_t echoCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Includes echoes still waiting for their answer, as the target is recorded first.
        return echoTargets.size();
    }
};

struct Startup : platform::StartupServices
{
    std::mutex mutex;
    std::vector<platform::StartupEntry> entries;
    // Counted when a read begins, finishedReads when it is about to answer. While one read waits
    // in onRead, reads is 1 and finishedReads 0.
    int reads = 0;
    int finishedReads = 0;
    // Runs in every read before it answers, on the reading thread.
    std::function<void()> onRead;

    std::vector<platform::StartupEntry> startupEntries() override
    {
        std::function<void()> during;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++reads;
            during = onRead;
        }
        // Called with the mutex free, so the hook may block or take the lock itself. The entries
        // are copied only afterwards, so changes it makes to them show in this same read.
        if (during)
            during();
        std::lock_guard<std::mutex> lock(mutex);
        ++finishedReads;
        return entries;
    }
};

// Installs whichever fakes a test hands over, for the scope of the object.
template <class Interface>
using Installed = platform::ScopedServiceOverride<Interface>;

// What a main window reads of the machine at once: its processes, network and
// start-up entries, all faked for as long as the object lives.
struct WindowMachine
{
    // Each fake is declared before its guard, and the order matters: members are built from the
    // top and destroyed from the bottom, so a guard never outlives the fake it installs.
    Processes processes;
    Installed<platform::ProcessServices> processGuard{processes};
    Network network;
    Installed<platform::NetworkServices> networkGuard{network};
    Startup startupEntries;
    Installed<platform::StartupServices> startupGuard{startupEntries};
};

} // namespace fake
