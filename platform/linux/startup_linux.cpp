// XDG autostart: the user's folder first, then each system folder; the first
// file of a name decides for that name, whether it starts or not. The
// publisher is the package that installed the program an entry starts.

#include "platform/environment.h"
#include "platform/startup.h"

#include "fd.h"
#include "package_owners_linux.h"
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

// What a backslash escapes inside a quoted argument of a command line.
constexpr std::string_view kQuotedEscapes = "\"`$\\";

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

enum class Escapes { Text, List, Command };

// Undoes one level of escaping. For Command a second level follows in execArguments: a quoted
// \\$HOME in the file becomes \$HOME here and $HOME there, while \" passes through unchanged for
// the quoting rules to undo.
std::string unescape(std::string_view value, Escapes kind = Escapes::Text)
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
        case '\\': out += '\\'; break;
        default:
            // A list keeps "\;" apart from its separators; a command line
            // keeps the escapes its quoting rules undo next.
            if (kind == Escapes::Command || (kind == Escapes::List && value[i] == ';'))
                out += '\\';
            out += value[i];
            break;
        }
    }
    return out;
}

// Items are trimmed and empty ones dropped, so "GNOME; KDE;" gives GNOME and KDE, and an empty
// text gives no items.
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

// Folds case byte by byte, so Beta and beta count as equal and the stable sort leaves them in the
// order they were found.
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
        std::vector<Listed> listed = listedEntries();
        // Sorted before the publishers are looked up, because the two lists are matched by index
        // from here on.
        std::stable_sort(listed.begin(), listed.end(),
                         [](const Listed &a, const Listed &b) { return lessIgnoringCase(a.name, b.name); });
        const std::vector<std::string> publishers = publishersOf(listed);
        std::vector<StartupEntry> entries;
        for (std::size_t i = 0; i < listed.size(); ++i)
            entries.push_back(StartupEntry{listed[i].name, publishers[i]});
        return entries;
    }

private:
    struct Listed
    {
        std::string name;
        fs::path program; // empty when the command names none that is there
    };

    std::vector<Listed> listedEntries() const
    {
        const std::vector<std::string> desktops = splitList(m_locations.currentDesktop, ':');
        std::set<std::string> decided;
        std::vector<Listed> entries;
        for (const fs::path &folder : m_locations.folders) {
            std::error_code ec;
            std::vector<fs::path> files;
            // The error_code forms keep a missing or unreadable folder from throwing: the loop
            // ends and the files found so far still count.
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const fs::path &path = it->path();
                if (path.extension() == ".desktop" && !it->is_directory(ec))
                    files.push_back(path);
            }
            std::sort(files.begin(), files.end());
            for (const fs::path &path : files) {
                // The name is claimed before the file is read. A user's foo.desktop with
                // Hidden=true, or one that does not parse, therefore still hides the foo.desktop
                // of a system folder.
                if (!decided.insert(path.filename().string()).second)
                    continue;
                auto text = readDesktopFile(path);
                if (!text)
                    continue;
                auto entry = parseDesktopEntry(*text);
                if (!entry || !shownIn(*entry, desktops))
                    continue;
                // An entry whose TryExec program is not installed is not started.
                if (!entry->tryExec.empty() && findExecutable(entry->tryExec, m_locations.programFolders).empty())
                    continue;
                // execArguments gives nothing for an unclosed quote; the program name is then
                // empty, but the entry is still listed.
                const auto arguments = execArguments(entry->exec);
                const std::string program = arguments ? programOfCommand(*arguments) : std::string();
                entries.push_back(Listed{entry->name, findExecutable(program, m_locations.programFolders)});
            }
        }
        return entries;
    }

    // One pass over the package database answers every entry.
    std::vector<std::string> publishersOf(const std::vector<Listed> &listed) const
    {
        // Starts with an empty publisher for each entry; one stays empty when there is no database
        // or no package owns a candidate path.
        std::vector<std::string> publishers(listed.size());
        const std::unique_ptr<PackageOwners> database =
            packageOwnersOf(m_locations.packageRoot, m_locations.programFolders);
        if (!database)
            return publishers;
        const std::vector<std::string> merged = mergedUsrFolders();
        std::vector<std::vector<std::string>> candidates;
        std::vector<std::string> asked;
        for (const Listed &entry : listed) {
            std::error_code ec;
            // canonical follows symbolic links, so the owner can be sought by the link's path and
            // by its target's. If it fails, the candidates are made with an empty resolved path
            // instead of an exception ending the listing.
            const fs::path resolved = entry.program.empty() ? fs::path() : fs::canonical(entry.program, ec);
            candidates.push_back(entry.program.empty()
                                     ? std::vector<std::string>()
                                     : ownerCandidates(entry.program.string(), ec ? std::string() : resolved.string(),
                                                       merged));
            asked.insert(asked.end(), candidates.back().begin(), candidates.back().end());
        }
        const std::map<std::string, std::string> owners = database->owners(asked);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            for (const std::string &candidate : candidates[i]) {
                const auto owner = owners.find(candidate);
                if (owner != owners.end()) {
                    publishers[i] = owner->second;
                    break;
                }
            }
        }
        return publishers;
    }

    StartupLocations m_locations;
};

// Works out the locations on each call, so a change in the process's environment is picked up
// without a restart.
class NativeStartup final : public StartupServices
{
public:
    std::vector<StartupEntry> startupEntries() override
    {
        return makeStartupReader(defaultStartupLocations())->startupEntries();
    }
};

} // namespace

