#pragma once

// Small owners for descriptors and directory streams, plus the one-shot file
// reader that every /proc reading goes through.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::linux_backend {

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    int release() noexcept
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct DirCloser
{
    void operator()(DIR *dir) const noexcept { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// Opens a directory stream on a descriptor; the stream takes the descriptor
// over only when it could be made.
inline UniqueDir openDirStream(UniqueFd fd)
{
    DIR *dir = ::fdopendir(fd.get());
    if (dir)
        fd.release();
    return UniqueDir(dir);
}

inline UniqueFd openAt(int dirFd, const char *name, int flags)
{
    int fd;
    do
        fd = ::openat(dirFd, name, flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

namespace detail {

// Fills the buffer through readAt(destination, wanted, offset) until a short
// read: /proc hands its whole text to one read, and asking again would cost a
// system call per file.
template <class ReadAt>
std::optional<std::string_view> readSmall(char *buffer, std::size_t size, ReadAt readAt)
{
    std::size_t used = 0;
    while (used < size) {
        const std::size_t wanted = size - used;
        const ssize_t got = readAt(buffer + used, wanted, used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        used += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < wanted)
            break;
    }
    return std::string_view(buffer, used);
}

} // namespace detail

// Reads a whole (small) file from an open descriptor into the caller's
// buffer; nullopt when the read fails. Text longer than the buffer is cut off.
inline std::optional<std::string_view> readSmallFd(int fd, char *buffer, std::size_t size)
{
    return detail::readSmall(buffer, size,
                             [fd](char *to, std::size_t wanted, std::size_t) { return ::read(fd, to, wanted); });
}

// The same through a descriptor kept open between readings: each call reads
// the file afresh from its start.
inline std::optional<std::string_view> preadSmallFd(int fd, char *buffer, std::size_t size)
{
    return detail::readSmall(buffer, size, [fd](char *to, std::size_t wanted, std::size_t offset) {
        return ::pread(fd, to, wanted, static_cast<off_t>(offset));
    });
}

// The same for a file by name; nullopt also when it cannot be opened.
inline std::optional<std::string_view> readSmallFile(int dirFd, const char *name, char *buffer, std::size_t size)
{
    UniqueFd fd = openAt(dirFd, name, O_RDONLY);
    if (!fd)
        return std::nullopt;
    return readSmallFd(fd.get(), buffer, size);
}

// For files of no known bound, such as the mount table.
inline std::optional<std::string> readWholeFile(int dirFd, const char *name)
{
    UniqueFd fd = openAt(dirFd, name, O_RDONLY);
    if (!fd)
        return std::nullopt;
    std::string text;
    char chunk[16384];
    for (;;) {
        ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            return text;
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace platform::linux_backend
