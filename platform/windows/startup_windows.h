#pragma once

#include <string>

namespace platform::win {

// The program a start-up command line runs: the quoted path, else the text up
// to the first ".exe", else the first word; environment references expanded.
std::wstring executableOfCommand(const std::wstring &commandLine);

// The CompanyName of the file's version resource; empty when it has none.
std::wstring companyNameOf(const std::wstring &file);

} // namespace platform::win
