#include "platform/pixel_memory.h"

#include <windows.h>

namespace platform {
namespace {

// Large pages on Windows need the "Lock pages in memory" privilege, which a
// desktop user does not hold: committed memory from VirtualAlloc (zeroed,
// page aligned) is what stays.
class WindowsPixelMemory final : public PixelMemoryServices
{
public:
    void *allocate(std::size_t bytes) override
    {
        if (bytes == 0)
            return nullptr;
        return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    }

    void release(void *block, std::size_t) noexcept override
    {
        if (block)
            VirtualFree(block, 0, MEM_RELEASE);
    }
};

} // namespace

template <>
PixelMemoryServices &nativeService<PixelMemoryServices>()
{
    static WindowsPixelMemory instance;
    return instance;
}

} // namespace platform
