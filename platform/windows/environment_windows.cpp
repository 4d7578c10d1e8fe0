#include "platform/environment.h"

#include <windows.h>

#include <vector>

namespace platform {
namespace {

constexpr DWORD kVariableBuffer = 32767;
constexpr UINT kWindowsDirBuffer = 260;

class WindowsEnvironment final : public EnvironmentServices
{
public:
    std::wstring variable(const std::wstring &name) override
    {
        std::vector<wchar_t> buffer(kVariableBuffer);
        const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer.data(), kVariableBuffer);
        // A value that does not fit reports the size it needs, which is at least the buffer size.
        if (length < 1 || length >= kVariableBuffer)
            return {};
        return std::wstring(buffer.data(), length);
    }

    std::optional<std::wstring> windowsDirectory() override
    {
        wchar_t buffer[kWindowsDirBuffer] = {};
        const UINT length = GetWindowsDirectoryW(buffer, kWindowsDirBuffer);
        if (length == 0 || length >= kWindowsDirBuffer)
            return std::nullopt;
        return std::wstring(buffer, length);
    }

    std::optional<std::filesystem::path> homeDirectory() override
    {
        std::wstring profile = variable(L"USERPROFILE");
        if (profile.empty())
            return std::nullopt;
        return std::filesystem::path(profile);
    }
};

} // namespace

template <>
EnvironmentServices &nativeService<EnvironmentServices>()
{
    static WindowsEnvironment instance;
    return instance;
}

} // namespace platform
