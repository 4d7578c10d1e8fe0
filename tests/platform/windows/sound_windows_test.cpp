// The launch sound's multimedia commands, as the backend sends them, and the
// outcome of opening a file that is not there.

#include "platform/sound.h"
#include "platform/windows/mci_commands.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsSound, MultimediaCommandTexts)
{
    EXPECT_EQ(platform::win::mciClose(), L"close loginSfx");
    EXPECT_EQ(platform::win::mciOpenMedia(L"C:\\Music\\login theme.mp3"),
              L"open \"C:\\Music\\login theme.mp3\" type mpegvideo alias loginSfx");
    EXPECT_EQ(platform::win::mciPlayFromStart(), L"play loginSfx from 0");
}

TEST(WindowsSound, AMissingFileDoesNotPlay)
{
    wintest::FixtureDir dir(L"sound");
    auto &sound = platform::nativeService<platform::SoundServices>();
    sound.stopMedia(); // nothing open: nothing happens
    EXPECT_EQ(sound.playMedia((dir.path() / L"missing.mp3").wstring()), platform::SoundOutcome::Failed);
    sound.stopMedia();
}

} // namespace
