#pragma once

#include "platform/desktop.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_backend {

// The words of a desktop entry's Exec value with its field codes expanded for
// one URL: %u and %U become the URL, %% a percent sign, the other codes go;
// the URL comes last when the value has no place for it. Empty when the
// value does not parse.
std::vector<std::string> execWords(std::string_view exec, const std::string &url);

// The clear-data page of a browser known by its desktop file ID or program
// name: Chromium-based browsers share one, Firefox-based ones another; empty
// for any other.
std::string clearDataPage(std::string_view browser);

// Answers from what is installed now: the programs on PATH, the current
// desktop (XDG_CURRENT_DESKTOP), desktop files under the XDG data folders and
// the default browser that xdg-settings names.
class LinuxDesktop final : public DesktopServices
{
public:
    OpenChoice choose(OpenTarget target) override;
    OpenChoice chooseFolder(const std::filesystem::path &folder) override;
    OpenOutcome open(const OpenChoice &choice) override;
    SystemVocabulary vocabulary() override;
};

} // namespace platform::linux_backend
