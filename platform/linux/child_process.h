#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::linux_backend {

struct ChildOutcome
{
    bool started = false;
    bool finished = false; // within the wait
    int exitCode = 1;      // 128 + signal when a signal ended it
};

// Runs a program with the words as its arguments, no shell in between, its
// standard streams on /dev/null, and waits up to timeoutMs. A child still
// running then is left to run and reaped when it ends.
ChildOutcome runChild(const std::vector<std::string> &words, std::uint32_t timeoutMs);

// The executable a PATH search finds for a program name; empty when none.
std::string findProgram(const std::string &program);

} // namespace platform::linux_backend
