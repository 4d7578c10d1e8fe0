/*
 * Plays media through MCI command strings and sound files through PlaySoundW, neither of which
 * waits for the sound to end. The MCI alias is shared between calls, so stopMedia should run
 * before playMedia opens the next file.
 */
#include "platform/sound.h"
#include "platform/windows/mci_commands.h"

#include <windows.h>
#include <mmsystem.h>

namespace platform {
namespace {

// SND_NODEFAULT keeps a missing file silent instead of playing the system's default sound.
constexpr DWORD kPlayFileAsyncSilently = SND_FILENAME | SND_ASYNC | SND_NODEFAULT;

MCIERROR send(const std::wstring &command)
{
    // Zero means success. No reply text or completion message is requested.
    return mciSendStringW(command.c_str(), nullptr, 0, nullptr);
}

class WindowsSound final : public SoundServices
{
public:
    // An earlier instance may still hold the alias; failing here is normal.
    void stopMedia() override { send(win::mciClose()); }

    SoundOutcome playMedia(const std::wstring &path) override
    {
        if (send(win::mciOpenMedia(path)) != 0)
            return SoundOutcome::Failed;
        send(win::mciPlayFromStart());
        return SoundOutcome::Started;
    }

    SoundOutcome playSoundFile(const std::wstring &path) override
    {
        return PlaySoundW(path.c_str(), nullptr, kPlayFileAsyncSilently) ? SoundOutcome::Started
                                                                         : SoundOutcome::Failed;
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
