#include "platform/environment.h"

#include "proc_parse.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

using linux_backend::fromUtf8;
using linux_backend::toUtf8;

class LinuxEnvironment final : public EnvironmentServices
{
public:
    std::wstring variable(const std::wstring &name) override
    {
        // Same limit as the 32767-character buffer the Windows side reads into.
        constexpr std::size_t kMaxLength = 32766;
        const char *value = std::getenv(toUtf8(name).c_str());
        if (!value)
            return {};
        std::wstring wide = fromUtf8(value);
        if (wide.empty() || wide.size() > kMaxLength)
            return {};
        return wide;
    }

    std::optional<std::wstring> windowsDirectory() override { return std::nullopt; }

    std::optional<std::filesystem::path> homeDirectory() override
    {
        if (const char *home = std::getenv("HOME"); home && *home)
            return std::filesystem::path(home);

        long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
        passwd entry{};
        passwd *found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
            || !found->pw_dir || !*found->pw_dir)
            return std::nullopt;
        return std::filesystem::path(found->pw_dir);
    }
};

} // namespace

template <>
EnvironmentServices &nativeService<EnvironmentServices>()
{
    static LinuxEnvironment instance;
    return instance;
}

} // namespace platform
