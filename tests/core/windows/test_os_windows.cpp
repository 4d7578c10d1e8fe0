#include "core/test_os.h"

#include <windows.h>

#include <cstdint>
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

namespace {

constexpr unsigned char kPaint = 0xA5;
constexpr std::size_t kPainted = 512 * 1024;

struct SmallStackJob
{
    const std::function<void()> *work;
    std::size_t used = 0;
};

// Paints the stack below the caller and returns where the paint starts.
__attribute__((noinline)) std::uintptr_t paintStackBelow(std::size_t bytes)
{
    auto *area = static_cast<volatile unsigned char *>(__builtin_alloca(bytes));
    for (std::size_t i = 0; i < bytes; ++i)
        area[i] = kPaint;
    return reinterpret_cast<std::uintptr_t>(area);
}

DWORD WINAPI measuredThread(void *arg)
{
    auto &job = *static_cast<SmallStackJob *>(arg);
    const std::uintptr_t low = paintStackBelow(kPainted);
    (*job.work)();
    const auto *painted = reinterpret_cast<const volatile unsigned char *>(low);
    std::size_t untouched = 0;
    while (untouched < kPainted && painted[untouched] == kPaint)
        ++untouched;
    job.used = kPainted - untouched;
    return 0;
}

} // namespace

// Wine gives every thread a stack of a megabyte or more, whatever was asked,
// so the stack the work used is measured instead: the thread's stack is
// painted first, and the deepest byte overwritten tells.
bool runOnSmallStack(const std::function<void()> &work, std::size_t stackBytes)
{
    SmallStackJob job{&work};
    HANDLE thread = ::CreateThread(nullptr, 2 * kPainted, measuredThread, &job, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                   nullptr);
    if (!thread)
        return false;
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    return job.used <= stackBytes;
}

} // namespace testos
