// Whole-disk transfer totals: a write counts once, when it reaches a disk,
// not when a process hands it to the page cache.

#include "diskstats_linux.h"

#include "fd.h"
#include "proc_parse.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace platform::linux_backend {

namespace {

constexpr std::uint64_t kSectorBytes = 512;

// Devices whose transfers are memory, or already counted on the disk beneath.
constexpr std::array<std::string_view, 4> kNotDisks = {"loop", "ram", "zram", "dm-"};

// Splits on runs of blanks, so the padding that aligns the columns yields no empty words. The
// words are views into the caller's text and are valid only as long as that text is.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        // The last word has no blank after it: the search then gives npos, which the minimum turns
        // into the end of the line.
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        out.push_back(line.substr(start, end - start));
        at = end;
    }
    return out;
}

bool hasEntries(const std::filesystem::path &folder)
{
    // A folder that cannot be opened gives no stream and counts as having no entries, so a device
    // without a "slaves" folder stands on its own.
    UniqueDir dir = openDirStream(openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (!dir)
        return false;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            return true;
    }
    return false;
}

} // namespace

std::vector<DiskCounters> parseDiskstats(std::string_view text)
{
    std::vector<DiskCounters> disks;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::vector<std::string_view> words = fields(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // major minor name reads merged sectors ms writes merged sectors ...
        if (words.size() < 10)
            continue;
        // Counted from 0: "8 0 sda 100 5 2048 30 50 2 4096" gives 2048 sectors read and 4096
        // written.
        const auto read = parseUnsigned(words[5]);
        const auto written = parseUnsigned(words[9]);
        if (!read || !written)
            continue;
        disks.push_back(DiskCounters{std::string(words[2]), *read, *written});
    }
    return disks;
}

bool isCountedDisk(const std::filesystem::path &sysRoot, std::string_view name)
{
    // These names would lead to the block folder itself or its parent, which are directories and
    // would pass the test below.
    if (name.empty() || name == "." || name == "..")
        return false;
    for (std::string_view prefix : kNotDisks)
        if (name.substr(0, prefix.size()) == prefix)
            return false;
    // sysfs spells a '/' in a device name (cciss/c0d0) as '!'.
    std::string entry(name);
    std::replace(entry.begin(), entry.end(), '/', '!');
    const std::filesystem::path device = sysRoot / "block" / entry;
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (::access((device / "partition").c_str(), F_OK) == 0)
        return false;
    return !hasEntries(device / "slaves");
}

std::optional<std::uint64_t> readDiskTransferBytes(const std::filesystem::path &procRoot,
                                                   const std::filesystem::path &sysRoot)
{
    struct stat info {};
    // Checked first because without this folder every device would be refused and the total would
    // be a believable 0 instead of none.
    if (::stat((sysRoot / "block").c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    const std::optional<std::string> text = readWholeFile(AT_FDCWD, (procRoot / "diskstats").c_str());
    if (!text)
        return std::nullopt;
    // With the 2048 and 4096 sectors of one counted disk, the sum is 6144 * 512 = 3145728 bytes.
    std::uint64_t bytes = 0;
    for (const DiskCounters &disk : parseDiskstats(*text))
        if (isCountedDisk(sysRoot, disk.name))
            bytes += (disk.sectorsRead + disk.sectorsWritten) * kSectorBytes;
    return bytes;
}

} // namespace platform::linux_backend
