#pragma once

#include "service.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

// The hardware facts of the PC Config page, one query each, in display order.
enum class InventoryFact {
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
inline constexpr std::size_t kInventoryFactCount = 15;

enum class InventorySource {
    // Each fact is a PowerShell CIM query that the caller runs itself.
    PowerShell,
    // The backend reads the facts from the system's own sources (answer()).
    NativeReader,
};

class InventoryServices
{
public:
    virtual ~InventoryServices() = default;

    virtual InventorySource source() = 0;

    // The raw text for one fact, without surrounding white space; empty when
    // it cannot be read. Numbers are plain decimals: sizes in bytes, clocks
    // in MHz. Only meaningful for NativeReader.
    virtual std::string answer(InventoryFact fact) = 0;
};

// The backend's inventory reading its sources under root ("/" on a live
// system; a fixture tree in tests). A PowerShell backend reads no files and
// ignores root.
std::unique_ptr<InventoryServices> makeInventory(const std::filesystem::path &root);

template <>
InventoryServices &nativeService<InventoryServices>();

inline InventoryServices &inventory() { return service<InventoryServices>(); }

} // namespace platform
