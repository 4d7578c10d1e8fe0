#pragma once

// The multimedia string commands the launch sound sends, built in one place so
// the tests read the very texts the backend uses.

#include <string>

namespace platform::win {

inline constexpr const wchar_t *kMediaAlias = L"loginSfx";

inline std::wstring mciClose() { return std::wstring(L"close ") + kMediaAlias; }

inline std::wstring mciOpenMedia(const std::wstring &path)
{
    return L"open \"" + path + L"\" type mpegvideo alias " + kMediaAlias;
}

inline std::wstring mciPlayFromStart() { return std::wstring(L"play ") + kMediaAlias + L" from 0"; }

} // namespace platform::win
