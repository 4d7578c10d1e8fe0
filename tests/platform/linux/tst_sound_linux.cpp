/*
 * Checks sound playback by replacing the players on PATH with small scripts that write down how
 * they were called. The playing tests make their own Players folder, narrow PATH to it, play a
 * file, wait for the record to appear and compare it word by word, then wait until no child
 * process is left. Media playback and the beep are checked only for the answer that this platform
 * does not provide them.
 */
#include "linux_test_support.h"

#include "platform/sound.h"

#include <gtest/gtest.h>

#include <vector>

using namespace linuxtest;
using namespace std::chrono_literals;

namespace {

// Stand-in players on a PATH of their own: each records its name and words,
// one per line, after a short pause, so the test sees that nobody waited.
struct Players
{
    // bin and record are built from dir, so dir has to stay declared first.
    TempDir dir;
    fs::path bin = dir / "bin";
    fs::path record = dir / "record.txt";

    void install(const std::string &name)
    {
        const fs::path script = bin / name;
        // The scripts call sleep and mv by full path because PATH will hold nothing but bin. The
        // record is written under a .tmp name and then renamed, so a test that sees record.txt
        // sees all of it.
        writeFile(script, "#!/bin/sh\n/bin/sleep 0.4\n{ printf '%s\\n' \"" + name +
                              "\"; for word in \"$@\"; do printf '%s\\n' \"$word\"; done; } > \"" +
                              record.string() + ".tmp\"\n/bin/mv \"" + record.string() + ".tmp\" \"" +
                              record.string() + "\"\n");
        fs::permissions(script, fs::perms::owner_all);
    }
};

} // namespace

TEST(LinuxSound, NoMediaPlayerForMp3Files)
{
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    writeFile(dir / "a.mp3", "ID3");
    platform::sound().stopMedia();
    EXPECT_EQ(platform::sound().playMedia((dir / "a.mp3").wstring()), platform::SoundOutcome::NotAvailableHere);
}

TEST(LinuxSound, TheBeepIsLeftToTheToolkit)
{
    EXPECT_EQ(platform::sound().messageBeep(), platform::BeepResult::LeftToToolkit);
}

TEST(LinuxSound, PlaysThroughTheFirstPlayerPresentWithoutWaiting)
{
    struct Case
    {
        // A leading '!' marks a player to be written with an interpreter that does not exist.
        std::vector<std::string> present;
        std::string expectedPlayer; // empty: nothing plays
        std::vector<std::string> expectedOptions;
        platform::SoundOutcome outcome;
    };
    const Case cases[] = {
        {{"paplay", "aplay"}, "paplay", {}, platform::SoundOutcome::Started},
        {{"aplay"}, "aplay", {"-q"}, platform::SoundOutcome::Started},
        {{}, "", {}, platform::SoundOutcome::NotAvailableHere},
        // There, but its interpreter is not: it cannot start.
        {{"!paplay"}, "", {}, platform::SoundOutcome::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedPlayer.empty() ? std::string("none") : c.expectedPlayer);
        Players players;
        ASSERT_TRUE(players.dir.valid());
        fs::create_directories(players.bin);
        for (const std::string &name : c.present) {
            if (name.front() == '!') {
                writeFile(players.bin / name.substr(1), "#!/nonexistent/interpreter\n");
                fs::permissions(players.bin / name.substr(1), fs::perms::owner_all);
            } else {
                players.install(name);
            }
        }
        // A name a shell would split and run: it must arrive as one word.
        const fs::path sound = players.dir / "my sound; touch hacked.wav";
        writeFile(sound, "RIFF");
        ScopedEnv path("PATH", players.bin.string());

        const auto begin = std::chrono::steady_clock::now();
        const platform::SoundOutcome outcome = platform::sound().playSoundFile(sound.wstring());
        // The fake player pauses for 0.4 s before it does anything, so a call that waited for it
        // could not return within 300 ms.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 300ms);
        EXPECT_EQ(outcome, c.outcome);
        if (c.expectedPlayer.empty())
            continue;

        ASSERT_TRUE(waitUntil([&] { return fs::exists(players.record); }, 5s));
        // For aplay this comes to the lines aplay, -q and the full path.
        std::string expected = c.expectedPlayer + "\n";
        for (const std::string &option : c.expectedOptions)
            expected += option + "\n";
        expected += sound.string() + "\n";
        EXPECT_EQ(readFile(players.record), expected);
        EXPECT_FALSE(fs::exists(players.dir / "hacked.wav"));
        // Reaped once it ended: no zombie stays behind.
        EXPECT_TRUE(waitUntil([] { return childrenOfOurs().empty(); }, 3s));
    }
}

TEST(LinuxSound, RelativeFileNamesReachThePlayerAbsolute)
{
    Players players;
    ASSERT_TRUE(players.dir.valid());
    fs::create_directories(players.bin);
    players.install("paplay");
    // Passed on as given, this name would look like an option to the player; as an absolute path
    // it begins with a slash.
    writeFile(players.dir / "-login.wav", "RIFF");
    const fs::path saved = fs::current_path();
    fs::current_path(players.dir.path());
    ScopedEnv path("PATH", players.bin.string());

    EXPECT_EQ(platform::sound().playSoundFile(L"-login.wav"), platform::SoundOutcome::Started);
    // Restored before the next assertion that can leave the test, so a failure there does not
    // strand later tests in the temporary folder.
    fs::current_path(saved);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(players.record); }, 5s));
    EXPECT_EQ(readFile(players.record), "paplay\n" + (players.dir / "-login.wav").string() + "\n");
    EXPECT_TRUE(waitUntil([] { return childrenOfOurs().empty(); }, 3s));
}
