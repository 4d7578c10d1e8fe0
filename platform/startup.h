#pragma once

#include "service.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct StartupEntry
{
    std::string name; // UTF-8
    // UTF-8; empty when unknown. Windows: the company in the version resource
    // of the program the entry starts. Linux: the package that installed that
    // program, from the package database.
    std::string publisher;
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
    // Linux: where a program named without a folder is looked for (PATH),
    // both for an entry's TryExec and for the program it starts.
    std::vector<std::filesystem::path> programFolders;
    // Linux: the root of the file system whose package database tells the
    // publishers ("/"; a test gives a tree of its own).
    std::filesystem::path packageRoot = "/";
    // Windows: also read the Run keys of the registry.
    bool readRunKeys = true;
};

class StartupServices
{
public:
    virtual ~StartupServices() = default;

    // The entries that start with the user's session, sorted by name. May
    // read the package database (Linux) or many program files (Windows) the
    // first time: call it off the GUI thread. Safe from any thread.
    virtual std::vector<StartupEntry> startupEntries() = 0;
};

// This machine's locations, from the environment and the system's folders.
StartupLocations defaultStartupLocations();

std::unique_ptr<StartupServices> makeStartupReader(StartupLocations locations);

template <>
StartupServices &nativeService<StartupServices>();

inline StartupServices &startup() { return service<StartupServices>(); }

} // namespace platform
