/*
 * Answers where the user's, the temporary and the system's folders lie, from environment
 * variables, known folders and the registry's profile list. protectedPlaces() merges these
 * overlapping sources, so one folder may be listed several times, and a source that fails adds
 * nothing while the others still count. win::windowsDirectory(), defined here, also serves the
 * desktop backend.
 */
#include "platform/environment.h"
#include "platform/windows/windows_directory.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <iterator>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Counted in wide characters; the registry call in expandedValue() wants bytes, so it gets 32767 *
// 2 = 65534.
constexpr DWORD kVariableBuffer = 32767;
constexpr UINT kWindowsDirBuffer = 260;
constexpr const wchar_t *kProfileList = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// KF_FLAG_DONT_VERIFY yields the path even when the folder does not exist. The returned string
// belongs to the caller and is freed on failure too, where CoTaskMemFree accepts null.
std::optional<fs::path> knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::optional<fs::path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path && *path)
        folder = fs::path(path);
    CoTaskMemFree(path);
    return folder;
}

// Reads a registry string as a path, with variables such as %SystemDrive% expanded. A null subKey
// reads the value from key itself. Missing, unreadable and empty values all give nullopt.
// RegGetValueW guarantees the terminating null that building the path relies on.
std::optional<fs::path> expandedValue(HKEY key, const wchar_t *subKey, const wchar_t *name)
{
    std::vector<wchar_t> buffer(kVariableBuffer);
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    // RRF_RT_REG_EXPAND_SZ alone leaves the expansion to the system.
    if (RegGetValueW(key, subKey, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, buffer.data(), &size)
            != ERROR_SUCCESS
        || buffer[0] == L'\0')
        return std::nullopt;
    return fs::path(buffer.data());
}

// Every profile the system knows, wherever it lives, and the default and
// public ones.
void addProfiles(std::vector<fs::path> &homes)
{
    HKEY list = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileList, 0, KEY_READ, &list) != ERROR_SUCCESS)
        return;
    for (const wchar_t *value : {L"ProfilesDirectory", L"Default", L"Public"}) {
        if (std::optional<fs::path> folder = expandedValue(list, nullptr, value))
            homes.push_back(std::move(*folder));
    }
    for (DWORD i = 0;; ++i) {
        wchar_t sid[256];
        // Reset on every turn, because RegEnumKeyExW overwrites it with the length of the name it
        // returned.
        DWORD length = static_cast<DWORD>(std::size(sid));
        if (RegEnumKeyExW(list, i, sid, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (std::optional<fs::path> folder = expandedValue(list, sid, L"ProfileImagePath"))
            homes.push_back(std::move(*folder));
    }
    RegCloseKey(list);
}

// Folders in the Users folder are profiles or their leftovers.
void addFoldersIn(const fs::path &users, std::vector<fs::path> &homes)
{
    std::error_code ec;
    for (fs::directory_iterator it(users, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        // A failure here sets ec too, but increment(ec) clears it again before the loop test. So
        // an entry that cannot be examined is skipped, and only a failed step of the iteration
        // ends the loop.
        if (it->is_directory(ec))
            homes.push_back(it->path());
    }
}

class WindowsEnvironment final : public EnvironmentServices
{
public:
    // An unset, an empty and an oversized variable all come back as an empty string, which
    // homeDirectory() and userTempFolder() turn into nullopt.
    std::wstring variable(const std::wstring &name) override
    {
        std::vector<wchar_t> buffer(kVariableBuffer);
        const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer.data(), kVariableBuffer);
        // A value that does not fit reports the size it needs, which is at least the buffer size.
        if (length < 1 || length >= kVariableBuffer)
            return {};
        return std::wstring(buffer.data(), length);
    }

    // Built from the Windows directory and not from TEMP, which names the user's own folder.
    std::optional<fs::path> systemTempFolder() override
    {
        if (std::optional<std::wstring> windows = win::windowsDirectory())
            return fs::path(*windows + L"\\Temp");
        return std::nullopt;
    }

    std::optional<fs::path> homeDirectory() override
    {
        std::wstring profile = variable(L"USERPROFILE");
        if (profile.empty())
            return std::nullopt;
        return fs::path(profile);
    }

    std::optional<fs::path> userTempFolder() override
    {
        std::wstring temp = variable(L"TEMP");
        if (temp.empty())
            return std::nullopt;
        return fs::path(std::move(temp));
    }

    ProtectedPlaces protectedPlaces() override
    {
        ProtectedPlaces places;
        if (std::optional<fs::path> home = homeDirectory())
            places.homes.push_back(std::move(*home));
        for (const KNOWNFOLDERID *id : {&FOLDERID_Profile, &FOLDERID_UserProfiles, &FOLDERID_Public}) {
            if (std::optional<fs::path> folder = knownFolder(*id))
                places.homes.push_back(std::move(*folder));
        }
        addProfiles(places.homes);
        // The Users folder itself was added above as a known folder; this adds its children,
        // including those that have no entry in the profile list.
        if (std::optional<fs::path> users = knownFolder(FOLDERID_UserProfiles))
            addFoldersIn(*users, places.homes);

        // The Windows directory is asked for here and again as FOLDERID_Windows below, so either
        // answer is enough to list it.
        if (std::optional<std::wstring> windows = win::windowsDirectory()) {
            places.systemFolders.emplace_back(*windows);
            places.tempFolders.push_back(fs::path(*windows) / L"Temp");
        }
        for (const KNOWNFOLDERID *id :
             {&FOLDERID_Windows, &FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramData}) {
            if (std::optional<fs::path> folder = knownFolder(*id))
                places.systemFolders.push_back(std::move(*folder));
        }
        return places;
    }
};

} // namespace

// On success the length leaves out the terminating null, so "C:\Windows" gives 10. A buffer that
// is too small gives the size needed instead, which is why 260 or more is refused.
std::optional<std::wstring> win::windowsDirectory()
{
    wchar_t buffer[kWindowsDirBuffer] = {};
    const UINT length = GetWindowsDirectoryW(buffer, kWindowsDirBuffer);
    if (length == 0 || length >= kWindowsDirBuffer)
        return std::nullopt;
    return std::wstring(buffer, length);
}

template <>
EnvironmentServices &nativeService<EnvironmentServices>()
{
    static WindowsEnvironment instance;
    return instance;
}

} // namespace platform
