/*
 * Deletes trees while sparing what is in use, mounted or owned by another user, and also compares
 * paths, detects mount roots and converts paths to and from wide text. A removal session takes its
 * snapshot of the running processes once, when it starts. Each removal then checks the name, opens
 * the parent folder, consults the mount table and hands the walk to linux_backend::removeTree,
 * which gets the snapshot's verdicts through CleanPolicy. Device and inode numbers, not names,
 * decide whether something is in use.
 */
#include "filesystem_linux.h"

#include "fd.h"
#include "proc_parse.h"
#include "tree_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <unordered_set>
#include <utility>

namespace platform {

namespace linux_backend {

namespace {

// Inode numbers repeat across file systems, so only the pair identifies a file; hard links to one
// file share it.
struct FileId
{
    std::uint64_t dev;
    std::uint64_t ino;
    bool operator==(const FileId &o) const noexcept { return dev == o.dev && ino == o.ino; }
};

struct FileIdHash
{
    std::size_t operator()(const FileId &id) const noexcept
    {
        // Multiplying spreads neighbouring inodes before the device is mixed in: inode 2 on device
        // 5 gives 2000006 ^ 5 = 2000003. Collisions cost only time, as equality compares both
        // numbers.
        return std::hash<std::uint64_t>()(id.ino * 1000003u ^ id.dev);
    }
};

// Tells process and descriptor entries from the other names in /proc, such as "self", "." and
// "..".
bool isNumber(const char *name)
{
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

FileId idOf(const struct stat &st) { return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}; }

// Linux lets anyone unlink what another program is using; Windows does not.
// So whatever any process holds open, maps or runs counts as in use, as do
// the folders processes work in; a process's root folder keeps everything
// below it.
class InUseSnapshot
{
public:
    void readFrom(const std::string &procRoot)
    {
        UniqueDir procDir = openDirStream(openAt(AT_FDCWD, procRoot.c_str(), O_RDONLY | O_DIRECTORY));
        if (!procDir)
            return;
        struct stat ownRoot {};
        const bool haveOwnRoot = ::stat("/", &ownRoot) == 0;
        std::set<std::string> mappedPaths; // seen from our own root
        while (const dirent *pe = ::readdir(procDir.get())) {
            if (!isNumber(pe->d_name))
                continue;
            // Everything about the process is read through this descriptor, so a process number
            // reused meanwhile cannot mix two processes' data.
            UniqueFd pid = openAt(::dirfd(procDir.get()), pe->d_name, O_RDONLY | O_DIRECTORY);
            if (!pid)
                continue; // gone meanwhile
            readDescriptors(pid.get());
            struct stat st {};
            for (const char *link : {"exe", "cwd"}) {
                // The flag 0 follows the link, giving the identity of the program or folder itself
                // rather than of the link in /proc.
                if (::fstatat(pid.get(), link, &st, 0) == 0)
                    m_held.insert(idOf(st));
            }
            bool sharesOurRoot = false;
            if (::fstatat(pid.get(), "root", &st, 0) == 0) {
                // Kept apart from the held files because the effect differs: a held folder may
                // still be entered, a root folder may not.
                m_roots.insert(idOf(st));
                sharesOurRoot = haveOwnRoot && st.st_dev == ownRoot.st_dev && st.st_ino == ownRoot.st_ino;
            }
            readMaps(pid.get(), sharesOurRoot, mappedPaths);
        }
        // A mapping's device may be the file system's rather than what stat
        // shows (btrfs subvolumes, overlays): the file by name settles it.
        struct stat st {};
        for (const std::string &path : mappedPaths) {
            if (::stat(path.c_str(), &st) == 0)
                m_held.insert(idOf(st));
        }
    }

    bool holds(const EntryInfo &e) const { return m_held.count({e.dev, e.ino}) != 0; }
    bool isRootFolder(const EntryInfo &e) const { return m_roots.count({e.dev, e.ino}) != 0; }

private:
    void readDescriptors(int pidFd)
    {
        UniqueFd fdDirFd = openAt(pidFd, "fd", O_RDONLY | O_DIRECTORY);
        if (!fdDirFd)
            return; // not ours to read
        // Taken before the descriptor moves into the stream. The number stays usable because the
        // stream keeps it open until the function ends.
        const int fdDir = fdDirFd.get();
        UniqueDir fds = openDirStream(std::move(fdDirFd));
        if (!fds)
            return;
        while (const dirent *fe = ::readdir(fds.get())) {
            if (!isNumber(fe->d_name))
                continue;
            struct stat st {};
            if (::fstatat(fdDir, fe->d_name, &st, 0) != 0)
                continue;
            // Pipes and sockets are left out; CleanPolicy refuses those by type without asking the
            // snapshot.
            if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
                m_held.insert(idOf(st));
        }
    }

