#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace platform {
namespace {

class Fd
{
public:
    explicit Fd(int fd = -1) noexcept : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : m_fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }
    int release() noexcept
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset() noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

struct DirCloser
{
    void operator()(DIR *dir) const noexcept { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Takes ownership of fd whatever happens.
DirPtr openDirStream(Fd fd)
{
    DIR *dir = ::fdopendir(fd.get());
    if (dir)
        fd.release();
    return DirPtr(dir);
}

struct FileId
{
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId &o) const noexcept { return dev == o.dev && ino == o.ino; }
};

struct FileIdHash
{
    std::size_t operator()(const FileId &id) const noexcept
    {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.ino) * 1000003u
                                          ^ static_cast<std::uint64_t>(id.dev));
    }
};

bool isNumber(const char *name)
{
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Linux lets anyone unlink a file another program is using; Windows does not.
// To keep running programs' files, everything open anywhere counts as in use.
class OpenFileSet
{
public:
    void readFrom(const char *procRoot)
    {
        DirPtr procDir(::opendir(procRoot));
        if (!procDir)
            return;
        const int proc = ::dirfd(procDir.get());
        std::string fdPath;
        while (dirent *pe = ::readdir(procDir.get())) {
            if (!isNumber(pe->d_name))
                continue;
            fdPath.assign(pe->d_name).append("/fd");
            Fd fdDirFd(::openat(proc, fdPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!fdDirFd.valid())
                continue; // gone meanwhile, or not ours to read
            int fdDirRaw = fdDirFd.get();
            DirPtr fdDir = openDirStream(std::move(fdDirFd));
            if (!fdDir)
                continue;
            while (dirent *fe = ::readdir(fdDir.get())) {
                if (isDotOrDotDot(fe->d_name))
                    continue;
                struct stat st;
                if (::fstatat(fdDirRaw, fe->d_name, &st, 0) != 0)
                    continue;
                if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
                    m_ids.insert({st.st_dev, st.st_ino});
                    m_devices.insert(st.st_dev);
                }
            }
        }
    }

    bool contains(const struct stat &st) const { return m_ids.count({st.st_dev, st.st_ino}) != 0; }
    bool anyOn(dev_t dev) const { return m_devices.count(dev) != 0; }

private:
    std::unordered_set<FileId, FileIdHash> m_ids;
    std::unordered_set<dev_t> m_devices;
};

class LinuxRemovalSession final : public RemovalSession
{
public:
    LinuxRemovalSession() { m_open.readFrom("/proc"); }

    RemovalOutcome removeTree(const std::filesystem::path &entry) noexcept override
    {
        try {
            struct stat st;
            if (::lstat(entry.c_str(), &st) != 0)
                return {};
            struct stat parent;
            std::filesystem::path parentPath = entry.parent_path();
            if (parentPath.empty())
                parentPath = ".";
            if (::lstat(parentPath.c_str(), &parent) != 0)
                return {};
            return removeAt(AT_FDCWD, entry.c_str(), st, parent.st_dev);
        } catch (...) {
            return {};
        }
    }

private:
    RemovalOutcome removeAt(int dirFd, const char *name, const struct stat &st, dev_t parentDev)
    {
        if (S_ISLNK(st.st_mode))
            return ::unlinkat(dirFd, name, 0) == 0 ? RemovalOutcome{1, true} : RemovalOutcome{};
        if (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode))
            return {};
        if (!S_ISDIR(st.st_mode)) {
            if (m_open.contains(st))
                return {};
            return ::unlinkat(dirFd, name, 0) == 0 ? RemovalOutcome{1, true} : RemovalOutcome{};
        }
        // Another file system mounted here is the Linux counterpart of a mounted
        // folder on Windows: never entered.
        if (st.st_dev != parentDev)
            return {};
        return removeDirectory(dirFd, name, st);
    }

    RemovalOutcome removeDirectory(int parentFd, const char *name, const struct stat &st)
    {
        Fd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            return {};
        struct stat opened;
        // Swapped for something else between the look and the open: leave it.
        if (::fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
            return {};
        const int self = fd.get();
        DirPtr dir = openDirStream(std::move(fd));
        if (!dir)
            return {};

        const bool checkFiles = m_open.anyOn(st.st_dev);
        RemovalOutcome outcome;
        bool everythingWent = true;
        errno = 0;
        while (dirent *e = ::readdir(dir.get())) {
            if (isDotOrDotDot(e->d_name))
                continue;
            RemovalOutcome child;
            const unsigned char type = e->d_type;
            if (type == DT_LNK || (type == DT_REG && !checkFiles)) {
                if (::unlinkat(self, e->d_name, 0) == 0)
                    child = {1, true};
            } else if (type == DT_SOCK || type == DT_FIFO) {
                // stays
            } else {
                struct stat childSt;
                if (::fstatat(self, e->d_name, &childSt, AT_SYMLINK_NOFOLLOW) == 0)
                    child = removeAt(self, e->d_name, childSt, st.st_dev);
            }
            outcome.removedObjects += child.removedObjects;
            everythingWent = everythingWent && child.complete;
            errno = 0;
        }
        if (errno != 0)
            everythingWent = false;
        dir.reset();
        if (everythingWent && !m_open.contains(st) && ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0) {
            ++outcome.removedObjects;
            outcome.complete = true;
        }
        return outcome;
    }

    OpenFileSet m_open;
};

class LinuxFileSystem final : public FileSystemServices
{
public:
    std::unique_ptr<RemovalSession> beginRemoval() override { return std::make_unique<LinuxRemovalSession>(); }

    std::optional<std::filesystem::path> comparablePath(const std::filesystem::path &path) override
    {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
        if (ec || p.empty())
            return std::nullopt;
        p = p.lexically_normal();
        if (!p.has_filename() && p.has_relative_path())
            p = p.parent_path();
        return p;
    }
};

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

template <>
FileSystemServices &nativeService<FileSystemServices>()
{
    static LinuxFileSystem instance;
    return instance;
}

std::filesystem::path pathFromWide(const std::wstring &text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        appendUtf8(out, c > 0x10FFFF ? U'\uFFFD' : c);
    }
    return std::filesystem::path(std::move(out));
}

std::wstring wideFromPath(const std::filesystem::path &path)
{
    const std::string &s = path.native();
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            ok = (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace platform
