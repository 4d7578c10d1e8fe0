#include "platform/window_effects.h"

namespace platform {
namespace {

// Linux window managers have no such call: this is the "no export found"
// path, so the window keeps its translucent look without a system blur.
class LinuxWindowEffects final : public WindowEffectsServices
{
public:
    bool applyBackdrop(std::uintptr_t, bool) override { return false; }
};

} // namespace

template <>
WindowEffectsServices &nativeService<WindowEffectsServices>()
{
    static LinuxWindowEffects instance;
    return instance;
}

} // namespace platform
