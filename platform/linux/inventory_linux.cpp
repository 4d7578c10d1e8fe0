/*
 * Gathers facts about the operating system, processor, graphics card, memory and board from files
 * under one root folder. readAll() runs the steps in turn: they read files through readFile() or
 * readTrimmed(), pass longer texts to a parser that opens no files itself, and store the results
 * as strings. What can't be read or parsed gives an empty string or no entry, so one missing file
 * doesn't stop the rest. pciName() differs in that it opens its database itself and goes through
 * it line by line. Only a live reader also asks uname() and the display server, which describe the
 * running machine and not the root folder.
 */
#include "platform/inventory.h"
#include "platform/linux/display_linux.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/utsname.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// nullopt means the file couldn't be opened or failed while being read; an empty file gives an
// empty string. readOs() relies on the difference to decide whether to try a second path.
std::optional<std::string> readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // /proc and /sys files report size 0, so read until the end. read()
    // turns a failing read (a folder, an EIO attribute) into badbit instead
    // of the exception a buffer iterator would let through.
    std::string text;
    char chunk[4096];
    do {
        in.read(chunk, sizeof chunk);
        // The last read usually falls short and puts the stream in a failed state, so its bytes
        // are appended before the loop tests it. A 5000-byte file arrives as 4096 and then 904
        // bytes.
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    } while (in);
    if (in.bad())
        return std::nullopt;
    return text;
}

// The result is a view into s and must not outlive the text behind it. Text made of blanks alone
// gives an empty view.
std::string_view trimmed(std::string_view s)
{
    // std::isspace() is undefined for negative values, which a signed char holds for bytes above
    // 127.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds a missing file, a failed read and a blank file into one empty string, for callers that
// treat them alike. The copy is needed because trimmed() points into the local text.
std::string readTrimmed(const fs::path &path)
{
    const auto text = readFile(path);
    return text ? std::string(trimmed(*text)) : std::string();
}

// Accepts decimal digits with blanks around them and nothing else: "128\n" gives 128, while "12
// kB", "-1", an empty text or a value too large for 64 bits gives nullopt.
std::optional<std::uint64_t> parseUnsigned(std::string_view s)
{
    s = trimmed(s);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars() stops at the first character it can't use and still reports success, so the end
    // must be checked too; "0-HDMI" would otherwise pass as 0.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return value;
}

// Brings ids from sysfs and from the PCI database to one form so they can be compared as text:
// "0x10DE\n" becomes "10de". The digits themselves aren't checked.
std::string lowerHexId(std::string_view s)
{
    s = trimmed(s);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.remove_prefix(2);
    std::string id(s);
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return id;
}

// --- /proc/cpuinfo --------------------------------------------------------

struct CpuInfo
{
    std::string modelName; // of the first processor
    std::string vendor;
    int logical = 0;
    int cores = 0; // distinct (physical id, core id) pairs; 0 when not listed
};

// Collects the ids of one processor block at a time and commits them when the block ends. Two
// packages, each with cores 0 and 1 and two threads per core, give 8 "processor" lines but 4
// distinct pairs, so 8 logical processors and 4 cores.
CpuInfo parseCpuInfo(std::string_view text)
{
    CpuInfo info;
    // The package id is part of the key because core ids can repeat from one package to the next.
    std::set<std::pair<std::string, std::string>> corePairs;
    std::string physicalId;
    std::string coreId;
    bool haveCoreId = false;
    // Clearing the ids keeps one block's values out of the next. A block without a core id adds no
    // pair; one with a core id but no physical id is counted under an empty package id.
    const auto endBlock = [&] {
        if (haveCoreId)
            corePairs.emplace(physicalId, coreId);
        physicalId.clear();
        coreId.clear();
        haveCoreId = false;
    };

    while (!text.empty()) {
        const auto eol = text.find('\n');
        const std::string_view line = text.substr(0, eol);
        // The last line may lack a newline. substr(0, npos) has then taken all that was left, and
        // text must become empty to end the loop.
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);

        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            if (trimmed(line).empty())
                endBlock();
            continue;
        }
        const auto key = trimmed(line.substr(0, colon));
        const auto value = trimmed(line.substr(colon + 1));
        if (key == "processor") {
            ++info.logical;
        } else if (key == "model name") {
            if (info.modelName.empty())
                info.modelName = std::string(value);
        } else if (key == "vendor_id") {
            if (info.vendor.empty())
                info.vendor = std::string(value);
        } else if (key == "physical id") {
            physicalId = std::string(value);
        } else if (key == "core id") {
            coreId = std::string(value);
            haveCoreId = true;
        }
    }
    // The last block may end with the text instead of a blank line. After a blank line this call
    // adds nothing, as haveCoreId is already false.
    endBlock();
    info.cores = static_cast<int>(corePairs.size());
    return info;
}

