// XDG autostart: the user's folder first, then each system folder; the first
// file of a name decides for that name.

#include "platform/environment.h"
#include "platform/startup.h"

#include "fd.h"
#include "startup_linux.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <system_error>
#include <vector>

namespace platform {

namespace linux_backend {

namespace {

namespace fs = std::filesystem;

// Desktop files are a few hundred bytes; anything past this is not one.
constexpr std::size_t kDesktopFileLimit = 64 * 1024;

std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string unescape(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case ';': out += "\\;"; break; // keeps list separators apart
        default: out += value[i]; break;
        }
    }
    return out;
}

std::vector<std::string> splitList(std::string_view text, char separator)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view item = trim(text.substr(start, end - start));
        if (!item.empty())
            items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

bool lessIgnoringCase(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

std::optional<std::string> readDesktopFile(const fs::path &path)
{
    std::string buffer(kDesktopFileLimit, '\0');
    auto text = readSmallFile(AT_FDCWD, path.c_str(), buffer.data(), buffer.size());
    if (!text)
        return std::nullopt;
    return std::string(*text);
}

class XdgStartupReader final : public StartupServices
{
public:
    explicit XdgStartupReader(StartupLocations locations) : m_locations(std::move(locations)) {}

    std::vector<StartupEntry> startupEntries() override
    {
        const std::vector<std::string> desktops = splitList(m_locations.currentDesktop, ':');
        std::set<std::string> decided;
        std::vector<StartupEntry> entries;
        for (const fs::path &folder : m_locations.folders) {
            std::error_code ec;
            std::vector<fs::path> files;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const fs::path &path = it->path();
                if (path.extension() == ".desktop" && !it->is_directory(ec))
                    files.push_back(path);
            }
            std::sort(files.begin(), files.end());
            for (const fs::path &path : files) {
                if (!decided.insert(path.filename().string()).second)
                    continue;
                auto text = readDesktopFile(path);
                if (!text)
                    continue;
                auto entry = parseDesktopEntry(*text);
                if (entry && shownIn(*entry, desktops))
                    entries.push_back(StartupEntry{entry->name, std::string()});
            }
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const StartupEntry &a, const StartupEntry &b) { return lessIgnoringCase(a.name, b.name); });
        return entries;
    }

private:
    StartupLocations m_locations;
};

class NativeStartup final : public StartupServices
{
public:
    std::vector<StartupEntry> startupEntries() override
    {
        return makeStartupReader(defaultStartupLocations())->startupEntries();
    }
};

} // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text)
{
    DesktopEntry entry;
    bool inGroup = false;
    bool sawGroup = false;
    bool hasName = false;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const bool mainGroup = line == "[Desktop Entry]";
            // The main group comes first, and only once.
            if (line.back() != ']' || mainGroup == sawGroup)
                return std::nullopt;
            sawGroup = true;
            inGroup = mainGroup;
            continue;
        }
        if (!sawGroup)
            return std::nullopt;
        if (!inGroup)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "Name") {
            entry.name = unescape(value);
            hasName = true;
        } else if (key == "Hidden") {
            entry.hidden = value == "true";
        } else if (key == "OnlyShowIn") {
            entry.onlyShowIn = splitList(value, ';');
        } else if (key == "NotShowIn") {
            entry.notShowIn = splitList(value, ';');
        }
    }
    if (!hasName || entry.name.empty())
        return std::nullopt;
    return entry;
}

bool shownIn(const DesktopEntry &entry, const std::vector<std::string> &currentDesktops)
{
    if (entry.hidden)
        return false;
    auto listed = [&](const std::vector<std::string> &list) {
        return std::any_of(currentDesktops.begin(), currentDesktops.end(), [&](const std::string &desktop) {
            return std::find(list.begin(), list.end(), desktop) != list.end();
        });
    };
    if (!entry.onlyShowIn.empty() && !listed(entry.onlyShowIn))
        return false;
    return !listed(entry.notShowIn);
}

} // namespace linux_backend

StartupLocations defaultStartupLocations()
{
    StartupLocations locations;
    namespace fs = std::filesystem;
    auto absoluteVariable = [](const char *name) -> std::optional<fs::path> {
        const char *value = std::getenv(name);
        if (!value || value[0] != '/')
            return std::nullopt;
        return fs::path(value);
    };
    if (auto configHome = absoluteVariable("XDG_CONFIG_HOME"))
        locations.folders.push_back(*configHome / "autostart");
    else if (auto home = nativeService<EnvironmentServices>().homeDirectory())
        locations.folders.push_back(*home / ".config/autostart");

    const char *configDirs = std::getenv("XDG_CONFIG_DIRS");
    std::vector<std::string> systemDirs =
        linux_backend::splitList(configDirs && *configDirs ? configDirs : "/etc/xdg", ':');
    for (const std::string &dir : systemDirs)
        if (!dir.empty() && dir.front() == '/') // relative entries are invalid there
            locations.folders.push_back(fs::path(dir) / "autostart");

    if (const char *desktop = std::getenv("XDG_CURRENT_DESKTOP"))
        locations.currentDesktop = desktop;
    return locations;
}

std::unique_ptr<StartupServices> makeStartupReader(StartupLocations locations)
{
    return std::make_unique<linux_backend::XdgStartupReader>(std::move(locations));
}

template <>
StartupServices &nativeService<StartupServices>()
{
    static linux_backend::NativeStartup instance;
    return instance;
}

} // namespace platform
