#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <utility>

namespace platform::win {

// Win32 has two "no handle" values: most calls return null, the Toolhelp
// snapshot (like CreateFileW) returns INVALID_HANDLE_VALUE.
struct NullIsInvalid
{
    static HANDLE invalid() noexcept { return nullptr; }
};

struct MinusOneIsInvalid
{
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
};

// Sole owner of a kernel handle; closes it when it goes.
template <class Traits>
class BasicHandle
{
public:
    BasicHandle() noexcept = default;
    explicit BasicHandle(HANDLE handle) noexcept : m_handle(handle) {}
    ~BasicHandle() { reset(); }

    BasicHandle(BasicHandle &&other) noexcept : m_handle(other.release()) {}
    BasicHandle &operator=(BasicHandle &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    BasicHandle(const BasicHandle &) = delete;
    BasicHandle &operator=(const BasicHandle &) = delete;

    HANDLE get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != Traits::invalid() && m_handle != nullptr; }

    HANDLE release() noexcept { return std::exchange(m_handle, Traits::invalid()); }
    void reset(HANDLE handle = Traits::invalid()) noexcept
    {
        if (*this)
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = Traits::invalid();
};

using Handle = BasicHandle<NullIsInvalid>;
using SnapshotHandle = BasicHandle<MinusOneIsInvalid>;

inline std::uint64_t toU64(const FILETIME &time) noexcept
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A count of the system's 100-ns units as a duration, truncated to whole
// microseconds.
inline std::chrono::microseconds fromHundredNs(std::uint64_t units) noexcept
{
    return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(units / 10));
}

} // namespace platform::win
