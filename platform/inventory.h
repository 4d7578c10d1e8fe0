#pragma once

#include "service.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The facts of the PC Config page that the system answers, in display order.
enum class InventoryFact {
    OsName,
    OsVersion,
    OsBuild,
    OsKernel,
    OsMachine,
    CpuName,
    CpuManufacturer,
    CpuCores,
    CpuLogicalProcessors,
    CpuMaxClockMhz,
    GpuName,
    GpuAdapterRamBytes,
    GpuDriverVersion,
    RamTotalBytes,
    RamAvailableBytes,
    RamSpeedMhz,
    RamTypeCode,
    BoardManufacturer,
    BoardProduct,
    BoardSerial,
};
inline constexpr std::size_t kInventoryFactCount = 20;

// One text per fact, without surrounding white space; empty when it could not
// be read. Numbers are plain decimals: sizes in bytes, clocks in MHz (MT/s for
// memory), the memory type as its SMBIOS code (26 is DDR4).
struct InventoryAnswers
{
    std::array<std::string, kInventoryFactCount> texts;

    std::string &operator[](InventoryFact fact) { return texts[static_cast<std::size_t>(fact)]; }
    const std::string &operator[](InventoryFact fact) const { return texts[static_cast<std::size_t>(fact)]; }
};

class InventoryServices
{
public:
    virtual ~InventoryServices() = default;

    // Every fact at once, each failing on its own. Blocks for at most a few
    // seconds: Linux reads files; Windows runs one PowerShell process with
    // one 2.5 s deadline for all its queries, keeping what came before it.
    virtual InventoryAnswers readAll() = 0;

    // The refresh rate, in Hz, that the display server gives for the output
    // the toolkit names screenName (X11's RandR mode timings on Linux); none
    // when it gives none, as a virtual display without timings does. Windows
    // has no such server beside the toolkit's own source and answers none.
    virtual std::optional<double> displayServerRefreshRateHz(const std::string &screenName) = 0;
};

// The backend's inventory reading its sources under root ("/" on a live
// system; a fixture tree in tests). Windows reads no files and ignores root.
std::unique_ptr<InventoryServices> makeInventory(const std::filesystem::path &root);

template <>
InventoryServices &nativeService<InventoryServices>();

inline InventoryServices &inventory() { return service<InventoryServices>(); }

} // namespace platform
