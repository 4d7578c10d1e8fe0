#pragma once

#include "platform/desktop.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Maintenance operations on the local machine. Every call is synchronous and
// reports through its result; none throws for ordinary failures.
namespace OptimizerCore {

// (title, text, running, success), strings in UTF-8. running is true for the
// "started" announcement, and success is then always true.
using ToastCallback = std::function<void(const std::string &title, const std::string &text, bool running,
                                         bool success)>;

struct CleanTempResult
{
    std::int32_t deletedCount = 0;
    // Roots left alone, as they were named: relative ones, and those whose
    // wiping would take a drive or mount, a home or the system with them.
    std::vector<std::filesystem::path> skippedRoots;
};

struct MemoryPressureInfo
{
    std::uint64_t totalPhys = 0;
    std::uint64_t availPhys = 0;
    std::uint32_t memoryLoad = 0;
};

// Replaces the process-wide callback; an empty one switches announcements off.
// The callback runs under a lock: it must not call back into this library.
void setToastCallback(ToastCallback callback);

enum class CommandOutcome {
    Done,
    Failed,       // it did not start, failed, or outlived its wait
    NotAvailable, // nothing on this system does it
};

CleanTempResult cleanTemp();
bool emptyRecycleBin();
// Through the network maintenance the platform offers, waiting 9 s, 15 s and
// 15 s. Flush DNS announces itself.
CommandOutcome flushDns();
CommandOutcome renewIp();
CommandOutcome resetWinsock();

// What the "open" buttons open. Choosing may take a moment (call it off the
// GUI thread); opening starts the choice and returns at once.
enum class OpenAction { StorageSense, TempFolder, PrefetchFolder, StartupApps, WindowsSecurity, BrowserCache };
platform::OpenChoice chooseOpen(OpenAction action);
platform::OpenOutcome open(const platform::OpenChoice &choice);

// Each chooses and opens at once.
platform::OpenOutcome openStorageSense();
platform::OpenOutcome openTempFolder();
platform::OpenOutcome openPrefetchFolder();
platform::OpenOutcome openStartupAppsSettings();
platform::OpenOutcome openWindowsSecurity();
platform::OpenOutcome openBrowserClearCachePages();

MemoryPressureInfo getMemoryPressureInfo();

} // namespace OptimizerCore
