#pragma once

#include "service.h"

#include <cstdint>
#include <string>

namespace platform {

enum class BeepResult {
    Beeped,        // the system made the beep
    LeftToToolkit, // no system beep here; the caller asks its toolkit for one
};

// The launch sound's three outlets: multimedia string commands, asynchronous
// playback of a sound file and the information beep.
class SoundServices
{
public:
    virtual ~SoundServices() = default;

    // Sends one string command with no return buffer and no callback window.
    // 0 means it succeeded; anything else is the device's error code.
    virtual std::uint32_t sendMciCommand(const std::wstring &command) = 0;

    // Starts playing a sound file and returns at once; nothing plays in place
    // of a file that cannot be played. True when playback was started.
    virtual bool playSoundFile(const std::wstring &path) = 0;

    // The asterisk (information) beep.
    virtual BeepResult messageBeep() = 0;
};

template <>
SoundServices &nativeService<SoundServices>();

inline SoundServices &sound() { return service<SoundServices>(); }

} // namespace platform
