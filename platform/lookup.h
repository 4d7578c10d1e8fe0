#pragma once

#include "service.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The Dashboard's two web look-ups.
enum class LookupKind {
    // Prints "city|region|country" from the geolocation service's JSON.
    Location,
    // Prints "12C, Partly cloudy" from the weather service's JSON.
    Weather,
};

// A program that fetches one look-up and prints its line in UTF-8.
struct LookupCommand
{
    // A full path; empty when the system's program is missing, and then the
    // look-up answers nothing.
    std::string program;
    std::vector<std::string> arguments;
};

class LookupServices
{
public:
    virtual ~LookupServices() = default;

    // How to fetch url: the system's own command (Windows: PowerShell's web
    // requests), or none, and the caller fetches it in process (Linux).
    virtual std::optional<LookupCommand> command(LookupKind kind, const std::string &url) = 0;
};

template <>
LookupServices &nativeService<LookupServices>();

inline LookupServices &lookups() { return service<LookupServices>(); }

} // namespace platform
