/*
 * Builds small imitation system trees in temporary folders and checks the hardware and OS facts
 * the inventory reads from them. A test writes files under a fixture root, passes that root to
 * makeInventory and compares the texts from readAll, where an empty text means the fact is not
 * known. SMBIOS tables are put together byte by byte, so that short, cut and unterminated records
 * can be tried. Refresh rates are computed from plain timing values without a screen. The last
 * test reads the real machine and therefore checks only relations that hold on any host.
 */
#include "platform/inventory.h"
#include "platform/linux/display_linux.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/utsname.h>

namespace fs = std::filesystem;
using platform::InventoryFact;

namespace {

// A throw-away root folder standing in for "/".
class FixtureRoot
{
public:
    // On failure the path stays empty, and the tests assert that it is not before they write
    // anything.
    FixtureRoot()
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // string then holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "veyra-inventory-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~FixtureRoot()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        // Links are removed themselves, not followed to their targets.
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    // A copy would share the folder, and the first of the two to be destroyed would delete it
    // under the other.
    FixtureRoot(const FixtureRoot &) = delete;
    FixtureRoot &operator=(const FixtureRoot &) = delete;

    const fs::path &path() const { return m_path; }

    // The relative path must not start with a slash: joining an absolute path replaces the root,
    // and the write would land in the real file system. The text may contain NUL bytes, which the
    // SMBIOS tables depend on.
    void file(const std::string &relative, const std::string &text) const
    {
        const fs::path target = m_path / relative;
        fs::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << text;
    }
    void dir(const std::string &relative) const { fs::create_directories(m_path / relative); }
    // The target is stored as given, so a relative one is resolved from the folder that holds the
    // link, not from the fixture root.
    void link(const std::string &relative, const std::string &target) const
    {
        fs::create_directories((m_path / relative).parent_path());
        fs::create_directory_symlink(target, m_path / relative);
    }

private:
    fs::path m_path;
};

// One processor entry in the layout of /proc/cpuinfo. The blank line at its end separates it from
// the next.
std::string cpuBlock(int processor, int physical, int core)
{
    return "processor\t: " + std::to_string(processor) +
           "\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU E5-2620 0 @ 2.00GHz\n"
           "physical id\t: " + std::to_string(physical) + "\nsiblings\t: 4\ncore id\t\t: " + std::to_string(core) +
           "\ncpu cores\t: 2\nflags\t\t: fpu vme de pse\n\n";
}

// Indentation carries the meaning: no tab is a vendor, one tab a device of that vendor, two tabs a
// subsystem of that device. The class section at the end uses the same indentation but lists no
// vendors.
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

// Reads all facts once and compares only the listed ones; facts a test leaves out are not checked.
// The trace gives the number of the fact, since the texts alone may be empty.
void expectAnswers(platform::InventoryServices &inventory, const Expectations &expected)
{
    const platform::InventoryAnswers answers = inventory.readAll();
    for (const auto &[fact, text] : expected) {
        SCOPED_TRACE("fact " + std::to_string(static_cast<int>(fact)));
        EXPECT_EQ(answers[fact], text);
    }
}

TEST(LinuxInventory, TwoSocketsWithHyperThreadingAndAnAmdCard)
{
    FixtureRoot root;
    ASSERT_FALSE(root.path().empty());
    std::string cpuinfo;
    int processor = 0;
    // Processors 0 to 3 are the first threads of the four cores and 4 to 7 the second. Core ids
    // repeat in each socket, so cores have to be counted as pairs of physical id and core id: four
    // pairs, against two distinct core ids and eight processors.
    for (int thread = 0; thread < 2; ++thread)
        for (int physical = 0; physical < 2; ++physical)
            for (int core = 0; core < 2; ++core)
                cpuinfo += cpuBlock(processor++, physical, core);
    root.file("proc/cpuinfo", cpuinfo);
    // The file is in kHz, so 2500000 becomes 2500 MHz, not the 2.00GHz written in the model name.
    root.file("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "2500000\n");
    root.file("proc/meminfo", "MemTotal:       16384000 kB\nMemFree:         1000 kB\nMemAvailable:    8192000 kB\n");
    // Connectors and render nodes sit beside the cards; card2 sorts before card10 by number.
    root.dir("sys/class/drm/card2-DP-1");
    root.dir("sys/class/drm/renderD128");
    root.file("sys/class/drm/card10/device/vendor", "0x10de\n");
    root.file("sys/class/drm/card10/device/device", "0x1c82\n");
    root.file("sys/class/drm/card2/device/vendor", "0x1002\n");
    // Upper-case digits here must still find the lower-case 67df in the database.
    root.file("sys/class/drm/card2/device/device", "0x67DF\n");
    root.file("sys/class/drm/card2/device/mem_info_vram_total", "8589934592\n");
    root.dir("sys/bus/pci/drivers/amdgpu");
    // Four steps up from sys/class/drm/card2/device lead to sys, and so to
    // sys/bus/pci/drivers/amdgpu. The driver's name is the last part of that target.
    root.link("sys/class/drm/card2/device/driver", "../../../../bus/pci/drivers/amdgpu");
    root.file("usr/share/misc/pci.ids", kPciIds);
    root.file("sys/class/dmi/id/board_vendor", "ASUSTeK COMPUTER INC.\n");
    root.file("sys/class/dmi/id/board_name", "Z10PE-D16 WS\n");
    // The blanks around the serial number must be trimmed from the answer.
    root.file("sys/class/dmi/id/board_serial", " 170123456789  \n");

    auto inventory = platform::makeInventory(root.path());
    // Memory sizes are kB times 1024: 16384000 gives 16777216000. Speed and type are empty because
    // this root has no SMBIOS table. All GPU facts must come from card2, none from card10.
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

TEST(LinuxInventory, BareMachineAnswersEmpty)
{
    FixtureRoot root;
    ASSERT_FALSE(root.path().empty());
    // No physical id / core id lines, no cpufreq, no DRM, no meminfo.
    root.file("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\n\nprocessor\t: 1\nBogoMIPS\t: 48.00\n\n");
    // DMI files that cannot be read, even by root: a dangling link, a folder, a missing file.
    root.dir("sys/class/dmi/id");
    // The folder has to exist already, because create_symlink does not make parent folders.
    fs::create_symlink(root.path() / "nowhere", root.path() / "sys/class/dmi/id/board_vendor");
    root.dir("sys/class/dmi/id/board_name");

    auto inventory = platform::makeInventory(root.path());
    // Only three facts have an answer here: the logical processors, counted from the processor
    // lines, and the OS and kernel names, which are "Linux" even with nothing to read.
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
                                  {InventoryFact::RamSpeedMhz, ""},
                                  {InventoryFact::RamTypeCode, ""},
                                  {InventoryFact::OsName, "Linux"},
                                  {InventoryFact::OsVersion, ""},
                                  {InventoryFact::OsBuild, ""},
                                  {InventoryFact::OsKernel, "Linux"},
                                  {InventoryFact::OsMachine, ""},
                              });
}

TEST(LinuxInventory, GpuNameAndDriverFromWhatIsInstalled)
{
    struct Case
    {
        const char *name;
        const char *database; // nullptr: no pci.ids installed
        // The database is found in either the hwdata or the misc folder.
        const char *databasePath;
        const char *vendor;
        const char *device;
        const char *moduleVersion; // nullptr: in-tree driver without a version file
        std::string expectedName;
        std::string expectedDriver;
    };
    // The name falls back in steps: vendor and device, the vendor alone when the device is not
    // listed, nothing when the vendor is not listed. In the last case 0b37 occurs only on a
    // two-tab subsystem line, so it must not count as a device.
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
        FixtureRoot root;
        ASSERT_FALSE(root.path().empty());
        root.file("sys/class/drm/card0/device/vendor", std::string(c.vendor) + "\n");
        root.file("sys/class/drm/card0/device/device", std::string(c.device) + "\n");
        root.dir("sys/bus/pci/drivers/nvidia");
        // Every case uses the same driver link whatever the vendor, since the driver's name comes
        // from the link and not from the ids.
        root.link("sys/class/drm/card0/device/driver", "../../../../bus/pci/drivers/nvidia");
        if (c.database)
            root.file(c.databasePath, c.database);
        if (c.moduleVersion)
            root.file("sys/module/nvidia/version", std::string(c.moduleVersion) + "\n");

        const platform::InventoryAnswers answers = platform::makeInventory(root.path())->readAll();
        EXPECT_EQ(answers[InventoryFact::GpuName], c.expectedName);
        EXPECT_EQ(answers[InventoryFact::GpuDriverVersion], c.expectedDriver);
        // No case writes mem_info_vram_total, so the size stays empty and is not guessed from the
        // model.
        EXPECT_EQ(answers[InventoryFact::GpuAdapterRamBytes], "");
    }
}

