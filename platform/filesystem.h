#pragma once

#include "service.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct RemovalOutcome
{
    std::uint64_t removedObjects = 0; // files, folders and links that went
    bool complete = false;            // the entry itself is gone
};

// One pass of removals. Creating it may take a snapshot the removals consult
// (Linux: what processes hold and map, and the mount table).
class RemovalSession
{
public:
    virtual ~RemovalSession() = default;

    // Removes the entry and, when it is a real folder, everything below it.
    // Links (symbolic links, junctions) are removed as the link itself and
    // never entered. Never crosses into another mount: a folder that is one
    // (Linux: any mount, bind mounts of the same file system included;
    // Windows: a mounted-volume folder) or holds one stays untouched. What is
    // in use stays (Windows: as the system refuses; Linux: open, mapped or
    // running files, processes' working folders, processes' root folders with
    // everything below them), and on Linux so does whatever the user running
    // this does not own, and sockets and FIFOs. A folder holding anything that
    // stays is left partly emptied. Works without recursion and with a bounded
    // number of open descriptors at any depth (Windows: as deep as its
    // 32767-character paths reach).
    virtual RemovalOutcome removeTree(const std::filesystem::path &entry) noexcept = 0;
};

class FileSystemServices
{
public:
    virtual ~FileSystemServices() = default;

    virtual std::unique_ptr<RemovalSession> beginRemoval() = 0;

    // Absolute, weakly canonical and lexically normal, without a trailing
    // separator; case-folded where the file system ignores case. Two paths
    // naming the same place compare equal component by component.
    virtual std::optional<std::filesystem::path> comparablePath(const std::filesystem::path &path) = 0;

    // True when the folder is the root of a mounted file system (Linux: any
    // mount, bind mounts included; Windows: a drive, share or mounted-volume
    // folder), and also when that cannot be told.
    virtual bool isMountRoot(const std::filesystem::path &folder) = 0;
};

template <>
FileSystemServices &nativeService<FileSystemServices>();

inline FileSystemServices &fileSystem() { return service<FileSystemServices>(); }

// Platform strings (UTF-16 on Windows, UTF-32 elsewhere) to and from paths,
// independent of the C locale. On Linux bytes that are not UTF-8 become
// U+FFFD, so the way back is exact only for UTF-8 names.
std::filesystem::path pathFromWide(const std::wstring &text);
std::wstring wideFromPath(const std::filesystem::path &path);

} // namespace platform
