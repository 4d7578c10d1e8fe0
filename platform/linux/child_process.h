#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

enum class StartOutcome {
    Started,   // the program is running (its exec succeeded)
    NoProgram, // no such program on PATH
    Failed,    // it exists but could not be run
};

// Starts a program with the words as its arguments, standard streams on
// /dev/null, in a session of its own and no child of ours (so nothing need
// reap it), and returns as soon as its exec has succeeded or failed; never
// waits for the program itself.
StartOutcome startDetached(const std::vector<std::string> &words);

// Runs a program and gives its standard output, at most maxBytes of it, once
// it exited with code 0 within timeoutMs; none otherwise. A child still
// running at the time-out is killed.
std::optional<std::string> readOutputOf(const std::vector<std::string> &words, std::uint32_t timeoutMs,
                                        std::size_t maxBytes);

// The executable a PATH search finds for a program name; empty when none.
std::string findProgram(const std::string &program);

} // namespace platform::linux_backend
