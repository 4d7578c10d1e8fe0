#pragma once

#include "service.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class EnvironmentServices
{
public:
    virtual ~EnvironmentServices() = default;

    // The variable's value when it holds 1 to 32766 characters; empty when it is
    // missing, empty or longer than the 32767-character buffer allows.
    virtual std::wstring variable(const std::wstring &name) = 0;

    // The Windows directory; none on systems that have no such thing.
    virtual std::optional<std::wstring> windowsDirectory() = 0;

    // The user's home folder (USERPROFILE on Windows, HOME elsewhere).
    virtual std::optional<std::filesystem::path> homeDirectory() = 0;
};

template <>
EnvironmentServices &nativeService<EnvironmentServices>();

inline EnvironmentServices &environment() { return service<EnvironmentServices>(); }

} // namespace platform
