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

#include <pthread.h>
#include <sys/stat.h>

#include <string>

namespace testos {

// Deeper trees take ext4 tens of seconds; the Linux tests go to 100,000 levels
// on a tmpfs of their own.
std::size_t deepTreeLevels() { return 10000; }

bool makeDeepTree(const std::filesystem::path &root, std::size_t levels)
{
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; fd >= 0 && i < levels; ++i) {
        const int next = ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::close(fd);
    if (file < 0)
        return false;
    ::close(file);
    return true;
}

void removeDeepTree(const std::filesystem::path &root)
{
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(root, ec)))
        std::system(("rm -rf -- '" + root.string() + "'").c_str());
}

bool runOnSmallStack(const std::function<void()> &work, std::size_t stackBytes)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    const bool sized = pthread_attr_setstacksize(&attr, stackBytes) == 0;
    pthread_t thread;
    const std::function<void()> *job = &work;
    const bool started = sized
        && pthread_create(&thread, &attr, [](void *arg) -> void * {
               (*static_cast<const std::function<void()> *>(arg))();
               return nullptr;
           }, const_cast<std::function<void()> *>(job)) == 0;
    pthread_attr_destroy(&attr);
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

} // namespace testos
