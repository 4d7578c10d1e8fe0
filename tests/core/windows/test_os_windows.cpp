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

namespace testos {

// Wine takes quadratic time in the depth of a path.
std::size_t deepTreeLevels() { return 300; }

bool makeDeepTree(const std::filesystem::path &root, std::size_t levels)
{
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    std::wstring path = L"\\\\?\\" + root.lexically_normal().make_preferred().wstring();
    for (std::size_t i = 0; i < levels; ++i) {
        path += L"\\d";
        if (!::CreateDirectoryW(path.c_str(), nullptr))
            return false;
    }
    path += L"\\bottom.txt";
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

void removeDeepTree(const std::filesystem::path &root)
{
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

bool runOnSmallStack(const std::function<void()> &work, std::size_t stackBytes)
{
    HANDLE thread = ::CreateThread(
        nullptr, stackBytes,
        [](void *arg) -> DWORD {
            (*static_cast<const std::function<void()> *>(arg))();
            return 0;
        },
        const_cast<std::function<void()> *>(&work), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return false;
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    return true;
}

} // namespace testos
