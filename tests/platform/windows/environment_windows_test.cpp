#include "platform/environment.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Restores a variable of this process when the test is done with it.
class VariableGuard
{
public:
    explicit VariableGuard(std::wstring name) : m_name(std::move(name))
    {
        std::vector<wchar_t> buffer(32768);
        const DWORD length = GetEnvironmentVariableW(m_name.c_str(), buffer.data(), 32768);
        if (length > 0 && length < buffer.size())
            m_saved = std::wstring(buffer.data(), length);
    }
    ~VariableGuard() { SetEnvironmentVariableW(m_name.c_str(), m_saved ? m_saved->c_str() : nullptr); }

private:
    std::wstring m_name;
    std::optional<std::wstring> m_saved;
};

TEST(WindowsEnvironment, TempAndWindowsDirectoryAreExistingFolders)
{
    auto &env = platform::nativeService<platform::EnvironmentServices>();

    const std::wstring temp = env.variable(L"TEMP");
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(fs::is_directory(fs::path(temp))) << wintest::utf8(temp);

    const auto windows = env.windowsDirectory();
    ASSERT_TRUE(windows.has_value());
    EXPECT_TRUE(fs::is_directory(fs::path(*windows) / L"system32")) << wintest::utf8(*windows);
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
    const Case cases[] = {
        {"unset", std::nullopt, L""},
        {"empty", std::wstring(), L""},
        {"short", std::wstring(L"C:\\Temp\\\u00e9t\u00e9"), L"C:\\Temp\\\u00e9t\u00e9"},
        {"longest that fits", longest, longest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetEnvironmentVariableW(name.c_str(), c.value ? c.value->c_str() : nullptr);
        const std::wstring value = platform::nativeService<platform::EnvironmentServices>().variable(name);
        EXPECT_EQ(value.size(), c.expected.size());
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

    SetEnvironmentVariableW(L"USERPROFILE", nullptr);
    EXPECT_FALSE(env.homeDirectory().has_value());
}

} // namespace