// --- /proc/meminfo --------------------------------------------------------

std::string meminfoBytes(std::string_view text, std::string_view wanted)
{
    while (!text.empty()) {
        const auto eol = text.find('\n');
        const std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);

        const auto colon = line.find(':');
        // The whole name before the colon must match, and the first line that does decides the
        // answer, even if its number can't be parsed.
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != wanted)
            continue;
        std::string_view value = trimmed(line.substr(colon + 1));
        // For "MemTotal: 16384 kB" the unit is cut off, 16384 is parsed and multiplied by 1024,
        // and the answer is "16777216". A number without the unit is returned as it stands.
        const bool inKiB = value.size() > 2 && value.substr(value.size() - 2) == "kB";
        if (inKiB)
            value = trimmed(value.substr(0, value.size() - 2));
        const auto number = parseUnsigned(value);
        if (!number)
            return {};
        return std::to_string(inKiB ? *number * 1024 : *number);
    }
    return {};
}

// --- PCI ids database -----------------------------------------------------

// "Vendor Device" as lspci names it; the vendor alone when the device is not
// listed; empty without a database or vendor entry.
std::string pciName(const fs::path &root, const std::string &vendor, const std::string &device)
{
    static const char *const kDatabases[] = {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids",
                                             "usr/share/pci.ids"};
    // A database that can't be opened, or that doesn't list the vendor, passes the search on to
    // the next path.
    for (const char *relative : kDatabases) {
        std::ifstream in(root / relative);
        if (!in)
            continue;
        // Doubles as the search state: empty while looking for the vendor's line, set while going
        // through the indented device lines below it.
        std::string vendorName;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            if (line[0] != '\t') {
                if (!vendorName.empty())
                    break; // past our vendor's devices
                // The device classes follow the vendors; no vendor id starts with "C ".
                if (line.rfind("C ", 0) == 0)
                    break;
                // A vendor line holds a four-digit hex id, blanks and the name. The vendor
                // argument must already be in the form lowerHexId() gives, or nothing matches.
                if (line.size() > 6 && lowerHexId(line.substr(0, 4)) == vendor)
                    vendorName = std::string(trimmed(std::string_view(line).substr(4)));
                continue;
            }
            // Indented lines met before our vendor belong to other vendors, and a second tab marks
            // a subsystem entry beneath a device.
            if (vendorName.empty() || line.size() < 2 || line[1] == '\t')
                continue;
            if (line.size() > 7 && lowerHexId(line.substr(1, 4)) == device)
                return vendorName + " " + std::string(trimmed(std::string_view(line).substr(5)));
        }
        // The vendor is listed here but the device isn't. Later databases are not searched for the
        // device.
        if (!vendorName.empty())
            return vendorName;
    }
    return {};
}

// --- os-release -----------------------------------------------------------

// KEY=value lines as the os-release format gives them: values optionally in
// double or single quotes, backslash escapes outside single quotes, comments
// and anything not a plain assignment skipped. Later keys win, as in a shell.
std::map<std::string, std::string> parseOsRelease(std::string_view text)
{
    std::map<std::string, std::string> fields;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (line.empty() || line.front() == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        const std::string_view key = line.substr(0, equals);
        const bool plainKey = std::all_of(key.begin(), key.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
        });
        if (!plainKey)
            continue;

        std::string value;
        // Holds the open quote character, or 0 outside quotes. Quotes may open and close in the
        // middle of a value, so a"b c"d gives ab cd.
        char quote = 0;
        const std::string_view raw = line.substr(equals + 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            // Tested before the backslash, which is an ordinary character between single quotes.
            if (quote == '\'') {
                if (c == '\'')
                    quote = 0;
                else
                    value += c;
            } else if (c == '\\' && i + 1 < raw.size()) {
                // The next character is taken as it is, so an escaped quote doesn't close the
                // value. A backslash at the very end has nothing to escape and is kept by the
                // branches below.
                value += raw[++i];
            } else if (quote == '"') {
                if (c == '"')
                    quote = 0;
                else
                    value += c;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else {
                value += c;
            }
        }
        // Blanks at both ends are dropped even when they stood inside the quotes.
        fields[std::string(key)] = std::string(trimmed(value));
    }
    return fields;
}

