#pragma once

// The few things the cleaning tests need from the real OS; CMake compiles the
// one implementation that fits the build.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace testos {

// The variable naming the user's home folder ("HOME" or "USERPROFILE").
std::string homeVariable();

std::optional<std::wstring> getVariable(const std::string &name);
void setVariable(const std::string &name, const std::wstring &value);
void unsetVariable(const std::string &name);

// Holds a file open the way a running program does, so that the OS (Windows,
// no delete sharing) or our Linux backend (open anywhere) refuses to remove it.
class HeldOpenFile
{
public:
    explicit HeldOpenFile(const std::filesystem::path &path);
    ~HeldOpenFile();
    HeldOpenFile(const HeldOpenFile &) = delete;
    HeldOpenFile &operator=(const HeldOpenFile &) = delete;

    bool isOpen() const;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// As deep a tree as this OS's paths allow to be built and removed in a few
// seconds (Wine's path handling slows down with depth).
std::size_t deepTreeLevels();
// Builds root/d/d/.../d, levels folders deep, with a file at the bottom.
bool makeDeepTree(const std::filesystem::path &root, std::size_t levels);
// Takes away whatever is left of such a tree.
void removeDeepTree(const std::filesystem::path &root);

// Runs work on a thread of its own and waits for it; false when no thread
// could be made or the work needed more than stackBytes of stack.
bool runOnSmallStack(const std::function<void()> &work, std::size_t stackBytes);

} // namespace testos
