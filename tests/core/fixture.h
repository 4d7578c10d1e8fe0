#pragma once

#include "core/test_os.h"

#include <filesystem>
#include <optional>
#include <string>

namespace fixture {

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const fs::path &path() const { return m_path; }
    fs::path operator/(const fs::path &child) const { return m_path / child; }

private:
    fs::path m_path;
};

// Creates the file and any missing parent folders.
void writeFile(const fs::path &path, const std::string &content = "x");
std::optional<std::string> readFile(const fs::path &path);
bool isEmptyDir(const fs::path &path);

// Sets (or unsets) a real environment variable and puts it back afterwards.
class ScopedVariable
{
public:
    ScopedVariable(std::string name, std::optional<std::wstring> value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    std::string m_name;
    std::optional<std::wstring> m_previous;
};

} // namespace fixture
