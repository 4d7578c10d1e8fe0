#include "platform/pixel_memory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

platform::PixelMemoryServices &memory() { return platform::nativeService<platform::PixelMemoryServices>(); }

// mincore fails with ENOMEM for addresses that are not mapped.
bool mapped(const void *address, std::size_t length)
{
    std::vector<unsigned char> pages((length + 4095) / 4096 + 1);
    return mincore(const_cast<void *>(address), length, pages.data()) == 0 || errno != ENOMEM;
}

} // namespace

TEST(PixelMemoryLinux, LargeBlocksStartOnLargePagesAndLeaveNothingMapped)
{
    constexpr std::size_t kLargePage = std::size_t(2) << 20;
    const std::size_t size = 3 * kLargePage + 100;
    void *block = memory().allocate(size);
    ASSERT_NE(block, nullptr);
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_EQ(start % kLargePage, 0u);
    EXPECT_TRUE(mapped(block, size));
    // The alignment slack was given back at once: whatever the head, some of
    // it lies right after the block.
    EXPECT_FALSE(mapped(reinterpret_cast<void *>(start + 4 * kLargePage), 4096));
    memory().release(block, size);
    EXPECT_FALSE(mapped(block, size));
}
