/*
 * Turns a target or a folder into launch strings and hands them to the shell's "open" verb. The
 * work has two steps: choose() and chooseFolder() only build an OpenChoice, and open() later runs
 * the launches in it and folds their results into one outcome. The single instance keeps no state
 * between calls.
 */
#include "platform/desktop.h"
#include "platform/windows/windows_directory.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {
namespace {

// ShellExecute's documented success threshold.
constexpr INT_PTR kOpenedAbove = 32;

// Each string becomes a launch of its own with one element. The text is copied here, so a caller
// may pass a pointer into a temporary string.
OpenChoice targets(std::initializer_list<const wchar_t *> uris)
{
    OpenChoice choice;
    for (const wchar_t *uri : uris)
        choice.launches.push_back({uri});
    return choice;
}

class WindowsDesktop final : public DesktopServices
{
public:
    OpenChoice choose(OpenTarget target) override
    {
        switch (target) {
        case OpenTarget::StorageSettings:
            return targets({L"ms-settings:storagesense"});
        case OpenTarget::PrefetchFolder:
            if (std::optional<std::wstring> windows = win::windowsDirectory())
                return targets({(*windows + L"\\Prefetch").c_str()});
            break;
        case OpenTarget::StartupSettings:
            return targets({L"ms-settings:startupapps"});
        case OpenTarget::SecuritySettings:
            return targets({L"windowsdefender:"});
        case OpenTarget::BrowserClearData:
            // Both are always tried; either browser may be missing.
            return targets({L"msedge://settings/clearBrowserData", L"chrome://settings/clearBrowserData"});
        }
        // Also reached when the Windows directory cannot be read. For a choice that is not
        // available, targetMissing makes open() answer Failed instead of NotAvailableHere.
        OpenChoice missing;
        missing.targetMissing = true;
        return missing;
    }

    OpenChoice chooseFolder(const std::filesystem::path &folder) override
    {
        OpenChoice choice;
        choice.launches.push_back({folder.native()});
        return choice;
    }

    OpenOutcome open(const OpenChoice &choice) override
    {
        if (!choice.available())
            return choice.targetMissing ? OpenOutcome::Failed : OpenOutcome::NotAvailableHere;
        bool opened = false;
        for (const std::vector<NativeString> &launch : choice.launches) {
            if (launch.empty())
                continue;
            const HINSTANCE result =
                ShellExecuteW(nullptr, L"open", launch.front().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            // ShellExecuteW returns a status number typed as a handle, hence the integer
            // comparison. One success is enough: results 42 and then 2 leave opened true.
            opened = reinterpret_cast<INT_PTR>(result) > kOpenedAbove || opened;
        }
        return opened ? OpenOutcome::Opened : OpenOutcome::Failed;
    }

    SystemVocabulary vocabulary() override { return {"C:", true}; }
};

} // namespace

template <>
DesktopServices &nativeService<DesktopServices>()
{
    static WindowsDesktop instance;
    return instance;
}

} // namespace platform
