#pragma once

#include <windows.h>

#include <string>

namespace platform::win {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
inline std::wstring fromUtf8(const std::string &text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}

} // namespace platform::win
