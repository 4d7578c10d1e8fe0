/*
 * Empties a folder tree depth first with an explicit stack: each level hands out its names one by
 * one, files are unlinked at once, and a subfolder is pushed and finished before its parent goes
 * on. Every object is looked at before it is touched, and the mount rules come before the policy
 * is asked. A level that could not be emptied marks the one above it, so a single survivor keeps
 * its whole chain of folders. The mount table and the descriptor path lookup stand beside the
 * walk, for callers that judge by path.
 */
#include "tree_removal.h"

#include "fd.h"
#include "proc_parse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform::linux_backend {

namespace {

constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MNT_ID;

std::optional<EntryInfo> fromStatx(int dirFd, const char *name, int flags)
{
    struct statx sx {};
    if (::statx(dirFd, name, flags | AT_NO_AUTOMOUNT, kStatMask, &sx) != 0)
        return std::nullopt;
    EntryInfo info;
    info.mode = sx.stx_mode;
    info.uid = sx.stx_uid;
    info.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    info.ino = sx.stx_ino;
    // The kernel reports in stx_mask which fields it filled in; without this bit stx_mnt_id means
    // nothing, and comparisons fall back to the device.
    info.hasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    info.mountId = info.hasMountId ? sx.stx_mnt_id : 0;
    return info;
}

bool isDotOrDotDot(const char *name)
{
    // The tests stop at the terminator, so short names are not read past their end. Names such as
    // ".cache" or "..a" count as ordinary entries.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool differentMount(const EntryInfo &child, const EntryInfo &parent, const WalkLimits &limits)
{
    // Both sides need an identity; comparing a real one with the 0 stored for a missing one would
    // report a mount that is not there.
    if (limits.useMountIds && child.hasMountId && parent.hasMountId)
        return child.mountId != parent.mountId;
    return child.dev != parent.dev;
}

// A folder on the same device may still be a bind mount; without mount
// identities only the table, checked by the caller, can tell.
bool folderMayBeMount(const EntryInfo &child, const EntryInfo &parent, const WalkLimits &limits)
{
    if (differentMount(child, parent, limits))
        return true;
    // With the same device but no identities, the answer depends on the table: known gives false
    // here, unknown gives true, and the folder is not entered.
    const bool identified = limits.useMountIds && child.hasMountId && parent.hasMountId;
    return !identified && !limits.mountTableKnown;
}

enum class Unlinked { Removed, AlreadyGone, Stays };

// Anything but a folder. A file mounted over another stays: unlinking would
// fail anyway, and its mount is not ours to judge.
Unlinked unlinkOne(int dirFd, const char *name, const EntryInfo &entry, const EntryInfo &parent,
                   RemovalPolicy &policy, const WalkLimits &limits)
{
    if ((!S_ISLNK(entry.mode) && differentMount(entry, parent, limits)) || !policy.mayUnlink(entry))
        return Unlinked::Stays;
    if (::unlinkat(dirFd, name, 0) == 0)
        return Unlinked::Removed;
    // An entry that vanished since it was looked at does not keep its folder from being removed,
    // but it is not counted as removed by this walk either.
    return errno == ENOENT ? Unlinked::AlreadyGone : Unlinked::Stays;
}

class Walk
{
public:
    Walk(int parentFd, RemovalPolicy &policy, const WalkLimits &limits)
        : m_parentFd(parentFd), m_policy(policy), m_limits(limits),
          m_maxOpen(std::max<std::size_t>(limits.maxOpenFolders, 2))
    {
    }

    TreeOutcome run(const char *name, const EntryInfo &folder)
    {
        if (!enter(m_parentFd, name, folder))
            return {};
        bool topGone = false;
        while (!m_stack.empty()) {
            if (std::optional<std::string> child = nextName(m_stack.back())) {
                visit(*child);
                continue;
            }
            if (!finishTop(topGone))
                return {m_removed, false}; // moved away under us: leave the rest alone
        }
        return {m_removed, topGone};
    }

private:
    struct Level
    {
        std::string name; // in the level above
        EntryInfo info;
        UniqueDir stream;
        UniqueFd fd; // once the stream was given up and the folder opened again
        std::vector<std::string> pending; // names read ahead before giving the stream up
        std::size_t next = 0;
        // Once false it stays false. finishTop() then skips removing this folder and passes the
        // mark to the level above.
        bool everythingWent = true;

        bool isOpen() const { return stream || fd.valid(); }
        int dirFd() const { return stream ? ::dirfd(stream.get()) : fd.get(); }
        void close()
        {
            stream.reset();
            fd.reset();
        }
    };

    std::optional<std::string> nextName(Level &level)
    {
        if (level.stream) {
            for (;;) {
                // readdir() returns null both at the end and on failure; only a cleared errno
                // tells them apart. After a failure unseen names may remain, so the folder is
                // kept.
                errno = 0;
                const dirent *entry = ::readdir(level.stream.get());
                if (!entry) {
                    if (errno != 0)
                        level.everythingWent = false;
                    return std::nullopt;
                }
                if (!isDotOrDotDot(entry->d_name))
                    return std::string(entry->d_name);
            }
        }
        // A level whose stream was given up goes on from the names it had read ahead, even after
        // its folder is opened again.
        if (level.next < level.pending.size())
            return std::move(level.pending[level.next++]);
        return std::nullopt;
    }

    void visit(const std::string &name)
    {
        // An index, not a reference: enter() pushes onto m_stack, which may move the levels
        // elsewhere in memory.
        const std::size_t index = m_stack.size() - 1;
        const int dirFd = m_stack[index].dirFd();
        const std::optional<EntryInfo> entry = statEntry(dirFd, name.c_str());
        if (!entry) {
            if (errno != ENOENT)
                m_stack[index].everythingWent = false;
            return;
        }
        if (!S_ISDIR(entry->mode)) {
            const Unlinked result = unlinkOne(dirFd, name.c_str(), *entry, m_stack[index].info, m_policy, m_limits);
            if (result == Unlinked::Removed)
                ++m_removed;
            else if (result == Unlinked::Stays)
                m_stack[index].everythingWent = false;
            return;
        }
        // The order matters: the policy may change a folder to make it enterable, so it is asked
        // only after the mount check and before the open.
        if (folderMayBeMount(*entry, m_stack[index].info, m_limits) || !m_policy.mayEnter(dirFd, name.c_str(), *entry)
            || !enter(dirFd, name.c_str(), *entry))
            m_stack[index].everythingWent = false;
    }

    bool enter(int parentFd, const char *name, const EntryInfo &folder)
    {
        // Room is made before opening, so the walk's levels never hold more than m_maxOpen folders
        // at this point.
        if (m_open >= m_maxOpen)
            giveUpOldestStream();
        UniqueFd fd = openAt(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (!fd)
            return false;
        // Swapped for something else between the look and the open: leave it.
        const std::optional<EntryInfo> opened = statOpen(fd.get());
        if (!opened || !opened->sameObject(folder))
            return false;
        UniqueDir stream = openDirStream(std::move(fd));
        if (!stream)
            return false;
        Level level;
        level.name = name;
        // The fresh reading is kept, as mayEnter() may have changed the mode since the first look.
        // It also identifies this folder when a child climbs back to it.
        level.info = *opened;
        level.stream = std::move(stream);
        m_stack.push_back(std::move(level));
        ++m_open;
        return true;
    }

    // Open levels are always the deepest ones, so the oldest open one is the
    // first of them; the current level is never it, as at least two stay open.
    void giveUpOldestStream()
    {
        // The open levels are the last m_open of the stack: with 20 levels and 16 open, this is
        // index 4.
        Level &level = m_stack[m_stack.size() - m_open];
        if (level.stream) {
            // The rest of the names must be read before closing, as a reopened folder is not read
            // again. A level that has only a descriptor already holds its names in pending.
            while (std::optional<std::string> name = nextName(level))
                level.pending.push_back(std::move(*name));
        }
        level.close();
        --m_open;
    }

    // The current level is read to its end: remove it from its parent, which
    // is opened again through ".." when it was given up.
    bool finishTop(bool &topGone)
    {
        const std::size_t index = m_stack.size() - 1;
        int parentFd = m_parentFd;
        if (index > 0) {
            Level &parent = m_stack[index - 1];
            if (!parent.isOpen()) {
                // This needs the child's descriptor, so it comes before the child is closed. If
                // the child was moved, ".." leads to another folder, and the identity check stops
                // the walk before anything is removed there.
                UniqueFd fd = openAt(m_stack[index].dirFd(), "..", O_RDONLY | O_DIRECTORY);
                const std::optional<EntryInfo> opened = fd ? statOpen(fd.get()) : std::nullopt;
                if (!opened || !opened->sameObject(parent.info))
                    return false;
                parent.fd = std::move(fd);
                ++m_open;
            }
            parentFd = parent.dirFd();
        }
        Level done = std::move(m_stack.back());
        m_stack.pop_back();
        done.close();
        --m_open;

        bool gone = false;
        if (done.everythingWent && m_policy.mayRemoveFolder(done.info)) {
            if (::unlinkat(parentFd, done.name.c_str(), AT_REMOVEDIR) == 0) {
                ++m_removed;
                gone = true;
            } else {
                // A folder someone else removed counts as gone, though not in m_removed. Any other
                // failure, such as a new file inside, leaves it standing.
                gone = errno == ENOENT;
            }
        }
        if (m_stack.empty())
            topGone = gone;
        else if (!gone)
            m_stack.back().everythingWent = false;
        return true;
    }

    const int m_parentFd;
    RemovalPolicy &m_policy;
    const WalkLimits m_limits;
    const std::size_t m_maxOpen;
    std::vector<Level> m_stack;
    // Goes up in enter() and when finishTop() reopens a parent, down whenever a level closes. Were
    // it to drift, giveUpOldestStream() would pick the wrong level.
    std::size_t m_open = 0;
    std::uint64_t m_removed = 0;
};

} // namespace

std::optional<EntryInfo> statEntry(int dirFd, const char *name)
{
    return fromStatx(dirFd, name, AT_SYMLINK_NOFOLLOW);
}

std::optional<EntryInfo> statOpen(int fd) { return fromStatx(fd, "", AT_EMPTY_PATH); }

std::optional<EntryInfo> statPath(const char *path) { return fromStatx(AT_FDCWD, path, 0); }

MountTable::MountTable(const std::string &mountInfoPath)
{
    if (std::optional<std::string> text = readWholeFile(AT_FDCWD, mountInfoPath.c_str())) {
        m_points = parseMountInfoPoints(*text);
        // Both lookups below are binary searches and rely on this order.
        std::sort(m_points.begin(), m_points.end());
        m_known = true;
    }
}

bool MountTable::isMountPoint(std::string_view path) const
{
    // Compares the text exactly: "/mnt/" does not match a mount point listed as "/mnt".
    return std::binary_search(m_points.begin(), m_points.end(), path);
}

bool MountTable::isOrHoldsMount(std::string_view path) const
{
    if (isMountPoint(path))
        return true;
    std::string below(path);
    // The closing slash keeps "/home" from matching a mount at "/home2". The root already ends in
    // one and stays "/".
    if (below.empty() || below.back() != '/')
        below.push_back('/');
    // Names that begin with the same prefix lie together in sorted order, so if any mount point is
    // below the path, the first one not less than the prefix is such a one.
    auto it = std::lower_bound(m_points.begin(), m_points.end(), below);
    return it != m_points.end() && it->compare(0, below.size(), below) == 0;
}

std::optional<std::string> pathOfDescriptor(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        // readlink() cuts a long target without saying so, so a completely filled buffer may hold
        // only part of it. It is then doubled, 4096 to 8192 and so on, until room is left over.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    constexpr std::string_view kDeleted = " (deleted)";
    // Pipes, sockets and the like have targets that do not begin with a slash, and the kernel adds
    // the suffix to the path of a deleted object.
    if (target.empty() || target.front() != '/'
        || (target.size() >= kDeleted.size() && target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0))
        return std::nullopt;
    return target;
}

TreeOutcome removeTree(int parentFd, const EntryInfo &parent, const char *name, RemovalPolicy &policy,
                       const WalkLimits &limits)
{
    const std::optional<EntryInfo> entry = statEntry(parentFd, name);
    if (!entry)
        return {};
    if (!S_ISDIR(entry->mode)) {
        const Unlinked result = unlinkOne(parentFd, name, *entry, parent, policy, limits);
        // An entry that vanished just before the unlink gives 0 removed but still complete, since
        // nothing is left of it.
        return {result == Unlinked::Removed ? 1u : 0u, result != Unlinked::Stays};
    }
    // The top folder is checked here against the caller's parent; inside the walk, visit() makes
    // the same checks against the level above.
    if (folderMayBeMount(*entry, parent, limits) || !policy.mayEnter(parentFd, name, *entry))
        return {};
    return Walk(parentFd, policy, limits).run(name, *entry);
}

} // namespace platform::linux_backend
