#include "platform/sound.h"

#include "child_process.h"
#include "proc_parse.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {
namespace linux_backend {
namespace {

// Linux has no multimedia string commands: every one fails as an unknown device.
constexpr std::uint32_t kMciNoDevice = 263;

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
    std::uint32_t sendMciCommand(const std::wstring &) override { return kMciNoDevice; }

    bool playSoundFile(const std::wstring &path) override
    {
        if (path.empty())
            return false;
        // Absolute, so that no file name can ever read as a player option.
        std::error_code error;
        const std::filesystem::path file = std::filesystem::absolute(toUtf8(path), error);
        if (error)
            return false;
        for (const Player &player : kPlayers) {
            if (findProgram(player.program).empty())
                continue;
            std::vector<std::string> words{player.program};
            words.insert(words.end(), player.options.begin(), player.options.end());
            words.push_back(file.string());
            // No wait: a detached waiter reaps the player whenever it ends.
            return runChild(words, 0).started;
        }
        return false;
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
