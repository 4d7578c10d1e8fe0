#pragma once

#include "service.h"

#include <cstdint>

namespace platform {

// The window manager's blur behind a frameless, translucent window and the
// extension of its frame into the client area.
class WindowEffectsServices
{
public:
    virtual ~WindowEffectsServices() = default;

    // Switches the blur and the frame extension on, or off when lowMemory is
    // set, for the native window handle. False when the window manager offers
    // no such call here; then nothing was done.
    virtual bool applyBackdrop(std::uintptr_t nativeWindow, bool lowMemory) = 0;
};

template <>
WindowEffectsServices &nativeService<WindowEffectsServices>();

inline WindowEffectsServices &windowEffects() { return service<WindowEffectsServices>(); }

} // namespace platform
