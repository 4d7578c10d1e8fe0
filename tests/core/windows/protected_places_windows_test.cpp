// The system's own places as the real Windows environment names them (under
// Wine, those of its prefix) are never a temp folder; its Temp folder is.
// Removals are only recorded, so a failing guard shows up as attempts.

#include "core/optimizer_core.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::optional<fs::path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = fs::path(path);
    CoTaskMemFree(path);
    return folder;
}

// The fake's variables, the system's protected places.
struct RealPlaces : fake::Environment
{
    platform::ProtectedPlaces protectedPlaces() override
    {
        return platform::nativeService<platform::EnvironmentServices>().protectedPlaces();
    }
};

TEST(WindowsProtectedPlaces, SystemPlacesAreSkippedAndItsTempFolderIsWalked)
{
    fake::FileSystem files;
    fake::Installed<platform::FileSystemServices> guard(files);
    auto &system = platform::nativeService<platform::EnvironmentServices>();
    wchar_t windowsBuffer[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windowsBuffer, MAX_PATH), 0u);
    const std::optional<std::wstring> windows = std::wstring(windowsBuffer);
    // The system's temp folder is the Windows directory's Temp.
    const std::optional<fs::path> systemTemp = system.systemTempFolder();
    ASSERT_TRUE(systemTemp);
    EXPECT_EQ(systemTemp->wstring(), *windows + L"\\Temp");

    std::vector<fs::path> places{L"C:\\", *windows, fs::path(*windows) / L"system32"};
    for (const KNOWNFOLDERID *id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramData,
                                    &FOLDERID_UserProfiles, &FOLDERID_Profile, &FOLDERID_Public}) {
        if (std::optional<fs::path> folder = knownFolder(*id))
            places.push_back(*folder);
    }
    if (std::optional<fs::path> profile = system.homeDirectory())
        places.push_back(*profile);

    std::set<std::wstring> tried;
    for (const fs::path &place : places) {
        std::error_code ec;
        if (!fs::is_directory(place, ec) || !tried.insert(place.wstring()).second)
            continue;
        SCOPED_TRACE(place.string());
        RealPlaces real;
        real.variables[L"TEMP"] = place.wstring();
        fake::Installed<platform::EnvironmentServices> envGuard(real);

        const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

        EXPECT_EQ(result.skippedRoots, std::vector<fs::path>{place});
        EXPECT_TRUE(files.removals.empty());
    }

    // The Windows Temp folder, reached through the Windows directory.
    RealPlaces real;
    real.systemTemp = *systemTemp;
    fake::Installed<platform::EnvironmentServices> envGuard(real);
    const fs::path windowsTemp = fs::path(*windows) / L"Temp";
    fs::create_directories(windowsTemp);
    const fs::path marker = windowsTemp / L"veyra-walk-marker.tmp";
    CloseHandle(CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();

    EXPECT_TRUE(result.skippedRoots.empty());
    EXPECT_NE(std::find(files.removals.begin(), files.removals.end(), marker), files.removals.end());
    DeleteFileW(marker.c_str());
}

} // namespace
