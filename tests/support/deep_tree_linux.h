#pragma once

// Deep trees for the removal tests, and a small stack to remove them on, so a
// walk that recurses with depth crashes instead of passing. Linux only.

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>

namespace deeptree {

// root/d/d/.../d, levels folders deep, with a file at the bottom; made through
// descriptors, as no path could name the bottom.
inline bool make(const std::filesystem::path &root, std::size_t levels)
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

// Runs work on a thread with a stack of stackBytes; false when no such thread
// could be made.
inline bool runOnSmallStack(const std::function<void()> &work, std::size_t stackBytes)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attr, stackBytes) == 0
        && pthread_create(
               &thread, &attr,
               [](void *arg) -> void * {
                   (*static_cast<const std::function<void()> *>(arg))();
                   return nullptr;
               },
               const_cast<std::function<void()> *>(&work))
            == 0;
    pthread_attr_destroy(&attr);
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

} // namespace deeptree
