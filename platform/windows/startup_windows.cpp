// Run values of the registry (the user's, the machine's and its 32-bit view)
// and the shortcuts of the Startup folders; the publisher comes from the
// version resource of the program each entry starts.

#include "platform/startup.h"

#include "startup_windows.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <knownfolders.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Owns one open key and closes it on destruction. Copying is disabled because two owners would
// close the same key twice.
class RegKey
{
public:
    RegKey() = default;
    ~RegKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;

    // For an empty RegKey only: a key already held would be overwritten without being closed.
    HKEY *out() noexcept { return &m_key; }
    HKEY get() const noexcept { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Holds one COM reference and releases it on destruction; it cannot be copied, since it takes no
// reference of its own.
template <class Interface>
class ComRef
{
public:
    ComRef() = default;
    ~ComRef()
    {
        if (m_ptr)
            m_ptr->Release();
    }
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;

    // Pass this only while the pointer is null, or the reference already held is lost. The call
    // that fills it hands over a reference, which the destructor gives back.
    Interface **out() noexcept { return &m_ptr; }
    Interface *operator->() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

private:
    Interface *m_ptr = nullptr;
};

// COM for this thread while the reader runs; a thread that already has it in
// another mode keeps that.
class ComScope
{
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope()
    {
        // COM that was already initialized in the same mode also reports success and needs its
        // matching CoUninitialize. A thread in another mode gets a failure code, and
        // uninitializing then would take away a reference that is not ours.
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

private:
    HRESULT m_result;
};

struct CoTaskMemDeleter
{
    void operator()(wchar_t *text) const noexcept { CoTaskMemFree(text); }
};

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// Meant for comparing and sorting; the names handed out keep their own case. The length stays the
// same, so a position found in the result also fits the original.
std::wstring lower(std::wstring text)
{
    for (wchar_t &c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Replaces %NAME% references and leaves unknown ones as they are. If the call fails, or the
// variables grew between measuring and writing, the text comes back unexpanded.
std::wstring expand(const std::wstring &text)
{
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0)
        return text;
    std::wstring out(needed, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), out.data(), needed);
    if (written == 0 || written > needed)
        return text;
    // The count includes the terminator: "bcx" is reported as 4 and cut to 3.
    out.resize(written - 1);
    return out;
}

std::wstring trim(const std::wstring &text)
{
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    const auto last = text.find_last_not_of(L" \t");
    // For "  a b " first is 2 and last is 4, so 3 characters are kept: "a b". Inner blanks stay.
    return text.substr(first, last - first + 1);
}

// A bare program name ("rundll32.exe") is looked for where the system would.
std::wstring locate(const std::wstring &program)
{
    if (program.empty() || program.find_first_of(L"\\/:") != std::wstring::npos)
        return program;
    wchar_t found[MAX_PATH] = {};
    // The ".exe" is added only to a name without an extension. A result of MAX_PATH or more is the
    // size needed, not a length written, so the bare name is kept then.
    const DWORD length = SearchPathW(nullptr, program.c_str(), L".exe", MAX_PATH, found, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return program;
    return std::wstring(found, length);
}

struct Found
{
    std::wstring name;
    std::wstring program; // what the entry starts; empty when unknown
};

// Appends the string values of one Run key. The view picks the 64-bit or 32-bit side of the
// registry, with 0 for the default. A key that cannot be opened adds nothing.
void readRunKey(HKEY root, REGSAM view, std::vector<Found> &out)
{
    RegKey key;
    if (RegOpenKeyExW(root, kRunKey, 0, KEY_READ | view, key.out()) != ERROR_SUCCESS)
        return;
    DWORD maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // The reported longest name excludes its terminator, but RegEnumValueW needs room for it. The
    // data size is already in bytes.
    std::vector<wchar_t> name(maxName + 1);
    std::vector<BYTE> data(maxData + sizeof(wchar_t));
    for (DWORD index = 0;; ++index) {
        // RegEnumValueW overwrites both sizes with those of the value it read, so they have to be
        // reset to the full capacity each round.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size() - sizeof(wchar_t));
        DWORD type = 0;
        const LONG status =
            RegEnumValueW(key.get(), index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // Skips the key's unnamed default value, values that are not strings, and a value that
        // grew past the buffers after they were measured.
        if (status != ERROR_SUCCESS || nameLength == 0 || (type != REG_SZ && type != REG_EXPAND_SZ))
            continue;
        // Registry strings need not end in a terminator.
        std::wstring command(reinterpret_cast<const wchar_t *>(data.data()), dataSize / sizeof(wchar_t));
        // Cuts at the first terminator: "a.exe" stored with its terminator is 12 bytes, so 6
        // units, and becomes 5. Otherwise the extra null would stay part of the string.
        command.resize(std::wcslen(command.c_str()));
        out.push_back({std::wstring(name.data(), nameLength), win::executableOfCommand(command)});
    }
}

// Loads the .lnk file into a shell link object and asks it for its path. COM has to be initialized
// on this thread, which startupEntries sees to. The result is empty when the target is unknown.
std::wstring shortcutTarget(const fs::path &link)
{
    ComRef<IShellLinkW> shellLink;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(shellLink.out()))))
        return {};
    ComRef<IPersistFile> file;
    if (FAILED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(file.out()))) ||
        FAILED(file->Load(link.c_str(), STGM_READ)))
        return {};
    wchar_t target[MAX_PATH] = {};
    // A link without a file path yields S_FALSE, which FAILED would let through, so only S_OK is
    // accepted.
    if (shellLink->GetPath(target, MAX_PATH, nullptr, 0) != S_OK)
        return {};
    return expand(target);
}