    void readMaps(int pidFd, bool sharesOurRoot, std::set<std::string> &mappedPaths)
    {
        const std::optional<std::string> maps = readWholeFile(pidFd, "maps");
        if (!maps)
            return;
        for (const MappedFile &file : parseMaps(*maps)) {
            // Inode 0 marks memory with no file behind it, such as heap and stack.
            if (file.ino == 0)
                continue;
            m_held.insert({file.dev, file.ino});
            if (file.path.empty())
                continue;
            // With a shared root the path means the same here, and the set makes a library mapped
            // by many processes cost one stat. Otherwise the path is followed through the
            // process's own root link: "/usr/lib/x.so" becomes "root/usr/lib/x.so" under its /proc
            // folder.
            if (sharesOurRoot) {
                mappedPaths.insert(file.path);
            } else {
                struct stat st {};
                if (::fstatat(pidFd, ("root" + file.path).c_str(), &st, 0) == 0)
                    m_held.insert(idOf(st));
            }
        }
    }

    std::unordered_set<FileId, FileIdHash> m_held;
    std::unordered_set<FileId, FileIdHash> m_roots;
};

// What Clean Temp may take on Linux.
class CleanPolicy final : public RemovalPolicy
{
public:
    CleanPolicy(const InUseSnapshot &inUse, uid_t user) : m_inUse(inUse), m_user(user) {}

