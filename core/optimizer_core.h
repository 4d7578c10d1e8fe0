#pragma once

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

CleanTempResult cleanTemp();
bool emptyRecycleBin();
bool flushDns();
bool renewIp();
bool resetWinsock();

bool openStorageSense();
bool openTempFolder();
bool openPrefetchFolder();
bool openStartupAppsSettings();
bool openWindowsSecurity();
bool openBrowserClearCachePages();

MemoryPressureInfo getMemoryPressureInfo();

} // namespace OptimizerCore
