/*
 * Checks how autostart programs are read, in two layers: first the helpers that pick a program out
 * of a command line and a company out of a version resource, then the whole reader against real
 * Run values and shortcut files. The reader tests plant their data through guard objects, which
 * take it away again even when an ASSERT leaves the test early. Both guards report whether
 * planting worked, and the tests assert that before they read. Saving a shortcut needs COM, which
 * the fixture keeps open around the test body.
 */
#include "platform/startup.h"
#include "platform/windows/startup_windows.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <knownfolders.h>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kOwnCompany[] = "Veyra Test Works"; // startup_windows_test.rc

std::wstring unique(const std::wstring &stem)
{
    // The process id keeps runs at the same time from touching each other's values: "Veyra
    // Shortcut" in process 4242 becomes "Veyra Shortcut 4242".
    return stem + L" " + std::to_wstring(GetCurrentProcessId());
}

// A value the test writes into HKCU's Run key and deletes again.
class RunValue
{
public:
    RunValue(std::wstring name, const std::wstring &command) : m_name(std::move(name))
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        // The size is in bytes and includes the closing null: C:\x.exe has 8 characters, so (8 +
        // 1) * 2 = 18 bytes.
        m_written = RegSetValueExW(key, m_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    ~RunValue()
    {
        if (m_written)
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, m_name.c_str());
    }
    RunValue(const RunValue &) = delete;
    RunValue &operator=(const RunValue &) = delete;

    bool written() const { return m_written; }

private:
    std::wstring m_name;
    bool m_written = false;
};

// A shortcut the test saves and removes again.
class Shortcut
{
public:
    Shortcut(fs::path path, const fs::path &target) : m_path(std::move(path))
    {
        // COM must already be initialised on this thread. On any failure m_saved stays false, so
        // callers have to check saved().
        IShellLinkW *link = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void **>(&link))))
            return;
        IPersistFile *file = nullptr;
        // QueryInterface adds a reference of its own, so file and link are each released once.
        if (SUCCEEDED(link->SetPath(target.c_str())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            m_saved = SUCCEEDED(file->Save(m_path.c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    ~Shortcut()
    {
        // The error_code form keeps a failed removal from throwing out of the destructor, which
        // would end the whole test program.
        std::error_code ec;
        fs::remove(m_path, ec);
    }
    Shortcut(const Shortcut &) = delete;
    Shortcut &operator=(const Shortcut &) = delete;

    bool saved() const { return m_saved; }

private:
    fs::path m_path;
    bool m_saved = false;
};

// Opens a COM apartment for each test. Objects local to the test body are destroyed before
// TearDown, so their COM use ends before CoUninitialize.
class StartupWindowsReader : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

const platform::StartupEntry *findEntry(const std::vector<platform::StartupEntry> &entries, const std::wstring &name)
{
    // Entry names are UTF-8 while the tests build theirs as wide strings. The result points into
    // entries and is valid as long as that vector lives unchanged.
    const std::string wanted = wintest::utf8(name);
    for (const auto &entry : entries)
        if (entry.name == wanted)
            return &entry;
    return nullptr;
}

fs::path userStartupFolder()
{
    wchar_t *raw = nullptr;
    fs::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &raw)))
        folder = raw;
    // The buffer is to be freed whether or not the call succeeded, and CoTaskMemFree accepts null.
    // On failure the returned path is empty.
    CoTaskMemFree(raw);
    return folder;
}

} // namespace

TEST(StartupWindows, ExecutableOfCommand)
{
    wchar_t windowsDir[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windowsDir, MAX_PATH), 0u);
    const std::wstring windows = windowsDir;
    struct Case
    {
        std::wstring command;
        std::wstring program;
    };
    // A quoted program ends at its closing quote, or at the end of the text if there is none. An
    // unquoted one may hold blanks and ends after its extension, in either case of letters;
    // variables such as %SystemRoot% are expanded.
    const Case cases[] = {
        {L"\"C:\\Program Files\\App\\app.exe\" --minimized", L"C:\\Program Files\\App\\app.exe"},
        {L"  C:\\Program Files\\App\\App.EXE --tray", L"C:\\Program Files\\App\\App.EXE"},
        {L"C:\\Tools\\run.cmd /quiet", L"C:\\Tools\\run.cmd"},
        {L"%SystemRoot%\\system32\\ctfmon.exe", windows + L"\\system32\\ctfmon.exe"},
        {L"\"C:\\unterminated\\app.exe", L"C:\\unterminated\\app.exe"},
        {L"", L""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(wintest::utf8(c.command));
        EXPECT_EQ(platform::win::executableOfCommand(c.command), c.program);
    }

    // A bare name is found where the system would find it.
    const fs::path found = platform::win::executableOfCommand(L"notepad.exe /A");
    EXPECT_TRUE(found.is_absolute()) << found.string();
    EXPECT_TRUE(fs::exists(found)) << found.string();
}

