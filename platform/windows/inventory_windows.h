#pragma once

#include "platform/inventory.h"

#include <chrono>
#include <memory>

namespace platform::win {

// The inventory with its PowerShell queries given this deadline in all
// (2.5 s in the native one); tests shorten it.
std::unique_ptr<InventoryServices> makePowerShellInventory(std::chrono::milliseconds deadline);

} // namespace platform::win
