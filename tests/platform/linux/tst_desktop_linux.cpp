// What the open buttons start on Linux, decided from stand-in programs on a
// PATH of the test's own and fixture desktop files; nothing real is opened.

#include "linux_test_support.h"

#include "platform/linux/desktop_linux.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace linuxtest;
using namespace std::chrono_literals;
using platform::OpenOutcome;
using platform::OpenTarget;

namespace {

using Words = std::vector<std::string>;

// A machine of the test's own: programs, desktop, configuration and desktop
// files all live below one folder.
class Machine
{
public:
    Machine()
    {
        fs::create_directories(bin());
        fs::create_directories(m_root / "data-dirs" / "applications");
    }

    bool valid() const { return m_root.valid(); }
    fs::path bin() const { return m_root / "bin"; }
    fs::path config() const { return m_root / "config"; }
    fs::path dataHome() const { return m_root / "data-home"; }
    fs::path systemApplications() const { return m_root / "data-dirs" / "applications"; }
    fs::path record(const std::string &program) const { return m_root / (program + ".args"); }
    fs::path release() const { return m_root / "release"; }

    // Records its arguments, one per line, then stays until released (at
    // most 10 s), so a test sees whether anybody waited for it.
    void install(const std::string &program)
    {
        // The record is written under a temporary name and moved into place, so a test that waits
        // for it to exist reads it whole. Helpers are called as /bin/mv and /bin/sleep because
        // PATH holds nothing but the machine's own bin folder. The loop is 1000 rounds of 0.01 s,
        // hence the 10 s.
        writeScript(program, "for word in \"$@\"; do printf '%s\\n' \"$word\"; done > \"" + record(program).string()
                                 + ".tmp\"\n/bin/mv \"" + record(program).string() + ".tmp\" \"" + record(program).string()
                                 + "\"\ni=0\nwhile [ ! -e \"" + release().string()
                                 + "\" ] && [ $i -lt 1000 ]; do /bin/sleep 0.01; i=$((i+1)); done\n");
    }

    void writeScript(const std::string &program, const std::string &body)
    {
        writeFile(bin() / program, "#!/bin/sh\n" + body);
        // Without the execute bit the script could not be started. The bit survives a later
        // writeFile(), which replaces only the text.
        fs::permissions(bin() / program, fs::perms::owner_all);
    }

    // xdg-settings answering the default browser with its own body.
    void defaultBrowserAnswer(const std::string &body) { writeScript("xdg-settings", body); }

    // The caller must keep the returned guards for as long as the code under test runs, because
    // dropping them puts the old values back. They sit behind unique_ptr because ScopedEnv can be
    // neither copied nor moved. XDG_DATA_DIRS names the parent of "applications", since desktop
    // files are looked up in that subfolder.
    std::vector<std::unique_ptr<ScopedEnv>> environment(const std::string &desktop)
    {
        std::vector<std::unique_ptr<ScopedEnv>> set;
        set.push_back(std::make_unique<ScopedEnv>("PATH", bin().string()));
        set.push_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", desktop));
        set.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config().string()));
        set.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", dataHome().string()));
        set.push_back(std::make_unique<ScopedEnv>("XDG_DATA_DIRS", (m_root / "data-dirs").string()));
        set.push_back(std::make_unique<ScopedEnv>("HOME", (m_root / "home").string()));
        return set;
    }

    // "<root>" in a word stands for the fixture folder.
    std::string expand(std::string word) const
    {
        const std::string marker = "<root>";
        // Replaces the first marker only, so the autostart word in the table becomes the temporary
        // path plus /config/autostart. The tables need this because the path differs from run to
        // run.
        if (const auto at = word.find(marker); at != std::string::npos)
            word.replace(at, marker.size(), m_root.path().string());
        return word;
    }

private:
    TempDir m_root;
};

// One row: what is installed, which desktop is named, and the command line expected. An empty
// launch means that nothing is offered, and then tool is not compared.
struct ChoiceCase
{
    const char *name;
    OpenTarget target;
    const char *desktop;
    Words installed;
    std::function<void(Machine &)> setUp; // desktop files, folders, xdg-settings
    Words launch;                         // empty: not available
    const char *tool;
};