// Parses the text of one desktop file. Structural errors reject the whole file: a line before the
// first group, a line of the main group without a key and '=', a malformed header, a repeated main
// group, or no name. Between headers, lines of other groups are skipped unchecked. A repeated key
// overwrites the earlier value.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text)
{
    DesktopEntry entry;
    bool inGroup = false;
    bool sawGroup = false;
    bool hasName = false;
    while (!text.empty()) {
        // A last line without a newline is handled by the two min calls: end stops at the text's
        // size and nothing past it is removed. trim also drops the carriage return of a CRLF line.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // At the first header sawGroup is false, so mainGroup must be true; at later ones
            // sawGroup is true, so mainGroup must be false. Equal values break one rule or the
            // other.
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
        // Keys match exactly, so a translated Name[de] is ignored and the untranslated name is
        // used.
        if (key == "Name") {
            entry.name = unescape(value);
            hasName = true;
        } else if (key == "Type") {
            entry.type = unescape(value);
        } else if (key == "Exec") {
            entry.exec = unescape(value, Escapes::Command);
        } else if (key == "TryExec") {
            entry.tryExec = unescape(value);
        } else if (key == "Hidden") {
            entry.hidden = value == "true";
        } else if (key == "OnlyShowIn") {
            entry.onlyShowIn = splitList(unescape(value, Escapes::List), ';');
        } else if (key == "NotShowIn") {
            entry.notShowIn = splitList(unescape(value, Escapes::List), ';');
        } else if (key == "X-GNOME-Autostart-enabled") {
            entry.offInGnome = value == "false";
        } else if (key == "X-KDE-autostart-enabled") {
            entry.offInKde = value == "false";
        }
    }
    if (!hasName || entry.name.empty())
        return std::nullopt;
    return entry;
}

// Decides whether the session starts the entry, given all its current desktop names. With no
// current desktop, an entry that has OnlyShowIn names is left out and NotShowIn excludes nothing.
bool shownIn(const DesktopEntry &entry, const std::vector<std::string> &currentDesktops)
{
    if (entry.hidden || entry.type != "Application" || trim(entry.exec).empty())
        return false;
    auto listed = [&](const std::vector<std::string> &list) {
        return std::any_of(currentDesktops.begin(), currentDesktops.end(), [&](const std::string &desktop) {
            return std::find(list.begin(), list.end(), desktop) != list.end();
        });
    };
    auto current = [&](const char *desktop) { return listed(std::vector<std::string>{desktop}); };
    if (!entry.onlyShowIn.empty() && !listed(entry.onlyShowIn))
        return false;
    if (listed(entry.notShowIn))
        return false;
    // Each off switch counts only on its own desktop: X-KDE-autostart-enabled=false has no effect
    // when KDE is not among the current ones.
    return !(entry.offInGnome && current("GNOME")) && !(entry.offInKde && current("KDE"));
}

// Splits a command into words without a shell: blanks separate, double quotes group, and no
// variable is expanded. The command foo "a b" "" gives three words, the last one empty, which is
// why inWord is tracked apart from the word's text. Nothing is returned when a quote stays open.
std::optional<std::vector<std::string>> execArguments(std::string_view exec)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()
                       && kQuotedEscapes.find(exec[i + 1]) != std::string_view::npos) {
                // Other backslashes in quotes stay literal: \n keeps both characters, \$ becomes
                // $.
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

// Finds the word that names the program, looking past a leading env. For env -u LANG A=1 foo, at
// starts at 1, passes LANG to reach 3, skips the assignment and stops at 4, foo. Returns an empty
// string if no program follows.
std::string programOfCommand(const std::vector<std::string> &arguments)
{
    std::size_t at = 0;
    if (!arguments.empty() && fs::path(arguments.front()).filename() == "env") {
        // env [-i] [-u NAME] [NAME=VALUE]... PROGRAM
        for (at = 1; at < arguments.size(); ++at) {
            const std::string &word = arguments[at];
            if (word == "-u" || word == "--unset" || word == "-C" || word == "--chdir") {
                // These options take the next word as their value; the loop's own step then moves
                // past it. This can carry at beyond the end, so the return checks the range.
                ++at;
            } else if (word == "--") {
                ++at;
                break;
            } else if (word.empty() || (word.front() != '-' && word.find('=') == std::string::npos)) {
                break;
            }
        }
    }
    return at < arguments.size() ? arguments[at] : std::string();
}

} // namespace linux_backend

// Builds the locations from the environment. The order of folders is the precedence: the user's
// folder goes in first so that its files decide over the system's.
StartupLocations defaultStartupLocations()
{
    StartupLocations locations;
    namespace fs = std::filesystem;
    // A relative or empty value counts as unset, so a relative XDG_CONFIG_HOME falls back to the
    // home directory.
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

    // Programs are found where the session would look; an unset PATH means
    // the C library's default one.
    const char *path = std::getenv("PATH");
    // splitList drops empty items, so front() has a character to read. Relative folders are left
    // out.
    for (const std::string &dir : linux_backend::splitList(path ? path : "/bin:/usr/bin", ':'))
        if (dir.front() == '/')
            locations.programFolders.push_back(dir);
    locations.packageRoot = "/";
    return locations;
}

std::unique_ptr<StartupServices> makeStartupReader(StartupLocations locations)
{
    return std::make_unique<linux_backend::XdgStartupReader>(std::move(locations));
}

template <>
StartupServices &nativeService<StartupServices>()
{
    // Built on first use, which the language makes thread-safe, and kept until the program ends.
    static linux_backend::NativeStartup instance;
    return instance;
}

} // namespace platform
