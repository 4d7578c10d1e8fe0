#include "platform/inventory.h"

namespace platform {
namespace {

// On Windows the facts are PowerShell CIM queries, which the page runs
// itself; there is nothing to read here.
class PowerShellInventory final : public InventoryServices
{
public:
    InventorySource source() override { return InventorySource::PowerShell; }
    std::string answer(InventoryFact) override { return {}; }
};

} // namespace

std::unique_ptr<InventoryServices> makeInventory(const std::filesystem::path &)
{
    return std::make_unique<PowerShellInventory>();
}

template <>
InventoryServices &nativeService<InventoryServices>()
{
    static PowerShellInventory instance;
    return instance;
}

} // namespace platform
