/*
 * Gives tests throwaway folders, file helpers and environment variables that are undone by scope.
 * Both classes act in the constructor and reverse it in the destructor, so nested objects unwind
 * in reverse order. The file helpers use binary mode, so text comes back as it was written.
 */
#include "core/fixture.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fixture {

TempDir::TempDir()
{
    std::random_device rd;
    std::mt19937_64 gen(rd() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "veyra-core-" << std::hex << gen();
        fs::path candidate = base / name.str();
        std::error_code ec;
        // False means an error or a folder that already exists, so the destructor only ever
        // removes a folder made by this very call.
        if (fs::create_directory(candidate, ec)) {
            m_path = fs::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void writeFile(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::optional<std::string> readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isEmptyDir(const fs::path &path)
{
    std::error_code ec;
    return fs::is_directory(path, ec) && fs::is_empty(path, ec) && !ec;
}

// m_name is declared before m_previous, so the old value is looked up under the stored name before
// the body changes it.
ScopedVariable::ScopedVariable(std::string name, std::optional<std::wstring> value)
    : m_name(std::move(name)), m_previous(testos::getVariable(m_name))
{
    if (value)
        testos::setVariable(m_name, *value);
    else
        testos::unsetVariable(m_name);
}

ScopedVariable::~ScopedVariable()
{
    if (m_previous)
        testos::setVariable(m_name, *m_previous);
    else
        testos::unsetVariable(m_name);
}

} // namespace fixture
