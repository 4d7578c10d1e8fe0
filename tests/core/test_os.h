#pragma once

// The few things the cleaning tests need from the real OS; CMake compiles the
// one implementation that fits the build.

#include <filesystem>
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

} // namespace testos