std::string desktopFile(const std::string &name, const std::string &exec, const std::string &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

// Makes Firefox the default browser but does not install the program; one row depends on that to
// show an entry whose program is missing. The rows expect the plain Name as the tool, not the
// German one.
void firefoxDefault(Machine &machine)
{
    machine.defaultBrowserAnswer("echo firefox.desktop\n");
    writeFile(machine.systemApplications() / "firefox.desktop",
              desktopFile("Firefox", "firefox %u", "Name[de]=Firefox-Browser\n"));
}

TEST(LinuxDesktop, ChoosesWhatThisMachineHasForEachTarget)
{
    // Several rows install more than one candidate, so they also fix the order of preference: with
    // baobab and filelight both there, GNOME gets baobab and KDE gets filelight. Some rows with an
    // empty launch do have a usable program installed, which shows that something else rules it
    // out.
    const ChoiceCase cases[] = {
        {"GNOME's disk usage analyser", OpenTarget::StorageSettings, "ubuntu:GNOME",
         {"filelight", "baobab", "nautilus"}, {}, {"baobab"}, "Disk Usage Analyzer"},
        {"KDE's", OpenTarget::StorageSettings, "KDE", {"baobab", "filelight"}, {}, {"filelight"}, "Filelight"},
        {"another desktop's when it has none", OpenTarget::StorageSettings, "XFCE", {"qdirstat", "thunar"}, {},
         {"qdirstat"}, "QDirStat"},
        {"the file manager on /", OpenTarget::StorageSettings, "GNOME", {"nautilus", "dolphin"}, {},
         {"nautilus", "/"}, "Files"},
        {"the user's default file manager", OpenTarget::StorageSettings, "", {"xdg-open", "dolphin"}, {},
         {"xdg-open", "/"}, "the default file manager"},
        {"any file manager", OpenTarget::StorageSettings, "", {"thunar"}, {}, {"thunar", "/"}, "Thunar"},
        {"no storage tool", OpenTarget::StorageSettings, "GNOME", {"gufw"}, {}, {}, ""},
        {"no Prefetch here", OpenTarget::PrefetchFolder, "GNOME", {"nautilus", "xdg-open"}, {}, {}, ""},
        {"GNOME's startup settings", OpenTarget::StartupSettings, "GNOME", {"gnome-session-properties"}, {},
         {"gnome-session-properties"}, "Startup Applications"},
        {"KDE's autostart module", OpenTarget::StartupSettings, "KDE",
         {"gnome-session-properties", "systemsettings"}, {}, {"systemsettings", "kcm_autostart"},
         "System Settings (Autostart)"},
        {"the autostart folder", OpenTarget::StartupSettings, "XFCE", {"thunar"},
         [](Machine &m) { fs::create_directories(m.config() / "autostart"); }, {"thunar", "<root>/config/autostart"},
         "Thunar"},
        {"no autostart folder", OpenTarget::StartupSettings, "XFCE", {"thunar"}, {}, {}, ""},
        {"an autostart folder and no file manager", OpenTarget::StartupSettings, "XFCE", {},
         [](Machine &m) { fs::create_directories(m.config() / "autostart"); }, {}, ""},
        {"gufw", OpenTarget::SecuritySettings, "GNOME", {"gufw", "firewall-config"}, {}, {"gufw"},
         "Firewall Configuration"},
        {"firewall-config", OpenTarget::SecuritySettings, "", {"firewall-config"}, {}, {"firewall-config"},
         "Firewall"},
        {"no firewall settings", OpenTarget::SecuritySettings, "GNOME", {"nautilus"}, {}, {}, ""},
        {"Firefox's privacy page", OpenTarget::BrowserClearData, "GNOME", {"firefox"}, firefoxDefault,
         {"firefox", "about:preferences#privacy"}, "Firefox"},
        {"Chrome's clear-data page", OpenTarget::BrowserClearData, "GNOME", {"google-chrome-stable"},
         [](Machine &m) {
             m.defaultBrowserAnswer("printf 'google-chrome.desktop\\n'\n");
             writeFile(m.systemApplications() / "google-chrome.desktop",
                       desktopFile("Google Chrome", (m.bin() / "google-chrome-stable").string() + " %U"));
         },
         {"<root>/bin/google-chrome-stable", "chrome://settings/clearBrowserData"}, "Google Chrome"},
        {"a Chromium without a place for the address", OpenTarget::BrowserClearData, "", {"chromium"},
         [](Machine &m) {
             m.defaultBrowserAnswer("echo chromium.desktop\n");
             // Exec has no field code for an address, so the page is expected as an extra last
             // word.
             writeFile(m.systemApplications() / "chromium.desktop",
                       desktopFile("Chromium", "chromium --password-store=basic"));
         },
         {"chromium", "--password-store=basic", "chrome://settings/clearBrowserData"}, "Chromium"},
        {"Firefox from Flatpak", OpenTarget::BrowserClearData, "GNOME", {"flatpak"},
         [](Machine &m) {
             m.defaultBrowserAnswer("echo org.mozilla.firefox.desktop\n");
             // The entry lies in the user's data folder, not the system one. The @@u and @@ words
             // are Flatpak's markers for forwarded files and must not reach the launch, while the
             // address between them must.
             writeFile(m.dataHome() / "applications" / "org.mozilla.firefox.desktop",
                       desktopFile("Firefox", "flatpak run --branch=stable --command=firefox "
                                              "org.mozilla.firefox @@u %u @@"));
         },
         {"flatpak", "run", "--branch=stable", "--command=firefox", "org.mozilla.firefox", "about:preferences#privacy"},
         "Firefox"},
        {"a browser known by its program", OpenTarget::BrowserClearData, "", {"brave-browser"},
         [](Machine &m) {
             // The entry's name says nothing about the browser, so the page has to come from the
             // program in Exec. The tool shown is still the entry's Name, "Web".
             m.defaultBrowserAnswer("echo web.desktop\n");
             writeFile(m.systemApplications() / "web.desktop", desktopFile("Web", "brave-browser %U"));
         },
         {"brave-browser", "chrome://settings/clearBrowserData"}, "Web"},
        {"a browser without a clear-data page", OpenTarget::BrowserClearData, "GNOME", {"epiphany"},
         [](Machine &m) {
             m.defaultBrowserAnswer("echo org.gnome.Epiphany.desktop\n");
             writeFile(m.systemApplications() / "org.gnome.Epiphany.desktop", desktopFile("Web", "epiphany %U"));
         },
         {}, ""},
        {"the browser's program is missing", OpenTarget::BrowserClearData, "GNOME", {}, firefoxDefault, {}, ""},
        {"the user hid the browser's entry", OpenTarget::BrowserClearData, "GNOME", {"firefox"},
         [](Machine &m) {
             // Starts from a setup that works, then adds an entry of the same name in the user's
             // folder. That one must win, and Hidden=true in it means the entry counts as deleted.
             firefoxDefault(m);
             writeFile(m.dataHome() / "applications" / "firefox.desktop", desktopFile("Firefox", "firefox %u", "Hidden=true\n"));
         },
         {}, ""},
        {"no default browser set", OpenTarget::BrowserClearData, "GNOME", {"firefox"},
         [](Machine &m) {
             firefoxDefault(m);
             m.defaultBrowserAnswer("exit 1\n");
         },
         {}, ""},
        {"an answer that names no desktop file", OpenTarget::BrowserClearData, "GNOME", {"firefox"},
         [](Machine &m) {
             firefoxDefault(m);
             // An answer with path parts is not a desktop file name. It must be refused although
             // firefox and its entry are present, so that the lookup stays inside the applications
             // folders.
             m.defaultBrowserAnswer("echo ../../firefox.desktop\n");
         },
         {}, ""},
        {"no xdg-settings", OpenTarget::BrowserClearData, "GNOME", {"firefox"},
         [](Machine &m) {
             firefoxDefault(m);
             fs::remove(m.bin() / "xdg-settings");
         },
         {}, ""},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each row, so no program or entry from one row can satisfy the next.
        Machine machine;
        ASSERT_TRUE(machine.valid());
        for (const std::string &program : c.installed)
            machine.install(program);
        if (c.setUp)
            c.setUp(machine);
        // Declared after machine, so the variables are put back before the folder they point to is
        // deleted. It must be set before choose() runs, or the host's own programs and desktop
        // would decide.
        const auto environment = machine.environment(c.desktop);

        platform::linux_backend::LinuxDesktop desktop;
        const platform::OpenChoice choice = desktop.choose(c.target);

        Words expected;
        for (const std::string &word : c.launch)
            expected.push_back(machine.expand(word));
        EXPECT_EQ(choice.available(), !expected.empty());
        // Finding no program is not the same as a missing target, so the flag stays false in the
        // rows that offer nothing too.
        EXPECT_FALSE(choice.targetMissing);
        // The checks below take the first element, which an empty list does not have.
        if (expected.empty())
            continue;
        ASSERT_EQ(choice.launches.size(), 1u);
        EXPECT_EQ(choice.launches.front(), expected);
        EXPECT_EQ(choice.tool, c.tool);
        // Choosing starts nothing.
        EXPECT_FALSE(fs::exists(machine.record(fs::path(expected.front()).filename().string())));
    }
}

// xdg-settings is a script; one that hangs costs a bounded wait, then there
// is no default browser, and it does not stay behind.
TEST(LinuxDesktop, AHangingBrowserLookupIsCutOff)
{
    Machine machine;
    ASSERT_TRUE(machine.valid());
    machine.install("firefox");
    firefoxDefault(machine);
    // The shell writes its own PID, then exec turns it into sleep under that same PID, so the file
    // names the very process that hangs. It would last 30 s, well past the 20 s allowed below, so
    // simply waiting for it to end would fail the test.
    machine.defaultBrowserAnswer("echo $$ > \"" + (machine.bin() / "lookup.pid").string() + "\"\nexec /bin/sleep 30\n");
    const auto environment = machine.environment("GNOME");

    platform::linux_backend::LinuxDesktop desktop;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(desktop.choose(OpenTarget::BrowserClearData).available());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);
    const std::string pid = readFile(machine.bin() / "lookup.pid");
    ASSERT_FALSE(pid.empty());
    // A killed process that nobody reaped would still have its /proc folder, so this checks both
    // the kill and the reaping.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(std::stoi(pid))));
    EXPECT_TRUE(childrenOfOurs().empty());
}

