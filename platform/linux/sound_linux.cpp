/*
 * Plays a sound file by running the first command-line player from a fixed table that is
 * installed. Media playback is declined and message beeps go back to the toolkit. The one shared
 * instance keeps no state between calls.
 */
#include "platform/sound.h"

#include "child_process.h"
#include "proc_parse.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {
namespace linux_backend {
namespace {

struct Player
{
    const char *program;
    std::vector<std::string> options;
};

// PulseAudio (and PipeWire's shim) first, bare ALSA after.
const Player kPlayers[] = {
    {"paplay", {}},
    {"aplay", {"-q"}},
};

class LinuxSound final : public SoundServices
{
public:
    // No player here takes MP3 files.
    void stopMedia() override {}
    SoundOutcome playMedia(const std::wstring &) override { return SoundOutcome::NotAvailableHere; }

    SoundOutcome playSoundFile(const std::wstring &path) override
    {
        if (path.empty())
            return SoundOutcome::Failed;
        // Absolute, so that no file name can ever read as a player option.
        std::error_code error;
        const std::filesystem::path file = std::filesystem::absolute(toUtf8(path), error);
        if (error)
            return SoundOutcome::Failed;
        // The first player found decides the outcome: if it fails to start, the result is Failed
        // and the next one is not tried. NotAvailableHere means that none is installed.
        for (const Player &player : kPlayers) {
            if (findProgram(player.program).empty())
                continue;
            std::vector<std::string> words{player.program};
            // For aplay the words become aplay, -q and the path; the file goes last.
            words.insert(words.end(), player.options.begin(), player.options.end());
            words.push_back(file.string());
            return startDetached(words) == StartOutcome::Started ? SoundOutcome::Started : SoundOutcome::Failed;
        }
        return SoundOutcome::NotAvailableHere;
    }

    BeepResult messageBeep() override { return BeepResult::LeftToToolkit; }
};

} // namespace
} // namespace linux_backend

template <>
SoundServices &nativeService<SoundServices>()
{
    static linux_backend::LinuxSound instance;
    return instance;
}

} // namespace platform
