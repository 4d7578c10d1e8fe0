#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::linux_backend {

// Which installed package owns a file, from the system's package database.
class PackageOwners
{
public:
    virtual ~PackageOwners() = default;

    // For each of the paths that the database lists, the package that owns it
    // (several joined by ", "); paths it does not list are left out.
    virtual std::map<std::string, std::string> owners(const std::vector<std::string> &paths) = 0;
};

// dpkg's database: one "PACKAGE[:ARCH].list" file per package in infoDir,
// one owned path a line. Answers are kept until dpkg changes the folder.
std::unique_ptr<PackageOwners> makeDpkgOwners(std::filesystem::path infoDir);

// rpm's database through "rpm -qf"; root is handed to rpm's --root unless "/".
std::unique_ptr<PackageOwners> makeRpmOwners(std::filesystem::path rpmProgram, std::filesystem::path root);

// The database the system under root has: dpkg's when its folder is there,
// else rpm's when one of the folders holds rpm; none otherwise.
std::unique_ptr<PackageOwners> packageOwnersOf(const std::filesystem::path &root,
                                               const std::vector<std::filesystem::path> &programFolders);

// The spellings a database may list a program under, best first: as found,
// with its links followed (alternatives, wrappers), and either of those under
// the other name of a merged-/usr folder ("bin" for /bin and /usr/bin being
// one folder). mergedFolders names those of this machine.
std::vector<std::string> ownerCandidates(const std::string &program, const std::string &resolved,
                                         const std::vector<std::string> &mergedFolders);

// The top-level folders that are the same folder as their /usr namesake here.
std::vector<std::string> mergedUsrFolders();

// The first folder's executable file of that name; empty when none has one.
// A name with a '/' counts only when absolute, and is taken as it is.
std::filesystem::path findExecutable(const std::string &name, const std::vector<std::filesystem::path> &folders);

} // namespace platform::linux_backend
