#pragma once

#include "service.h"

#include <string>

namespace platform {

enum class SoundOutcome {
    Started,          // playback began; the call returned without waiting for it
    NotAvailableHere, // this system has nothing that plays it
    Failed,           // there was a way, and it did not start
};

enum class BeepResult {
    Beeped,        // the system made the beep
    LeftToToolkit, // no system beep here; the caller asks its toolkit for one
};

// The launch sound's three outlets: a compressed media file (MP3), a sound
// file (WAV) and the information beep. Nothing here waits for a sound.
class SoundServices
{
public:
    virtual ~SoundServices() = default;

    // Stops and forgets whatever an earlier playMedia started; nothing when
    // nothing plays. Windows: the multimedia command "close" on the one alias
    // it plays under.
    virtual void stopMedia() = 0;

    // Opens the media file and plays it from its start. Windows: the
    // multimedia commands "open" (type mpegvideo) and "play ... from 0" under
    // that alias; Started when the open succeeded. Linux has no such player:
    // NotAvailableHere.
    virtual SoundOutcome playMedia(const std::wstring &path) = 0;

    // Plays a sound file; nothing plays in place of a file that cannot be
    // played. Windows: PlaySound, asynchronous, without the default sound.
    // Linux: paplay, else aplay, as a child left to run.
    virtual SoundOutcome playSoundFile(const std::wstring &path) = 0;

    // The asterisk (information) beep.
    virtual BeepResult messageBeep() = 0;
};

template <>
SoundServices &nativeService<SoundServices>();

inline SoundServices &sound() { return service<SoundServices>(); }

} // namespace platform
