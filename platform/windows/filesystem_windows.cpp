/*
 * Deletes folder trees without entering links or mounted volumes, and brings paths into one form
 * for comparison. A removal session notes the mounted folders when it starts, refuses an entry
 * that has one at or below it, then walks the tree with its own stack and deletes folders after
 * their contents. VolumeMounts supplies both that list and the check made on each entry during the
 * walk. When a mount question cannot be answered, the entry counts as mounted and stays.
 */
#include "filesystem_windows.h"

#include <winioctl.h>

#include "handle.h"

#include <algorithm>
#include <string>
#include <utility>

namespace platform {

namespace win {

namespace {

namespace fs = std::filesystem;

// Search handles must be closed with FindClose, not CloseHandle. Copying is disabled so that each
// handle is closed once.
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

// Every listing must drop these two names, or the walk would enter the same folder or its parent.
// A name such as "..a" does not match.
bool isDotOrDotDot(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Deep temp trees easily pass MAX_PATH; the \\?\ form lifts that limit.
std::wstring extendedPath(const fs::path &path)
{
    std::wstring w = path.lexically_normal().make_preferred().wstring();
    if (w.size() >= 3 && w[1] == L':' && w[2] == L'\\')
        return L"\\\\?\\" + w;
    if (w.size() > 2 && w[0] == L'\\' && w[1] == L'\\' && w[2] != L'?' && w[2] != L'.')
        return L"\\\\?\\UNC\\" + w.substr(2);
    return w;
}

// The folder itself or anything below it.
bool isAtOrBelow(const fs::path &inner, const fs::path &outer)
{
    // Compares whole path elements, so c:\temp2 is not below c:\temp. The comparison is
    // case-sensitive, so both sides must be in the lower-case form of comparablePath().
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

struct Listed
{
    std::wstring name;
    DWORD attributes = 0;
    DWORD reparseTag = 0;
};

Listed fromFindData(const WIN32_FIND_DATAW &data)
{
    // dwReserved0 holds the reparse tag only when this attribute is set; otherwise the tag is
    // recorded as 0.
    const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return {data.cFileName, data.dwFileAttributes, reparse ? data.dwReserved0 : 0};
}

// The whole listing at once, so no search handle stays open while the walk
// goes deeper. False when it could not be read to its end.
bool listFolder(std::wstring &path, std::vector<Listed> &entries)
{
    const std::size_t base = path.size();
    path += L"\\*";
    WIN32_FIND_DATAW data;
    FindHandle find(::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH));
    // Gives the caller its path back on success and failure alike, since the buffer is shared by
    // the whole walk.
    path.resize(base);
    // Nothing matched, which counts as a complete, empty listing.
    if (!find.valid())
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (!isDotOrDotDot(data.cFileName))
            entries.push_back(fromFindData(data));
    } while (::FindNextFileW(find.get(), &data));
    // On another error the entries read so far stay in the list: removeEntry() still deletes them
    // but then keeps the folder.
    return ::GetLastError() == ERROR_NO_MORE_FILES;
}

// Mount-point reparse data as the file system keeps it.
struct MountPointReparseData
{
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    // Offsets and lengths are in bytes, and the offsets count from the start of pathBuffer.
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    WCHAR pathBuffer[1];
};

class WindowsRemovalSession final : public RemovalSession
{
public:
    WindowsRemovalSession(std::shared_ptr<VolumeMounts> mounts, FileSystemServices &files)
        : m_mounts(std::move(mounts)), m_files(files)
    {
        // Read once per session. A volume mounted later is not in this list, but isMountedFolder()
        // still checks each entry during the walk.
        for (const std::wstring &folder : m_mounts->mountedFolders()) {
            if (std::optional<fs::path> comparable = m_files.comparablePath(folder))
                m_mountedFolders.push_back(std::move(*comparable));
        }
    }

