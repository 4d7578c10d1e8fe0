#include "platform/capabilities.h"

namespace platform {

namespace {

// A pwsh someone installed is not the platform's own; look-ups go in-process.
class LinuxCapabilities final : public CapabilityServices
{
public:
    bool hasPowerShell() override { return false; }
};

} // namespace

template <>
CapabilityServices &nativeService<CapabilityServices>()
{
    static LinuxCapabilities instance;
    return instance;
}

} // namespace platform
