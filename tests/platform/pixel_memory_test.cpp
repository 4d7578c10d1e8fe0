// What every backend's pixel memory promises; built into each backend's tests.
#include "platform/pixel_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Exercises the pixel memory contract along two routes: direct allocate and release calls on the
// native service, and PixelBlock, which owns one block. In the owner test a counting service
// stands in front of the native one and forwards to it, so its counter shows how many blocks came
// back.
platform::PixelMemoryServices &memory() { return platform::nativeService<platform::PixelMemoryServices>(); }

bool allZero(const unsigned char *bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(PixelMemory, NothingForZeroBytes)
{
    EXPECT_EQ(memory().allocate(0), nullptr);
}

TEST(PixelMemory, BlocksAreZeroedAlignedAndWritable)
{
    // Below a page, a few pages, and past two large pages with an odd tail.
    for (const std::size_t size : {std::size_t(1), std::size_t(4096 * 3 + 7), std::size_t(5 << 20) + 13}) {
        SCOPED_TRACE(size);
        auto *block = static_cast<unsigned char *>(memory().allocate(size));
        ASSERT_NE(block, nullptr);
        // The address has to become an integer before the remainder can be taken; 0 means it is a
        // multiple of 64.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
        EXPECT_TRUE(allZero(block, size));
        std::memset(block, 0xab, size);
        EXPECT_EQ(block[0], 0xab);
        // For the 4096 * 3 + 7 case this is index 12294, seven bytes into a fourth page.
        EXPECT_EQ(block[size - 1], 0xab);
        memory().release(block, size);
    }
}

TEST(PixelMemory, BlockOwnerGivesItBack)
{
    struct Counting : platform::PixelMemoryServices
    {
        int released = 0;
        void *allocate(std::size_t bytes) override { return platform::nativeService<platform::PixelMemoryServices>().allocate(bytes); }
        void release(void *block, std::size_t bytes) noexcept override
        {
            ++released;
            platform::nativeService<platform::PixelMemoryServices>().release(block, bytes);
        }
    } counting;
    {
        // Declared before the blocks, so it is destroyed after them and their releases still meet
        // the override.
        platform::ScopedServiceOverride<platform::PixelMemoryServices> use(counting);
        platform::PixelBlock block(1 << 16);
        ASSERT_NE(block.data(), nullptr);
        EXPECT_EQ(block.size(), std::size_t(1) << 16);
        platform::PixelBlock none(0);
        EXPECT_EQ(none.data(), nullptr);
        EXPECT_EQ(none.size(), 0u);
    }
    // One, not two: the zero-byte block holds null and adds no release.
    EXPECT_EQ(counting.released, 1);
}