// A key that is present but empty counts as missing, so the next one in the list is tried.
std::string firstOf(const std::map<std::string, std::string> &fields, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = fields.find(key);
        if (it != fields.end() && !it->second.empty())
            return it->second;
    }
    return {};
}

// The architecture as the toolkit spells it ("arm64", not "aarch64").
std::string machineName(std::string machine)
{
    if (machine == "aarch64")
        return "arm64";
    if (machine.rfind("armv", 0) == 0)
        return "arm";
    // Covers i386, i486, i586 and i686; the second character is the one left open.
    if (machine.size() == 4 && machine[0] == 'i' && machine[2] == '8' && machine[3] == '6')
        return "i386";
    if (machine == "amd64")
        return "x86_64";
    // What follows the prefix is kept: "powerpc64" becomes "power64", and "ppc64le" below becomes
    // "power64le".
    if (machine.rfind("powerpc", 0) == 0)
        return "power" + machine.substr(7);
    if (machine.rfind("ppc", 0) == 0)
        return "power" + machine.substr(3);
    return machine;
}

// --- SMBIOS memory devices -------------------------------------------------

struct MemoryDevice
{
    std::string speedMts;
    std::string typeCode;
};

// Reads two bytes, low byte first as SMBIOS stores them: 80 0C gives 0x0C80, which is 3200. The
// casts keep bytes above 127 from being sign-extended. The caller must make sure that at + 1 lies
// inside the table.
std::uint16_t word(const std::string &table, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(table[at]) |
                                      static_cast<unsigned char>(table[at + 1]) << 8);
}

std::uint32_t dword(const std::string &table, std::size_t at)
{
    return static_cast<std::uint32_t>(word(table, at)) | static_cast<std::uint32_t>(word(table, at + 2)) << 16;
}

// The first memory device (type 17) with a module in it, as Windows lists
// them: empty slots (size 0) are skipped. A field the record is too short to
// hold, or one marked unknown, stays empty.
std::optional<MemoryDevice> firstMemoryDevice(const std::string &table)
{
    constexpr unsigned char kMemoryDevice = 17;
    constexpr unsigned char kEndOfTable = 127;
    // Offsets from the start of a record. Records differ in length, so a field is read only after
    // checking that the record's own length covers it.
    constexpr std::size_t kSize = 0x0C, kType = 0x12, kSpeed = 0x15, kExtendedSpeed = 0x54;

    std::size_t at = 0;
    // Four bytes are the header of a record: its type, its length and a two-byte handle.
    while (at + 4 <= table.size()) {
        const auto type = static_cast<unsigned char>(table[at]);
        const std::size_t length = static_cast<unsigned char>(table[at + 1]);
        // The length includes the header, so less than 4 is malformed. Refusing a record that runs
        // past the table means that a field within the record's length is also within the table.
        if (length < 4 || at + length > table.size())
            return std::nullopt;
        if (type == kEndOfTable)
            return std::nullopt;
        // An empty slot, or a record too short to hold the size, falls through to the step that
        // moves on to the next record.
        if (type == kMemoryDevice && length >= kSize + 2 && word(table, at + kSize) != 0) {
            MemoryDevice device;
            if (length > kType)
                device.typeCode = std::to_string(static_cast<unsigned char>(table[at + kType]));
            if (length >= kSpeed + 2) {
                std::uint32_t speed = word(table, at + kSpeed);
                // 0xFFFF means the speed didn't fit in two bytes and stands in the four-byte
                // extended field. A record too short for that field yields 0, which is left out
                // just like a speed stored as 0.
                if (speed == 0xFFFF)
                    speed = length >= kExtendedSpeed + 4 ? dword(table, at + kExtendedSpeed) : 0;
                if (speed != 0)
                    device.speedMts = std::to_string(speed);
            }
            return device;
        }
        // The formatted area is followed by its strings, ended by two NULs.
        const auto strings = table.find(std::string_view("\0\0", 2), at + length);
        if (strings == std::string::npos)
            return std::nullopt;
        // Steps over both NULs. A record of length 4 at offset 0 without strings has them at 4 and
        // 5, so the next record starts at 6.
        at = strings + 2;
    }
    return std::nullopt;
}

