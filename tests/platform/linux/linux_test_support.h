/*
 * Gives tests resources that clean up after themselves, plus small helpers for files, polling and
 * /proc. TempDir, ScopedEnv and Child each undo in the destructor what they took on: a folder is
 * removed, a variable put back, a process killed and reaped. None of them can be copied, so the
 * undoing happens once. childrenOfOurs reads /proc through readFile and also lists children not
 * yet reaped, so a test can use it to show that nothing was left behind.
 */
#pragma once

// Fixtures for the Linux backend's tests: temporary folders, environment
// overrides and children the test owns.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace linuxtest {

namespace fs = std::filesystem;

class TempDir
{
public:
    explicit TempDir(const fs::path &base = fs::temp_directory_path())
    {
        // mkdtemp rewrites the X characters in place, so the pattern has to be a writable string.
        // On failure m_path stays empty and valid() is false.
        std::string pattern = (base / "veyra-test-XXXXXX").string();
        if (char *made = ::mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TempDir()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        // Read-only folders left by a test would stop the clean-up.
        for (auto it = fs::recursive_directory_iterator(m_path, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            // Runs before increment() steps into the folder, so a locked one can be entered. Links
            // are left out because permissions() would follow them and change the target.
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    bool valid() const { return !m_path.empty(); }
    const fs::path &path() const { return m_path; }
    fs::path operator/(const fs::path &relative) const { return m_path / relative; }

private:
    fs::path m_path;
};

class ScopedEnv
{
public:
    ScopedEnv(const char *name, std::optional<std::string> value) : m_name(name)
    {
        // Copied into a string before setenv, which may overwrite the storage getenv points to.
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string m_name;
    // Holds nothing when the variable was not set, so the destructor unsets it instead of leaving
    // an empty value.
    std::optional<std::string> m_old;
};

inline void writeFile(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A forked child that the test kills and reaps; it never outlives the test.
class Child
{
public:
    explicit Child(pid_t pid) : m_pid(pid) {}
    ~Child()
    {
        // kill() with 0 or -1 would signal a whole group or everything we may signal, so a child
        // already reaped must be skipped.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            reap();
        }
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return m_pid; }
    // Reaps it when it has ended, so the PID is never signalled after reuse.
    bool running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        // Zero means still running. Once it has ended the status is dropped here, so a later
        // reap() returns 0.
        if (::waitpid(m_pid, &status, WNOHANG) == 0)
            return true;
        m_pid = -1;
        return false;
    }
    // The wait status once it ended.
    int reap()
    {
        int status = 0;
        if (m_pid > 0)
            ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid;
};

// The value of a "Key:  value" line of a /proc status-like file.
inline std::optional<unsigned long long> statusValue(const fs::path &file, const std::string &key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The colon keeps a key from matching a longer one. For "VmRSS:  1234 kB", stoull skips
        // the blanks and stops at the unit, giving 1234.
        if (line.rfind(key + ":", 0) == 0)
            return std::stoull(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

template <class Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it is checked at least once even with a zero
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Our own children, from /proc; with a command name, only those running it.
inline std::vector<pid_t> childrenOfOurs(const std::string &comm = {})
{
    std::vector<pid_t> found;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readFile(entry.path() / "stat");
        // A command name may hold spaces and brackets, so it runs from the first '(' to the last
        // ')': "42 (a) b) S 7" gives "a) b", then state S and parent 7. A process that ended
        // meanwhile reads as empty and is skipped.
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        if (!comm.empty() && stat.substr(open + 1, close - open - 1) != comm)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid())
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

} // namespace linuxtest