void readStartupFolder(const fs::path &folder, std::vector<Found> &out)
{
    std::error_code ec;
    // The error_code forms do not throw: a missing folder gives no entries, and an error while
    // stepping on keeps those found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const fs::path &path = it->path();
        const std::wstring extension = lower(path.extension().wstring());
        if (lower(path.filename().wstring()) == L"desktop.ini")
            continue;
        // Other file types, such as scripts, are still listed, but with an empty program and
        // therefore no publisher.
        std::wstring program;
        if (extension == L".lnk")
            program = shortcutTarget(path);
        else if (extension == L".exe")
            program = path.wstring();
        out.push_back({path.stem().wstring(), program});
    }
}

std::optional<fs::path> knownFolder(REFKNOWNFOLDERID id)
{
    wchar_t *raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &raw);
    // Takes ownership before the result is checked, because the memory has to be freed even when
    // the call fails. The path returned below is a copy.
    std::unique_ptr<wchar_t, CoTaskMemDeleter> owned(raw);
    if (FAILED(result) || !raw)
        return std::nullopt;
    return fs::path(raw);
}

class WindowsStartupReader final : public StartupServices
{
public:
    explicit WindowsStartupReader(StartupLocations locations) : m_locations(std::move(locations)) {}

    std::vector<StartupEntry> startupEntries() override
    {
        // Has to live until the folders are read, since resolving shortcuts uses COM.
        ComScope com;
        std::vector<Found> found;
        if (m_locations.readRunKeys) {
            readRunKey(HKEY_CURRENT_USER, 0, found);
            readRunKey(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, found);
            readRunKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, found);
        }
        for (const fs::path &folder : m_locations.folders)
            readStartupFolder(folder, found);

        // A 32-bit-only system shows the same key through both views.
        std::set<std::pair<std::wstring, std::wstring>> seen;
        std::vector<std::pair<std::wstring, StartupEntry>> sorted;
        for (const Found &entry : found) {
            // Only entries equal in both name and program, ignoring case, are duplicates. Two
            // entries of the same name that start different programs both stay.
            if (!seen.insert({lower(entry.name), lower(entry.program)}).second)
                continue;
            // Done after the duplicate check, so a repeated entry does not cause its version
            // resource to be read again.
            const std::wstring company = entry.program.empty() ? std::wstring() : win::companyNameOf(entry.program);
            sorted.push_back({lower(entry.name), StartupEntry{utf8(entry.name), utf8(company)}});
        }
        // Entries of equal name keep the order they were found in: the user's key, the machine's
        // two views, then the folders.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<StartupEntry> entries;
        for (auto &item : sorted)
            entries.push_back(std::move(item.second));
        return entries;
    }

