/*
 * Turns the blur behind a native window on or off through two system calls: an accent policy for
 * the compositor, then frame margins for DWM. Both records come from the same low-memory flag, so
 * they agree: low memory gives a disabled accent and zero margins, anything else acrylic and a
 * left margin of -1. The services object has no state of its own.
 */
#include "platform/window_effects.h"
#include "platform/windows/window_effects_windows.h"

#include <windows.h>
#include <dwmapi.h>
#include <uxtheme.h>

namespace platform {
namespace {

// The positional initialisation of MARGINS further down relies on this order of fields.
static_assert(sizeof(MARGINS) == sizeof(win::FrameMargins));
static_assert(offsetof(MARGINS, cxLeftWidth) == offsetof(win::FrameMargins, left));
static_assert(offsetof(MARGINS, cxRightWidth) == offsetof(win::FrameMargins, right));
static_assert(offsetof(MARGINS, cyTopHeight) == offsetof(win::FrameMargins, top));
static_assert(offsetof(MARGINS, cyBottomHeight) == offsetof(win::FrameMargins, bottom));

// Undocumented; looked up by name because it is not in the import library.
using SetWindowCompositionAttributeFn = BOOL(WINAPI *)(HWND, win::WindowCompositionAttributeData *);

class WindowsWindowEffects final : public WindowEffectsServices
{
public:
    bool applyBackdrop(std::uintptr_t nativeWindow, bool lowMemory) override
    {
        HWND window = reinterpret_cast<HWND>(nativeWindow);
        if (!window)
            return false;
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        if (!user32)
            return false;
        auto setAttribute = reinterpret_cast<SetWindowCompositionAttributeFn>(
            reinterpret_cast<void *>(GetProcAddress(user32, "SetWindowCompositionAttribute")));
        if (!setAttribute)
            return false;

        win::AccentPolicy accent = win::accentPolicyFor(lowMemory);
        win::WindowCompositionAttributeData data = win::compositionDataFor(&accent);
        setAttribute(window, &data); // the outcome depends on the Windows version; nothing checks it

        const win::FrameMargins margins = win::frameMarginsFor(lowMemory);
        MARGINS native{margins.left, margins.right, margins.top, margins.bottom};
        DwmExtendFrameIntoClientArea(window, &native);
        // True means both calls were made, not that either took effect; the early returns leave
        // the accent and margins untouched.
        return true;
    }
};

} // namespace

template <>
WindowEffectsServices &nativeService<WindowEffectsServices>()
{
    static WindowsWindowEffects instance;
    return instance;
}

} // namespace platform
