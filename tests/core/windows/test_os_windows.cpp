#include "core/test_os.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace testos {

struct HeldOpenFile::Handle
{
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
};

HeldOpenFile::HeldOpenFile(const std::filesystem::path &path) : m_handle(std::make_unique<Handle>())
{
    // No FILE_SHARE_DELETE: nobody may delete it while this handle lives.
    m_handle->h = ::CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
}

HeldOpenFile::~HeldOpenFile() = default;

bool HeldOpenFile::isOpen() const { return m_handle->h != INVALID_HANDLE_VALUE; }

std::string homeVariable() { return "USERPROFILE"; }

namespace {
std::wstring wide(const std::string &ascii) { return std::wstring(ascii.begin(), ascii.end()); }
} // namespace

std::optional<std::wstring> getVariable(const std::string &name)
{
    std::vector<wchar_t> buffer(32767);
    const DWORD n = ::GetEnvironmentVariableW(wide(name).c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
    return std::wstring(buffer.data(), n);
}

// Both the Win32 block and the C runtime's copy, whichever the backend reads.
void setVariable(const std::string &name, const std::wstring &value)
{
    ::SetEnvironmentVariableW(wide(name).c_str(), value.c_str());
    ::_wputenv_s(wide(name).c_str(), value.c_str());
}

void unsetVariable(const std::string &name)
{
    ::SetEnvironmentVariableW(wide(name).c_str(), nullptr);
    ::_wputenv_s(wide(name).c_str(), L"");
}

} // namespace testos
