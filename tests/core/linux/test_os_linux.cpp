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
        if (fd >= 0)
            ::close(fd);
    }
};

HeldOpenFile::HeldOpenFile(const std::filesystem::path &path) : m_handle(std::make_unique<Handle>())
{
    m_handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

HeldOpenFile::~HeldOpenFile() = default;

bool HeldOpenFile::isOpen() const { return m_handle->fd >= 0; }

std::string homeVariable() { return "HOME"; }

std::optional<std::wstring> getVariable(const std::string &name)
{
    const char *value = std::getenv(name.c_str());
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
