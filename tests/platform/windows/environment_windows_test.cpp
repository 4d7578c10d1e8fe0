/*
 * Checks the environment service against the live process environment and the Windows directory.
 * Some tests read the values the process started with; others overwrite a variable with
 * SetEnvironmentVariableW and ask the service again, which works only if it reads the variable at
 * each call. Those tests create a VariableGuard first, so the changes do not reach later tests in
 * the same process.
 */
#include "platform/environment.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Restores a variable of this process when the test is done with it.
class VariableGuard
{
public:
    // Takes the value at construction, so the guard must exist before the test's first change to
    // the variable.
    explicit VariableGuard(std::wstring name) : m_name(std::move(name))
    {
        std::vector<wchar_t> buffer(32768);
        const DWORD length = GetEnvironmentVariableW(m_name.c_str(), buffer.data(), 32768);
        // On success the length leaves out the terminating null; for a buffer that is too small it
        // is the size needed, hence the upper bound. With length 0, m_saved stays empty.
        if (length > 0 && length < buffer.size())
            m_saved = std::wstring(buffer.data(), length);
    }
    // A null value removes the variable, which is how one with nothing saved is put back. Being a
    // destructor, this also runs when a failed ASSERT leaves the test early.
    ~VariableGuard() { SetEnvironmentVariableW(m_name.c_str(), m_saved ? m_saved->c_str() : nullptr); }

private:
    std::wstring m_name;
    std::optional<std::wstring> m_saved;
};

TEST(WindowsEnvironment, TempAndTheSystemsTempFolderAreWhereWindowsKeepsThem)
{
    auto &env = platform::nativeService<platform::EnvironmentServices>();

    const std::wstring temp = env.variable(L"TEMP");
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(fs::is_directory(fs::path(temp))) << wintest::utf8(temp);

    // The Windows directory's Temp, named as the directory is plus "\Temp".
    const auto systemTemp = env.systemTempFolder();
    ASSERT_TRUE(systemTemp.has_value());
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    // Compared as text, so letter case counts: C:\windows must give C:\windows\Temp.
    EXPECT_EQ(systemTemp->wstring(), std::wstring(windows) + L"\\Temp");
    EXPECT_TRUE(fs::is_directory(fs::path(windows) / L"system32")) << wintest::utf8(windows);
}

