#include "platform/inventory.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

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
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    } while (in);
    if (in.bad())
        return std::nullopt;
    return text;
}

std::string_view trimmed(std::string_view s)
{
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string readTrimmed(const fs::path &path)
{
    const auto text = readFile(path);
    return text ? std::string(trimmed(*text)) : std::string();
}

std::optional<std::uint64_t> parseUnsigned(std::string_view s)
{
    s = trimmed(s);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return value;
}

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

CpuInfo parseCpuInfo(std::string_view text)
{
    CpuInfo info;
    std::set<std::pair<std::string, std::string>> corePairs;
    std::string physicalId;
    std::string coreId;
    bool haveCoreId = false;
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
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != wanted)
            continue;
        std::string_view value = trimmed(line.substr(colon + 1));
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
    for (const char *relative : kDatabases) {
        std::ifstream in(root / relative);
        if (!in)
            continue;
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
                if (line.size() > 6 && lowerHexId(line.substr(0, 4)) == vendor)
                    vendorName = std::string(trimmed(std::string_view(line).substr(4)));
                continue;
            }
            if (vendorName.empty() || line.size() < 2 || line[1] == '\t')
                continue;
            if (line.size() > 7 && lowerHexId(line.substr(1, 4)) == device)
                return vendorName + " " + std::string(trimmed(std::string_view(line).substr(5)));
        }
        if (!vendorName.empty())
            return vendorName;
    }
    return {};
}

// --- the reader -----------------------------------------------------------

class LinuxInventory final : public InventoryServices
{
public:
    explicit LinuxInventory(fs::path root) : m_root(std::move(root)) {}

    InventorySource source() override { return InventorySource::NativeReader; }

    std::string answer(InventoryFact fact) override
    {
        switch (fact) {
        case InventoryFact::CpuName:
            return cpuInfo().modelName;
        case InventoryFact::CpuManufacturer:
            return cpuInfo().vendor;
        case InventoryFact::CpuCores: {
            const int cores = cpuInfo().cores;
            return cores > 0 ? std::to_string(cores) : std::string();
        }
        case InventoryFact::CpuLogicalProcessors: {
            const int logical = cpuInfo().logical;
            return logical > 0 ? std::to_string(logical) : std::string();
        }
        case InventoryFact::CpuMaxClockMhz: {
            const auto kHz = parseUnsigned(
                readTrimmed(m_root / "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
            return kHz && *kHz > 0 ? std::to_string((*kHz + 500) / 1000) : std::string();
        }
        case InventoryFact::GpuName: {
            const auto dev = firstDrmDevice();
            if (dev.empty())
                return {};
            const auto vendor = lowerHexId(readTrimmed(dev / "vendor"));
            const auto device = lowerHexId(readTrimmed(dev / "device"));
            return vendor.empty() || device.empty() ? std::string() : pciName(m_root, vendor, device);
        }
        case InventoryFact::GpuAdapterRamBytes: {
            const auto dev = firstDrmDevice();
            if (dev.empty())
                return {};
            // Only amdgpu publishes its VRAM size without root.
            const auto bytes = parseUnsigned(readTrimmed(dev / "mem_info_vram_total"));
            return bytes ? std::to_string(*bytes) : std::string();
        }
        case InventoryFact::GpuDriverVersion:
            return gpuDriver();
        case InventoryFact::RamTotalBytes:
        case InventoryFact::RamAvailableBytes: {
            const auto text = readFile(m_root / "proc/meminfo");
            if (!text)
                return {};
            return meminfoBytes(*text, fact == InventoryFact::RamTotalBytes ? "MemTotal" : "MemAvailable");
        }
        case InventoryFact::RamSpeedMhz:
        case InventoryFact::RamTypeCode:
            // Only the SMBIOS tables carry these, and they are readable by root alone.
            return {};
        case InventoryFact::BoardManufacturer:
            return readTrimmed(m_root / "sys/class/dmi/id/board_vendor");
        case InventoryFact::BoardProduct:
            return readTrimmed(m_root / "sys/class/dmi/id/board_name");
        case InventoryFact::BoardSerial:
            return readTrimmed(m_root / "sys/class/dmi/id/board_serial");
        }
        return {};
    }

private:
    CpuInfo cpuInfo() const
    {
        const auto text = readFile(m_root / "proc/cpuinfo");
        return text ? parseCpuInfo(*text) : CpuInfo{};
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
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.rfind("card", 0) != 0)
                continue;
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
    std::string gpuDriver() const
    {
        const auto dev = firstDrmDevice();
        if (dev.empty())
            return {};
        std::error_code ec;
        const auto target = fs::read_symlink(dev / "driver", ec);
        if (ec || target.filename().empty())
            return {};
        const std::string driver = target.filename().string();
        const std::string version = readTrimmed(m_root / "sys/module" / driver / "version");
        return version.empty() ? driver : driver + " " + version;
    }

    fs::path m_root;
};

} // namespace

std::unique_ptr<InventoryServices> makeInventory(const std::filesystem::path &root)
{
    return std::make_unique<LinuxInventory>(root);
}

template <>
InventoryServices &nativeService<InventoryServices>()
{
    static LinuxInventory instance{"/"};
    return instance;
}

} // namespace platform
