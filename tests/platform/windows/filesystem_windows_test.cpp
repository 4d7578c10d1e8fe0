// The Windows removal under Wine: what Wine does faithfully runs for real;
// mounted-volume folders, which Wine cannot make (SetVolumeMountPointW is not
// implemented there), are declared by a stand-in for the volume manager.

#include "platform/windows/filesystem_windows.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::win::VolumeMounts;
using platform::win::WindowsFileSystem;

void writeFile(const fs::path &path, const std::string &text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::wstring folded(std::wstring path)
{
    if (path.rfind(L"\\\\?\\", 0) == 0)
        path.erase(0, 4);
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    for (wchar_t &c : path)
        c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    return path;
}

// Volumes mounted on fixture folders: `listed` as the volume manager would
// list them when the removal starts, `seen` as the walk meets them.
class DeclaredMounts final : public VolumeMounts
{
public:
    std::vector<fs::path> listed;
    std::vector<fs::path> seen;

    std::vector<std::wstring> mountedFolders() override
    {
        std::vector<std::wstring> out;
        for (const fs::path &folder : listed)
            out.push_back(folder.wstring() + L"\\");
        return out;
    }
    bool isMountedFolder(const std::wstring &path, DWORD, DWORD) override
    {
        for (const fs::path &folder : seen) {
            if (folded(folder.wstring()) == folded(path))
                return true;
        }
        return false;
    }
};

std::vector<platform::RemovalOutcome> removeEach(platform::FileSystemServices &files, const std::vector<fs::path> &entries)
{
    std::unique_ptr<platform::RemovalSession> session = files.beginRemoval();
    std::vector<platform::RemovalOutcome> outcomes;
    for (const fs::path &entry : entries)
        outcomes.push_back(session->removeTree(entry));
    return outcomes;
}

TEST(WindowsRemoval, MountedVolumeFoldersAreNeverEntered)
{
    wintest::FixtureDir dir(L"mounted");
    const fs::path temp = dir.path();
    writeFile(temp / "plain.txt");
    writeFile(temp / "plain-dir" / "x.txt");
    writeFile(temp / "mnt" / "on-volume.txt", "volume");
    writeFile(temp / "holder" / "own.txt", "held");
    writeFile(temp / "holder" / "deep" / "mnt" / "on-volume.txt", "volume");
    writeFile(temp / "late" / "own.txt");
    writeFile(temp / "late" / "deep" / "mnt" / "on-volume.txt", "volume");
    auto mounts = std::make_shared<DeclaredMounts>();
    mounts->listed = {temp / "mnt", temp / "holder" / "deep" / "mnt"};
    // Mounted after the removal looked at the volumes: only the walk sees it.
    mounts->seen = {temp / "mnt", temp / "holder" / "deep" / "mnt", temp / "late" / "deep" / "mnt"};
    WindowsFileSystem files(mounts);

    const std::vector<platform::RemovalOutcome> outcomes =
        removeEach(files, {temp / "plain.txt", temp / "plain-dir", temp / "mnt", temp / "holder", temp / "late"});

    EXPECT_TRUE(outcomes[0].complete);
    EXPECT_TRUE(outcomes[1].complete);
    for (std::size_t i = 2; i < outcomes.size(); ++i)
        EXPECT_FALSE(outcomes[i].complete) << i;
    EXPECT_TRUE(fs::exists(temp / "mnt" / "on-volume.txt"));
    EXPECT_TRUE(fs::exists(temp / "holder" / "deep" / "mnt" / "on-volume.txt"));
    EXPECT_TRUE(fs::exists(temp / "late" / "deep" / "mnt" / "on-volume.txt"));
    // Held whole by what was mounted when the removal began; emptied around a later mount.
    EXPECT_TRUE(fs::exists(temp / "holder" / "own.txt"));
    EXPECT_FALSE(fs::exists(temp / "late" / "own.txt"));
}

TEST(WindowsRemoval, MountRootsAreDrivesAndMountedFolders)
{
    wintest::FixtureDir dir(L"roots");
    fs::create_directories(dir.path() / "mnt");
    fs::create_directories(dir.path() / "plain");
    auto mounts = std::make_shared<DeclaredMounts>();
    mounts->listed = {dir.path() / "mnt"};
    WindowsFileSystem files(mounts);

    EXPECT_TRUE(files.isMountRoot(L"C:\\"));
    EXPECT_TRUE(files.isMountRoot(dir.path() / "mnt"));
    EXPECT_FALSE(files.isMountRoot(dir.path() / "plain"));
    EXPECT_FALSE(files.isMountRoot(dir.path()));
}

// The system's own answers where Wine has them: drives are listed, and a plain
// folder is no mounted volume.
TEST(WindowsRemoval, VolumeManagerListsDrivesAndKnowsPlainFolders)
{
    wintest::FixtureDir dir(L"volumes");
    VolumeMounts system;
    std::vector<std::wstring> folders = system.mountedFolders();
    for (std::wstring &folder : folders)
        folder = folded(folder);
    EXPECT_NE(std::find(folders.begin(), folders.end(), L"c:\\"), folders.end());
    EXPECT_FALSE(system.isMountedFolder(dir.path().wstring(), FILE_ATTRIBUTE_DIRECTORY, 0));
}

// Windows keeps what is in use by refusing to delete it; Wine does so for a
// running program and for a process's working folder (not for mapped files).
TEST(WindowsRemoval, RunningProgramAndWorkingFolderStay)
{
    wintest::FixtureDir dir(L"in-use");
    const fs::path program = dir.path() / "bin" / "copy.exe";
    fs::create_directories(program.parent_path());
    fs::copy_file(wintest::ownExecutable(), program);
    writeFile(dir.path() / "bin" / "notes.txt");
    writeFile(dir.path() / "work" / "notes.txt");
    std::optional<wintest::Child> running = wintest::Child::start(program, 20000);
    ASSERT_TRUE(running);

    std::wstring line = wintest::sleeperCommandLine(wintest::ownExecutable(), 20000);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    const std::wstring work = (dir.path() / "work").wstring();
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, work.c_str(),
                               &startup, &info));
    platform::win::Handle workingProcess(info.hProcess);
    platform::win::Handle workingThread(info.hThread);
    Sleep(500); // both have started

    const std::vector<platform::RemovalOutcome> outcomes =
        removeEach(platform::fileSystem(), {dir.path() / "bin", dir.path() / "work"});

    EXPECT_FALSE(outcomes[0].complete);
    EXPECT_FALSE(outcomes[1].complete);
    EXPECT_TRUE(fs::exists(program));
    EXPECT_FALSE(fs::exists(dir.path() / "bin" / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "work"));
    EXPECT_FALSE(fs::exists(dir.path() / "work" / "notes.txt"));

    TerminateProcess(workingProcess.get(), 99);
    WaitForSingleObject(workingProcess.get(), 5000);
}

} // namespace
