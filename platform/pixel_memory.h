#pragma once

#include "service.h"

#include <cstddef>

namespace platform {

// Memory for large pixel buffers that each frame reads in many small pieces
// scattered over the whole buffer. Where the OS hands out large pages without
// privileges the buffer lies in them: those pieces then need far fewer
// address translations, which is what such a frame mostly waits for.
class PixelMemoryServices
{
public:
    virtual ~PixelMemoryServices() = default;

    // Zero-filled, writable memory of at least bytes, aligned to 64 bytes;
    // null for 0 bytes or when none can be had.
    virtual void *allocate(std::size_t bytes) = 0;
    // Gives back a block from allocate() of this service, with the same size.
    virtual void release(void *block, std::size_t bytes) noexcept = 0;
};

template <>
PixelMemoryServices &nativeService<PixelMemoryServices>();

inline PixelMemoryServices &pixelMemory() { return service<PixelMemoryServices>(); }

// Owns one block; it goes back to the service that gave it.
class PixelBlock
{
public:
    explicit PixelBlock(std::size_t bytes)
        : m_owner(&pixelMemory()), m_size(bytes), m_data(m_owner->allocate(bytes))
    {
    }
    ~PixelBlock()
    {
        if (m_data)
            m_owner->release(m_data, m_size);
    }
    PixelBlock(const PixelBlock &) = delete;
    PixelBlock &operator=(const PixelBlock &) = delete;

    void *data() const { return m_data; }
    std::size_t size() const { return m_data ? m_size : 0; }

private:
    PixelMemoryServices *m_owner;
    std::size_t m_size;
    void *m_data;
};

} // namespace platform