TEST(StartupWindows, CompanyNameFromTheVersionResource)
{
    EXPECT_EQ(wintest::utf8(platform::win::companyNameOf(wintest::ownExecutable().wstring())), kOwnCompany);
    // A file that does not exist gives an empty name, not an error.
    EXPECT_EQ(platform::win::companyNameOf(L"C:\\no\\such\\program.exe"), L"");
}

TEST_F(StartupWindowsReader, RunValuesAndStartupShortcutsOfThisPrefix)
{
    const fs::path self = wintest::ownExecutable();
    const std::wstring withPublisher = unique(L"Veyra Run Entry");
    const std::wstring missingProgram = unique(L"Veyra Run Missing");
    const std::wstring shortcutName = unique(L"Veyra Shortcut");
    // The quotes keep a path with blanks in one piece. With this flag and 0 the test executable
    // would exit at once if the value were ever run.
    RunValue run(withPublisher, L"\"" + self.wstring() + L"\" --veyra-sleep-ms 0");
    RunValue missing(missingProgram, L"C:\\no\\such\\place\\tool.exe /background");
    ASSERT_TRUE(run.written());
    ASSERT_TRUE(missing.written());
    const fs::path startupFolder = userStartupFolder();
    ASSERT_FALSE(startupFolder.empty());
    // The entry is expected under the file name without .lnk, which is why findEntry later gets
    // the bare shortcutName.
    Shortcut shortcut(startupFolder / (shortcutName + L".lnk"), self);
    ASSERT_TRUE(shortcut.saved());

    const auto entries = platform::makeStartupReader(platform::defaultStartupLocations())->startupEntries();

    const auto *fromRun = findEntry(entries, withPublisher);
    const auto *fromMissing = findEntry(entries, missingProgram);
    const auto *fromShortcut = findEntry(entries, shortcutName);
    // The pointers are null for entries that were not found, so these must stop the test before
    // the lines below follow them.
    ASSERT_TRUE(fromRun);
    ASSERT_TRUE(fromMissing);
    ASSERT_TRUE(fromShortcut);
    EXPECT_EQ(fromRun->publisher, kOwnCompany);
    EXPECT_EQ(fromMissing->publisher, "");
    EXPECT_EQ(fromShortcut->publisher, kOwnCompany);
    // The order ignores case, so "alpha" comes before "Beta". Equal names pass as well, since
    // neither is less than the other.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return _stricmp(a.name.c_str(), b.name.c_str()) < 0;
    }));
}

TEST_F(StartupWindowsReader, FoldersOnlyWhenRunKeysAreLeftOut)
{
    const std::wstring name = unique(L"Veyra Run Only");
    RunValue run(name, L"C:\\x.exe");
    // Without this check the value's absence from the result would prove nothing.
    ASSERT_TRUE(run.written());
    wintest::FixtureDir folder(L"startup-fixture");
    // Declared after folder, so the link is removed first and the folder after it.
    Shortcut link(folder.path() / L"Fixture Link.lnk", wintest::ownExecutable());
    ASSERT_TRUE(link.saved());
    std::ofstream(folder.path() / L"desktop.ini") << "[.ShellClassInfo]\n";
    std::ofstream(folder.path() / L"notes.txt") << "not a program\n";

    platform::StartupLocations locations;
    // The second folder does not exist; it must add no entries and not spoil those of the first.
    locations.folders = {folder.path(), folder.path() / L"missing"};
    locations.readRunKeys = false;
    const auto entries = platform::makeStartupReader(locations)->startupEntries();

    // The link and notes.txt make two. A reader that listed desktop.ini or the Run value would
    // return more, and the indexing below relies on this count.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Fixture Link");
    EXPECT_EQ(entries[0].publisher, kOwnCompany);
    EXPECT_EQ(entries[1].name, "notes");
    EXPECT_EQ(entries[1].publisher, "");
}
