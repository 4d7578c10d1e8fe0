#pragma once

#include "platform/filesystem.h"

#include <cstddef>
#include <string>

namespace platform::linux_backend {

struct FileSystemOptions
{
    // Where the processes are read: what they hold open, map and run, and
    // their working and root folders.
    std::string procRoot = "/proc";
    std::string mountInfo = "/proc/self/mountinfo";
    // Off: bind mounts are told only from the mount table read at the start.
    bool useMountIds = true;
    std::size_t maxOpenFolders = 16;
};

class LinuxFileSystem final : public FileSystemServices
{
public:
    explicit LinuxFileSystem(FileSystemOptions options = {});

    std::unique_ptr<RemovalSession> beginRemoval() override;
    std::optional<std::filesystem::path> comparablePath(const std::filesystem::path &path) override;
    bool isMountRoot(const std::filesystem::path &folder) override;

private:
    FileSystemOptions m_options;
};

} // namespace platform::linux_backend