// One GNOME machine with one program installed.
class GnomeWith : public ::testing::Test
{
protected:
    // Call it once per test, before desktop is used. A second call would build new guards first
    // and then destroy the old ones, which put the host's values back. ASSERT_TRUE leaves only
    // this helper, not the test that called it.
    void install(const std::string &program)
    {
        ASSERT_TRUE(machine.valid());
        machine.install(program);
        environment = machine.environment("GNOME");
    }

    Machine machine;
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    // Built before install() changes the environment, so these tests also need it to read the
    // variables when it is called.
    platform::linux_backend::LinuxDesktop desktop;
};

TEST_F(GnomeWith, OpensDetachedWithoutWaitingForIt)
{
    install("baobab");
    const platform::OpenChoice choice = desktop.choose(OpenTarget::StorageSettings);
    ASSERT_TRUE(choice.available());

    EXPECT_EQ(desktop.open(choice), OpenOutcome::Opened);
    // The stand-in is still waiting for its release, and it is no child of
    // ours: nobody has to wait for it, or reap it.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(machine.record("baobab")); }, 5000ms));
    EXPECT_FALSE(fs::exists(machine.release()));
    EXPECT_TRUE(childrenOfOurs().empty());
    writeFile(machine.release(), "");
}

TEST(LinuxDesktop, OpenOutcomes)
{
    struct Case
    {
        const char *name;
        std::function<platform::OpenChoice(Machine &)> choice;
        OpenOutcome outcome;
    };
    // The choices are built by hand, so open() is tested apart from choose(). A program that is
    // found but cannot start is Failed, while one that is gone is NotAvailableHere. The last two
    // rows both have no launch and differ in targetMissing, which turns NotAvailableHere into
    // Failed.
    const Case cases[] = {
        {"started", [](Machine &m) {
             m.install("gufw");
             return platform::OpenChoice{{{"gufw"}}, false, "Firewall Configuration"};
         },
         OpenOutcome::Opened},
        {"there, but it cannot run", [](Machine &m) {
             m.writeScript("gufw", "");
             // Replaces the text but keeps the execute bit set by writeScript(), so the program is
             // found and only starting it fails, for want of its interpreter.
             writeFile(m.bin() / "gufw", "#!/nonexistent/interpreter\n");
             return platform::OpenChoice{{{"gufw"}}, false, "Firewall Configuration"};
         },
         OpenOutcome::Failed},
        {"gone since it was chosen", [](Machine &) { return platform::OpenChoice{{{"gufw"}}, false, "Firewall"}; },
         OpenOutcome::NotAvailableHere},
        {"nothing to open it", [](Machine &) { return platform::OpenChoice{}; }, OpenOutcome::NotAvailableHere},
        {"no such target", [](Machine &) { return platform::OpenChoice{{}, true, ""}; }, OpenOutcome::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        ASSERT_TRUE(machine.valid());
        const auto environment = machine.environment("GNOME");
        platform::linux_backend::LinuxDesktop desktop;
        const platform::OpenChoice choice = c.choice(machine);
        EXPECT_EQ(desktop.open(choice), c.outcome);
        writeFile(machine.release(), "");
    }
}

// What the program gets: its standard streams on /dev/null, a session of its
// own, and no descriptor of ours, even one opened without CLOEXEC.
TEST_F(GnomeWith, NothingOfOursLeaksIntoIt)
{
    // Called for the environment; the program opened below is the baobab script written by hand.
    install("unused");
    const int leaky = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC
    ASSERT_GE(leaky, 0);
    // The script puts the three stream targets first, then "leaked" if the descriptor exists, then
    // its session ID. $$ stays the PID of the script itself even inside $(...), so the /proc paths
    // describe the started program and not a subshell.
    const fs::path seen = machine.bin() / "seen.txt";
    // Read before anything is redirected: the streams it was started with.
    machine.writeScript("baobab", "s=\"$(for fd in 0 1 2; do /usr/bin/readlink /proc/$$/fd/$fd; done)\"\n"
                                  "[ -e /proc/$$/fd/" + std::to_string(leaky) + " ] && s=\"$s leaked\"\n"
                                  "s=\"$s $(/usr/bin/ps -o sid= -p $$ | /usr/bin/tr -d ' ')\"\n"
                                  "echo \"$s\" > \"" + seen.string() + ".tmp\"; /usr/bin/mv \"" + seen.string()
                                      + ".tmp\" \"" + seen.string() + "\"\n");
    EXPECT_EQ(desktop.open(platform::OpenChoice{{{"baobab"}}, false, "Disk Usage Analyzer"}), OpenOutcome::Opened);
    ::close(leaky);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(seen); }, 5000ms));
    // Streams on /dev/null, the descriptor not there, a session that is not ours.
    const std::string text = readFile(seen);
    // Three times the 9 characters of /dev/null plus two line ends make 29. The shell strips the
    // last line end, so a space at index 29 separates what follows.
    EXPECT_EQ(text.substr(0, 29), "/dev/null\n/dev/null\n/dev/null") << text;
    // Starts after that space: "4321" when the descriptor is absent, "leaked 4321" when it is
    // there. The min() keeps substr from throwing on a shorter text.
    const std::string session = text.substr(std::min<std::size_t>(text.size(), 30));
    EXPECT_EQ(session.find("leaked"), std::string::npos) << text;
    EXPECT_FALSE(session.empty());
    EXPECT_NE(std::stol(session), static_cast<long>(::getsid(0))) << text;
}

