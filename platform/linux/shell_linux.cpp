#include "shell_linux.h"

#include "child_process.h"
#include "fd.h"
#include "platform/environment.h"
#include "proc_parse.h"
#include "tree_removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

namespace platform {

namespace linux_backend {

namespace {

enum class TrashKind {
    Home,        // the user's own, wherever it is configured to be
    VolumeShared, // $topdir/.Trash/$uid: .Trash must be a sticky real directory
    VolumeOwn,   // $topdir/.Trash-$uid
};

struct TrashFolder
{
    std::string path;
    TrashKind kind;
};

bool ownedDirectory(int fd, uid_t uid)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid;
}

// Emptying the Trash takes whatever is in it, in use or not, but never what
// lies on another mount.
class TrashPolicy final : public RemovalPolicy
{
public:
    bool mayUnlink(const EntryInfo &) override { return true; }
    bool mayEnter(int parentFd, const char *name, const EntryInfo &folder) override
    {
        // Trashed read-only folders of our own would otherwise refuse to empty.
        if ((folder.mode & S_IRWXU) != S_IRWXU && folder.uid == ::geteuid())
            ::fchmodat(parentFd, name, (folder.mode & 07777) | S_IRWXU, 0);
        return true;
    }
    bool mayRemoveFolder(const EntryInfo &) override { return true; }
};

std::vector<std::string> namesIn(int dirFd)
{
    std::vector<std::string> names;
    UniqueDir dir = openDirStream(openAt(dirFd, ".", O_RDONLY | O_DIRECTORY));
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// files/ and info/ of one Trash. An info file goes only once its entry is
// gone completely, so what stays keeps its description.
bool emptyTrashFolder(int trashFd, const MountTable &mounts)
{
    constexpr std::string_view kInfoSuffix = ".trashinfo";
    TrashPolicy policy;
    WalkLimits limits;
    limits.mountTableKnown = mounts.known();
    bool ok = true;

    const std::optional<EntryInfo> trashInfo = statOpen(trashFd);
    UniqueFd files = openAt(trashFd, "files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    const bool filesMissing = !files && errno == ENOENT;
    const std::optional<EntryInfo> filesInfo = files ? statOpen(files.get()) : std::nullopt;
    // A files folder that is a link, or another mount, is not this Trash's.
    const bool filesUsable = trashInfo && filesInfo && filesInfo->dev == trashInfo->dev
        && (!filesInfo->hasMountId || !trashInfo->hasMountId || filesInfo->mountId == trashInfo->mountId);
    UniqueFd info = openAt(trashFd, "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!info && errno != ENOENT)
        ok = false;

    if (filesUsable) {
        const std::optional<std::string> filesPath = pathOfDescriptor(files.get());
        for (const std::string &name : namesIn(files.get())) {
            const bool holdsMount = mounts.known()
                && (!filesPath || mounts.isOrHoldsMount(*filesPath + "/" + name));
            if (holdsMount || !removeTree(files.get(), *filesInfo, name.c_str(), policy, limits).complete) {
                ok = false;
                continue;
            }
            if (info && ::unlinkat(info.get(), (name + std::string(kInfoSuffix)).c_str(), 0) != 0 && errno != ENOENT)
                ok = false;
        }
    } else if (!filesMissing) {
        ok = false;
    }

    if (info && (filesUsable || filesMissing)) {
        const std::optional<EntryInfo> infoInfo = statOpen(info.get());
        for (const std::string &name : namesIn(info.get())) {
            if (endsWith(name, kInfoSuffix)) {
                // Kept for an entry that stayed.
                const std::string entry = name.substr(0, name.size() - kInfoSuffix.size());
                if (filesUsable && (statEntry(files.get(), entry.c_str()) || errno != ENOENT))
                    continue;
            }
            if (!infoInfo || !removeTree(info.get(), *infoInfo, name.c_str(), policy, limits).complete)
                ok = false;
        }
    }
    return (::unlinkat(trashFd, "directorysizes", 0) == 0 || errno == ENOENT) && ok;
}

// The Trash folder itself, or an invalid descriptor when there is none to
// empty; sets failed when the user's own Trash exists but cannot be opened.
UniqueFd openTrash(const TrashFolder &folder, uid_t uid, bool &failed)
{
    if (folder.kind == TrashKind::Home) {
        UniqueFd fd = openAt(AT_FDCWD, folder.path.c_str(), O_RDONLY | O_DIRECTORY);
        if (!fd && errno != ENOENT)
            failed = true;
        return fd;
    }
    // Volume Trashes that fail the checks are not ours to touch.
    if (folder.kind == TrashKind::VolumeOwn) {
        UniqueFd fd = openAt(AT_FDCWD, folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        return fd && ownedDirectory(fd.get(), uid) ? std::move(fd) : UniqueFd();
    }
    UniqueFd shared = openAt(AT_FDCWD, folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    struct stat info {};
    if (!shared || ::fstat(shared.get(), &info) != 0 || !(info.st_mode & S_ISVTX))
        return {};
    UniqueFd own = openAt(shared.get(), std::to_string(uid).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    return own && ownedDirectory(own.get(), uid) ? std::move(own) : UniqueFd();
}

std::vector<TrashFolder> trashFolders(const std::string &procRoot, uid_t uid)
{
    std::vector<TrashFolder> folders;
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        folders.push_back({std::string(dataHome) + "/Trash", TrashKind::Home});
    } else if (auto home = nativeService<EnvironmentServices>().homeDirectory()) {
        folders.push_back({home->string() + "/.local/share/Trash", TrashKind::Home});
    }

    auto mounts = readWholeFile(AT_FDCWD, (procRoot + "/self/mounts").c_str());
    if (!mounts)
        return folders;
    const std::string uidText = std::to_string(uid);
    for (std::string &top : parseMountPoints(*mounts)) {
        if (top.empty() || top.back() != '/')
            top.push_back('/');
        folders.push_back({top + ".Trash", TrashKind::VolumeShared});
        folders.push_back({top + ".Trash-" + uidText, TrashKind::VolumeOwn});
    }
    return folders;
}

} // namespace

LinuxShell::LinuxShell(std::string procRoot)
    : m_procRoot(std::move(procRoot))
{
}

RunOutcome LinuxShell::runHidden(const Command &command, std::chrono::milliseconds wait)
{
    std::vector<std::string> words{command.program};
    words.insert(words.end(), command.arguments.begin(), command.arguments.end());
    const ChildOutcome outcome = runChild(words, static_cast<std::uint32_t>(std::max<std::int64_t>(wait.count(), 0)));
    if (!outcome.started)
        return RunOutcome::NotStarted;
    if (!outcome.finished)
        return RunOutcome::StillRunning;
    return outcome.exitCode == 0 ? RunOutcome::Succeeded : RunOutcome::Failed;
}

bool LinuxShell::emptyRecycleBin()
{
    const uid_t uid = ::geteuid();
    bool failed = false;
    std::set<std::pair<dev_t, ino_t>> emptied; // bind mounts show one Trash twice
    // The machine's own table, whichever volumes the Trash folders came from.
    const MountTable mounts("/proc/self/mountinfo");
    for (const TrashFolder &folder : trashFolders(m_procRoot, uid)) {
        UniqueFd trash = openTrash(folder, uid, failed);
        struct stat info {};
        if (!trash || ::fstat(trash.get(), &info) != 0 || !emptied.emplace(info.st_dev, info.st_ino).second)
            continue;
        failed = !emptyTrashFolder(trash.get(), mounts) || failed;
    }
    return !failed;
}

} // namespace linux_backend

template <>
ShellServices &nativeService<ShellServices>()
{
    static linux_backend::LinuxShell instance;
    return instance;
}

} // namespace platform
