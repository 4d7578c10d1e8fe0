#include "platform/capabilities.h"

namespace platform {

namespace {

// Every supported Windows ships Windows PowerShell.
class WindowsCapabilities final : public CapabilityServices
{
public:
    bool hasPowerShell() override { return true; }
};

} // namespace

template <>
CapabilityServices &nativeService<CapabilityServices>()
{
    static WindowsCapabilities instance;
    return instance;
}

} // namespace platform
