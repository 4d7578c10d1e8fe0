/*
 * Checks the window backdrop in two steps: the plain records built for each mode, field by field
 * and byte by byte, then the service applied to a real window. The second step cannot see the
 * effect itself, so it checks the reported result and that the window keeps its size and still
 * answers messages.
 */
#include "platform/window_effects.h"
#include "platform/windows/window_effects_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

platform::WindowEffectsServices &effects() { return platform::nativeService<platform::WindowEffectsServices>(); }

// A real top-level window owned by the test, destroyed with it.
class TestWindow
{
public:
    TestWindow()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VeyraWindowEffectsTest";
        // The result is not looked at: a second TestWindow in this process would find the class
        // already registered, and creation goes by its name.
        RegisterClassW(&windowClass);
        // A popup has no caption or border added to its size, so the test can expect exactly 320
        // by 200. Without WS_VISIBLE it stays hidden.
        handle = CreateWindowExW(0, windowClass.lpszClassName, L"window effects", WS_POPUP, 10, 10, 320, 200,
                                 nullptr, nullptr, windowClass.hInstance, nullptr);
        if (!handle) {
            // Read at once, before the second creation can replace the thread's last error.
            error = GetLastError();
            // Without a display Wine has no window driver for top-level
            // windows; a message-only window still is a real window.
            handle = CreateWindowExW(0, windowClass.lpszClassName, L"window effects", WS_POPUP, 10, 10, 320, 200,
                                     HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
        }
    }
    ~TestWindow()
    {
        if (handle)
            DestroyWindow(handle);
    }
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    HWND handle = nullptr;
    DWORD error = 0;
};

TEST(WindowEffectsRecords, AccentAndMarginsPerMode)
{
    struct Case
    {
        bool lowMemory;
        platform::win::AccentPolicy accent;
        platform::win::FrameMargins margins;
    };
    // The braces fill the records in member order, so reordering the members of AccentPolicy or
    // FrameMargins changes what these rows mean.
    const Case cases[] = {
        {false, {4, 2, 0x1826160Eu, 0}, {-1, 0, 0, 0}},
        {true, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lowMemory ? "low memory" : "blur");
        const auto accent = platform::win::accentPolicyFor(c.lowMemory);
        EXPECT_EQ(accent.accentState, c.accent.accentState);
        EXPECT_EQ(accent.accentFlags, c.accent.accentFlags);
        EXPECT_EQ(accent.gradientColor, c.accent.gradientColor);
        EXPECT_EQ(accent.animationId, c.accent.animationId);
        const auto margins = platform::win::frameMarginsFor(c.lowMemory);
        EXPECT_EQ(margins.left, c.margins.left);
        EXPECT_EQ(margins.right, c.margins.right);
        EXPECT_EQ(margins.top, c.margins.top);
        EXPECT_EQ(margins.bottom, c.margins.bottom);
    }

    // A named variable, because the data record stores its address and no copy; it has to outlive
    // data.
    auto accent = platform::win::accentPolicyFor(false);
    const auto data = platform::win::compositionDataFor(&accent);
    EXPECT_EQ(data.attribute, 19u);
    EXPECT_EQ(data.padding, 0u);
    EXPECT_EQ(data.data, &accent);
    EXPECT_EQ(data.dataSize, 16u);
    // Little-endian bytes of the tint: red, green, blue, alpha.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&accent.gradientColor);
    EXPECT_EQ(bytes[0], 0x0E);
    EXPECT_EQ(bytes[1], 0x16);
    EXPECT_EQ(bytes[2], 0x26);
    EXPECT_EQ(bytes[3], 0x18);
}

TEST(WindowEffects, BothModesOnARealWindowDoNoHarm)
{
    TestWindow window;
    ASSERT_NE(window.handle, nullptr) << "CreateWindowExW error " << GetLastError() << " / " << window.error;
    // The expected result follows the system the test runs on: applyBackdrop must report success
    // exactly where user32 exports this function.
    const bool exported = GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetWindowCompositionAttribute") != nullptr;
    // Going to low memory and back on the same window covers both switches, not just a fresh start
    // in each mode.
    for (bool lowMemory : {false, true, false}) {
        SCOPED_TRACE(lowMemory ? "low memory" : "blur");
        EXPECT_EQ(effects().applyBackdrop(reinterpret_cast<std::uintptr_t>(window.handle), lowMemory), exported);
        EXPECT_TRUE(IsWindow(window.handle));
        RECT rect{};
        ASSERT_TRUE(GetWindowRect(window.handle, &rect));
        EXPECT_EQ(rect.right - rect.left, 320);
        EXPECT_EQ(rect.bottom - rect.top, 200);
        DWORD_PTR answer = 1;
        // WM_NULL asks for nothing, so any answer shows that the window still handles messages.
        // The call returns 0 on failure or after 2000 ms without an answer.
        EXPECT_NE(SendMessageTimeoutW(window.handle, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer), 0);
    }
}

TEST(WindowEffects, NoWindowDoesNothing)
{
    // With no window the answer is false in both modes, even where the system function exists.
    EXPECT_FALSE(effects().applyBackdrop(0, false));
    EXPECT_FALSE(effects().applyBackdrop(0, true));
}

} // namespace
