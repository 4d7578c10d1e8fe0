/*
 * Reaches the running Linux system through plain POSIX calls: the environment, files kept open,
 * and deep trees. Variable values pass through the platform's path conversions in both directions,
 * while tree building and the small-stack run are handed on to the deeptree helpers.
 */
#include "core/test_os.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/filesystem.h"

namespace testos {

struct HeldOpenFile::Handle
{
    int fd = -1;
    ~Handle()
    {
        // Descriptor 0 is valid, so just the negative value of a failed open is left alone.
        if (fd >= 0)
            ::close(fd);
    }
};

HeldOpenFile::HeldOpenFile(const std::filesystem::path &path) : m_handle(std::make_unique<Handle>())
{
    // A failed open leaves -1 for isOpen to report. O_CLOEXEC keeps programs the tests start from
    // inheriting the descriptor.
    m_handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Defaulted here because unique_ptr needs the complete Handle to delete it.
HeldOpenFile::~HeldOpenFile() = default;

bool HeldOpenFile::isOpen() const { return m_handle->fd >= 0; }

std::string homeVariable() { return "HOME"; }

std::optional<std::wstring> getVariable(const std::string &name)
{
    const char *value = std::getenv(name.c_str());
    // A variable set to nothing still counts as set and gives a value.
    if (!value)
        return std::nullopt;
    return platform::wideFromPath(value);
}

void setVariable(const std::string &name, const std::wstring &value)
{
    ::setenv(name.c_str(), platform::pathFromWide(value).c_str(), 1);
}

void unsetVariable(const std::string &name) { ::unsetenv(name.c_str()); }

} // namespace testos

#include "support/deep_tree_linux.h"

#include <sys/stat.h>

#include <string>

namespace testos {

// Deeper trees take ext4 tens of seconds; the Linux tests go to 100,000 levels
// on a tmpfs of their own.
std::size_t deepTreeLevels() { return 10000; }

bool makeDeepTree(const std::filesystem::path &root, std::size_t levels) { return deeptree::make(root, levels); }

void removeDeepTree(const std::filesystem::path &root)
{
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(root, ec)))
        std::system(("rm -rf -- '" + root.string() + "'").c_str());
}

// More stack than that crashes the test.
bool runOnSmallStack(const std::function<void()> &work, std::size_t stackBytes)
{
    return deeptree::runOnSmallStack(work, stackBytes);
}

} // namespace testos
