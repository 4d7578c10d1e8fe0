/*
 * Turns the text of /proc files into typed values, without opening a file itself. Most parsers
 * walk forward with nextToken, which moves a shared position past each field, and read decimal
 * numbers through parseUnsigned, which refuses anything but plain digits that fit. Parsers of a
 * single record answer nullopt when a needed field is missing or malformed, while the mount and
 * maps lists skip lines they can't use. The last two functions convert between UTF-8 and wide text
 * and replace invalid input instead of failing.
 */
#include "proc_parse.h"

#include <sys/sysmacros.h>

#include <array>

namespace platform::linux_backend {

namespace {

// Newline counts as blank so that nextToken can work on a whole file as well as on one line.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Next blank-separated token of text from pos on; empty at the end.
std::string_view nextToken(std::string_view text, std::size_t &pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    // pos ends just behind the token, so repeated calls walk through the fields in order. At the
    // end of the text the token is empty, which callers use as their sign of a missing field.
    std::size_t start = pos;
    while (pos < text.size() && !isBlank(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

std::string_view firstLine(std::string_view text)
{
    std::size_t end = text.find('\n');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

// Calls fn with each line without its newline. A last line lacking one is passed too, and blank
// lines arrive as empty views; an empty text makes no call.
template <class Fn>
void forEachLine(std::string_view text, Fn fn)
{
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        fn(text.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
    }
}

// Compared with the whole type name, so "fuse.gvfsd-fuse" hides that one type and not other fuse
// mounts. The array size must be changed along with the list.
constexpr std::array<std::string_view, 22> kPseudoFileSystems = {
    "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "mqueue", "debugfs", "tracefs",
    "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs", "binfmt_misc",
    "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs", "fuse.gvfsd-fuse",
};

// The kernel writes blanks and backslashes in mount fields as three octal digits: \040 is 0*64 +
// 4*8 + 0 = 32, a space. Call it after the line is split, or the restored space would split the
// field.
std::string unescapeMountField(std::string_view field)
{
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits behind it is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()
            && octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

// Writes one to four bytes, the first telling the length and the others carrying six bits each.
// U+20AC gives E2 82 AC.
void appendUtf8(std::string &out, char32_t cp)
{
    // Surrogates and values past the Unicode range have no valid encoding, so the replacement
    // character takes their place.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

// Signs, blanks and an empty text are refused, so a missing token passed straight in gives nullopt
// as well.
std::optional<std::uint64_t> parseUnsigned(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as the product could wrap. With 1844674407370955161 read so
        // far, a digit 5 still gives exactly UINT64_MAX, while a 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<StatFields> parseStat(std::string_view text)
{
    // The name may itself hold blanks and parentheses, so it runs from the first '(' to the last
    // ')': "7 (a) b) S 1" has the name "a) b".
    std::size_t open = text.find('(');
    std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;

    StatFields fields;
    fields.comm = text.substr(open + 1, close - open - 1);

    // Token 0 after the name is field 3 (state) of the stat line.
    std::size_t pos = close + 1;
    std::string_view state = nextToken(text, pos);
    if (state.size() != 1)
        return std::nullopt;
    fields.state = state[0];

    std::optional<std::uint64_t> ppid, flags, utime, stime, start;
    // The field number in the stat line is index + 3: 4 is the parent, 9 the flags, 14 and 15 the
    // user and system ticks, 22 the start time. Skipped fields must still be present, but their
    // content is not checked, as some can be negative.
    for (int index = 1; index <= 19; ++index) {
        std::string_view token = nextToken(text, pos);
        if (token.empty())
            return std::nullopt;
        switch (index) {
        case 1: ppid = parseUnsigned(token); break;
        case 6: flags = parseUnsigned(token); break;
        case 11: utime = parseUnsigned(token); break;
        case 12: stime = parseUnsigned(token); break;
        case 19: start = parseUnsigned(token); break;
        default: break;
        }
    }
    // Checked together after the loop; the limits guard the narrowing to 32 bits below.
    if (!ppid || !flags || !utime || !stime || !start || *ppid > UINT32_MAX || *flags > UINT32_MAX)
        return std::nullopt;
    fields.ppid = static_cast<std::uint32_t>(*ppid);
    fields.flags = static_cast<std::uint32_t>(*flags);
    fields.utime = *utime;
    fields.stime = *stime;
    fields.startTime = *start;

    // vsize (field 23), then rss; neither is needed for the fields above.
    if (!nextToken(text, pos).empty())
        fields.rssPages = parseUnsigned(nextToken(text, pos));
    return fields;
}

ProcessState processStateFromLetter(char letter)
{
    switch (letter) {
    case 'R':
    case 'W': // "waking", 2.6.33 to 3.13
        return ProcessState::Running;
    case 'S':
        return ProcessState::Sleeping;
    case 'D':
    case 'K': // "wakekill", an uninterruptible wait that a fatal signal ends
        return ProcessState::DiskSleep;
    // Stopped by a signal (T) or by a tracer (t).
    case 'T':
    case 't':
        return ProcessState::Stopped;
    case 'Z':
    case 'X': // dead: exited and past being a zombie, about to vanish
    case 'x':
        return ProcessState::Zombie;
    case 'I':
    case 'P': // parked kernel threads, 3.9 to 3.13
        return ProcessState::Idle;
    default:
        return ProcessState::Unknown;
    }
}

std::optional<std::uint32_t> parseRealUid(std::string_view status)
{
    // The Uid line lists real, effective, saved and file system ids; findKeyedValue reads the
    // first, the real one.
    auto uid = findKeyedValue(status, "Uid");
    if (!uid || *uid > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(*uid);
}

// Arguments are separated by NUL bytes: "ls\0-l\0" becomes "ls -l". An argument that holds a space
// can't be told from two afterwards, so the result is for display, not for running.
std::string joinCommandLine(std::string_view raw)
{
    while (!raw.empty() && (raw.back() == '\0' || raw.back() == ' '))
        raw.remove_suffix(1);
    std::string joined(raw);
    for (char &c : joined)
        if (c == '\0')
            c = ' ';
    // The round trip replaces bytes that are not valid UTF-8, since arguments may hold any bytes.
    return toUtf8(fromUtf8(joined));
}

// The second column of statm, counted in pages, not bytes; the first is the total size.
std::optional<std::uint64_t> parseStatmResident(std::string_view text)
{
    std::size_t pos = 0;
    if (nextToken(text, pos).empty())
        return std::nullopt;
    return parseUnsigned(nextToken(text, pos));
}

// The first line with the key decides, even if its value can't be read. Only the first token after
// the colon is taken, so a unit such as "kB" is ignored.
std::optional<std::uint64_t> findKeyedValue(std::string_view text, std::string_view key)
{
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        // The key must start the line and end at the colon, so "write_bytes" does not match
        // "cancelled_write_bytes".
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ':') {
            std::size_t pos = key.size() + 1;
            return parseUnsigned(nextToken(line, pos));
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> parseIoBytes(std::string_view text)
{
    auto readBytes = findKeyedValue(text, "read_bytes");
    auto writeBytes = findKeyedValue(text, "write_bytes");
    // One count alone would pass for the total, so both are required.
    if (!readBytes || !writeBytes)
        return std::nullopt;
    return *readBytes + *writeBytes;
}

std::optional<MemoryStatus> parseMeminfo(std::string_view text)
{
    auto totalKb = findKeyedValue(text, "MemTotal");
    auto availKb = findKeyedValue(text, "MemAvailable");
    // A zero total is refused here because it is the divisor below.
    if (!totalKb || !availKb || *totalKb == 0)
        return std::nullopt;
    MemoryStatus status;
    status.totalPhys = *totalKb * 1024;
    status.availPhys = *availKb * 1024;
    // Unsigned subtraction would wrap if more were available than the total, so that case counts
    // as nothing used. With 1000 kB in total and 250 available, 750 are used and the load is 75.
    std::uint64_t usedKb = *availKb < *totalKb ? *totalKb - *availKb : 0;
    status.memoryLoad = static_cast<std::uint32_t>(usedKb * 100 / *totalKb);
    return status;
}

namespace {

// The tick columns of one cpu line of /proc/stat from pos on, as idle and busy time.
std::optional<SystemTimes> cpuTimesFrom(std::string_view line, std::size_t pos, std::uint64_t ticksPerSecond)
{
    // user nice system idle iowait irq softirq steal; older kernels stop early.
    std::array<std::uint64_t, 8> ticks{};
    // Counts the columns present; the missing ones keep their zero and so add nothing to the sums.
    std::size_t count = 0;
    for (; count < ticks.size(); ++count) {
        std::string_view token = nextToken(line, pos);
        if (token.empty())
            break;
        auto value = parseUnsigned(token);
        if (!value)
            return std::nullopt;
        ticks[count] = *value;
    }
    // The first four columns reach up to idle, without which the times would mean nothing.
    if (count < 4)
        return std::nullopt;

    // The names bind by position, so they must follow the column order of the file.
    const auto [user, nice, system, idle, iowait, irq, softirq, steal] = ticks;
    SystemTimes times;
    // Waiting for I/O counts as idle. Ticks of 100 0 50 800 50 0 0 0 give 850 idle and 150 busy.
    times.idle = ticksToDuration(idle + iowait, ticksPerSecond);
    // guest and guest_nice are already counted in user and nice.
    times.busy = ticksToDuration(user + nice + system + irq + softirq + steal, ticksPerSecond);
    return times;
}

} // namespace

std::optional<SystemTimes> parseCpuLine(std::string_view text, std::uint64_t ticksPerSecond)
{
    if (ticksPerSecond == 0)
        return std::nullopt;
    std::string_view line = firstLine(text);
    std::size_t pos = 0;
    // The label must be exactly "cpu", the total over all processors; a text starting with "cpu0"
    // is refused.
    if (nextToken(line, pos) != "cpu")
        return std::nullopt;
    return cpuTimesFrom(line, pos, ticksPerSecond);
}

// Returns the processors in rising order or nothing at all: one bad cpuN line discards the whole
// list, so callers never get a part of it that looks complete.
std::optional<std::vector<ProcessorTimes>> parseProcessorLines(std::string_view text, std::uint64_t ticksPerSecond)
{
    if (ticksPerSecond == 0)
        return std::nullopt;
    std::vector<ProcessorTimes> processors;
    std::size_t lineStart = 0;
    // Only whole lines: a text cut off by the reader's buffer ends in a part
    // of a line whose last number may be cut short too.
    for (std::size_t lineEnd; (lineEnd = text.find('\n', lineStart)) != std::string_view::npos;
         lineStart = lineEnd + 1) {
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        std::size_t pos = 0;
        std::string_view label = nextToken(line, pos);
        if (label == "cpu")
            continue;
        // The cpuN lines come together right after the total.
        if (label.size() <= 3 || label.substr(0, 3) != "cpu")
            break;
        auto number = parseUnsigned(label.substr(3));
        auto times = cpuTimesFrom(line, pos, ticksPerSecond);
        if (!number || *number > UINT32_MAX || !times)
            return std::nullopt;
        // Gaps are fine, as an offline processor has no line: cpu0 then cpu2 passes, while a
        // repeated or falling number fails.
        if (!processors.empty() && *number <= processors.back().number)
            return std::nullopt;
        processors.push_back({static_cast<std::uint32_t>(*number), *times});
    }
    if (processors.empty())
        return std::nullopt;
    return processors;
}

// Expects device, mount point and type as the first three fields, as in /proc/mounts. A point
// mounted over twice is listed twice.
std::vector<std::string> parseMountPoints(std::string_view text)
{
    std::vector<std::string> points;
    forEachLine(text, [&](std::string_view line) {
        std::size_t pos = 0;
        std::string_view device = nextToken(line, pos);
        std::string_view point = nextToken(line, pos);
        std::string_view type = nextToken(line, pos);
        if (device.empty() || point.empty() || type.empty())
            return;
        bool pseudo = false;
        for (std::string_view skipped : kPseudoFileSystems)
            pseudo = pseudo || type == skipped;
        if (!pseudo)
            points.push_back(unescapeMountField(point));
    });
    return points;
}

// The mount point is the fifth field, and no file system type is filtered out here. A line with
// fewer fields leaves field empty, because nextToken returns an empty view at the end, and is
// skipped.
std::vector<std::string> parseMountInfoPoints(std::string_view text)
{
    std::vector<std::string> points;
    forEachLine(text, [&](std::string_view line) {
        // mount id, parent id, major:minor, root, mount point, ...
        std::size_t pos = 0;
        std::string_view field;
        for (int i = 0; i < 5; ++i)
            field = nextToken(line, pos);
        if (!field.empty() && field.front() == '/')
            points.push_back(unescapeMountField(field));
    });
    return points;
}

namespace {

// "7f00-7f10 r--p 00000000 08:01 42 /opt/a b.so" gives device 8:1, inode 42 and the path "/opt/a
// b.so". The first three fields are only stepped over.
std::optional<MappedFile> parseMapsLine(std::string_view line)
{
    // address perms offset major:minor inode [path]
    std::size_t pos = 0;
    nextToken(line, pos);
    nextToken(line, pos);
    nextToken(line, pos);
    const std::string_view device = nextToken(line, pos);
    const std::optional<std::uint64_t> ino = parseUnsigned(nextToken(line, pos));
    const std::size_t colon = device.find(':');
    if (!ino || colon == std::string_view::npos)
        return std::nullopt;
    auto hex = [](std::string_view digits) -> std::optional<unsigned> {
        // Eight hex digits are what 32 bits hold, so the sum below can't overflow.
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        unsigned value = 0;
        for (char c : digits) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(d);
        }
        return value;
    };
    // Both halves are hexadecimal, unlike the decimal inode: fd:0a is major 253, minor 10.
    const std::optional<unsigned> major = hex(device.substr(0, colon));
    const std::optional<unsigned> minor = hex(device.substr(colon + 1));
    if (!major || !minor)
        return std::nullopt;

    MappedFile file;
    // Packed as in st_dev of stat, so the two can be compared.
    file.dev = makedev(*major, *minor);
    file.ino = *ino;
    // The path is the rest of the line, not a token, because it may contain spaces.
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    std::string_view path = line.substr(pos);
    constexpr std::string_view kDeleted = " (deleted)";
    const bool deleted = path.size() >= kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted;
    // Names such as [heap], mappings without a name and deleted files leave the path unset, but
    // their device and inode are still returned.
    if (!path.empty() && path.front() == '/' && !deleted)
        file.path = std::string(path);
    return file;
}

} // namespace

// One entry per mapping, so a library mapped in several pieces appears several times.
std::vector<MappedFile> parseMaps(std::string_view text)
{
    std::vector<MappedFile> files;
    forEachLine(text, [&](std::string_view line) {
        if (std::optional<MappedFile> file = parseMapsLine(line))
            files.push_back(std::move(*file));
    });
    return files;
}

std::string_view exeFileName(std::string_view linkTarget)
{
    constexpr std::string_view kDeleted = " (deleted)";
    // The kernel adds this mark to the link of a program whose file is gone. It must go before the
    // slash search result is cut out: "/opt/foo (deleted)" gives "foo". The returned view points
    // into linkTarget.
    if (linkTarget.size() > kDeleted.size()
        && linkTarget.compare(linkTarget.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        linkTarget.remove_suffix(kDeleted.size());
    std::size_t slash = linkTarget.rfind('/');
    return slash == std::string_view::npos ? linkTarget : linkTarget.substr(slash + 1);
}

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    // wchar_t has 32 bits on Linux, so each element is a whole code point and no surrogate pairs
    // need joining.
    for (wchar_t c : text)
        appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::wstring fromUtf8(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The leading bits of the first byte give the length. Zero marks a byte that can't start a
        // character, such as a lone continuation byte.
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        char32_t cp = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
        // A sequence cut off by the end of the text is invalid, and the loop below then reads
        // nothing beyond it.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogates are as invalid as broken sequences.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the 0x80 minimum for two bytes, and is refused.
        if (valid && (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            // Only one byte is skipped, so that a good character after a broken start survives: E2
            // 41 gives U+FFFD and "A".
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += length;
    }
    return out;
}

} // namespace platform::linux_backend