// The folder's name reaches the file manager byte for byte, UTF-8 or not; a
// folder that is not there is not opened.
TEST_F(GnomeWith, FoldersPassThroughAsTheyAreNamed)
{
    install("nautilus");

    // The first name holds a space and the lone byte 0xe9, which is not valid UTF-8. The last
    // would look like an option if it were passed without its parent folders.
    for (const std::string name : {"caf\xe9 temp", "plain", "-starts-with-a-dash"}) {
        SCOPED_TRACE(name);
        const fs::path folder = machine.config() / name;
        fs::create_directories(folder);
        fs::remove(machine.record("nautilus"));
        const platform::OpenChoice choice = desktop.chooseFolder(folder);
        ASSERT_EQ(choice.launches.size(), 1u);
        EXPECT_EQ(choice.launches.front(), (Words{"nautilus", folder.native()}));
        EXPECT_EQ(choice.tool, "Files");
        EXPECT_EQ(desktop.open(choice), OpenOutcome::Opened);
        ASSERT_TRUE(waitUntil([&] { return fs::exists(machine.record("nautilus")); }, 5000ms));
        // The script prints one argument per line, so a single line shows that the space did not
        // split the name.
        EXPECT_EQ(readFile(machine.record("nautilus")), folder.native() + "\n");
    }
    writeFile(machine.release(), "");

    // A missing folder is told apart from a missing file manager: nautilus is installed here, and
    // open() answers Failed, not NotAvailableHere.
    const platform::OpenChoice missing = desktop.chooseFolder(machine.config() / "missing");
    EXPECT_FALSE(missing.available());
    EXPECT_TRUE(missing.targetMissing);
    EXPECT_EQ(desktop.open(missing), OpenOutcome::Failed);
}

