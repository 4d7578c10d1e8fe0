#include "platform/filesystem.h"

#include <windows.h>

#include <string>

namespace platform {
namespace {

class FindHandle
{
public:
    explicit FindHandle(HANDLE h) noexcept : m_h(h) {}
    ~FindHandle()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            ::FindClose(m_h);
    }
    FindHandle(const FindHandle &) = delete;
    FindHandle &operator=(const FindHandle &) = delete;

    HANDLE get() const noexcept { return m_h; }
    bool valid() const noexcept { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

bool isDotOrDotDot(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Deep temp trees easily pass MAX_PATH; the \\?\ form lifts that limit.
std::wstring extendedPath(const std::filesystem::path &path)
{
    std::wstring w = path.lexically_normal().make_preferred().wstring();
    if (w.size() >= 3 && w[1] == L':' && w[2] == L'\\')
        return L"\\\\?\\" + w;
    if (w.size() > 2 && w[0] == L'\\' && w[1] == L'\\' && w[2] != L'?' && w[2] != L'.')
        return L"\\\\?\\UNC\\" + w.substr(2);
    return w;
}

class WindowsRemovalSession final : public RemovalSession
{
public:
    RemovalOutcome removeTree(const std::filesystem::path &entry) noexcept override
    {
        try {
            const std::wstring path = extendedPath(entry);
            const DWORD attributes = ::GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES)
                return {};
            std::wstring scratch = path;
            return removeEntry(scratch, attributes);
        } catch (...) {
            return {};
        }
    }

private:
    // path is a scratch buffer: children are appended and cut off again.
    RemovalOutcome removeEntry(std::wstring &path, DWORD attributes)
    {
        // Junctions, symbolic links and Wine's view of host links all carry the
        // reparse-point attribute, and is_symlink() misses some of them: this
        // attribute alone decides, at every level, that the entry is not entered.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            const BOOL ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                                    : ::DeleteFileW(path.c_str());
            return ok ? RemovalOutcome{1, true} : RemovalOutcome{};
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ::DeleteFileW(path.c_str()) ? RemovalOutcome{1, true} : RemovalOutcome{};

        RemovalOutcome outcome;
        bool everythingWent = true;
        const std::size_t base = path.size();
        path += L"\\*";
        WIN32_FIND_DATAW data;
        {
            FindHandle find(::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                               FIND_FIRST_EX_LARGE_FETCH));
            if (!find.valid() && ::GetLastError() != ERROR_FILE_NOT_FOUND)
                everythingWent = false;
            if (find.valid()) {
                do {
                    if (isDotOrDotDot(data.cFileName))
                        continue;
                    path.resize(base);
                    path += L'\\';
                    path += data.cFileName;
                    RemovalOutcome child = removeEntry(path, data.dwFileAttributes);
                    outcome.removedObjects += child.removedObjects;
                    everythingWent = everythingWent && child.complete;
                } while (::FindNextFileW(find.get(), &data));
                if (::GetLastError() != ERROR_NO_MORE_FILES)
                    everythingWent = false;
            }
        }
        path.resize(base);
        if (everythingWent && ::RemoveDirectoryW(path.c_str())) {
            ++outcome.removedObjects;
            outcome.complete = true;
        }
        return outcome;
    }
};

class WindowsFileSystem final : public FileSystemServices
{
public:
    std::unique_ptr<RemovalSession> beginRemoval() override { return std::make_unique<WindowsRemovalSession>(); }

    std::optional<std::filesystem::path> comparablePath(const std::filesystem::path &path) override
    {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
        if (ec || p.empty())
            return std::nullopt;
        std::wstring w = p.lexically_normal().make_preferred().wstring();
        // TEMP is often given in 8.3 form (C:\Users\JOHNSM~1\...).
        std::wstring longForm(32768, L'\0');
        const DWORD n = ::GetLongPathNameW(w.c_str(), longForm.data(), static_cast<DWORD>(longForm.size()));
        if (n > 0 && n < longForm.size()) {
            longForm.resize(n);
            w = longForm;
        }
        if (!w.empty())
            ::CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
        p = std::filesystem::path(w).lexically_normal();
        if (!p.has_filename() && p.has_relative_path())
            p = p.parent_path();
        return p;
    }
};

} // namespace

template <>
FileSystemServices &nativeService<FileSystemServices>()
{
    static WindowsFileSystem instance;
    return instance;
}

std::filesystem::path pathFromWide(const std::wstring &text) { return std::filesystem::path(text); }

std::wstring wideFromPath(const std::filesystem::path &path) { return path.wstring(); }

} // namespace platform