TEST(LinuxInventory, OsFactsFromOsReleaseAndTheKernel)
{
    struct Case
    {
        const char *name;
        const char *etcRelease;   // nullptr: no /etc/os-release
        const char *vendorRelease; // nullptr: no /usr/lib/os-release
        const char *osrelease;
        const char *arch;
        std::string expectedName, expectedVersion, expectedBuild, expectedMachine;
    };
    // The name is PRETTY_NAME, else NAME, else "Linux". The version is VERSION, else VERSION_ID,
    // also when VERSION is present but empty. Some machine names are translated: aarch64 to arm64,
    // armv7l to arm, i686 to i386, ppc64le to power64le; x86_64 and riscv64 stay. BUILD_ID is not
    // used: the build is the kernel release without its newline.
    const Case cases[] = {
        {"Debian", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
                   "VERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\nID=debian\n",
         nullptr, "6.1.0-18-amd64\n", "x86_64\n", "Debian GNU/Linux 12 (bookworm)", "12 (bookworm)", "6.1.0-18-amd64",
         "x86_64"},
        {"only VERSION_ID, unquoted", "NAME=\"Alpine Linux\"\nID=alpine\nVERSION_ID=3.19.1\n"
                                      "PRETTY_NAME=\"Alpine Linux v3.19\"\n",
         nullptr, "6.6.14-0-lts\n", "aarch64\n", "Alpine Linux v3.19", "3.19.1", "6.6.14-0-lts", "arm64"},
        {"rolling release without a version", "NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\nID=arch\nBUILD_ID=rolling\n",
         nullptr, "6.7.4-arch1-1\n", "armv7l\n", "Arch Linux", "", "6.7.4-arch1-1", "arm"},
        {"the vendor's copy when /etc has none", nullptr,
         "PRETTY_NAME=\"Fedora Linux 39 (Workstation Edition)\"\nVERSION=\"39 (Workstation Edition)\"\n", "6.7.5\n",
         "i686\n", "Fedora Linux 39 (Workstation Edition)", "39 (Workstation Edition)", "6.7.5", "i386"},
        {"/etc wins over the vendor's copy", "PRETTY_NAME=\"Admin's Build\"\nVERSION=\"2\"\n",
         "PRETTY_NAME=\"Vendor\"\nVERSION=\"1\"\n", "6.1.0\n", "ppc64le\n", "Admin's Build", "2", "6.1.0",
         "power64le"},
        {"quotes, escapes, comments, an empty VERSION",
         "# written by hand\n\nNAME='Some \"quoted\" OS'\nVERSION=\"\"\nVERSION_ID=\"1.0 \\\"LTS\\\"\"\n"
         "  BROKEN LINE\n=nothing\n",
         nullptr, "5.15.0\n", "riscv64\n", "Some \"quoted\" OS", "1.0 \"LTS\"", "5.15.0", "riscv64"},
        {"nothing to read", nullptr, nullptr, nullptr, nullptr, "Linux", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureRoot root;
        ASSERT_FALSE(root.path().empty());
        if (c.etcRelease)
            root.file("etc/os-release", c.etcRelease);
        if (c.vendorRelease)
            root.file("usr/lib/os-release", c.vendorRelease);
        if (c.osrelease)
            root.file("proc/sys/kernel/osrelease", c.osrelease);
        if (c.arch)
            root.file("proc/sys/kernel/arch", c.arch);
        expectAnswers(*platform::makeInventory(root.path()), {
                                                                 {InventoryFact::OsName, c.expectedName},
                                                                 {InventoryFact::OsVersion, c.expectedVersion},
                                                                 {InventoryFact::OsBuild, c.expectedBuild},
                                                                 {InventoryFact::OsKernel, "Linux"},
                                                                 {InventoryFact::OsMachine, c.expectedMachine},
                                                             });
    }
}

// --- SMBIOS fixtures --------------------------------------------------------

void put16(std::string &record, std::size_t at, std::uint16_t value)
{
    // SMBIOS numbers are little-endian, so 3200 (0x0C80) is stored as 80 0C. The index is not
    // checked; both bytes must lie inside the record.
    record[at] = static_cast<char>(value & 0xFF);
    record[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string &record, std::size_t at, std::uint32_t value)
{
    // The low half goes first: 8400 (0x20D0) becomes D0 20 00 00.
    put16(record, at, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(record, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// A structure: header, formatted area of the given length, then its strings.
std::string structure(std::uint8_t type, std::uint8_t length, std::uint16_t handle,
                      const std::vector<std::string> &strings)
{
    // The length counts the four header bytes too, so it must be at least 4 for the handle to fit.
    // Fields not set later stay zero.
    std::string record(length, '\0');
    record[0] = static_cast<char>(type);
    record[1] = static_cast<char>(length);
    put16(record, 2, handle);
    // Each string ends with its own NUL, and one more NUL after the last closes the set.
    for (const std::string &text : strings)
        record += text + '\0';
    // Without strings the record still ends in two NULs, one added here and one below. A reader
    // looks for that pair to find the next record.
    if (strings.empty())
        record += '\0';
    return record + '\0';
}

// The values for one memory device record. The length decides which of them memoryDevice really
// writes, so a short record can leave out its speed or type.
struct Module
{
    std::uint16_t sizeMiB;  // 0: an empty slot
    std::uint8_t typeCode;  // 26 DDR4, 34 DDR5, 18 DDR
    std::uint16_t speed;    // MT/s; 0 unknown, 0xFFFF: see extendedSpeed
    // Written only when the record is at least 0x58 bytes long, so a module that uses it must also
    // set a longer length.
    std::uint32_t extendedSpeed = 0;
    std::uint8_t length = 0x28; // SMBIOS 2.8's memory device
};

std::string memoryDevice(const Module &m, std::uint16_t handle)
{
    // The record is built with its strings first and the fields are patched in afterwards. The
    // strings follow the formatted area directly, so a field written past the length would
    // overwrite them; the checks below prevent that.
    std::string record = structure(17, m.length, handle, {"DIMM_A" + std::to_string(handle), "BANK 0", "Vendor"});
    // Written without a check, so the length must be at least 0x0E.
    put16(record, 0x0C, m.sizeMiB);
    if (m.length > 0x12)
        record[0x12] = static_cast<char>(m.typeCode);
    // The speed takes bytes 0x15 and 0x16 and fits only from length 0x17 on. A record of length
    // 0x15 therefore has a type but no speed.
    if (m.length >= 0x17)
        put16(record, 0x15, m.speed);
    // The extended speed takes the four bytes 0x54 to 0x57.
    if (m.length >= 0x58)
        put32(record, 0x54, m.extendedSpeed);
    return record;
}

// What precedes the memory devices in a typical table: the BIOS and the
// memory array, one with strings, one without.
std::string tableStart()
{
    return structure(0, 0x18, 0, {"American Megatrends Inc.", "F12", "03/14/2021"}) + structure(16, 0x17, 1, {});
}

// A reader has to stop at this record even if more bytes follow.
const std::string kEndOfTable = structure(127, 4, 0xFFFE, {});

TEST(LinuxInventory, RamSpeedAndTypeFromTheSmbiosMemoryDevices)
{
    struct Case
    {
        const char *name;
        std::optional<std::string> table; // none: not readable (not root)
        std::string expectedSpeed, expectedType;
    };
    const Module ddr4_3200{16384, 26, 3200};
    const Module ddr4_2666{16384, 26, 2666};
    // The empty slot carries a type code on purpose: it must be skipped as a whole, so neither its
    // code 2 nor its speed may appear in an answer.
    const Module emptySlot{0, 2, 0};
    const Module ddr5_4800{8192, 34, 4800};
    // 0xFFFF in the speed field sends the reader to the extended field, and the length 0x5C leaves
    // room for it. The expected answer is 8400, not 65535.
    const Module ddr5_8400{8192, 34, 0xFFFF, 8400, 0x5C};
    const Module speedUnknown{4096, 26, 0};
    // The speed of 400 never reaches the record, because its 0x15 bytes end just before that
    // field.
    const Module smbios21{1024, 18, 400, 0, 0x15};
    std::string truncated = tableStart() + memoryDevice(ddr4_3200, 0x11);
    // Keeps 16 bytes of a record whose header claims 40. The size is still there but type and
    // speed are gone, so the device must not be reported.
    truncated.resize(tableStart().size() + 0x10);
    std::string unterminated = tableStart() + memoryDevice(ddr4_3200, 0x11);
    // Drops the NUL of the last string and the one that closes the set. The formatted area is
    // complete, so its fields still answer.
    unterminated.resize(unterminated.size() - 2);
    // The first filled slot supplies both answers: with 3200 and 2666 installed the speed is 3200,
    // neither the lowest nor an average. An unknown speed leaves the speed empty but keeps the
    // type of the same module.
    const Case cases[] = {
        {"two DDR4 modules: the first answers",
         tableStart() + memoryDevice(ddr4_3200, 0x11) + memoryDevice(ddr4_2666, 0x12) + kEndOfTable, "3200", "26"},
        {"an empty first slot is skipped",
         tableStart() + memoryDevice(emptySlot, 0x11) + memoryDevice(ddr5_4800, 0x12) + kEndOfTable, "4800", "34"},
        {"a speed past 65534 in the extended field",
         tableStart() + memoryDevice(ddr5_8400, 0x11) + memoryDevice(ddr5_4800, 0x12) + kEndOfTable, "8400", "34"},
        {"an unknown speed", tableStart() + memoryDevice(speedUnknown, 0x11) + kEndOfTable, "", "26"},
        {"a record too short for the speed", tableStart() + memoryDevice(smbios21, 0x11) + kEndOfTable, "", "18"},
        {"only empty slots", tableStart() + memoryDevice(emptySlot, 0x11) + memoryDevice(emptySlot, 0x12) + kEndOfTable,
         "", ""},
        {"devices after the end of the table", tableStart() + kEndOfTable + memoryDevice(ddr4_3200, 0x11), "", ""},
        {"a record cut short", truncated, "", ""},
        {"its own strings cut off: the fields still count", unterminated, "3200", "26"},
        {"an empty table", std::string(), "", ""},
        {"not readable without root", std::nullopt, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureRoot root;
        ASSERT_FALSE(root.path().empty());
        // With no table the file is simply absent, which stands in for one that cannot be read.
        if (c.table)
            root.file("sys/firmware/dmi/tables/DMI", *c.table);
        expectAnswers(*platform::makeInventory(root.path()), {
                                                                 {InventoryFact::RamSpeedMhz, c.expectedSpeed},
                                                                 {InventoryFact::RamTypeCode, c.expectedType},
                                                             });
    }
}

TEST(LinuxDisplay, RefreshRateFromModeTimings)
{
    struct Case
    {
        const char *name;
        platform::linux_backend::ModeTiming mode;
        std::optional<double> expected;
    };
    // The rate is the pixel clock divided by the total pixels of a frame: 148500000 / (2200 *
    // 1125) = 60. Double scan doubles the line count, 262 to 524. Interlacing halves it, 1125 to
    // 562.5, so 74250000 / (2200 * 562.5) is 60 too. A zero total gives no rate, which also avoids
    // dividing by zero.
    const Case cases[] = {
        {"1080p at 60", {148500000, 2200, 1125}, 60.0},
        {"CVT 1080p at 59.96", {173000000, 2576, 1120}, 173000000.0 / (2576.0 * 1120.0)},
        {"double scan counts each line twice", {25175000, 800, 262, true, false}, 25175000.0 / (800.0 * 524.0)},
        {"interlaced shows half the lines per field", {74250000, 2200, 1125, false, true}, 60.0},
        {"a virtual screen without timings (Xvfb)", {0, 0, 0}, std::nullopt},
        {"a clock but no totals", {148500000, 0, 1125}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> hz = platform::linux_backend::modeRefreshHz(c.mode);
        // Both must agree on whether there is a rate before either value is read.
        ASSERT_EQ(hz.has_value(), c.expected.has_value());
        if (hz) {
            EXPECT_NEAR(*hz, *c.expected, 1e-9);
        }
    }
}

// Accepts digits only, so an empty text, a sign or a blank is refused before std::stoi or
// std::stoull could throw on it.
bool isDecimal(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST(LinuxInventory, ThisMachineGivesPlausibleFacts)
{
    const platform::InventoryAnswers answers = platform::nativeService<platform::InventoryServices>().readAll();

    // Facts are single lines; a newline left over from a file in /proc or /sys would show here.
    for (std::size_t i = 0; i < platform::kInventoryFactCount; ++i)
        EXPECT_EQ(answers.texts[i].find('\n'), std::string::npos) << "fact " << i;

    const std::string logical = answers[InventoryFact::CpuLogicalProcessors];
    ASSERT_TRUE(isDecimal(logical)) << logical;
    EXPECT_GE(std::stoi(logical), 1);
    const std::string cores = answers[InventoryFact::CpuCores];
    // A machine whose cpuinfo has no core ids gives no core count, and that is accepted.
    if (!cores.empty()) {
        ASSERT_TRUE(isDecimal(cores)) << cores;
        EXPECT_GE(std::stoi(cores), 1);
        // A core runs at least one logical processor, so there cannot be more cores than
        // processors.
        EXPECT_LE(std::stoi(cores), std::stoi(logical));
    }

    const std::string total = answers[InventoryFact::RamTotalBytes];
    const std::string available = answers[InventoryFact::RamAvailableBytes];
    ASSERT_TRUE(isDecimal(total)) << total;
    ASSERT_TRUE(isDecimal(available)) << available;
    EXPECT_GT(std::stoull(total), 64ull * 1024 * 1024);
    EXPECT_LE(std::stoull(available), std::stoull(total));
    // The total comes from a kB figure times 1024, so a remainder would mean a wrong conversion.
    EXPECT_EQ(std::stoull(total) % 1024, 0u);

    // What uname says, under the names the toolkit uses.
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(answers[InventoryFact::OsBuild], names.release);
    EXPECT_EQ(answers[InventoryFact::OsKernel], "Linux");
    // Not compared with names.machine, because the inventory may answer with another name, such as
    // arm64 for aarch64.
    EXPECT_FALSE(answers[InventoryFact::OsMachine].empty());
    EXPECT_FALSE(answers[InventoryFact::OsName].empty());
    // Speed and type are there exactly when the SMBIOS table can be read.
    const bool tableReadable = std::ifstream("/sys/firmware/dmi/tables/DMI").good();
    // Only the unreadable case is checked. A readable table may still give no speed or type, for
    // example when all its slots are empty.
    if (!tableReadable) {
        EXPECT_EQ(answers[InventoryFact::RamSpeedMhz], "");
        EXPECT_EQ(answers[InventoryFact::RamTypeCode], "");
    }
}

} // namespace
