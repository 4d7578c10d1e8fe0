#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform::win {

// The arguments every PowerShell run starts with, before its script.
inline const std::vector<std::wstring> &powerShellOptions()
{
    static const std::vector<std::wstring> options = {L"-NoProfile", L"-ExecutionPolicy", L"Bypass", L"-Command"};
    return options;
}

// powershell.exe as the PATH finds it; empty when it is not there. Only PATH
// is searched: a program of that name in the current folder is not taken.
std::wstring findPowerShell();

std::string toUtf8(const std::wstring &text);
std::wstring fromUtf8(const std::string &text);

// A PowerShell string literal: single quotes, inner ones doubled.
std::wstring singleQuoted(const std::wstring &text);

// One argument as the C runtime's command-line parsing reads it back.
std::wstring quotedArgument(const std::wstring &argument);

struct ScriptOutput
{
    bool started = false;
    bool finished = false; // before the deadline; otherwise it was ended
    std::string standardOutput; // what it wrote until then
};

// Runs program (a full path) with the PowerShell options and script, without
// a window, stdin and stderr on NUL, and collects its standard output until
// it ends or the deadline passes; then it is ended and what it wrote so far
// is kept.
ScriptOutput runScript(const std::wstring &program, const std::wstring &script, std::chrono::milliseconds deadline);

} // namespace platform::win
