#pragma once

#include <optional>
#include <string>

namespace platform::win {

// GetWindowsDirectoryW into a 260-character buffer; none when it fails or the
// name does not fit.
std::optional<std::wstring> windowsDirectory();

} // namespace platform::win
