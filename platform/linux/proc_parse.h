#pragma once

// Pure parsers for the /proc texts the backend reads; they take the text, not
// the file, so tests can feed them fixtures.

#include "platform/memory_disk.h"
#include "platform/processes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_backend {

// The fields of /proc/PID/stat the backend uses, in clock ticks.
struct StatFields
{
    std::string_view comm; // between the first '(' and the last ')'
    char state = '?';
    std::uint32_t ppid = 0;
    std::uint32_t flags = 0; // field 9, the kernel's PF_* bits
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    std::uint64_t startTime = 0; // since boot
    // Field 24, resident pages: the counter statm's second field shows too.
    // Empty when the line stops before it.
    std::optional<std::uint64_t> rssPages;
};

std::optional<std::uint64_t> parseUnsigned(std::string_view text);

// comm may hold spaces and ')' itself, so the fields start after the last ')'.
std::optional<StatFields> parseStat(std::string_view text);

// The state letter of a stat line. Letters of older kernels map to their
// nearest current meaning; a letter no kernel has used yet is Unknown.
ProcessState processStateFromLetter(char letter);

// The real uid: the first number of the "Uid:" line of /proc/PID/status.
std::optional<std::uint32_t> parseRealUid(std::string_view status);

// /proc/PID/cmdline as one line: NUL-separated arguments joined by spaces,
// trailing separators dropped, invalid UTF-8 replaced.
std::string joinCommandLine(std::string_view raw);

// Resident pages: the second field of /proc/PID/statm.
std::optional<std::uint64_t> parseStatmResident(std::string_view text);

// read_bytes + write_bytes of /proc/PID/io.
std::optional<std::uint64_t> parseIoBytes(std::string_view text);

// The value of a "Key:  value [kB]" line, unit not applied.
std::optional<std::uint64_t> findKeyedValue(std::string_view text, std::string_view key);

std::optional<MemoryStatus> parseMeminfo(std::string_view text);

// The aggregate "cpu" line that starts /proc/stat.
std::optional<SystemTimes> parseCpuLine(std::string_view text, std::uint64_t ticksPerSecond);

// The cpuN lines that follow it, one per online logical processor.
std::optional<std::vector<ProcessorTimes>> parseProcessorLines(std::string_view text, std::uint64_t ticksPerSecond);

inline std::chrono::microseconds ticksToDuration(std::uint64_t ticks, std::uint64_t ticksPerSecond)
{
    // Split to keep large tick counts from overflowing the product.
    constexpr std::uint64_t kPerSecond = 1000000;
    return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(
        ticks / ticksPerSecond * kPerSecond + ticks % ticksPerSecond * kPerSecond / ticksPerSecond));
}

// Mount points of /proc/self/mounts with the octal escapes undone, skipping
// pseudo file systems that never hold a Trash.
std::vector<std::string> parseMountPoints(std::string_view text);

// Every mount point of a /proc/PID/mountinfo text, escapes undone.
std::vector<std::string> parseMountInfoPoints(std::string_view text);

// The mappings of a /proc/PID/maps text, dev as st_dev encodes it; the path
// is empty for anonymous and deleted mappings. Lines that do not parse are
// left out.
struct MappedFile
{
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::string path;
};
std::vector<MappedFile> parseMaps(std::string_view text);

// The file name of an exe link target, without a " (deleted)" mark.
std::string_view exeFileName(std::string_view linkTarget);

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

} // namespace platform::linux_backend