TEST(WindowsEnvironment, VariableKeepsOnlyValuesThatFitTheBuffer)
{
    const std::wstring name = L"VEYRA_TEST_VARIABLE";
    VariableGuard guard(name);

    struct Case
    {
        const char *label;
        std::optional<std::wstring> value; // none: unset
        std::wstring expected;
    };
    // 32766 is also the most SetEnvironmentVariableW stores (longer values are
    // cut to it), so the "too long for the buffer" branch is out of reach here.
    const std::wstring longest(32766, L'x');
    // Unset and empty share one expected result, since variable() returns a plain string and
    // cannot tell them apart.
    const Case cases[] = {
        {"unset", std::nullopt, L""},
        {"empty", std::wstring(), L""},
        {"short", std::wstring(L"C:\\Temp\\\u00e9t\u00e9"), L"C:\\Temp\\\u00e9t\u00e9"},
        {"longest that fits", longest, longest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // An absent value passes null, which removes the variable, while an empty string stores an
        // empty value; the two cases really differ on the system's side.
        SetEnvironmentVariableW(name.c_str(), c.value ? c.value->c_str() : nullptr);
        const std::wstring value = platform::nativeService<platform::EnvironmentServices>().variable(name);
        EXPECT_EQ(value.size(), c.expected.size());
        // EXPECT_TRUE on the comparison keeps a failure from printing two strings of up to 32766
        // characters; the size check above gives the useful number.
        EXPECT_TRUE(value == c.expected);
    }
}

TEST(WindowsEnvironment, HomeDirectoryIsUserProfile)
{
    auto &env = platform::nativeService<platform::EnvironmentServices>();
    VariableGuard guard(L"USERPROFILE");

    const auto home = env.homeDirectory();
    ASSERT_TRUE(home.has_value());
    EXPECT_EQ(*home, fs::path(env.variable(L"USERPROFILE")));
    EXPECT_TRUE(fs::is_directory(*home));

    // The first half needed the real profile folder; from here the variable is gone, and the
    // service must answer with nothing.
    SetEnvironmentVariableW(L"USERPROFILE", nullptr);
    EXPECT_FALSE(env.homeDirectory().has_value());
}

// TEMP exactly as it is, or none.
TEST(WindowsEnvironment, UserTempFolderIsTempExactly)
{
    auto &env = platform::nativeService<platform::EnvironmentServices>();
    VariableGuard guard(L"TEMP");
    struct Case
    {
        const char *label;
        std::optional<std::wstring> value;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"unset", std::nullopt, std::nullopt},
        {"empty", std::wstring(), std::nullopt},
        {"drive path", std::wstring(L"C:\\Users\\Me\\AppData\\Local\\Temp"), fs::path(L"C:\\Users\\Me\\AppData\\Local\\Temp")},
        {"beyond ASCII", std::wstring(L"D:\\t\u00e9mp\\\U0001D11E"), fs::path(L"D:\\t\u00e9mp\\\U0001D11E")},
        {"relative, kept as it is", std::wstring(L"..\\x"), fs::path(L"..\\x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetEnvironmentVariableW(L"TEMP", c.value ? c.value->c_str() : nullptr);
        const std::optional<fs::path> folder = env.userTempFolder();
        // Stops the test on a mismatch, so that expected can be dereferenced below whenever folder
        // holds a value.
        ASSERT_EQ(folder.has_value(), c.expected.has_value());
        if (folder) {
            // Compares the stored text. Path equality works element by element and would accept a
            // doubled separator as the same path.
            EXPECT_TRUE(folder->native() == c.expected->native());
        }
    }
}

// The profiles, the Users folder, the Windows directory with its Temp as the
// exception, both Program Files folders and ProgramData, as the system names them.
TEST(WindowsEnvironment, ProtectedPlacesAsTheSystemNamesThem)
{
    auto &env = platform::nativeService<platform::EnvironmentServices>();
    const platform::ProtectedPlaces places = env.protectedPlaces();
    // Paths as the system spells them differ in letter case only.
    auto contains = [](const std::vector<fs::path> &list, const fs::path &wanted) {
        return std::any_of(list.begin(), list.end(), [&](const fs::path &p) {
            // lstrcmpiW gives 0 for strings equal apart from case, so C:\Windows matches
            // c:\windows.
            return lstrcmpiW(p.wstring().c_str(), wanted.wstring().c_str()) == 0;
        });
    };
    auto has = [&](const std::vector<fs::path> &list, const wchar_t *variable) {
        std::vector<wchar_t> buffer(32768);
        const DWORD n = GetEnvironmentVariableW(variable, buffer.data(), static_cast<DWORD>(buffer.size()));
        // An unset variable gives n = 0 and counts as not found, so the expectations below also
        // require that each variable exists.
        return n > 0 && contains(list, fs::path(std::wstring(buffer.data(), n)));
    };
    EXPECT_TRUE(has(places.homes, L"USERPROFILE"));
    EXPECT_TRUE(has(places.homes, L"PUBLIC"));
    EXPECT_TRUE(has(places.systemFolders, L"SystemRoot"));
    EXPECT_TRUE(has(places.systemFolders, L"ProgramFiles"));
    EXPECT_TRUE(has(places.systemFolders, L"ProgramFiles(x86)"));
    EXPECT_TRUE(has(places.systemFolders, L"ProgramData"));
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    // Whole lists are compared: exactly one temp folder, with nothing beside it.
    EXPECT_EQ(places.tempFolders, std::vector<fs::path>{fs::path(windows) / L"Temp"});
    // The folder holding the profiles, and each folder in it.
    const fs::path users = places.homes.front().parent_path();
    // If the first home is C:\Users\Me, then C:\Users itself has to be listed too.
    EXPECT_TRUE(contains(places.homes, users)) << wintest::utf8(users.wstring());
    std::error_code ec;
    // With the error code, a folder that cannot be opened yields an empty range instead of an
    // exception.
    for (const auto &entry : fs::directory_iterator(users, ec)) {
        // Plain files beside the profiles are not expected in the list.
        if (entry.is_directory()) {
            EXPECT_TRUE(contains(places.homes, entry.path())) << wintest::utf8(entry.path().wstring());
        }
    }
}

} // namespace