TEST(LinuxDesktop, NamesThingsAsLinuxDoes)
{
    platform::linux_backend::LinuxDesktop desktop;
    const platform::SystemVocabulary words = desktop.vocabulary();
    EXPECT_EQ(words.systemDisk, "/");
    EXPECT_FALSE(words.windowsNames);
}

TEST(LinuxDesktopParse, ExecWordsForOneAddress)
{
    const std::string url = "about:preferences#privacy";
    struct Case
    {
        const char *exec;
        Words words;
    };
    // The address takes the place of %u or %U, and is added at the end when neither is there.
    // Words that are only %f, %i or %k vanish, but %c inside a word leaves the rest, so --class=%c
    // becomes --class=. Quotes keep a space inside one word, and %% is one percent sign. An
    // unclosed quote gives no words at all rather than a guess at the command.
    const Case cases[] = {
        {"firefox %u", {"firefox", url}},
        {"firefox %U", {"firefox", url}},
        {"firefox", {"firefox", url}},
        {"firefox --new-window %u --class=%c", {"firefox", "--new-window", url, "--class="}},
        {"browser %f %i %k %u", {"browser", url}},
        {"\"/opt/my browser/run\" %u", {"/opt/my browser/run", url}},
        {"run \"100%%\" %u", {"run", "100%", url}},
        {"flatpak run org.mozilla.firefox @@u %u @@", {"flatpak", "run", "org.mozilla.firefox", url}},
        {"broken \"quote %u", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(platform::linux_backend::execWords(c.exec, url), c.words);
    }
}

TEST(LinuxDesktopParse, ClearDataPageByBrowserFamily)
{
    const std::string chromium = "chrome://settings/clearBrowserData";
    const std::string firefox = "about:preferences#privacy";
    // Names with a prefix, a suffix or other capitals must land in the same family: firefox-esr
    // and org.mozilla.firefox get the same page as firefox. An empty page stands for a browser
    // without a known one, and an empty name must give that too.
    const std::map<std::string, std::string> cases = {
        {"firefox.desktop", firefox},
        {"firefox-esr.desktop", firefox},
        {"org.mozilla.firefox.desktop", firefox},
        {"librewolf.desktop", firefox},
        {"chromium.desktop", chromium},
        {"chromium-browser.desktop", chromium},
        {"google-chrome.desktop", chromium},
        {"com.google.Chrome.desktop", chromium},
        {"brave-browser.desktop", chromium},
        {"microsoft-edge.desktop", chromium},
        {"com.microsoft.Edge.desktop", chromium},
        {"org.gnome.Epiphany.desktop", ""},
        {"opera.desktop", ""},
        {"", ""},
    };
    for (const auto &[browser, page] : cases) {
        SCOPED_TRACE(browser);
        EXPECT_EQ(platform::linux_backend::clearDataPage(browser), page);
    }
}

} // namespace
