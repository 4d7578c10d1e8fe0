#pragma once

// Removal of whole trees below a folder descriptor, shared by Clean Temp and
// the Trash: no recursion, a bounded number of open descriptors, no link
// followed and no mount entered. What may go is the caller's policy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_backend {

// What the walk knows of one object without opening it.
struct EntryInfo
{
    std::uint32_t mode = 0; // type and permission bits
    std::uint32_t uid = 0;
    std::uint64_t dev = 0; // as st_dev
    std::uint64_t ino = 0;
    std::uint64_t mountId = 0;
    bool hasMountId = false;

    bool sameObject(const EntryInfo &o) const { return dev == o.dev && ino == o.ino; }
};

// The entry itself, never what a link points to; no automount is triggered.
std::optional<EntryInfo> statEntry(int dirFd, const char *name);
std::optional<EntryInfo> statOpen(int fd);
// Through links, as opening the path would.
std::optional<EntryInfo> statPath(const char *path);

// The mount table as it was when read.
class MountTable
{
public:
    // An unreadable file leaves the table unknown.
    explicit MountTable(const std::string &mountInfoPath);

    bool known() const { return m_known; }
    bool isMountPoint(std::string_view path) const;
    // The path is a mount point or some mount point lies below it.
    bool isOrHoldsMount(std::string_view path) const;

private:
    std::vector<std::string> m_points; // sorted
    bool m_known = false;
};

// The absolute path an open descriptor names, without links; none when the
// object was deleted or cannot be named.
std::optional<std::string> pathOfDescriptor(int fd);

class RemovalPolicy
{
public:
    virtual ~RemovalPolicy() = default;

    // Anything but a folder: may it be unlinked?
    virtual bool mayUnlink(const EntryInfo &entry) = 0;
    // A folder on the same mount: may the walk go in? It may make the folder
    // enterable first.
    virtual bool mayEnter(int parentFd, const char *name, const EntryInfo &folder) = 0;
    // An emptied folder: may it go itself?
    virtual bool mayRemoveFolder(const EntryInfo &folder) = 0;
};

struct WalkLimits
{
    std::size_t maxOpenFolders = 16;
    // Off: mount identities are not consulted, only the device and the table.
    bool useMountIds = true;
    // The table was read; without it and without mount identities a folder
    // may be a bind mount, so none is entered.
    bool mountTableKnown = true;
};

struct TreeOutcome
{
    std::uint64_t removedObjects = 0;
    bool complete = false;
};

// Removes `name` below parentFd and, for a folder, everything in it. A tree
// moved away while it is being emptied is left as it is from then on.
TreeOutcome removeTree(int parentFd, const EntryInfo &parent, const char *name, RemovalPolicy &policy,
                       const WalkLimits &limits);

} // namespace platform::linux_backend
