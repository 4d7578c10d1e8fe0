#include "platform/sound.h"

#include <windows.h>
#include <mmsystem.h>

namespace platform {
namespace {

constexpr DWORD kPlayFileAsyncSilently = SND_FILENAME | SND_ASYNC | SND_NODEFAULT;

class WindowsSound final : public SoundServices
{
public:
    std::uint32_t sendMciCommand(const std::wstring &command) override
    {
        return static_cast<std::uint32_t>(mciSendStringW(command.c_str(), nullptr, 0, nullptr));
    }

    bool playSoundFile(const std::wstring &path) override
    {
        return PlaySoundW(path.c_str(), nullptr, kPlayFileAsyncSilently) != FALSE;
    }

    BeepResult messageBeep() override
    {
        MessageBeep(MB_ICONASTERISK);
        return BeepResult::Beeped;
    }
};

} // namespace

template <>
SoundServices &nativeService<SoundServices>()
{
    static WindowsSound instance;
    return instance;
}

} // namespace platform
