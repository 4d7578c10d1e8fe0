#pragma once

// The records handed to the window manager for the blur behind the window.
// Shared with the tests, which check them under Wine.

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace platform::win {

struct AccentPolicy
{
    std::uint32_t accentState;
    std::uint32_t accentFlags;
    std::uint32_t gradientColor; // 0xAABBGGRR
    std::uint32_t animationId;
};

struct WindowCompositionAttributeData
{
    std::uint32_t attribute;
    std::uint32_t padding;
    void *data;
    std::uint64_t dataSize;
};

static_assert(sizeof(AccentPolicy) == 16);
static_assert(offsetof(AccentPolicy, accentState) == 0);
static_assert(offsetof(AccentPolicy, accentFlags) == 4);
static_assert(offsetof(AccentPolicy, gradientColor) == 8);
static_assert(offsetof(AccentPolicy, animationId) == 12);
static_assert(sizeof(WindowCompositionAttributeData) == 24);
static_assert(offsetof(WindowCompositionAttributeData, attribute) == 0);
static_assert(offsetof(WindowCompositionAttributeData, padding) == 4);
static_assert(offsetof(WindowCompositionAttributeData, data) == 8);
static_assert(offsetof(WindowCompositionAttributeData, dataSize) == 16);

inline constexpr std::uint32_t kAccentEnableAcrylicBlurBehind = 4;
inline constexpr std::uint32_t kAccentDisabled = 0;
inline constexpr std::uint32_t kWcaAccentPolicy = 19;
inline constexpr std::uint32_t kAcrylicTint = 0x1826160E;

inline AccentPolicy accentPolicyFor(bool lowMemory)
{
    if (lowMemory)
        return AccentPolicy{kAccentDisabled, 0, 0, 0};
    return AccentPolicy{kAccentEnableAcrylicBlurBehind, 2, kAcrylicTint, 0};
}

inline WindowCompositionAttributeData compositionDataFor(AccentPolicy *accent)
{
    return WindowCompositionAttributeData{kWcaAccentPolicy, 0, accent, sizeof(AccentPolicy)};
}

// Left, right, top, bottom. Only the left margin is -1: a negative margin
// already makes the whole client area frame.
struct FrameMargins
{
    int left;
    int right;
    int top;
    int bottom;
};

inline FrameMargins frameMarginsFor(bool lowMemory)
{
    return lowMemory ? FrameMargins{0, 0, 0, 0} : FrameMargins{-1, 0, 0, 0};
}

} // namespace platform::win