// --- the reader -----------------------------------------------------------

class LinuxInventory final : public InventoryServices
{
public:
    // live: the running system, where what has no file is asked of the kernel.
    LinuxInventory(fs::path root, bool live) : m_root(std::move(root)), m_live(live) {}

    InventoryAnswers readAll() override
    {
        InventoryAnswers answers;
        readOs(answers);
        readCpu(answers);
        readGpu(answers);
        readMemory(answers);
        answers[InventoryFact::BoardManufacturer] = readTrimmed(m_root / "sys/class/dmi/id/board_vendor");
        answers[InventoryFact::BoardProduct] = readTrimmed(m_root / "sys/class/dmi/id/board_name");
        // The kernel lets only root read the serial number, so for other users this answer is
        // normally empty.
        answers[InventoryFact::BoardSerial] = readTrimmed(m_root / "sys/class/dmi/id/board_serial");
        return answers;
    }

    // A reader over another root must not report the screens of the machine it happens to run on,
    // so it answers nullopt.
    std::optional<double> displayServerRefreshRateHz(const std::string &screenName) override
    {
        return m_live ? linux_backend::randrRefreshRateHz(screenName) : std::nullopt;
    }

private:
    void readOs(InventoryAnswers &answers) const
    {
        // /usr/lib/os-release is the vendor's copy when /etc has none.
        std::optional<std::string> release = readFile(m_root / "etc/os-release");
        // Only an /etc file that can't be read leads here; an empty one is used as it is.
        if (!release)
            release = readFile(m_root / "usr/lib/os-release");
        const auto fields = parseOsRelease(release ? *release : std::string());
        std::string name = firstOf(fields, {"PRETTY_NAME", "NAME"});
        answers[InventoryFact::OsName] = name.empty() ? "Linux" : name;
        answers[InventoryFact::OsVersion] = firstOf(fields, {"VERSION", "VERSION_ID"});
        answers[InventoryFact::OsKernel] = "Linux";

        std::string kernelRelease = readTrimmed(m_root / "proc/sys/kernel/osrelease");
        std::string machine = readTrimmed(m_root / "proc/sys/kernel/arch");
        utsname names{};
        // The files come first, so that a reader over another root reports that root's values.
        // uname() describes the running kernel, so it fills gaps only in a live reader, and each
        // value separately.
        if (m_live && (kernelRelease.empty() || machine.empty()) && uname(&names) == 0) {
            if (kernelRelease.empty())
                kernelRelease = names.release;
            if (machine.empty())
                machine = names.machine;
        }
        answers[InventoryFact::OsBuild] = kernelRelease;
        answers[InventoryFact::OsMachine] = machine.empty() ? std::string() : machineName(machine);
    }