    bool mayUnlink(const EntryInfo &entry) override
    {
        if (entry.uid != m_user || S_ISSOCK(entry.mode) || S_ISFIFO(entry.mode))
            return false;
        // A symbolic link may go even when its target is in use: the snapshot records what links
        // lead to, and removing a link leaves the target alone.
        return S_ISLNK(entry.mode) || !m_inUse.holds(entry);
    }
    bool mayEnter(int, const char *, const EntryInfo &folder) override
    {
        // A folder that is merely held passes here and is kept by mayRemoveFolder, so what it
        // contains can go while the folder itself stays.
        return folder.uid == m_user && !m_inUse.isRootFolder(folder);
    }
    bool mayRemoveFolder(const EntryInfo &folder) override { return !m_inUse.holds(folder); }

private:
    const InUseSnapshot &m_inUse;
    const uid_t m_user;
};

// Avoids a double slash under the root: "/" and "tmp" give "/tmp", "/var" and "tmp" give
// "/var/tmp". The mount table is searched for this spelling.
std::string childPath(const std::string &folder, const std::string &name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

class LinuxRemovalSession final : public RemovalSession
{
public:
    explicit LinuxRemovalSession(const FileSystemOptions &options)
        : m_mounts(options.mountInfo), m_policy(m_inUse, ::geteuid())
    {
        // Filled after m_policy was built, which works because the policy holds a reference to the
        // snapshot, not a copy.
        m_inUse.readFrom(options.procRoot);
        m_limits.maxOpenFolders = options.maxOpenFolders;
        m_limits.useMountIds = options.useMountIds;
        m_limits.mountTableKnown = m_mounts.known();
    }

    RemovalOutcome removeTree(const std::filesystem::path &entry) noexcept override
    {
        // An exception leaving a noexcept function would end the program, so a failure such as
        // lack of memory becomes the default outcome instead.
        try {
            // A trailing slash leaves no file name, so "/tmp/x/" is refused. The parent is opened
            // only after the name and the absolute path have passed.
            const std::string name = entry.filename().native();
            const std::filesystem::path parent = entry.parent_path();
            // Never resolved against the working folder.
            if (name.empty() || name == "." || name == ".." || !parent.is_absolute() || !openParent(parent))
                return {};
            // A mount anywhere below keeps the whole entry as it is.
            if (m_mounts.known() && (!m_parentName || m_mounts.isOrHoldsMount(childPath(*m_parentName, name))))
                return {};
            const TreeOutcome outcome =
                linux_backend::removeTree(m_parentFd.get(), m_parentInfo, name.c_str(), m_policy, m_limits);
            return {outcome.removedObjects, outcome.complete};
        } catch (...) {
            return {};
        }
    }

private:
    bool openParent(const std::filesystem::path &parent)
    {
        // Entries of one folder usually come in a row; they share the open descriptor and the
        // facts gathered with it.
        if (m_parentFd && parent == m_parentPath)
            return true;
        // Dropped before the attempt, so after a failure the test above cannot match the old path
        // and reuse a stale folder.
        m_parentFd.reset();
        UniqueFd fd = openAt(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY);
        const std::optional<EntryInfo> info = fd ? statOpen(fd.get()) : std::nullopt;
        if (!info)
            return false;
        // When this name cannot be found although the mount table is known, removeTree refuses the
        // entry, since it could not rule out a mount below.
        m_parentName = pathOfDescriptor(fd.get());
        m_parentInfo = *info;
        m_parentPath = parent;
        m_parentFd = std::move(fd);
        return true;
    }

    // Has to stay declared before m_policy, which refers to it: members are built in this order
    // and destroyed in reverse.
    InUseSnapshot m_inUse;
    MountTable m_mounts;
    CleanPolicy m_policy;
    WalkLimits m_limits;
    std::filesystem::path m_parentPath;
    UniqueFd m_parentFd;
    EntryInfo m_parentInfo;
    std::optional<std::string> m_parentName; // as the mount table spells it
};

} // namespace

LinuxFileSystem::LinuxFileSystem(FileSystemOptions options) : m_options(std::move(options)) {}

std::unique_ptr<RemovalSession> LinuxFileSystem::beginRemoval()
{
    return std::make_unique<LinuxRemovalSession>(m_options);
}

std::optional<std::filesystem::path> LinuxFileSystem::comparablePath(const std::filesystem::path &path)
{
    std::error_code ec;
    // Resolves the part of the path that exists and keeps the rest, so a path that is yet to be
    // created can be compared too.
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    if (ec || p.empty())
        return std::nullopt;
    p = p.lexically_normal();
    // A trailing slash is dropped so that "/tmp/new/" equals "/tmp/new"; the root has no relative
    // part and stays "/".
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

// Goes from the cheapest evidence to the dearest, and whatever cannot be determined counts as a
// mount root.
bool LinuxFileSystem::isMountRoot(const std::filesystem::path &folder)
{
    const std::optional<EntryInfo> self = statPath(folder.c_str());
    const std::optional<EntryInfo> above = statPath((folder / "..").c_str());
    if (!self || !above)
        return true;
    // The root folder is its own parent, and a change of device means another file system.
    if (self->sameObject(*above) || self->dev != above->dev)
        return true;
    // A bind mount can show the same device on both sides; the mount IDs still differ.
    if (m_options.useMountIds && self->hasMountId && above->hasMountId)
        return self->mountId != above->mountId;
    const MountTable mounts(m_options.mountInfo);
    // The table is searched by full path, so links and relative parts have to be resolved first.
    // realpath allocates the string, which is freed below.
    char *resolved = mounts.known() ? ::realpath(folder.c_str(), nullptr) : nullptr;
    if (!resolved)
        return true;
    const bool listed = mounts.isMountPoint(resolved);
    std::free(resolved);
    return listed;
}

} // namespace linux_backend

namespace {

// Writes one to four bytes, the first telling how many follow, each later one carrying six bits:
// U+20AC becomes E2 82 AC. The caller keeps values within 0x10FFFF.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

template <>
FileSystemServices &nativeService<FileSystemServices>()
{
    static linux_backend::LinuxFileSystem instance;
    return instance;
}

std::filesystem::path pathFromWide(const std::wstring &text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        // wchar_t has 32 bits on Linux, so each element is a whole code point and there are no
        // surrogate pairs to join.
        auto c = static_cast<char32_t>(wc);
        appendUtf8(out, c > 0x10FFFF ? U'\uFFFD' : c);
    }
    return std::filesystem::path(std::move(out));
}

std::wstring wideFromPath(const std::filesystem::path &path)
{
    const std::string &s = path.native();
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The leading bits give the number of bytes that follow: 110 one, 1110 two, 11110 three.
        // Anything else, such as a stray continuation byte, gives -1 and is handled as malformed.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // Also false for a sequence cut off by the end of the text, which keeps the loop from
        // reading past it.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            ok = (cb & 0xC0) == 0x80;
            // For E2 82 AC the value grows from 0x2 to 0x82 and then to 0x20AC.
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            // Only one byte is skipped, so decoding picks up again at the next: "a", the byte FF
            // and "b" give "a", U+FFFD and "b". The original byte cannot be recovered from the
            // result.
            out += L'\uFFFD';
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace platform
