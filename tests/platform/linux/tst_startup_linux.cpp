/*
 * Checks how autostart entries are read: from the text of one desktop file, through the rules that
 * decide whether it starts, up to the sorted list with a publisher for each program. The parse
 * tests work on strings alone. The reader tests lay out folders and programs in a temporary
 * directory, describe them in a StartupLocations and make a new reader for each question, so
 * changing a field between two readers shows what it decides. The package tests cover the step
 * from a program's path to its owners; one uses the machine's own dpkg database and is skipped
 * where there is none.
 */
#include "linux_test_support.h"

#include "platform/linux/package_owners_linux.h"
#include "platform/linux/startup_linux.h"
#include "platform/startup.h"

#include <gtest/gtest.h>

#include <set>

using namespace linuxtest;
namespace lb = platform::linux_backend;

namespace {

// extra lands in the same group, after Exec=true. Tests that pass an Exec of their own therefore
// make a file with that key twice and count on the parser letting the later one win.
std::string desktopFile(const std::string &name, const std::string &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

// Keeps the order of the entries, so comparing the result also checks the reader's sorting.
std::vector<std::string> names(const std::vector<platform::StartupEntry> &entries)
{
    std::vector<std::string> out;
    for (const auto &entry : entries)
        out.push_back(entry.name);
    return out;
}

std::map<std::string, std::string> publishers(const std::vector<platform::StartupEntry> &entries)
{
    std::map<std::string, std::string> out;
    for (const auto &entry : entries)
        out[entry.name] = entry.publisher;
    return out;
}

void writeProgram(const fs::path &path, fs::perms mode = fs::perms::owner_all)
{
    writeFile(path, "#!/bin/sh\n");
    fs::permissions(path, mode);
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
    // Comments and blank lines may come before the main group, another group may not. The second
    // case also shows the value rules: Name[de] does not count as Name, blanks around the key and
    // value fall away, and the escape \s becomes a space, giving "Big Clock". The binary case
    // passes its length, 10, because the text holds null bytes that would end it early, and splits
    // the literal because E would be read as another hex digit of \x7f.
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
    // The session may go by several names and one match is enough: with ubuntu and GNOME,
    // OnlyShowIn=GNOME admits the entry. With no names at all OnlyShowIn shuts it out, while the
    // switches of a single desktop have nothing to apply to.
    const Case cases[] = {
        {"", {}, true},
        {"OnlyShowIn=GNOME;KDE;\n", {"KDE"}, true},
        {"OnlyShowIn=GNOME;\n", {"ubuntu", "GNOME"}, true},
        {"OnlyShowIn=GNOME;\n", {"XFCE"}, false},
        {"OnlyShowIn=GNOME;\n", {}, false},
        {"NotShowIn=KDE;\n", {"KDE"}, false},
        {"NotShowIn=KDE;\n", {"GNOME"}, true},
        {"Hidden=true\n", {}, false},
        // Switched off in a desktop's own settings: only that desktop minds.
        {"X-GNOME-Autostart-enabled=false\n", {"ubuntu", "GNOME"}, false},
        {"X-GNOME-Autostart-enabled=false\n", {"KDE"}, true},
        {"X-GNOME-Autostart-enabled=false\n", {}, true},
        {"X-GNOME-Autostart-enabled=true\n", {"GNOME"}, true},
        {"X-KDE-autostart-enabled=false\n", {"KDE"}, false},
        {"X-KDE-autostart-enabled=false\n", {"GNOME"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra);
        const auto entry = lb::parseDesktopEntry(desktopFile("X", c.extra));
        ASSERT_TRUE(entry);
        EXPECT_EQ(lb::shownIn(*entry, c.desktops), c.shown);
    }
}

TEST(StartupLinuxParse, OnlyApplicationsWithACommandStart)
{
    struct Case
    {
        const char *label;
        std::string text;
        bool shown;
    };
    // These texts are written out in full because desktopFile would add the very Type and Exec
    // that are to be missing. Each one still parses; it is shownIn that turns down all but the
    // first. The blank after Exec= is trimmed, which leaves the command empty.
    const Case cases[] = {
        {"application", "[Desktop Entry]\nType=Application\nName=A\nExec=a\n", true},
        {"no Exec", "[Desktop Entry]\nType=Application\nName=A\n", false},
        {"empty Exec", "[Desktop Entry]\nType=Application\nName=A\nExec= \n", false},
        {"no Type", "[Desktop Entry]\nName=A\nExec=a\n", false},
        {"a link", "[Desktop Entry]\nType=Link\nName=A\nURL=https://example.invalid/\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto entry = lb::parseDesktopEntry(c.text);
        ASSERT_TRUE(entry);
        EXPECT_EQ(lb::shownIn(*entry, {"GNOME"}), c.shown);
    }
}

TEST(StartupLinuxParse, CommandLines)
{
    struct Case
    {
        const char *label;
        std::string execLine; // as written in the file
        std::optional<std::vector<std::string>> arguments;
        // Empty when no program can be named: the quoting is broken, or env is given nothing to
        // run. For env the search passes over assignments, options, the name that follows -u, and
        // --, so /usr/bin/env -i -u HOME -- tool gives tool.
        std::string program;
    };
    using Words = std::vector<std::string>;
    // Two layers are undone in turn, first the string escapes of the file, then the quoting of the
    // command. In the escapes case the file holds \\$HOME inside the quotes; the first pass makes
    // it \$HOME, the second $HOME, and four backslashes shrink to two and then one. In a\sb\tc the
    // first pass already yields a space and a tab, so the second finds three words.
    const Case cases[] = {
        {"plain", "Exec=tracker-miner --daemon %u", Words{"tracker-miner", "--daemon", "%u"}, "tracker-miner"},
        {"quoted path", "Exec=\"/opt/My App/run\" -x", Words{"/opt/My App/run", "-x"}, "/opt/My App/run"},
        {"escapes in quotes", "Exec=sh -c \"echo \\\\$HOME \\\\\"q\\\\\" \\\\\\\\\"",
         Words{"sh", "-c", "echo $HOME \"q\" \\"}, "sh"},
        {"string escapes first", "Exec=a\\sb\\tc", Words{"a", "b", "c"}, "a"},
        {"extra blanks", "Exec=  run   now ", Words{"run", "now"}, "run"},
        {"empty quoted word", "Exec=run \"\"", Words{"run", ""}, "run"},
        {"quote left open", "Exec=run \"half", std::nullopt, ""},
        {"through env", "Exec=env GDK_BACKEND=x11 LANG=C  syncd --quiet", Words{"env", "GDK_BACKEND=x11", "LANG=C",
                                                                                "syncd", "--quiet"},
         "syncd"},
        {"env with options", "Exec=/usr/bin/env -i -u HOME -- tool", Words{"/usr/bin/env", "-i", "-u", "HOME", "--",
                                                                          "tool"},
         "tool"},
        {"env alone", "Exec=env A=1", Words{"env", "A=1"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto entry = lb::parseDesktopEntry("[Desktop Entry]\nType=Application\nName=X\n" + c.execLine + "\n");
        ASSERT_TRUE(entry);
        const auto arguments = lb::execArguments(entry->exec);
        EXPECT_EQ(arguments, c.arguments);
        EXPECT_EQ(arguments ? lb::programOfCommand(*arguments) : std::string(), c.program);
    }
}

TEST(StartupLinuxReader, EachAutostartRule)
{
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    const fs::path user = dir / "home/autostart";
    const fs::path system = dir / "etc/autostart";
    const fs::path bin = dir / "bin";
    writeProgram(bin / "present");
    // Neither this file nor the folder below may satisfy TryExec: one lacks the execute bit, the
    // other is not a file at all.
    writeProgram(bin / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(bin / "a-folder");

    struct Case
    {
        const char *file;
        std::string text; // in the system folder; empty: no such file there
        std::string mine; // in the user's folder; empty: none
        bool onGnome;
        bool onKde;
    };
    const std::string present = (bin / "present").string();
    // A TryExec without a slash is looked up in programFolders and an absolute one is checked
    // where it points. bin/present is neither, so it counts as missing although bin holds that
    // program. The two columns differ only where a rule names a desktop.
    const Case cases[] = {
        {"plain", desktopFile("plain"), "", true, true},
        {"tryexec-name", desktopFile("tryexec-name", "TryExec=present\n"), "", true, true},
        {"tryexec-path", desktopFile("tryexec-path", "TryExec=" + present + "\n"), "", true, true},
        {"tryexec-missing", desktopFile("tryexec-missing", "TryExec=no-such-program\n"), "", false, false},
        {"tryexec-gone", desktopFile("tryexec-gone", "TryExec=" + (bin / "gone").string() + "\n"), "", false, false},
        {"tryexec-not-executable", desktopFile("tryexec-not-executable", "TryExec=not-executable\n"), "", false,
         false},
        {"tryexec-folder", desktopFile("tryexec-folder", "TryExec=a-folder\n"), "", false, false},
        {"tryexec-relative-path", desktopFile("tryexec-relative-path", "TryExec=bin/present\n"), "", false, false},
        {"gnome-off", desktopFile("gnome-off", "X-GNOME-Autostart-enabled=false\n"), "", false, true},
        {"kde-off", desktopFile("kde-off", "X-KDE-autostart-enabled=false\n"), "", true, false},
        {"hidden", desktopFile("hidden", "Hidden=true\n"), "", false, false},
        {"only-kde", desktopFile("only-kde", "OnlyShowIn=KDE;\n"), "", false, true},
        {"not-gnome", desktopFile("not-gnome", "NotShowIn=GNOME;\n"), "", false, true},
        {"no-exec", "[Desktop Entry]\nType=Application\nName=no-exec\n", "", false, false},
        {"link", "[Desktop Entry]\nType=Link\nName=link\nURL=file:///\n", "", false, false},
        // The user's file of the same name decides, whatever it says.
        {"user-hides", desktopFile("user-hides"), desktopFile("user-hides", "Hidden=true\n"), false, false},
        {"user-switches-off", desktopFile("user-switches-off"),
         desktopFile("user-switches-off", "X-GNOME-Autostart-enabled=false\n"), false, true},
        {"user-program-missing", desktopFile("user-program-missing"),
         desktopFile("user-program-missing", "TryExec=no-such-program\n"), false, false},
        {"user-enables", desktopFile("user-enables", "Hidden=true\n"), desktopFile("user-enables (mine)"), true,
         true},
        {"user-broken", desktopFile("user-broken"), "not a desktop entry\n", false, false},
    };
    std::vector<std::string> onGnome, onKde;
    for (const Case &c : cases) {
        if (!c.text.empty())
            writeFile(system / (std::string(c.file) + ".desktop"), c.text);
        if (!c.mine.empty())
            writeFile(user / (std::string(c.file) + ".desktop"), c.mine);
        // The user's copy of this entry carries a different name, which proves that the list takes
        // its text from there and not merely its permission to start.
        const std::string name = c.file == std::string("user-enables") ? "user-enables (mine)" : c.file;
        if (c.onGnome)
            onGnome.push_back(name);
        if (c.onKde)
            onKde.push_back(name);
    }
    // All names here are in lower case, so this plain byte sort agrees with the reader's order,
    // which ignores case.
    std::sort(onGnome.begin(), onGnome.end());
    std::sort(onKde.begin(), onKde.end());

    platform::StartupLocations locations;
    locations.folders = {user, system};
    locations.programFolders = {dir / "elsewhere", bin};
    locations.packageRoot = dir / "no-packages";
    locations.currentDesktop = "ubuntu:GNOME";
    EXPECT_EQ(names(platform::makeStartupReader(locations)->startupEntries()), onGnome);
    locations.currentDesktop = "KDE";
    EXPECT_EQ(names(platform::makeStartupReader(locations)->startupEntries()), onKde);
}

TEST(StartupLinuxReader, PublisherIsThePackageOfTheProgram)
{
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    const fs::path autostart = dir / "autostart";
    const fs::path bin = dir / "bin";
    const fs::path opt = dir / "opt";
    const fs::path info = dir / "root/var/lib/dpkg/info";
    for (const char *program : {"syncd", "agent", "shared-tool", "stray"})
        writeProgram(bin / program);
    writeProgram(opt / "real-viewer");
    fs::create_symlink(opt / "real-viewer", bin / "viewer"); // as the alternatives system links
    writeProgram(opt / "My Tool/run");

    writeFile(autostart / "sync.desktop", desktopFile("Sync", "Exec=syncd --quiet\n"));
    writeFile(autostart / "agent.desktop", desktopFile("Agent", "Exec=env LANG=C " + (bin / "agent").string() + "\n"));
    writeFile(autostart / "viewer.desktop", desktopFile("Viewer", "Exec=viewer %f\n"));
    writeFile(autostart / "shared.desktop", desktopFile("Shared", "Exec=shared-tool\n"));
    writeFile(autostart / "quoted.desktop",
              desktopFile("Quoted", "Exec=\"" + (opt / "My Tool/run").string() + "\" --tray\n"));
    writeFile(autostart / "stray.desktop", desktopFile("Stray", "Exec=stray\n"));
    // not-installed is listed by a package further down but exists in no program folder, so its
    // publisher stays empty: the program has to be found before its owner is looked up.
    writeFile(autostart / "missing.desktop", desktopFile("Missing", "Exec=not-installed\n"));

    // Lists as dpkg keeps them: folders too, one path a line.
    writeFile(info / "sync-client.list", "/.\n/usr\n" + (bin / "syncd").string() + "\n");
    writeFile(info / "sync-client.md5sums", (bin / "agent").string() + "\n"); // not a list
    // The line for agentx begins with the whole path of agent. A search that stops at this first,
    // partial hit and turns it down would miss the true line after it.
    writeFile(info / "agent-tools.list", (bin / "agentx").string() + "\n" + (bin / "agent").string() + "\n");
    // The list names only the file behind the link, so viewer is found by following bin/viewer to
    // its target. The architecture after the colon is not part of the publisher, which is
    // libviewer.
    writeFile(info / "libviewer:amd64.list", (opt / "real-viewer").string() + "\n");
    // A path listed by two packages names both, joined by a comma: tools-a, tools-b.
    writeFile(info / "tools-a.list", (bin / "shared-tool").string() + "\n");
    writeFile(info / "tools-b.list", (bin / "shared-tool").string() + "\n");
    writeFile(info / "my-tool.list", (opt / "My Tool/run").string() + "\n");
    writeFile(info / "not-installed.list", (bin / "not-installed").string() + "\n");

    platform::StartupLocations locations;
    locations.folders = {autostart};
    locations.programFolders = {bin};
    locations.packageRoot = dir / "root";
    const std::map<std::string, std::string> expected = {
        {"Agent", "agent-tools"}, {"Missing", ""},         {"Quoted", "my-tool"},   {"Shared", "tools-a, tools-b"},
        {"Stray", ""},            {"Sync", "sync-client"}, {"Viewer", "libviewer"},
    };
    EXPECT_EQ(publishers(platform::makeStartupReader(locations)->startupEntries()), expected);

    // Kept answers give way when dpkg changes its lists. The folder's time
    // is set ahead: the clock may not have ticked since the first read.
    writeFile(info / "stray-pkg.list", (bin / "stray").string() + "\n");
    fs::last_write_time(info, fs::last_write_time(info) + std::chrono::seconds(2));
    EXPECT_EQ(publishers(platform::makeStartupReader(locations)->startupEntries()).at("Stray"), "stray-pkg");

    // No database under the root: every publisher unknown.
    locations.packageRoot = dir / "elsewhere";
    for (const auto &[name, publisher] : publishers(platform::makeStartupReader(locations)->startupEntries()))
        EXPECT_EQ(publisher, "") << name;
}

TEST(StartupLinuxReader, RpmIsAskedWhereThereIsNoDpkg)
{
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    const fs::path bin = dir / "bin";
    // The fake rpm adds one line per call here. Its empty for loop runs through the arguments and
    // leaves the last one, the path asked about, in last; a path ending in /syncd is owned, and
    // for others it prints a message and ends with status 1.
    const fs::path asked = dir / "asked";
    writeProgram(bin / "syncd");
    writeProgram(bin / "stray");
    // Stands in for rpm: owns syncd only, and notes how it was asked.
    writeFile(bin / "rpm", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + asked.string() +
                               "'\nfor last; do :; done\n"
                               "case \"$last\" in\n  */syncd) echo sync-client ;;\n"
                               "  *) echo \"file $last is not owned by any package\"; exit 1 ;;\nesac\n");
    fs::permissions(bin / "rpm", fs::perms::owner_all);
    writeFile(dir / "autostart/sync.desktop", desktopFile("Sync", "Exec=syncd\n"));
    writeFile(dir / "autostart/stray.desktop", desktopFile("Stray", "Exec=stray\n"));

    platform::StartupLocations locations;
    locations.folders = {dir / "autostart"};
    locations.programFolders = {bin};
    locations.packageRoot = dir / "root";
    // Stray stays empty although rpm printed a line for it, so the output of a failed call must
    // not be taken for a package name.
    EXPECT_EQ(publishers(platform::makeStartupReader(locations)->startupEntries()),
              (std::map<std::string, std::string>{{"Stray", ""}, {"Sync", "sync-client"}}));
    const std::string calls = readFile(asked);
    // Searched for rather than compared whole, since stray is asked about as well. The \n reaches
    // rpm as a backslash and an n, for rpm itself to turn into a line end, and -- keeps the path
    // from being read as an option.
    EXPECT_NE(calls.find("--root " + (dir / "root").string() + " -qf --queryformat %{NAME}\\n -- " +
                         (bin / "syncd").string() + "\n"),
              std::string::npos)
        << calls;
}

TEST(StartupLinuxPackages, SpellingsOfAProgram)
{
    struct Case
    {
        const char *label;
        std::string program, resolved;
        // Top folders that are links into /usr on a merged system, so that /usr/bin/sh and /bin/sh
        // are the same file.
        std::vector<std::string> merged;
        std::vector<std::string> candidates;
    };
    const std::vector<std::string> usual = {"bin", "sbin", "lib"};
    // A package may list a program under any of its spellings. The order is the path as found,
    // then the resolved one, then both without /usr where the next folder is merged, with repeats
    // left out: /bin/tool resolves to /usr/bin/tool, whose short form is already there. The folder
    // must match as a whole, so /usr/binaries gains nothing from bin.
    const Case cases[] = {
        {"merged /usr, listed under /bin", "/usr/bin/sh", "/usr/bin/dash", usual,
         {"/usr/bin/sh", "/usr/bin/dash", "/bin/sh", "/bin/dash"}},
        {"found under /bin", "/bin/tool", "/usr/bin/tool", usual, {"/bin/tool", "/usr/bin/tool"}},
        {"not merged", "/usr/bin/sh", "/usr/bin/dash", {}, {"/usr/bin/sh", "/usr/bin/dash"}},
        {"elsewhere", "/opt/app/run", "/opt/app/run", usual, {"/opt/app/run"}},
        {"library folder", "/usr/lib/x/helper", "", usual, {"/usr/lib/x/helper", "/lib/x/helper"}},
        {"lookalike folder", "/usr/binaries/x", "", usual, {"/usr/binaries/x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(lb::ownerCandidates(c.program, c.resolved, c.merged), c.candidates);
    }
}

TEST(StartupLinuxPackages, ThisMachinesDatabaseKnowsItsShell)
{
    // Smoke check against the machine's own database, where it has dpkg.
    if (!fs::is_directory("/var/lib/dpkg/info"))
        GTEST_SKIP() << "no dpkg database here";
    const auto owners = lb::packageOwnersOf("/", {"/usr/bin", "/bin"});
    ASSERT_TRUE(owners);
    const fs::path sh = lb::findExecutable("sh", {"/usr/bin", "/bin"});
    // canonical throws for a path that does not exist, so an empty result has to end the test
    // here.
    ASSERT_FALSE(sh.empty());
    const auto candidates = lb::ownerCandidates(sh.string(), fs::canonical(sh).string(), lb::mergedUsrFolders());
    const auto found = owners->owners(candidates);
    EXPECT_FALSE(found.empty());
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
    // The third folder is missing, and the one after it must still be read.
    locations.folders = {user, system1, dir / "missing/autostart", system2};
    locations.packageRoot = dir / "no-packages";
    locations.currentDesktop = "ubuntu:GNOME";
    const auto entries = platform::makeStartupReader(locations)->startupEntries();

    // A byte sort would put the capital S before the small a, so this order tells the two ways of
    // sorting apart.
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
        // Relative and empty parts are dropped from PATH as from XDG_CONFIG_DIRS: of the four
        // parts here, bin and the empty one go and two remain.
        ScopedEnv path("PATH", std::string("/usr/local/bin:bin::/usr/bin"));
        const auto locations = platform::defaultStartupLocations();
        EXPECT_EQ(locations.folders,
                  (std::vector<fs::path>{"/cfg/autostart", "/a/autostart", "/b/autostart"}));
        EXPECT_EQ(locations.currentDesktop, "GNOME");
        EXPECT_EQ(locations.programFolders, (std::vector<fs::path>{"/usr/local/bin", "/usr/bin"}));
        EXPECT_EQ(locations.packageRoot, fs::path("/"));
    }
    {
        ScopedEnv home("HOME", std::string("/home/someone"));
        // nullopt takes the variable out of the environment, which brings in the defaults: .config
        // below HOME and /etc/xdg.
        ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv configDirs("XDG_CONFIG_DIRS", std::nullopt);
        const auto locations = platform::defaultStartupLocations();
        EXPECT_EQ(locations.folders,
                  (std::vector<fs::path>{"/home/someone/.config/autostart", "/etc/xdg/autostart"}));
    }
}
