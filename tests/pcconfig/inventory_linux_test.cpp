/*
 * Builds small copies of proc, sys and pci.ids under a temporary root and compares the Linux
 * inventory reader's answers with text worked out by hand. Each fixture test fills a FixtureRoot,
 * passes its path to makeInventory and then asks for facts one at a time. The files go in before
 * the reader is made, so the tests do not depend on when it reads them. The last test uses the
 * running machine instead and mostly checks formats and ranges.
 */
#include "platform/inventory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using platform::InventoryFact;

namespace {

// A throw-away root folder standing in for "/".
class FixtureRoot
{
public:
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string.
    // When the call fails, m_path stays empty, and the tests check for that before they write
    // anything.
    FixtureRoot()
    {
        std::string pattern = (fs::temp_directory_path() / "veyra-inventory-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~FixtureRoot()
    {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    // A copy would hold the same path, and whichever object died first would delete the folder
    // under the other.
    FixtureRoot(const FixtureRoot &) = delete;
    FixtureRoot &operator=(const FixtureRoot &) = delete;

    const fs::path &path() const { return m_path; }

    // The relative path must not begin with a slash: joining an absolute path with operator/
    // discards m_path and would point at the real system.
    void file(const std::string &relative, const std::string &text) const
    {
        const fs::path target = m_path / relative;
        fs::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << text;
    }
    void dir(const std::string &relative) const { fs::create_directories(m_path / relative); }
    // The target is stored as given and resolved from the folder that holds the link, not from the
    // fixture root.
    void link(const std::string &relative, const std::string &target) const
    {
        fs::create_directories((m_path / relative).parent_path());
        fs::create_directory_symlink(target, m_path / relative);
    }

private:
    fs::path m_path;
};

// The closing blank line ends one processor's block, so results can be joined into a whole cpuinfo
// text. The fixed siblings and cpu cores counts fit only sockets with two cores of two threads
// each.
std::string cpuBlock(int processor, int physical, int core)
{
    return "processor\t: " + std::to_string(processor) +
           "\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU E5-2620 0 @ 2.00GHz\n"
           "physical id\t: " + std::to_string(physical) + "\nsiblings\t: 4\ncore id\t\t: " + std::to_string(core) +
           "\ncpu cores\t: 2\nflags\t\t: fpu vme de pse\n\n";
}

// Indentation carries the meaning: no tab starts a vendor, one tab a device of that vendor, two
// tabs a subsystem of that device. The closing C 03 block is a device class, not a vendor.
const char kPciIds[] =
    "# pci.ids excerpt\n"
    "10de  NVIDIA Corporation\n"
    "\t1c82  GP107 [GeForce GTX 1050 Ti]\n"
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t67df  Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]\n"
    "\t\t1002 0b37  Radeon RX 480\n"
    "\t6fdf  Polaris 20 XL [Radeon RX 580 2048SP]\n"
    "8086  Intel Corporation\n"
    "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
    "C 03  Display controller\n"
    "\t00  VGA compatible controller\n";

using Expectations = std::vector<std::pair<InventoryFact, std::string>>;

void expectAnswers(platform::InventoryServices &inventory, const Expectations &expected)
{
    for (const auto &[fact, text] : expected) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace is needed to tell which
        // fact failed.
        SCOPED_TRACE("fact " + std::to_string(static_cast<int>(fact)));
        EXPECT_EQ(inventory.answer(fact), text);
    }
}

TEST(LinuxInventory, TwoSocketsWithHyperThreadingAndAnAmdCard)
{
    FixtureRoot root;
    ASSERT_FALSE(root.path().empty());
    std::string cpuinfo;
    int processor = 0;
    // Core ids restart at 0 in each socket, so cores have to be counted as distinct pairs of
    // physical and core id: (0,0), (0,1), (1,0) and (1,1) make 4. Core ids alone would give 2, and
    // the blocks give the 8 logical processors.
    for (int thread = 0; thread < 2; ++thread)
        for (int physical = 0; physical < 2; ++physical)
            for (int core = 0; core < 2; ++core)
                cpuinfo += cpuBlock(processor++, physical, core);
    root.file("proc/cpuinfo", cpuinfo);
    // The file is in kHz, so 2500000 becomes the 2500 MHz expected below.
    root.file("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "2500000\n");
    // Sizes count units of 1024 bytes: 16384000 * 1024 = 16777216000 total and 8192000 * 1024 =
    // 8388608000 available. MemFree is far lower, so reading it instead would fail the test.
    root.file("proc/meminfo", "MemTotal:       16384000 kB\nMemFree:         1000 kB\nMemAvailable:    8192000 kB\n");
    // Connectors and render nodes sit beside the cards; card2 sorts before card10 by number.
    root.dir("sys/class/drm/card2-DP-1");
    root.dir("sys/class/drm/renderD128");
    // A plain text sort would put card10 first, yet the GPU answers expected below are all
    // card2's.
    root.file("sys/class/drm/card10/device/vendor", "0x10de\n");
    root.file("sys/class/drm/card10/device/device", "0x1c82\n");
    root.file("sys/class/drm/card2/device/vendor", "0x1002\n");
    // Upper-case hex against the lower-case 67df in kPciIds: the lookup has to ignore case.
    root.file("sys/class/drm/card2/device/device", "0x67DF\n");
    root.file("sys/class/drm/card2/device/mem_info_vram_total", "8589934592\n");
    root.dir("sys/bus/pci/drivers/amdgpu");
    // Four steps up from card2/device reach sys, and the path then leads to the folder made above.
    // Its last part is the driver name expected; with no version file under sys/module, nothing is
    // added to it.
    root.link("sys/class/drm/card2/device/driver", "../../../../bus/pci/drivers/amdgpu");
    root.file("usr/share/misc/pci.ids", kPciIds);
    root.file("sys/class/dmi/id/board_vendor", "ASUSTeK COMPUTER INC.\n");
    root.file("sys/class/dmi/id/board_name", "Z10PE-D16 WS\n");
    root.file("sys/class/dmi/id/board_serial", " 170123456789  \n");

    auto inventory = platform::makeInventory(root.path());
    EXPECT_EQ(inventory->source(), platform::InventorySource::NativeReader);
    expectAnswers(*inventory,
                  {
                      {InventoryFact::CpuName, "Intel(R) Xeon(R) CPU E5-2620 0 @ 2.00GHz"},
                      {InventoryFact::CpuManufacturer, "GenuineIntel"},
                      {InventoryFact::CpuCores, "4"},
                      {InventoryFact::CpuLogicalProcessors, "8"},
                      {InventoryFact::CpuMaxClockMhz, "2500"},
                      {InventoryFact::GpuName,
                       "Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]"},
                      {InventoryFact::GpuAdapterRamBytes, "8589934592"},
                      {InventoryFact::GpuDriverVersion, "amdgpu"},
                      {InventoryFact::RamTotalBytes, "16777216000"},
                      {InventoryFact::RamAvailableBytes, "8388608000"},
                      {InventoryFact::RamSpeedMhz, ""},
                      {InventoryFact::RamTypeCode, ""},
                      {InventoryFact::BoardManufacturer, "ASUSTeK COMPUTER INC."},
                      {InventoryFact::BoardProduct, "Z10PE-D16 WS"},
                      {InventoryFact::BoardSerial, "170123456789"},
                  });
}

// A fact without a source must come back as empty text, not as zero or a guess. The two processor
// lines still give 2 logical processors, but without core ids the core count stays empty.
TEST(LinuxInventory, BareMachineAnswersEmpty)
{
    FixtureRoot root;
    ASSERT_FALSE(root.path().empty());
    // No physical id / core id lines, no cpufreq, no DRM, no meminfo.
    root.file("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\n\nprocessor\t: 1\nBogoMIPS\t: 48.00\n\n");
    // DMI files that cannot be read, even by root: a dangling link, a folder, a missing file.
    root.dir("sys/class/dmi/id");
    fs::create_symlink(root.path() / "nowhere", root.path() / "sys/class/dmi/id/board_vendor");
    root.dir("sys/class/dmi/id/board_name");

    auto inventory = platform::makeInventory(root.path());
    expectAnswers(*inventory, {
                                  {InventoryFact::CpuName, ""},
                                  {InventoryFact::CpuManufacturer, ""},
                                  {InventoryFact::CpuCores, ""},
                                  {InventoryFact::CpuLogicalProcessors, "2"},
                                  {InventoryFact::CpuMaxClockMhz, ""},
                                  {InventoryFact::GpuName, ""},
                                  {InventoryFact::GpuAdapterRamBytes, ""},
                                  {InventoryFact::GpuDriverVersion, ""},
                                  {InventoryFact::RamTotalBytes, ""},
                                  {InventoryFact::RamAvailableBytes, ""},
                                  {InventoryFact::BoardManufacturer, ""},
                                  {InventoryFact::BoardProduct, ""},
                                  {InventoryFact::BoardSerial, ""},
                              });
}

TEST(LinuxInventory, GpuNameAndDriverFromWhatIsInstalled)
{
    struct Case
    {
        const char *name;
        const char *database; // nullptr: no pci.ids installed
        const char *databasePath;
        const char *vendor;
        const char *device;
        const char *moduleVersion; // nullptr: in-tree driver without a version file
        std::string expectedName;
        std::string expectedDriver;
    };
    // The expected names fall back in steps: vendor and device, then the vendor alone, then empty
    // text. In the last case 0b37 occurs in kPciIds only on a two-tab line under 67df, so it must
    // not match as a device and just the vendor name remains.
    const Case cases[] = {
        {"nvidia in hwdata", kPciIds, "usr/share/hwdata/pci.ids", "0x10de", "0x1c82", "535.54.03",
         "NVIDIA Corporation GP107 [GeForce GTX 1050 Ti]", "nvidia 535.54.03"},
        {"device not listed", kPciIds, "usr/share/misc/pci.ids", "0x8086", "0x9bc5", nullptr, "Intel Corporation",
         "nvidia"},
        {"vendor not listed", kPciIds, "usr/share/misc/pci.ids", "0x1234", "0x1111", nullptr, "", "nvidia"},
        {"no database", nullptr, "", "0x8086", "0x3e92", nullptr, "", "nvidia"},
        {"subsystem id is not a device", kPciIds, "usr/share/misc/pci.ids", "0x1002", "0x0b37", nullptr,
         "Advanced Micro Devices, Inc. [AMD/ATI]", "nvidia"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case keeps the pci.ids or version file of an earlier case out of
        // this one.
        FixtureRoot root;
        ASSERT_FALSE(root.path().empty());
        root.file("sys/class/drm/card0/device/vendor", std::string(c.vendor) + "\n");
        root.file("sys/class/drm/card0/device/device", std::string(c.device) + "\n");
        root.dir("sys/bus/pci/drivers/nvidia");
        root.link("sys/class/drm/card0/device/driver", "../../../../bus/pci/drivers/nvidia");
        if (c.database)
            root.file(c.databasePath, c.database);
        if (c.moduleVersion)
            root.file("sys/module/nvidia/version", std::string(c.moduleVersion) + "\n");

        auto inventory = platform::makeInventory(root.path());
        EXPECT_EQ(inventory->answer(InventoryFact::GpuName), c.expectedName);
        EXPECT_EQ(inventory->answer(InventoryFact::GpuDriverVersion), c.expectedDriver);
        EXPECT_EQ(inventory->answer(InventoryFact::GpuAdapterRamBytes), "");
    }
}

// False for empty text, signs and spaces, so the callers assert it before stoi or stoull, which
// throw when they find no number.
bool isDecimal(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST(LinuxInventory, ThisMachineGivesPlausibleFacts)
{
    platform::InventoryServices &inventory = platform::nativeService<platform::InventoryServices>();
    ASSERT_EQ(inventory.source(), platform::InventorySource::NativeReader);

    for (std::size_t i = 0; i < platform::kInventoryFactCount; ++i) {
        const std::string text = inventory.answer(static_cast<InventoryFact>(i));
        EXPECT_EQ(text.find('\n'), std::string::npos) << "fact " << i;
    }

    const std::string logical = inventory.answer(InventoryFact::CpuLogicalProcessors);
    ASSERT_TRUE(isDecimal(logical)) << logical;
    EXPECT_GE(std::stoi(logical), 1);
    const std::string cores = inventory.answer(InventoryFact::CpuCores);
    // An empty core count is allowed, as on a machine whose cpuinfo has no core ids.
    if (!cores.empty()) {
        ASSERT_TRUE(isDecimal(cores)) << cores;
        EXPECT_GE(std::stoi(cores), 1);
        EXPECT_LE(std::stoi(cores), std::stoi(logical));
    }

    const std::string total = inventory.answer(InventoryFact::RamTotalBytes);
    const std::string available = inventory.answer(InventoryFact::RamAvailableBytes);
    ASSERT_TRUE(isDecimal(total)) << total;
    ASSERT_TRUE(isDecimal(available)) << available;
    // The floor of 67108864 bytes also catches a total left in kB: 16384000 would fail here.
    EXPECT_GT(std::stoull(total), 64ull * 1024 * 1024);
    EXPECT_LE(std::stoull(available), std::stoull(total));
    // The kernel reports whole kB, so the byte count must divide by 1024.
    EXPECT_EQ(std::stoull(total) % 1024, 0u);

    EXPECT_EQ(inventory.answer(InventoryFact::RamSpeedMhz), "");
    EXPECT_EQ(inventory.answer(InventoryFact::RamTypeCode), "");
}

} // namespace
