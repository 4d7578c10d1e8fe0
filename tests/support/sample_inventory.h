#pragma once

// A PC Config page with believable hardware instead of this machine's, for
// pictures and for tests that look at the page as a person would.

#include "platform/inventory.h"

#include <string>

struct SampleInventory : platform::InventoryServices
{
    platform::InventorySource source() override { return platform::InventorySource::NativeReader; }
    std::string answer(platform::InventoryFact fact) override
    {
        using F = platform::InventoryFact;
        switch (fact) {
        case F::CpuName: return "AMD Ryzen 7 5800X 8-Core Processor";
        case F::CpuManufacturer: return "AuthenticAMD";
        case F::CpuCores: return "8";
        case F::CpuLogicalProcessors: return "16";
        case F::CpuMaxClockMhz: return "3801";
        case F::GpuName: return "NVIDIA GeForce RTX 3070";
        case F::GpuAdapterRamBytes: return "4293918720";
        case F::GpuDriverVersion: return "31.0.15.5222";
        case F::RamTotalBytes: return "34359738368";
        case F::RamAvailableBytes: return "21474836480";
        case F::RamSpeedMhz: return "3200";
        case F::RamTypeCode: return "26";
        case F::BoardManufacturer: return "ASUSTeK COMPUTER INC.";
        case F::BoardProduct: return "ROG STRIX B550-F GAMING";
        case F::BoardSerial: return "Default string";
        }
        return {};
    }
};
