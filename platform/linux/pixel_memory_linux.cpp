#include "platform/pixel_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {
namespace {

// The x86-64 and arm64 transparent huge page.
constexpr std::size_t kLargePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

std::size_t smallPage()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? std::size_t(size) : 4096;
}

// Blocks of a large page or more start on a large-page boundary and are
// marked for transparent huge pages (a hint the kernel may decline); smaller
// ones are plain anonymous mappings.
std::size_t mappedLength(std::size_t bytes)
{
    return bytes >= kLargePage ? roundUp(bytes, kLargePage) : roundUp(bytes, smallPage());
}

class LinuxPixelMemory final : public PixelMemoryServices
{
public:
    void *allocate(std::size_t bytes) override
    {
        if (bytes == 0 || bytes > SIZE_MAX / 2)
            return nullptr;
        const std::size_t length = mappedLength(bytes);
        if (length < kLargePage) {
            void *block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            return block == MAP_FAILED ? nullptr : block;
        }
        // One large page more, so that the block can start on a boundary;
        // what lies before and after it is given back at once.
        void *raw = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t start = roundUp(rawStart, kLargePage);
        const std::uintptr_t end = start + length;
        if (start > rawStart)
            munmap(raw, start - rawStart);
        if (rawStart + length + kLargePage > end)
            munmap(reinterpret_cast<void *>(end), rawStart + length + kLargePage - end);
        auto *block = reinterpret_cast<void *>(start);
        madvise(block, length, MADV_HUGEPAGE);
        return block;
    }

    void release(void *block, std::size_t bytes) noexcept override
    {
        if (block && bytes > 0)
            munmap(block, mappedLength(bytes));
    }
};

} // namespace

template <>
PixelMemoryServices &nativeService<PixelMemoryServices>()
{
    static LinuxPixelMemory instance;
    return instance;
}

} // namespace platform