private:
    StartupLocations m_locations;
};

// Builds a new reader for each call, so the folder locations are looked up again each time.
class NativeStartup final : public StartupServices
{
public:
    std::vector<StartupEntry> startupEntries() override
    {
        return makeStartupReader(defaultStartupLocations())->startupEntries();
    }
};

} // namespace

namespace win {

// Takes the program out of a command line in three ways: the text between quotes, else everything
// up to the first ".exe", else the first word. Variables are expanded first, since a quote or a
// blank may come out of one.
std::wstring executableOfCommand(const std::wstring &commandLine)
{
    const std::wstring command = trim(expand(commandLine));
    if (command.empty())
        return {};
    if (command.front() == L'"') {
        const auto close = command.find(L'"', 1);
        // In "a b.exe" with its quotes, the closing one is at 8, so 7 characters are taken from
        // position 1. Without a closing quote the rest of the line is taken.
        return locate(command.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
    }
    const auto exe = lower(command).find(L".exe");
    // Lets an unquoted path contain blanks: in C:\My App\run.exe -s the ".exe" starts at 13, so
    // the first 17 characters are the program.
    if (exe != std::wstring::npos)
        return locate(command.substr(0, exe + 4));
    return locate(command.substr(0, command.find_first_of(L" \t")));
}

// Returns the first company name that is not blank, trying the languages the file declares before
// the usual ones. The result is empty when the file has no version resource or cannot be read.
std::wstring companyNameOf(const std::wstring &file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, info.data()))
        return {};

    std::vector<std::pair<WORD, WORD>> languages;
    void *translations = nullptr;
    UINT translationsSize = 0;
    if (VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &translations, &translationsSize) &&
        translations) {
        const auto *pairs = static_cast<const WORD *>(translations);
        // Two words make one language and code page pair: 8 bytes are 4 words, so 2 pairs. Testing
        // i + 1 leaves out an odd word at the end.
        for (UINT i = 0; i + 1 < translationsSize / sizeof(WORD); i += 2)
            languages.push_back({pairs[i], pairs[i + 1]});
    }
    // Resources without a translation table are usually US English.
    languages.push_back({0x0409, 0x04b0});
    languages.push_back({0x0409, 0x04e4});

    for (const auto &[language, codePage] : languages) {
        wchar_t query[64];
        // The block name is both numbers as four hex digits each, zeros included: 0x0409 and
        // 0x04b0 give 040904b0.
        swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\CompanyName", language, codePage);
        void *value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(info.data(), query, &value, &length) && value && length > 0) {
            // The value points into info, so it is copied here. A name of blanks only does not
            // count, and the next language is tried.
            const std::wstring company = trim(std::wstring(static_cast<const wchar_t *>(value)));
            if (!company.empty())
                return company;
        }
    }
    return {};
}

} // namespace win

StartupLocations defaultStartupLocations()
{
    StartupLocations locations;
    // A braced list cannot hold references, so std::cref wraps the ids. The user's folder comes
    // first, then the one for all users; one that cannot be found is left out.
    for (REFKNOWNFOLDERID id : {std::cref(FOLDERID_Startup), std::cref(FOLDERID_CommonStartup)})
        if (auto folder = knownFolder(id))
            locations.folders.push_back(*folder);
    return locations;
}

// The places to read are an argument, so a caller can point the reader at folders of its own
// choice.
std::unique_ptr<StartupServices> makeStartupReader(StartupLocations locations)
{
    return std::make_unique<WindowsStartupReader>(std::move(locations));
}

template <>
StartupServices &nativeService<StartupServices>()
{
    static NativeStartup instance;
    return instance;
}

} // namespace platform
