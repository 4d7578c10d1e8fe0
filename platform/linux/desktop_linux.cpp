/*
 * Decides which installed program can show a system page or folder, and starts it. Choosing and
 * opening are separate: the choosing methods look at the environment, PATH and files and return
 * command lines, which open later runs detached. Most targets are matched against tables of tools
 * by the current desktop's name. The browser target instead asks for the default browser, finds
 * its desktop entry and puts a settings page into that entry's command line. A step that finds
 * nothing yields an empty choice.
 */
#include "desktop_linux.h"

#include "child_process.h"
#include "fd.h"
#include "startup_linux.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <optional>

namespace platform {
namespace linux_backend {
namespace {

namespace fs = std::filesystem;

// Asking for the default browser is a shell script's work; it is cut off
// after this, and then there is no default browser to open.
constexpr std::uint32_t kBrowserLookupMs = 2000;
// A longer answer counts as none, because readOutputOf then returns nothing.
constexpr std::size_t kBrowserLookupBytes = 4096;
constexpr std::size_t kDesktopFileBytes = 256 * 1024;

// One candidate in the tables below: arguments are passed before any folder, and name is what the
// choice reports as its tool.
struct Tool
{
    const char *program;
    std::vector<const char *> arguments;
    const char *name;
    // The desktops it belongs to (XDG_CURRENT_DESKTOP names); empty: none.
    std::vector<const char *> desktops;
};

// Order is preference here and in the other tables: within a pass the first installed entry wins.
// An entry without desktops is reached only in the second pass of installedTool.
const std::vector<Tool> kDiskUsageAnalysers = {
    {"baobab", {}, "Disk Usage Analyzer", {"GNOME", "Unity", "Budgie"}},
    {"filelight", {}, "Filelight", {"KDE"}},
    {"qdirstat", {}, "QDirStat", {}},
};

const std::vector<Tool> kFileManagers = {
    {"nautilus", {}, "Files", {"GNOME", "Unity", "Budgie"}},
    {"dolphin", {}, "Dolphin", {"KDE"}},
    {"thunar", {}, "Thunar", {"XFCE"}},
    {"nemo", {}, "Nemo", {"X-Cinnamon"}},
    {"caja", {}, "Caja", {"MATE"}},
    {"pcmanfm-qt", {}, "PCManFM-Qt", {"LXQt"}},
    {"pcmanfm", {}, "PCManFM", {"LXDE"}},
};

// The user's choice of file manager, wherever the desktop keeps it.
const Tool kDefaultOpener = {"xdg-open", {}, "the default file manager", {}};

// The two System Settings entries share a desktop but differ in program and argument; where both
// are installed, the earlier one is taken.
const std::vector<Tool> kAutostartSettings = {
    {"gnome-session-properties", {}, "Startup Applications", {"GNOME", "Unity", "Budgie"}},
    {"systemsettings", {"kcm_autostart"}, "System Settings (Autostart)", {"KDE"}},
    {"systemsettings5", {"autostart"}, "System Settings (Autostart)", {"KDE"}},
    {"xfce4-session-settings", {}, "Session and Startup", {"XFCE"}},
    {"cinnamon-settings", {"startup"}, "Startup Applications", {"X-Cinnamon"}},
    {"mate-session-properties", {}, "Startup Applications", {"MATE"}},
    {"lxqt-config-session", {}, "Session Settings", {"LXQt"}},
};

const std::vector<Tool> kFirewallSettings = {
    {"gufw", {}, "Firewall Configuration", {}},
    {"firewall-config", {}, "Firewall", {}},
};

// Unset and empty variables look the same to callers; getenv's null must not reach the std::string
// constructor.
std::string environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Splits at colons and drops empty items: "ubuntu:GNOME" gives two names, "a::b" gives a and b.
// When no colon is left, min turns npos into the text's size, which makes the last item end there
// and the loop stop.
std::vector<std::string> splitList(const std::string &text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        if (end > start)
            items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// Names are compared whole and with case, so "KDE" does not match "kde". A tool without desktops
// belongs nowhere.
bool belongsHere(const Tool &tool, const std::vector<std::string> &desktops)
{
    return std::any_of(tool.desktops.begin(), tool.desktops.end(), [&](const char *desktop) {
        return std::find(desktops.begin(), desktops.end(), desktop) != desktops.end();
    });
}

// Builds one command line in the order program, fixed arguments, extras. The autostart entry for
// systemsettings becomes {"systemsettings", "kcm_autostart"}.
OpenChoice launchOf(const Tool &tool, std::initializer_list<std::string> extra = {})
{
    std::vector<std::string> words{tool.program};
    words.insert(words.end(), tool.arguments.begin(), tool.arguments.end());
    words.insert(words.end(), extra.begin(), extra.end());
    OpenChoice choice;
    choice.launches.push_back(std::move(words));
    choice.tool = tool.name;
    return choice;
}

// The current desktop's own tool first, then any that is installed.
const Tool *installedTool(const std::vector<Tool> &tools)
{
    const std::vector<std::string> desktops = splitList(environmentValue("XDG_CURRENT_DESKTOP"));
    // The second pass drops the desktop condition. On GNOME with only qdirstat installed, the
    // first pass finds nothing and the second returns it.
    for (bool ownDesktop : {true, false}) {
        for (const Tool &tool : tools) {
            if ((!ownDesktop || belongsHere(tool, desktops)) && !findProgram(tool.program).empty())
                return &tool;
        }
    }
    return nullptr;
}

// The desktop's own file manager, else the user's default, else any.
const Tool *fileManager()
{
    // Not done with installedTool, because the user's default has to come between the two passes.
    // On XFCE without Thunar, xdg-open is taken before an installed Dolphin.
    const std::vector<std::string> desktops = splitList(environmentValue("XDG_CURRENT_DESKTOP"));
    for (const Tool &tool : kFileManagers) {
        if (belongsHere(tool, desktops) && !findProgram(tool.program).empty())
            return &tool;
    }
    if (!findProgram(kDefaultOpener.program).empty())
        return &kDefaultOpener;
    for (const Tool &tool : kFileManagers) {
        if (!findProgram(tool.program).empty())
            return &tool;
    }
    return nullptr;
}

// Follows symbolic links, and is also false when the path cannot be examined.
bool isDirectory(const fs::path &folder)
{
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Accepts null, so callers can pass the result of fileManager unchecked and get an empty choice
// when there is none.
OpenChoice folderIn(const Tool *manager, const fs::path &folder)
{
    if (!manager)
        return {};
    return launchOf(*manager, {folder.native()});
}

// A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
fs::path configHome()
{
    const std::string config = environmentValue("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/')
        return config;
    return fs::path(environmentValue("HOME")) / ".config";
}

// Listed by precedence, which findDesktopEntry relies on: the user's folder first, then the
// system's. With only HOME=/home/user set, the list is /home/user/.local/share/applications,
// /usr/local/share/applications and /usr/share/applications.
std::vector<fs::path> applicationFolders()
{
    std::vector<fs::path> folders;
    const std::string dataHome = environmentValue("XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome.front() == '/')
        folders.push_back(fs::path(dataHome) / "applications");
    else if (const std::string home = environmentValue("HOME"); !home.empty())
        folders.push_back(fs::path(home) / ".local/share/applications");
    std::string dataDirs = environmentValue("XDG_DATA_DIRS");
    if (dataDirs.empty())
        dataDirs = "/usr/local/share/:/usr/share/";
    for (const std::string &dir : splitList(dataDirs)) {
        // front is valid because splitList drops empty items.
        if (dir.front() == '/')
            folders.push_back(fs::path(dir) / "applications");
    }
    return folders;
}

std::string trimmed(std::string_view text)
{
    // The cast matters: isspace is undefined for negative values, which bytes above 127 have where
    // char is signed.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// True when at least one part occurs anywhere in text. Case counts, so clearDataPage lowers the
// name first.
bool contains(const std::string &text, std::initializer_list<const char *> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const char *part) { return text.find(part) != std::string::npos; });
}

// The default browser's desktop file ID, as xdg-settings names it.
std::optional<std::string> defaultBrowserId()
{
    const std::optional<std::string> answer =
        readOutputOf({"xdg-settings", "get", "default-web-browser"}, kBrowserLookupMs, kBrowserLookupBytes);
    if (!answer)
        return std::nullopt;
    const std::string id = trimmed(*answer);
    constexpr std::string_view kSuffix = ".desktop";
    // Something must precede the suffix, so "firefox.desktop" passes and ".desktop" does not. A
    // slash would let the joined path leave the applications folder, and an inner newline means
    // the answer was more than one name.
    if (id.size() <= kSuffix.size() || id.compare(id.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0
        || id.find('/') != std::string::npos || id.find('\n') != std::string::npos)
        return std::nullopt;
    return id;
}

std::optional<DesktopEntry> findDesktopEntry(const std::string &id)
{
    for (const fs::path &folder : applicationFolders()) {
        const std::optional<std::string> text = readWholeFile(AT_FDCWD, (folder / id).c_str());
        // A file that cannot be read or is too large does not shadow later folders; the search
        // goes on.
        if (!text || text->size() > kDesktopFileBytes)
            continue;
        // The first one found shadows those of later folders, hidden or not.
        std::optional<DesktopEntry> entry = parseDesktopEntry(*text);
        if (!entry || entry->hidden || entry->exec.empty())
            return std::nullopt;
        return entry;
    }
    return std::nullopt;
}

OpenChoice browserClearData()
{
    const std::optional<std::string> id = defaultBrowserId();
    if (!id)
        return {};
    const std::optional<DesktopEntry> entry = findDesktopEntry(*id);
    // TryExec names a program whose absence means the application is not installed, even though
    // its entry exists.
    if (!entry || (!entry->tryExec.empty() && findProgram(entry->tryExec).empty()))
        return {};
    std::string page = clearDataPage(*id);
    if (page.empty()) {
        // The ID need not name the browser, so the program's file name is tried next. For
        // "web.desktop" with Exec "/usr/bin/firefox %u", the second try sees "firefox". The empty
        // URL does no harm, as only the first word is used.
        const std::vector<std::string> plain = execWords(entry->exec, std::string());
        if (!plain.empty())
            page = clearDataPage(fs::path(plain.front()).filename().string());
    }
    if (page.empty())
        return {};
    std::vector<std::string> words = execWords(entry->exec, page);
    if (words.empty() || findProgram(words.front()).empty())
        return {};
    OpenChoice choice;
    choice.launches.push_back(std::move(words));
    // 8 is the length of ".desktop", which defaultBrowserId has made sure of: "firefox.desktop" is
    // shown as "firefox".
    choice.tool = entry->name.empty() ? id->substr(0, id->size() - 8) : entry->name;
    return choice;
}

} // namespace

// Turns a desktop entry's Exec value into a command line, with url in place of %u or %U: "firefox
// %u" gives the program and the page. Empty when execArguments cannot split the value.
std::vector<std::string> execWords(std::string_view exec, const std::string &url)
{
    const std::optional<std::vector<std::string>> arguments = execArguments(exec);
    if (!arguments)
        return {};
    std::vector<std::string> words;
    bool placed = false;
    for (const std::string &argument : *arguments) {
        // Flatpak's markers around the file arguments.
        if (argument == "@@u" || argument == "@@")
            continue;
        std::string word;
        bool droppedCode = false;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            // A percent sign at the very end has no code after it and is kept as text.
            if (argument[i] != '%' || i + 1 == argument.size()) {
                word += argument[i];
                continue;
            }
            const char code = argument[++i];
            if (code == '%') {
                word += '%';
            } else if (code == 'u' || code == 'U') {
                word += url;
                placed = true;
            } else {
                droppedCode = true;
            }
        }
        // An argument that was nothing but a dropped code, such as %i, disappears, while one
        // written as empty stays. "--icon=%i" is kept as "--icon=".
        if (!(droppedCode && word.empty()))
            words.push_back(std::move(word));
    }
    // A command without a URL code still gets the page, as its last argument.
    if (!placed && !url.empty() && !words.empty())
        words.push_back(url);
    return words;
}

// Matches parts of the lowered name, so both a desktop file ID and a program name work:
// "Brave-Browser" contains "brave". An empty result makes browserClearData offer nothing.
std::string clearDataPage(std::string_view browser)
{
    const std::string name = lowered(browser);
    if (contains(name, {"firefox", "librewolf", "waterfox", "icecat"}))
        return "about:preferences#privacy";
    if (contains(name, {"chromium", "chrome", "brave", "microsoft-edge", "microsoft.edge"}))
        return "chrome://settings/clearBrowserData";
    return {};
}

OpenChoice LinuxDesktop::choose(OpenTarget target)
{
    switch (target) {
    case OpenTarget::StorageSettings:
        if (const Tool *analyser = installedTool(kDiskUsageAnalysers))
            return launchOf(*analyser);
        return folderIn(fileManager(), "/");
    case OpenTarget::PrefetchFolder:
        return {}; // the system keeps no such folder
    case OpenTarget::StartupSettings: {
        if (const Tool *settings = installedTool(kAutostartSettings))
            return launchOf(*settings);
        // Without a settings tool the autostart folder itself is offered, but only if it exists,
        // as nothing here creates it.
        const fs::path autostart = configHome() / "autostart";
        return isDirectory(autostart) ? folderIn(fileManager(), autostart) : OpenChoice{};
    }
    case OpenTarget::SecuritySettings:
        if (const Tool *firewall = installedTool(kFirewallSettings))
            return launchOf(*firewall);
        return {};
    case OpenTarget::BrowserClearData:
        return browserClearData();
    }
    return {};
}

// Keeps a missing folder apart from a missing file manager: open reports the first as Failed and
// the second as NotAvailableHere.
OpenChoice LinuxDesktop::chooseFolder(const std::filesystem::path &folder)
{
    if (!isDirectory(folder)) {
        OpenChoice missing;
        missing.targetMissing = true;
        return missing;
    }
    return folderIn(fileManager(), folder);
}

// Tries each launch even after one has started. A single start makes the whole Opened, whatever
// the others did; if programs were merely absent, neither flag is set and the answer is
// NotAvailableHere.
OpenOutcome LinuxDesktop::open(const OpenChoice &choice)
{
    if (!choice.available())
        return choice.targetMissing ? OpenOutcome::Failed : OpenOutcome::NotAvailableHere;
    bool opened = false, failed = false;
    for (const std::vector<NativeString> &launch : choice.launches) {
        switch (startDetached(launch)) {
        case StartOutcome::Started: opened = true; break;
        case StartOutcome::Failed: failed = true; break;
        case StartOutcome::NoProgram: break; // gone since the choice was made
        }
    }
    if (opened)
        return OpenOutcome::Opened;
    return failed ? OpenOutcome::Failed : OpenOutcome::NotAvailableHere;
}

SystemVocabulary LinuxDesktop::vocabulary() { return {"/", false}; }

} // namespace linux_backend

template <>
DesktopServices &nativeService<DesktopServices>()
{
    // Built on the first call, which C++ guards against concurrent callers, and kept until the
    // process exits, so the returned reference stays valid.
    static linux_backend::LinuxDesktop instance;
    return instance;
}

} // namespace platform
