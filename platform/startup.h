#pragma once

#include "service.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct StartupEntry
{
    std::string name;      // UTF-8
    std::string publisher; // UTF-8; empty when unknown
};

// Where the start-up entries are looked for.
struct StartupLocations
{
    // Windows: the user's and the common Startup folders, whose shortcuts are
    // entries. Linux: autostart folders, earlier ones overriding same-named
    // files of later ones.
    std::vector<std::filesystem::path> folders;
    // Linux: the current desktops (XDG_CURRENT_DESKTOP, colon-separated).
    std::string currentDesktop;
    // Windows: also read the Run keys of the registry.
    bool readRunKeys = true;
};

class StartupServices
{
public:
    virtual ~StartupServices() = default;

    // The entries that start with the user's session, sorted by name.
    virtual std::vector<StartupEntry> startupEntries() = 0;
};

// This machine's locations, from the environment and the system's folders.
StartupLocations defaultStartupLocations();

std::unique_ptr<StartupServices> makeStartupReader(StartupLocations locations);

template <>
StartupServices &nativeService<StartupServices>();

inline StartupServices &startup() { return service<StartupServices>(); }

} // namespace platform
