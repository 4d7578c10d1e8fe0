#pragma once

#include "platform/filesystem.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::win {

// Where volumes are mounted, as the volume manager tells; tests stand in for
// it where the system they run on cannot mount a volume on a folder.
class VolumeMounts
{
public:
    virtual ~VolumeMounts() = default;

    // Every folder a volume is mounted on, drive roots included.
    virtual std::vector<std::wstring> mountedFolders();
    // The listed entry is a mounted-volume folder, or cannot be told apart
    // from one (a junction reads as one only when its target says so).
    virtual bool isMountedFolder(const std::wstring &path, DWORD attributes, DWORD reparseTag);
};

class WindowsFileSystem final : public FileSystemServices
{
public:
    explicit WindowsFileSystem(std::shared_ptr<VolumeMounts> mounts = std::make_shared<VolumeMounts>());

    std::unique_ptr<RemovalSession> beginRemoval() override;
    std::optional<std::filesystem::path> comparablePath(const std::filesystem::path &path) override;
    bool isMountRoot(const std::filesystem::path &folder) override;

private:
    std::shared_ptr<VolumeMounts> m_mounts;
};

} // namespace platform::win
