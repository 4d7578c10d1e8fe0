#include "core/optimizer_core.h"

#include "platform/environment.h"
#include "platform/filesystem.h"
#include "platform/memory_disk.h"
#include "platform/shell.h"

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
    std::lock_guard<std::mutex> lock(g_toastMutex);
    if (g_toastCb)
        g_toastCb(title, text, running, success);
}

std::wstring getEnvW(const wchar_t *name) { return platform::environment().variable(name); }

std::optional<std::wstring> windowsDirectory()
{
    std::optional<std::wstring> dir = platform::environment().windowsDirectory();
    if (dir && dir->empty())
        return std::nullopt;
    return dir;
}

bool runHiddenCommand(const std::wstring &commandLine, std::uint32_t timeoutMs)
{
    const platform::HiddenRunResult run = platform::shell().runHidden(commandLine, timeoutMs);
    return run.started && run.exitCode == 0;
}

bool shellOpen(const std::wstring &target) { return platform::shell().shellOpen(target) > 32; }

// ---- cleaning ----------------------------------------------------------

struct ProtectedPlaces
{
    std::optional<fs::path> home;
    std::optional<fs::path> windows;
};

ProtectedPlaces protectedPlaces(platform::FileSystemServices &files)
{
    ProtectedPlaces places;
    if (std::optional<fs::path> home = platform::environment().homeDirectory(); home && !home->empty())
        places.home = files.comparablePath(*home);
    if (std::optional<std::wstring> windows = windowsDirectory())
        places.windows = files.comparablePath(platform::pathFromWide(*windows));
    return places;
}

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
    if (!path.has_relative_path())
        return true;
    const fs::path::string_type &name = path.root_name().native();
    if (name.size() > 2 && isSeparator(name[0]) && isSeparator(name[1])) {
        const fs::path rest = path.relative_path();
        return std::distance(rest.begin(), rest.end()) <= 1;
    }
    return false;
}

bool isDangerousRoot(const fs::path &root, const ProtectedPlaces &places)
{
    return isVolumeRoot(root) || (places.home && isSameOrAncestor(root, *places.home))
        || (places.windows && isSameOrAncestor(root, *places.windows));
}

std::vector<std::wstring> tempRoots()
{
    std::vector<std::wstring> roots;
    if (std::wstring temp = getEnvW(L"TEMP"); !temp.empty())
        roots.push_back(std::move(temp));
    if (std::optional<std::wstring> windows = windowsDirectory())
        roots.push_back(*windows + L"\\Temp");
    return roots;
}

class TempCleaner
{
public:
    explicit TempCleaner(CleanTempResult &result)
        : m_files(platform::fileSystem()), m_places(protectedPlaces(m_files)), m_result(result)
    {
    }

    void cleanRoot(const std::wstring &rootText)
    {
        const fs::path root = platform::pathFromWide(rootText);
        if (!fs::exists(fs::status(root)))
            return;
        const std::optional<fs::path> comparable = m_files.comparablePath(root);
        if (!comparable)
            return;
        if (isDangerousRoot(*comparable, m_places)) {
            m_result.skippedRoots.push_back(rootText);
            return;
        }
        if (!m_session)
            m_session = m_files.beginRemoval();

        std::error_code ec;
        fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        const fs::directory_iterator end;
        while (!ec && it != end) {
            try {
                const platform::RemovalOutcome outcome = m_session->removeTree(it->path());
                if (outcome.complete && outcome.removedObjects > 0)
                    ++m_result.deletedCount;
            } catch (...) {
                // this entry stays; the next one may still go
            }
            it.increment(ec);
        }
    }

private:
    platform::FileSystemServices &m_files;
    const ProtectedPlaces m_places;
    CleanTempResult &m_result;
    std::unique_ptr<platform::RemovalSession> m_session;
};

} // namespace

void setToastCallback(ToastCallback callback)
{
    std::lock_guard<std::mutex> lock(g_toastMutex);
    g_toastCb = std::move(callback);
}

CleanTempResult cleanTemp()
{
    Notify("Clean Temp", "Running...", true, true);
    CleanTempResult result;
    try {
        TempCleaner cleaner(result);
        for (const std::wstring &root : tempRoots()) {
            try {
                cleaner.cleanRoot(root);
            } catch (...) {
                // abandon this root only
            }
        }
    } catch (...) {
        // nothing more can be cleaned; the count so far stands
    }
    Notify("Clean Temp", "Done", false, true);
    return result;
}

bool emptyRecycleBin()
{
    Notify("Recycle Bin", "Running...", true, true);
    const bool ok = platform::shell().emptyRecycleBin() >= 0;
    Notify("Recycle Bin", ok ? "Done" : "Failed", false, ok);
    return ok;
}

bool flushDns()
{
    Notify("Flush DNS", "Running...", true, true);
    const bool ok = runHiddenCommand(L"ipconfig /flushdns", 9000);
    Notify("Flush DNS", ok ? "Done" : "Failed", false, ok);
    return ok;
}

bool renewIp() { return runHiddenCommand(L"ipconfig /renew", 15000); }

bool resetWinsock() { return runHiddenCommand(L"netsh winsock reset", 15000); }

bool openStorageSense() { return shellOpen(L"ms-settings:storagesense"); }

bool openTempFolder()
{
    const std::wstring temp = getEnvW(L"TEMP");
    return !temp.empty() && shellOpen(temp);
}

bool openPrefetchFolder()
{
    const std::optional<std::wstring> windows = windowsDirectory();
    return windows && shellOpen(*windows + L"\\Prefetch");
}

bool openStartupAppsSettings() { return shellOpen(L"ms-settings:startupapps"); }

bool openWindowsSecurity() { return shellOpen(L"windowsdefender:"); }

bool openBrowserClearCachePages()
{
    const bool edge = shellOpen(L"msedge://settings/clearBrowserData");
    const bool chrome = shellOpen(L"chrome://settings/clearBrowserData");
    return edge || chrome;
}

MemoryPressureInfo getMemoryPressureInfo()
{
    MemoryPressureInfo info;
    if (const std::optional<platform::MemoryStatus> status = platform::memoryDisk().memoryStatus()) {
        info.totalPhys = status->totalPhys;
        info.availPhys = status->availPhys;
        info.memoryLoad = status->memoryLoad;
    }
    return info;
}

} // namespace OptimizerCore
