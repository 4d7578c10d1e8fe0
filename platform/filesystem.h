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
// (Linux reads the set of files open in any process here).
class RemovalSession
{
public:
    virtual ~RemovalSession() = default;

    // Removes the entry and, when it is a real folder, everything below it.
    // Links (symbolic links, junctions, any reparse point) are removed as the
    // link itself and never entered. What cannot go (in use, denied, read-only,
    // sockets and FIFOs on Linux) stays; a folder holding it stays partly emptied.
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
};

template <>
FileSystemServices &nativeService<FileSystemServices>();

inline FileSystemServices &fileSystem() { return service<FileSystemServices>(); }

// Platform strings (UTF-16 on Windows, UTF-32 elsewhere) to and from paths,
// independent of the C locale.
std::filesystem::path pathFromWide(const std::wstring &text);
std::wstring wideFromPath(const std::filesystem::path &path);

} // namespace platform
