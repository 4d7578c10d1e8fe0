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
    std::string type;
    std::string exec;    // string escapes undone; arguments still quoted
    std::string tryExec; // empty when the file has none
    bool hidden = false;
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
    // X-GNOME-Autostart-enabled and X-KDE-autostart-enabled set to false:
    // switched off in that desktop's own settings.
    bool offInGnome = false;
    bool offInKde = false;
};

// None for a file that is not a desktop entry or has no Name.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text);

// Whether a session of these desktops starts the entry, by what the file
// says: an application with a command line, not hidden, meant for one of
// these desktops and not switched off in it. TryExec is checked apart.
bool shownIn(const DesktopEntry &entry, const std::vector<std::string> &currentDesktops);

// The words of an Exec value, its quotes and their escapes undone; none when
// a quote is left open.
std::optional<std::vector<std::string>> execArguments(std::string_view exec);

// The program a command line starts, looking past "env" and its settings.
std::string programOfCommand(const std::vector<std::string> &arguments);

} // namespace platform::linux_backend
