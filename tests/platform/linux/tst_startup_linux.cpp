#include "linux_test_support.h"

#include "platform/linux/startup_linux.h"
#include "platform/startup.h"

#include <gtest/gtest.h>

using namespace linuxtest;
namespace lb = platform::linux_backend;

namespace {

std::string desktopFile(const std::string &name, const std::string &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

std::vector<std::string> names(const std::vector<platform::StartupEntry> &entries)
{
    std::vector<std::string> out;
    for (const auto &entry : entries)
        out.push_back(entry.name);
    return out;
}

} // namespace

TEST(StartupLinuxParse, DesktopEntries)
{
    struct Case
    {
        const char *label;
        std::string text;
        std::optional<std::string> name;
        bool hidden;
    };
    const Case cases[] = {
        {"plain", desktopFile("Clock"), "Clock", false},
        {"comments and localized names", "# x\n\n[Desktop Entry]\nName[de]=Uhr\nName = Big\\sClock \nHidden=true\n",
         "Big Clock", true},
        {"hidden only when true", desktopFile("A", "Hidden=false\n"), "A", false},
        {"other groups after the main one", desktopFile("B") + "[Desktop Action x]\nName=Other\n", "B", false},
        {"no main group", "Name=Lost\n", std::nullopt, false},
        {"main group not first", "[Other]\nName=x\n[Desktop Entry]\nName=y\n", std::nullopt, false},
        {"main group twice", desktopFile("C") + "[Desktop Entry]\nName=D\n", std::nullopt, false},
        {"line without a key", "[Desktop Entry]\nName=E\njust words\n", std::nullopt, false},
        {"no name", "[Desktop Entry]\nExec=true\n", std::nullopt, false},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto entry = lb::parseDesktopEntry(c.text);
        ASSERT_EQ(entry.has_value(), c.name.has_value());
        if (entry) {
            EXPECT_EQ(entry->name, *c.name);
            EXPECT_EQ(entry->hidden, c.hidden);
        }
    }
}

TEST(StartupLinuxParse, ShownInTheCurrentDesktop)
{
    struct Case
    {
        const char *extra;
        std::vector<std::string> desktops;
        bool shown;
    };
    const Case cases[] = {
        {"", {}, true},
        {"OnlyShowIn=GNOME;KDE;\n", {"KDE"}, true},
        {"OnlyShowIn=GNOME;\n", {"ubuntu", "GNOME"}, true},
        {"OnlyShowIn=GNOME;\n", {"XFCE"}, false},
        {"OnlyShowIn=GNOME;\n", {}, false},
        {"NotShowIn=KDE;\n", {"KDE"}, false},
        {"NotShowIn=KDE;\n", {"GNOME"}, true},
        {"Hidden=true\n", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra);
        const auto entry = lb::parseDesktopEntry(desktopFile("X", c.extra));
        ASSERT_TRUE(entry);
        EXPECT_EQ(lb::shownIn(*entry, c.desktops), c.shown);
    }
}

TEST(StartupLinuxReader, UserFolderOverridesSystemFoldersAndBadFilesAreSkipped)
{
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    const fs::path user = dir / "home/autostart";
    const fs::path system1 = dir / "etc1/autostart";
    const fs::path system2 = dir / "etc2/autostart";
    writeFile(user / "sync.desktop", desktopFile("Sync (mine)"));
    writeFile(system1 / "sync.desktop", desktopFile("Sync (system)"));
    writeFile(user / "tracker.desktop", desktopFile("Tracker", "Hidden=true\n"));
    writeFile(system1 / "tracker.desktop", desktopFile("Tracker"));
    writeFile(system1 / "agent.desktop", desktopFile("agent"));
    writeFile(system2 / "agent.desktop", desktopFile("Agent (shadowed)"));
    writeFile(system2 / "kde-only.desktop", desktopFile("KDE Thing", "OnlyShowIn=KDE;\n"));
    writeFile(system2 / "not-gnome.desktop", desktopFile("Not GNOME", "NotShowIn=GNOME;\n"));
    writeFile(system2 / "broken.desktop", "this is not a desktop entry\n");
    writeFile(system2 / "notes.txt", desktopFile("Not a desktop file"));
    fs::create_directories(system2 / "folder.desktop");

    platform::StartupLocations locations;
    locations.folders = {user, system1, dir / "missing/autostart", system2};
    locations.currentDesktop = "ubuntu:GNOME";
    const auto entries = platform::makeStartupReader(locations)->startupEntries();

    EXPECT_EQ(names(entries), (std::vector<std::string>{"agent", "Sync (mine)"}));
    for (const auto &entry : entries)
        EXPECT_EQ(entry.publisher, "");

    locations.currentDesktop = "KDE";
    EXPECT_EQ(names(platform::makeStartupReader(locations)->startupEntries()),
              (std::vector<std::string>{"agent", "KDE Thing", "Not GNOME", "Sync (mine)"}));
}

TEST(StartupLinuxReader, DefaultLocationsFollowTheEnvironment)
{
    {
        ScopedEnv configHome("XDG_CONFIG_HOME", std::string("/cfg"));
        ScopedEnv configDirs("XDG_CONFIG_DIRS", std::string("/a:relative:/b"));
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::string("GNOME"));
        const auto locations = platform::defaultStartupLocations();
        EXPECT_EQ(locations.folders,
                  (std::vector<fs::path>{"/cfg/autostart", "/a/autostart", "/b/autostart"}));
        EXPECT_EQ(locations.currentDesktop, "GNOME");
    }
    {
        ScopedEnv home("HOME", std::string("/home/someone"));
        ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv configDirs("XDG_CONFIG_DIRS", std::nullopt);
        const auto locations = platform::defaultStartupLocations();
        EXPECT_EQ(locations.folders,
                  (std::vector<fs::path>{"/home/someone/.config/autostart", "/etc/xdg/autostart"}));
    }
}
