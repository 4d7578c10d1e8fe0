/*
 * Answers questions about the process's surroundings from environment variables, the user database
 * and the root folder's listing. Single lookups take the environment first and fall back on the
 * database or a fixed path, while protectedPlaces merges all three sources into lists of homes,
 * system folders and temp folders. The class stores nothing, so each call sees the values of that
 * moment, and one shared instance serves all callers.
 */
#include "platform/environment.h"

#include "fd.h"
#include "proc_parse.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

using linux_backend::fromUtf8;
using linux_backend::toUtf8;

// The system's own folders; /lib* is completed from what the root holds.
constexpr const char *kSystemFolders[] = {"/bin", "/boot", "/dev",  "/etc", "/lib", "/lib32", "/lib64", "/libx32",
                                          "/opt", "/proc", "/root", "/run", "/sbin", "/snap", "/srv", "/sys",
                                          "/usr", "/var"};
constexpr const char *kTempFolders[] = {"/tmp", "/var/tmp"};

// sysconf gives -1 when the system names no size. Either value is only a start, since the callers
// double the buffer on ERANGE.
std::vector<char> passwdBuffer()
{
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    return std::vector<char>(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
}

// The entry's strings lie in the local buffer, so the home is copied into a path before returning.
// An unknown user leaves the result pointer null, which gives none, as does an empty home field.
std::optional<std::filesystem::path> passwdHome(uid_t uid)
{
    std::vector<char> buffer = passwdBuffer();
    passwd entry{};
    passwd *found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || !*found->pw_dir)
        return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

// Every account's home the user database lists.
void addAllHomes(std::vector<std::filesystem::path> &homes)
{
    std::vector<char> buffer = passwdBuffer();
    passwd entry{};
    passwd *found = nullptr;
    ::setpwent();
    for (;;) {
        // The error comes back as the return value, not in errno. An entry too long for the buffer
        // is asked for again with twice the space, so it does not end the list early.
        const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found)
            break;
        if (found->pw_dir && *found->pw_dir)
            homes.emplace_back(found->pw_dir);
    }
    ::endpwent();
}

// Picks up names such as /libx32 or /lib64 by prefix. Those already in the fixed list appear
// twice; if the root cannot be listed, the fixed list stands alone.
void addLibFolders(std::vector<std::filesystem::path> &folders)
{
    linux_backend::UniqueDir root = linux_backend::openDirStream(linux_backend::openAt(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY));
    if (!root)
        return;
    while (const dirent *e = ::readdir(root.get())) {
        if (std::strncmp(e->d_name, "lib", 3) == 0)
            folders.emplace_back(std::string("/") + e->d_name);
    }
}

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
        // An empty or overlong value looks the same to the caller as an unset variable.
        if (wide.empty() || wide.size() > kMaxLength)
            return {};
        return wide;
    }

    std::optional<std::filesystem::path> systemTempFolder() override { return std::nullopt; }

    std::optional<std::filesystem::path> homeDirectory() override
    {
        // HOME wins over the user database; set but empty, it counts as unset.
        if (const char *home = std::getenv("HOME"); home && *home)
            return std::filesystem::path(home);
        return passwdHome(::getuid());
    }

    // The bytes as they are: a name that is not UTF-8 still names its folder.
    std::optional<std::filesystem::path> userTempFolder() override
    {
        // The first name with a non-empty value wins: with TEMP empty and TMPDIR=/var/x the answer
        // is /var/x.
        for (const char *name : {"TEMP", "TMPDIR"}) {
            if (const char *value = std::getenv(name); value && *value)
                return std::filesystem::path(value);
        }
        return std::filesystem::path("/tmp");
    }

    ProtectedPlaces protectedPlaces() override
    {
        ProtectedPlaces places;
        if (const char *home = std::getenv("HOME"); home && *home)
            places.homes.emplace_back(home);
        // Looked up by ID as well as through the full listing below, because some user databases
        // answer for one ID but do not list their accounts. The two IDs differ in a set-user-ID
        // program. Homes found more than once stay in the list more than once.
        for (uid_t uid : {::geteuid(), ::getuid()}) {
            if (std::optional<std::filesystem::path> home = passwdHome(uid))
                places.homes.push_back(std::move(*home));
        }
        addAllHomes(places.homes);
        places.systemFolders.assign(std::begin(kSystemFolders), std::end(kSystemFolders));
        addLibFolders(places.systemFolders);
        places.tempFolders.assign(std::begin(kTempFolders), std::end(kTempFolders));
        return places;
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