    RemovalOutcome removeTree(const fs::path &entry) noexcept override
    {
        // The function is noexcept, so an exception escaping from the path or listing code, such
        // as a failed allocation, would end the program.
        try {
            if (holdsMount(entry))
                return {};
            std::wstring path = extendedPath(entry);
            WIN32_FIND_DATAW data;
            FindHandle self(::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
            if (!self.valid())
                return {};
            return removeEntry(path, fromFindData(data));
        } catch (...) {
            return {};
        }
    }

private:
    // A volume mounted anywhere below keeps the whole entry as it is. The
    // entry's own name is not resolved: a junction is judged as itself.
    bool holdsMount(const fs::path &entry)
    {
        // Only the parent is resolved; the name is then lowered and appended to match
        // comparablePath(). With a volume mounted at C:\Data\Vol, the entry C:\Data becomes
        // c:\data, c:\data\vol lies below it, and the entry is kept. A parent that cannot be
        // resolved also keeps it.
        std::optional<fs::path> comparable = m_files.comparablePath(entry.parent_path());
        if (!comparable)
            return true;
        std::wstring name = entry.filename().wstring();
        if (!name.empty())
            ::CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
        *comparable /= name;
        return std::any_of(m_mountedFolders.begin(), m_mountedFolders.end(),
                           [&](const fs::path &folder) { return isAtOrBelow(folder, *comparable); });
    }

    enum class Step { Removed, Stays, Enter };

    // Junctions, symbolic links and Wine's view of host links all carry the
    // reparse-point attribute, and is_symlink() misses some of them: this
    // attribute decides, at every level, that the entry is not entered. Of
    // them only mounted-volume folders stay.
    Step removeOne(const std::wstring &path, const Listed &entry)
    {
        // Must come first: a mounted folder is a reparse point too and would otherwise reach
        // RemoveDirectoryW below.
        if (m_mounts->isMountedFolder(path, entry.attributes, entry.reparseTag))
            return Step::Stays;
        const bool folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder && !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return Step::Enter;
        // A link to a folder needs RemoveDirectoryW and a link to a file DeleteFileW; both remove
        // the link and leave its target alone.
        const BOOL ok = folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
        return ok ? Step::Removed : Step::Stays;
    }

    // One folder on the way down. pathLength is where its path ends in the shared buffer, and next
    // is the first entry not yet handled. everythingWent turns false when an entry stays or the
    // listing was incomplete, and then the folder is not deleted.
    struct Level
    {
        std::size_t pathLength = 0;
        std::vector<Listed> entries;
        std::size_t next = 0;
        bool everythingWent = true;
    };

    // Without recursion: one level of listings per folder on the way down,
    // one search handle at a time. path is a scratch buffer cut back per level.
    RemovalOutcome removeEntry(std::wstring &path, const Listed &entry)
    {
        const Step first = removeOne(path, entry);
        if (first != Step::Enter)
            return first == Step::Removed ? RemovalOutcome{1, true} : RemovalOutcome{};

        RemovalOutcome outcome;
        std::vector<Level> stack;
        stack.emplace_back();
        stack.back().pathLength = path.size();
        stack.back().everythingWent = listFolder(path, stack.back().entries);
        // For a folder holding a.txt and sub\b.txt, the two files, sub and the folder itself make
        // removedObjects 4 and complete true. If b.txt stays, sub and the folder stay as well: the
        // count is 1 and complete is false.
        while (!stack.empty()) {
            Level &level = stack.back();
            if (level.next < level.entries.size()) {
                const Listed child = std::move(level.entries[level.next++]);
                path.resize(level.pathLength);
                path += L'\\';
                path += child.name;
                const Step step = removeOne(path, child);
                if (step == Step::Removed)
                    ++outcome.removedObjects;
                else if (step == Step::Stays)
                    level.everythingWent = false;
                else {
                    Level deeper;
                    deeper.pathLength = path.size();
                    deeper.everythingWent = listFolder(path, deeper.entries);
                    // This may reallocate the stack and leave level dangling, so the loop starts
                    // over and takes a new reference.
                    stack.push_back(std::move(deeper));
                }
                continue;
            }
            path.resize(level.pathLength);
            // Must be worked out before pop_back(), which destroys level.
            const bool gone = level.everythingWent && ::RemoveDirectoryW(path.c_str());
            stack.pop_back();
            if (gone)
                ++outcome.removedObjects;
            if (stack.empty())
                outcome.complete = gone;
            else if (!gone)
                stack.back().everythingWent = false;
        }
        return outcome;
    }

    std::shared_ptr<VolumeMounts> m_mounts;
    FileSystemServices &m_files;
    std::vector<fs::path> m_mountedFolders;
};

} // namespace

std::vector<std::wstring> VolumeMounts::mountedFolders()
{
    std::vector<std::wstring> folders;
    wchar_t volume[MAX_PATH];
    HANDLE find = ::FindFirstVolumeW(volume, MAX_PATH);
    if (find == INVALID_HANDLE_VALUE)
        return folders;
    do {
        std::wstring names(MAX_PATH, L'\0');
        DWORD needed = 0;
        BOOL ok = ::GetVolumePathNamesForVolumeNameW(volume, names.data(), static_cast<DWORD>(names.size()), &needed);
        // The first buffer was too short; needed now holds the full length in characters.
        if (!ok && ::GetLastError() == ERROR_MORE_DATA) {
            names.assign(needed, L'\0');
            ok = ::GetVolumePathNamesForVolumeNameW(volume, names.data(), static_cast<DWORD>(names.size()), &needed);
        }
        // The names lie one after another, each ended by a null, and an empty name ends the list.
        // Adding the length plus 1 steps over that null.
        for (const wchar_t *name = names.c_str(); ok && *name; name += std::wcslen(name) + 1)
            folders.emplace_back(name);
    } while (::FindNextVolumeW(find, volume, MAX_PATH));
    ::FindVolumeClose(find);
    return folders;
}

bool VolumeMounts::isMountedFolder(const std::wstring &path, DWORD attributes, DWORD reparseTag)
{
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || reparseTag != IO_REPARSE_TAG_MOUNT_POINT)
        return false;
    // Junctions and mounted volumes share the tag; the target tells them apart.
    win::BasicHandle<win::MinusOneIsInvalid> link(::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // The flags above open the link itself instead of its target. From here on, whatever cannot be
    // opened, read or fully checked counts as a mounted folder, so removeOne() leaves it in place.
    if (!link)
        return true;
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!::DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &got, nullptr)
        || got < offsetof(MountPointReparseData, pathBuffer))
        return true;
    const auto *data = reinterpret_cast<const MountPointReparseData *>(buffer.data());
    // The path must lie within the bytes received before it is read. The header takes 16 bytes, so
    // a path of 98 bytes at offset 0 ends at 114, and got must be at least that.
    const std::size_t end = offsetof(MountPointReparseData, pathBuffer) + data->substituteOffset + data->substituteLength;
    if (end > got)
        return true;
    const std::wstring_view target(data->pathBuffer + data->substituteOffset / sizeof(WCHAR),
                                   data->substituteLength / sizeof(WCHAR));
    constexpr std::wstring_view kVolume = L"\\??\\Volume{";
    return target.substr(0, kVolume.size()) == kVolume;
}

WindowsFileSystem::WindowsFileSystem(std::shared_ptr<VolumeMounts> mounts) : m_mounts(std::move(mounts)) {}

// The session keeps a reference to this object, which must therefore outlive it.
std::unique_ptr<RemovalSession> WindowsFileSystem::beginRemoval()
{
    return std::make_unique<WindowsRemovalSession>(m_mounts, *this);
}

std::optional<fs::path> WindowsFileSystem::comparablePath(const fs::path &path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    if (ec || p.empty())
        return std::nullopt;
    std::wstring w = p.lexically_normal().make_preferred().wstring();
    // TEMP is often given in 8.3 form (C:\Users\JOHNSM~1\...).
    std::wstring longForm(32768, L'\0');
    const DWORD n = ::GetLongPathNameW(w.c_str(), longForm.data(), static_cast<DWORD>(longForm.size()));
    // Zero means the call failed, as it does for a path that does not exist; the text then stays
    // as it was.
    if (n > 0 && n < longForm.size()) {
        longForm.resize(n);
        w = longForm;
    }
    if (!w.empty())
        ::CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
    p = fs::path(w).lexically_normal();
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

// Answers true whenever the folder or its volume cannot be determined, so a caller treats doubt as
// a mount.
bool WindowsFileSystem::isMountRoot(const fs::path &folder)
{
    const std::optional<fs::path> comparable = comparablePath(folder);
    std::wstring volume(32768, L'\0');
    if (!comparable || !::GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return true;
    // Cuts the buffer at the first null; otherwise the padding would become part of the path and
    // no comparison would match.
    volume.resize(std::wcslen(volume.c_str()));
    const std::optional<fs::path> volumeRoot = comparablePath(volume);
    if (!volumeRoot || *volumeRoot == *comparable)
        return true;
    for (const std::wstring &mounted : m_mounts->mountedFolders()) {
        if (comparablePath(mounted) == comparable)
            return true;
    }
    return false;
}

} // namespace win

template <>
FileSystemServices &nativeService<FileSystemServices>()
{
    // Created on first use and kept until the program ends, so it outlasts the sessions that refer
    // to it.
    static win::WindowsFileSystem instance;
    return instance;
}

std::filesystem::path pathFromWide(const std::wstring &text) { return std::filesystem::path(text); }

std::wstring wideFromPath(const std::filesystem::path &path) { return path.wstring(); }

} // namespace platform
