#pragma once

#include "service.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The system's own tools and pages that the maintenance buttons open.
enum class OpenTarget {
    StorageSettings,  // Windows: Storage Sense. Linux: a disk-usage analyser, else the file manager on /
    PrefetchFolder,   // Windows: the Prefetch folder. Linux: no counterpart
    StartupSettings,  // Windows: Startup Apps. Linux: the desktop's autostart settings, else the autostart folder
    SecuritySettings, // Windows: Windows Security. Linux: the firewall settings (gufw, firewall-config)
    BrowserClearData, // Windows: Edge's and Chrome's clear-data pages. Linux: the default browser's page
};

enum class OpenOutcome {
    Opened,           // a program for the target was found and started
    NotAvailableHere, // nothing on this machine opens it
    Failed,           // there was one, and it did not start (or the target could not be named)
};

// Text in the system's own form: bytes on Linux (any file name passes
// through), UTF-16 on Windows.
using NativeString = std::filesystem::path::string_type;

// What opening a target starts on this machine, decided from what is
// installed. Deciding starts nothing.
struct OpenChoice
{
    // Tried in order, each on its own. Windows: one target of the shell's
    // "open" verb each. Linux: a program and its arguments.
    std::vector<std::vector<NativeString>> launches;
    // With no launches: the target itself could not be named (Windows: the
    // Windows directory could not be read), so opening fails rather than
    // being not available.
    bool targetMissing = false;
    // What opens it, as the user knows it ("Disk Usage Analyzer"), UTF-8;
    // empty where the target is a page of the system's own (Windows).
    std::string tool;

    bool available() const { return !launches.empty(); }
};

// How this system names what the pages show.
struct SystemVocabulary
{
    // The system disk: "C:" on Windows, "/" elsewhere.
    std::string systemDisk;
    // The actions carry Windows names (Storage Sense, Prefetch, Winsock...).
    // True where they are this system's own words; elsewhere the pages say
    // what each one does here.
    bool windowsNames = false;
};

class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    // May take a moment (Linux asks xdg-settings for the default browser, for
    // at most 2 s): call it off the GUI thread. Safe from any thread.
    virtual OpenChoice choose(OpenTarget target) = 0;

    // The file manager on a folder, its name passed through as it is.
    virtual OpenChoice chooseFolder(const std::filesystem::path &folder) = 0;

    // Starts every launch of the choice and returns at once, never waiting
    // for what it started: Opened when at least one started. Windows: the
    // shell's "open" verb, whose results above 32 mean opened. Linux: the
    // program in a session of its own, Opened once its exec succeeded.
    virtual OpenOutcome open(const OpenChoice &choice) = 0;

    virtual SystemVocabulary vocabulary() = 0;
};

template <>
DesktopServices &nativeService<DesktopServices>();

inline DesktopServices &desktop() { return service<DesktopServices>(); }

} // namespace platform