    void readCpu(InventoryAnswers &answers) const
    {
        const auto text = readFile(m_root / "proc/cpuinfo");
        const CpuInfo cpu = text ? parseCpuInfo(*text) : CpuInfo{};
        answers[InventoryFact::CpuName] = cpu.modelName;
        answers[InventoryFact::CpuManufacturer] = cpu.vendor;
        // A count of 0 means the text didn't list it, so no answer is stored instead of a
        // misleading "0".
        if (cpu.cores > 0)
            answers[InventoryFact::CpuCores] = std::to_string(cpu.cores);
        if (cpu.logical > 0)
            answers[InventoryFact::CpuLogicalProcessors] = std::to_string(cpu.logical);
        const auto kHz =
            parseUnsigned(readTrimmed(m_root / "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
        // The file gives kHz. Adding 500 before the division rounds to the nearest MHz, so 3599999
        // gives 3600.
        if (kHz && *kHz > 0)
            answers[InventoryFact::CpuMaxClockMhz] = std::to_string((*kHz + 500) / 1000);
    }

    void readGpu(InventoryAnswers &answers) const
    {
        const fs::path dev = firstDrmDevice();
        if (dev.empty())
            return;
        // The sysfs files write ids as "0x10de" while pciName() compares bare lower-case digits,
        // so both ids are converted first.
        const auto vendor = lowerHexId(readTrimmed(dev / "vendor"));
        const auto device = lowerHexId(readTrimmed(dev / "device"));
        if (!vendor.empty() && !device.empty())
            answers[InventoryFact::GpuName] = pciName(m_root, vendor, device);
        // Only amdgpu publishes its VRAM size without root.
        if (const auto bytes = parseUnsigned(readTrimmed(dev / "mem_info_vram_total")))
            answers[InventoryFact::GpuAdapterRamBytes] = std::to_string(*bytes);
        answers[InventoryFact::GpuDriverVersion] = gpuDriver(dev);
    }

    void readMemory(InventoryAnswers &answers) const
    {
        // Both figures are taken from one read, so they describe the same moment.
        if (const auto text = readFile(m_root / "proc/meminfo")) {
            answers[InventoryFact::RamTotalBytes] = meminfoBytes(*text, "MemTotal");
            answers[InventoryFact::RamAvailableBytes] = meminfoBytes(*text, "MemAvailable");
        }
        // The SMBIOS table is readable by root alone; others get nothing here.
        if (const auto table = readFile(m_root / "sys/firmware/dmi/tables/DMI")) {
            if (const auto device = firstMemoryDevice(*table)) {
                answers[InventoryFact::RamSpeedMhz] = device->speedMts;
                answers[InventoryFact::RamTypeCode] = device->typeCode;
            }
        }
    }

    // The device folder of the lowest-numbered DRM card (cardN, not its
    // connectors or render nodes); empty when there is none.
    fs::path firstDrmDevice() const
    {
        std::error_code ec;
        fs::directory_iterator it(m_root / "sys/class/drm", ec);
        if (ec)
            return {};
        std::optional<std::uint64_t> best;
        // increment(ec) reports a failure through ec instead of throwing; the loop then ends with
        // the best card found so far.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.rfind("card", 0) != 0)
                continue;
            // All that follows "card" must be a number, so "card0" gives 0 while the connector
            // "card0-HDMI-A-1" is passed over. Numbers are compared because the folder is listed
            // in no fixed order and card10 would sort before card2 as text.
            const auto number = parseUnsigned(std::string_view(name).substr(4));
            if (number && (!best || *number < *best))
                best = number;
        }
        if (!best)
            return {};
        return m_root / "sys/class/drm" / ("card" + std::to_string(*best)) / "device";
    }

    // The kernel driver's name, with its module version when it has one
    // (out-of-tree drivers such as nvidia do).
    std::string gpuDriver(const fs::path &dev) const
    {
        std::error_code ec;
        // Only the link's text is read. The last part of the target is the driver's name, so a
        // target ending in "bus/pci/drivers/amdgpu" gives "amdgpu".
        const auto target = fs::read_symlink(dev / "driver", ec);
        if (ec || target.filename().empty())
            return {};
        const std::string driver = target.filename().string();
        const std::string version = readTrimmed(m_root / "sys/module" / driver / "version");
        return version.empty() ? driver : driver + " " + version;
    }

    // Must be joined with relative paths only: fs::path drops its left side when the right one is
    // absolute, so a leading slash in a file name would leave this root.
    fs::path m_root;
    bool m_live;
};

} // namespace

// Not live, so what the files under root don't tell is not filled in from the running system.
std::unique_ptr<InventoryServices> makeInventory(const std::filesystem::path &root)
{
    return std::make_unique<LinuxInventory>(root, false);
}

// The instance is built on the first call and shared by later ones.
template <>
InventoryServices &nativeService<InventoryServices>()
{
    static LinuxInventory instance{"/", true};
    return instance;
}

} // namespace platform
