// Package ownership of programs. dpkg's file lists are read directly (one pass
// over every list answers all paths at once; dpkg-query would make that pass
// once per path); rpm keeps its database to itself, so rpm is asked.

#include "package_owners_linux.h"

#include "child_process.h"
#include "fd.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace platform::linux_backend {

namespace {

namespace fs = std::filesystem;

// Handed to each rpm run, and there is one run per path, so the longest wait grows with the number
// of paths.
constexpr std::uint32_t kRpmLimitMs = 3000;
constexpr std::size_t kRpmOutputLimit = 4096;

// stat follows links, so a link to a program counts. The regular-file test is needed because
// folders carry execute permission too.
bool isExecutableFile(const fs::path &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// What tells that a database changed: its folder's identity and change time.
struct Stamp
{
    // Device and inode notice a folder that was replaced by another; the modification time below
    // moves when entries are added, removed or renamed in it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;

    bool operator==(const Stamp &other) const
    {
        return device == other.device && inode == other.inode && seconds == other.seconds &&
               nanoseconds == other.nanoseconds;
    }
};

// An unreadable folder gives nullopt. OwnerCache compares that like any other stamp, so answers
// are kept while the folder stays unreadable and dropped once it appears.
std::optional<Stamp> stampOf(const fs::path &folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    return Stamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                 static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// Answers per database, shared by every reader of this process: the Startup
// page asks again each time it is shown, and a full pass costs tens of
// milliseconds warm and seconds cold.
class OwnerCache
{
public:
    using Lookup = std::map<std::string, std::string> (*)(const fs::path &database, const fs::path &root,
                                                          const std::vector<std::string> &paths);

    // Hands lookup only the paths that have no answer yet under this key and stamp. With a known
    // and b new, asking for both searches for b alone. The caller takes the stamp before the
    // lookup starts, so a change made during the search shows as a different stamp at the next
    // call and discards what was found.
    std::map<std::string, std::string> owners(const std::string &key, const fs::path &database, const fs::path &root,
                                              const std::optional<Stamp> &stamp,
                                              const std::vector<std::string> &paths, Lookup lookup)
    {
        // Held during the lookup as well: a second caller waits for a running pass and then uses
        // its answers instead of starting its own.
        std::lock_guard<std::mutex> lock(m_mutex);
        Known &known = m_known[key];
        // Answers from an older state of the database are all dropped together, including those
        // saying that a path has no owner.
        if (!(known.stamp == stamp)) {
            known = Known{};
            known.stamp = stamp;
        }
        std::vector<std::string> missing;
        for (const std::string &path : paths)
            if (known.answers.find(path) == known.answers.end())
                missing.push_back(path);
        if (!missing.empty()) {
            const std::map<std::string, std::string> found = lookup(database, root, missing);
            for (const std::string &path : missing) {
                const auto it = found.find(path);
                // A path that was not found is stored too, as an empty optional, so that unowned
                // programs don't cause a new search each time.
                known.answers[path] = it == found.end() ? std::nullopt : std::optional<std::string>(it->second);
            }
        }
        std::map<std::string, std::string> out;
        // Each path has an entry by now, so the indexing adds none; empty answers are left out of
        // the result.
        for (const std::string &path : paths)
            if (const std::optional<std::string> &owner = known.answers[path])
                out[path] = *owner;
        return out;
    }

private:
    struct Known
    {
        std::optional<Stamp> stamp;
        // No entry means not asked yet; an entry with an empty optional means asked and no owner
        // found.
        std::map<std::string, std::optional<std::string>> answers;
    };

    std::mutex m_mutex;
    // The key names the kind of database and where it is, so readers of different roots don't mix
    // their answers.
    std::map<std::string, Known> m_known;
};

// One cache for all owner objects, so a newly made DpkgOwners or RpmOwners profits from what an
// earlier one found.
OwnerCache &ownerCache()
{
    static OwnerCache cache;
    return cache;
}

// The set has already sorted the names and removed duplicates, so the text is the same whatever
// order they were found in: b and a give "a, b".
std::string joined(const std::set<std::string> &names)
{
    std::string out;
    for (const std::string &name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

std::map<std::string, std::string> scanDpkgLists(const fs::path &infoDir, const fs::path &,
                                                 const std::vector<std::string> &paths)
{
    // The views point into the strings of paths, which outlives this set. They let each line be
    // looked up without copying it.
    const std::unordered_set<std::string_view> wanted(paths.begin(), paths.end());
    std::map<std::string, std::set<std::string>> found;
    UniqueFd folder = openAt(AT_FDCWD, infoDir.c_str(), O_RDONLY | O_DIRECTORY);
    if (!folder)
        return {};
    // The stream gets a descriptor of its own, while folder stays open for reading the list files
    // relative to it.
    UniqueDir dir = openDirStream(openAt(folder.get(), ".", O_RDONLY | O_DIRECTORY));
    if (!dir)
        return {};
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string_view file = entry->d_name;
        constexpr std::string_view suffix = ".list";
        // The size test also refuses a file called just ".list", which would give an empty package
        // name.
        if (file.size() <= suffix.size() || file.substr(file.size() - suffix.size()) != suffix)
            continue;
        const std::optional<std::string> text = readWholeFile(folder.get(), entry->d_name);
        if (!text)
            continue;
        // "libfoo:amd64" is the package libfoo built for one architecture.
        std::string_view package = file.substr(0, file.size() - suffix.size());
        package = package.substr(0, package.find(':'));
        std::string_view rest = *text;
        while (!rest.empty()) {
            // A last line without a newline ends at the end of the text; the second min keeps the
            // removal below from running past it.
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            // The whole line must match, so /usr/bin/a is not found in /usr/bin/ab. A set gathers
            // the packages because several may list one path, and two architectures of one package
            // become a single name.
            if (wanted.count(line))
                found[std::string(line)].insert(std::string(package));
        }
    }
    std::map<std::string, std::string> out;
    for (const auto &[path, packages] : found)
        out[path] = joined(packages);
    return out;
}

// Runs rpm once per path. A run without output to read leaves its path out of the result, just
// like a path without an owner.
std::map<std::string, std::string> askRpm(const fs::path &rpmProgram, const fs::path &root,
                                          const std::vector<std::string> &paths)
{
    std::map<std::string, std::string> out;
    for (const std::string &path : paths) {
        std::vector<std::string> words{rpmProgram.string()};
        if (root != "/")
            words.insert(words.end(), {"--root", root.string()});
        // The doubled backslash leaves the newline escape to rpm, which prints one name a line.
        // The "--" ends the options, so a path starting with '-' is still taken as a path.
        words.insert(words.end(), {"-qf", "--queryformat", "%{NAME}\\n", "--", path});
        const std::optional<std::string> output = readOutputOf(words, kRpmLimitMs, kRpmOutputLimit);
        if (!output)
            continue;
        // Lines "foo", "foo" and "bar" become "bar, foo".
        std::set<std::string> packages;
        std::string_view rest = *output;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            if (end != 0)
                packages.insert(std::string(rest.substr(0, end)));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        if (!packages.empty())
            out[path] = joined(packages);
    }
    return out;
}

class DpkgOwners final : public PackageOwners
{
public:
    explicit DpkgOwners(fs::path infoDir) : m_infoDir(std::move(infoDir)) {}

    std::map<std::string, std::string> owners(const std::vector<std::string> &paths) override
    {
        // The stamp is taken anew on each call, which is how a change by dpkg is noticed. The "/"
        // only fills the root parameter, which scanDpkgLists ignores.
        return ownerCache().owners("dpkg:" + m_infoDir.string(), m_infoDir, "/", stampOf(m_infoDir), paths,
                                   &scanDpkgLists);
    }

private:
    fs::path m_infoDir;
};

class RpmOwners final : public PackageOwners
{
public:
    RpmOwners(fs::path rpmProgram, fs::path root) : m_rpmProgram(std::move(rpmProgram)), m_root(std::move(root)) {}

    std::map<std::string, std::string> owners(const std::vector<std::string> &paths) override
    {
        // Where rpm keeps its database, by age of the distribution.
        std::optional<Stamp> stamp = stampOf(m_root / "usr/lib/sysimage/rpm");
        // With neither folder present the stamp stays empty, and answers are then kept for as long
        // as that lasts.
        if (!stamp)
            stamp = stampOf(m_root / "var/lib/rpm");
        // The database argument carries the rpm program here, as askRpm expects. Program and root
        // are both in the key because the answers depend on both.
        return ownerCache().owners("rpm:" + m_rpmProgram.string() + ":" + m_root.string(), m_rpmProgram, m_root,
                                   stamp, paths, &askRpm);
    }

private:
    fs::path m_rpmProgram;
    fs::path m_root;
};

} // namespace

std::unique_ptr<PackageOwners> makeDpkgOwners(fs::path infoDir)
{
    return std::make_unique<DpkgOwners>(std::move(infoDir));
}

std::unique_ptr<PackageOwners> makeRpmOwners(fs::path rpmProgram, fs::path root)
{
    return std::make_unique<RpmOwners>(std::move(rpmProgram), std::move(root));
}

// dpkg wins where both are found. The result may be null, so callers must test it.
std::unique_ptr<PackageOwners> packageOwnersOf(const fs::path &root, const std::vector<fs::path> &programFolders)
{
    const fs::path dpkgInfo = root / "var/lib/dpkg/info";
    std::error_code ec;
    // With the error code a missing or unreadable folder reads as false instead of throwing.
    if (fs::is_directory(dpkgInfo, ec))
        return makeDpkgOwners(dpkgInfo);
    const fs::path rpm = findExecutable("rpm", programFolders);
    if (!rpm.empty())
        return makeRpmOwners(rpm, root);
    return nullptr;
}

// With "bin" merged, /usr/bin/vi resolved to /usr/bin/vim.basic gives these two, then /bin/vi and
// /bin/vim.basic. Duplicates and empty paths are dropped while the order is kept.
std::vector<std::string> ownerCandidates(const std::string &program, const std::string &resolved,
                                         const std::vector<std::string> &mergedFolders)
{
    std::vector<std::string> out;
    auto add = [&out](const std::string &path) {
        if (!path.empty() && std::find(out.begin(), out.end(), path) == out.end())
            out.push_back(path);
    };
    auto twin = [&mergedFolders](const std::string &path) -> std::string {
        for (const std::string &folder : mergedFolders) {
            // The closing slash keeps "lib" from matching a path under /lib64.
            const std::string top = "/" + folder + "/";
            const std::string usr = "/usr" + top;
            if (path.compare(0, usr.size(), usr) == 0)
                return top + path.substr(usr.size());
            if (path.compare(0, top.size(), top) == 0)
                return usr + path.substr(top.size());
        }
        return {};
    };
    add(program);
    add(resolved);
    add(twin(program));
    add(twin(resolved));
    return out;
}

std::vector<std::string> mergedUsrFolders()
{
    std::vector<std::string> merged;
    for (const char *folder : {"bin", "sbin", "lib", "lib32", "lib64", "libx32"}) {
        std::error_code ec;
        // equivalent follows links and compares the folders themselves. A folder missing on either
        // side makes it false, without an exception.
        if (fs::equivalent(fs::path("/") / folder, fs::path("/usr") / folder, ec))
            merged.emplace_back(folder);
    }
    return merged;
}

fs::path findExecutable(const std::string &name, const std::vector<fs::path> &folders)
{
    if (name.empty())
        return {};
    // A relative path such as ./tool would depend on the current folder, so it gives an empty
    // result, and the folders are not searched for it.
    if (name.find('/') != std::string::npos) {
        const fs::path path(name);
        return path.is_absolute() && isExecutableFile(path) ? path : fs::path();
    }
    for (const fs::path &folder : folders) {
        const fs::path candidate = folder / name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace platform::linux_backend
