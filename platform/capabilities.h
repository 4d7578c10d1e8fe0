#pragma once

#include "service.h"

namespace platform {

// What the system may take for granted on this OS beyond the other services.
class CapabilityServices
{
public:
    virtual ~CapabilityServices() = default;

    // PowerShell is part of the system, so web look-ups may be run through it.
    virtual bool hasPowerShell() = 0;
};

template <>
CapabilityServices &nativeService<CapabilityServices>();

inline CapabilityServices &capabilities() { return service<CapabilityServices>(); }

} // namespace platform
