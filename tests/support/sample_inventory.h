/*
 * Answers the inventory interface with one fixed machine, so whatever asks gets the same facts on
 * every run. readAll() builds a new answer set on each call and the struct keeps no state.
 */
#pragma once

// A PC Config page with believable hardware instead of this machine's, for
// pictures and for tests that look at the page as a person would.

#include "platform/inventory.h"

#include <optional>
#include <string>

struct SampleInventory : platform::InventoryServices
{
    // Every answer is text, numbers included, so the reader has to parse and scale them: the total
    // RAM of 34359738368 bytes is 32 GiB, of which 21474836480 bytes, 20 GiB, are available.
    platform::InventoryAnswers readAll() override
    {
        using F = platform::InventoryFact;
        platform::InventoryAnswers answers;
        answers[F::OsName] = "Windows 11 Version 23H2";
        answers[F::OsVersion] = "Windows 10.0.22631";
        answers[F::OsBuild] = "10.0.22631";
        answers[F::OsKernel] = "winnt";
        answers[F::OsMachine] = "x86_64";
        answers[F::CpuName] = "AMD Ryzen 7 5800X 8-Core Processor";
        answers[F::CpuManufacturer] = "AuthenticAMD";
        answers[F::CpuCores] = "8";
        answers[F::CpuLogicalProcessors] = "16";
        answers[F::CpuMaxClockMhz] = "3801";
        answers[F::GpuName] = "NVIDIA GeForce RTX 3070";
        // This is 4095 MiB, which fits an unsigned 32-bit value but not a signed one.
        answers[F::GpuAdapterRamBytes] = "4293918720";
        answers[F::GpuDriverVersion] = "31.0.15.5222";
        answers[F::RamTotalBytes] = "34359738368";
        answers[F::RamAvailableBytes] = "21474836480";
        answers[F::RamSpeedMhz] = "3200";
        answers[F::RamTypeCode] = "26";
        answers[F::BoardManufacturer] = "ASUSTeK COMPUTER INC.";
        answers[F::BoardProduct] = "ROG STRIX B550-F GAMING";
        answers[F::BoardSerial] = "Default string";
        return answers;
    }
    // Gives no rate, whichever name is asked for.
    std::optional<double> displayServerRefreshRateHz(const std::string &) override { return std::nullopt; }
};
