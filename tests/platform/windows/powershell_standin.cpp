// Stands in for powershell.exe in the Windows backend's tests (Wine's own is a
// stub that prints nothing). It answers the inventory's script: every query
// found in it as a single-quoted text, in order, gets one "@<n>=" line with the
// reply's UTF-8 bytes in base64, as the real script prints them.
//
// VEYRA_STANDIN_DIR names a folder holding replies.txt, lines of
// "<query>\t<reply>" (\n, \r, \t and \\ escaped in the reply). The reply
// "!hang" makes it wait there until it is ended; a query without a reply
// prints nothing, as a failing one does. Each start is logged to starts.txt:
// "start <pid>", then "arg <argument>" per argument.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string unescaped(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
    }
    return out;
}

std::string base64(const std::string &bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    }
    return out;
}

// The texts between single quotes, a doubled quote standing for one.
std::vector<std::string> quotedTexts(const std::string &script)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '\'')
            continue;
        std::string text;
        for (++i; i < script.size(); ++i) {
            if (script[i] == '\'') {
                if (i + 1 < script.size() && script[i + 1] == '\'') {
                    text += '\'';
                    ++i;
                    continue;
                }
                break;
            }
            text += script[i];
        }
        texts.push_back(text);
    }
    return texts;
}

} // namespace

int main()
{
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide && i < count; ++i)
        args.push_back(utf8(wide[i]));
    LocalFree(wide);

    wchar_t dirBuffer[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"VEYRA_STANDIN_DIR", dirBuffer, MAX_PATH) == 0)
        return 70;
    const std::wstring dir = dirBuffer;
    {
        std::ofstream log(std::filesystem::path(dir) / L"starts.txt", std::ios::app | std::ios::binary);
        log << "start " << GetCurrentProcessId() << "\n";
        for (const std::string &arg : args)
            log << "arg " << arg << "\n";
    }
    if (args.size() != 5 || args[0] != "-NoProfile" || args[1] != "-ExecutionPolicy" || args[2] != "Bypass" ||
        args[3] != "-Command")
        return 64;

    std::map<std::string, std::string> replies;
    std::ifstream table(std::filesystem::path(dir) / L"replies.txt", std::ios::binary);
    for (std::string line; std::getline(table, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos)
            replies[line.substr(0, tab)] = unescaped(line.substr(tab + 1));
    }

    const std::vector<std::string> queries = quotedTexts(args[4]);
    for (std::size_t n = 0; n < queries.size(); ++n) {
        const auto reply = replies.find(queries[n]);
        if (reply == replies.end())
            continue;
        if (reply->second == "!hang")
            Sleep(INFINITE);
        std::printf("@%zu=%s\r\n", n, base64(reply->second).c_str());
        std::fflush(stdout);
    }
    return 0;
}
