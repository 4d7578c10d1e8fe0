#pragma once

#include "service.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Places a clean must never empty, as this OS names them. Nothing here need
// exist; callers compare them in comparablePath() form.
struct ProtectedPlaces
{
    // Each protected itself and with every folder above it: the user's home as
    // the environment and as the user database give it, every other user's
    // home or profile folder, and the folder that holds the profiles.
    std::vector<std::filesystem::path> homes;
    // The system's own folders: protected with every folder above and below...
    std::vector<std::filesystem::path> systemFolders;
    // ...except these temp folders and everything below them.
    std::vector<std::filesystem::path> tempFolders;
};

class EnvironmentServices
{
public:
    virtual ~EnvironmentServices() = default;

    // The variable's value; empty when it is missing, empty, or longer than
    // 32766 characters (the most Windows hands out, kept on Linux too).
    virtual std::wstring variable(const std::wstring &name) = 0;

    // The system's own temp folder, cleaned after the user's. Windows: the
    // Windows directory's Temp folder, none when that directory cannot be
    // read. Linux: none, for the user's fallback /tmp already is the system's.
    virtual std::optional<std::filesystem::path> systemTempFolder() = 0;

    // The user's home folder (USERPROFILE on Windows, HOME elsewhere).
    virtual std::optional<std::filesystem::path> homeDirectory() = 0;

    // The user's temp folder exactly as the environment names it, byte for
    // byte, possibly relative. Windows: TEMP when it holds 1 to 32766
    // characters, else none. Linux: TEMP if set and not empty, else TMPDIR
    // likewise, else /tmp.
    virtual std::optional<std::filesystem::path> userTempFolder() = 0;

    // Read afresh on each call.
    virtual ProtectedPlaces protectedPlaces() = 0;
};

template <>
EnvironmentServices &nativeService<EnvironmentServices>();

inline EnvironmentServices &environment() { return service<EnvironmentServices>(); }

} // namespace platform
