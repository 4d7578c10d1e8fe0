#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_backend {

// What the autostart rules need from a desktop entry file.
struct DesktopEntry
{
    std::string name;
    bool hidden = false;
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
};

// None for a file that is not a desktop entry or has no Name.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text);

// Whether the session of these desktops starts the entry.
bool shownIn(const DesktopEntry &entry, const std::vector<std::string> &currentDesktops);

} // namespace platform::linux_backend
