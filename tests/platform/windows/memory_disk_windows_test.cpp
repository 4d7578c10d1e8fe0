#include "platform/memory_disk.h"
#include "platform/windows/memory_disk_windows.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Under Wine the Linux host's /proc is reachable through the Z: drive; its
// MemTotal is the ground truth that Wine reports. On Windows it is absent.
std::optional<std::uint64_t> hostMemTotalBytes()
{
    std::ifstream meminfo(std::filesystem::path(L"Z:\\proc\\meminfo"));
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemTotal:")
            return kib * 1024;
    return std::nullopt;
}

TEST(WindowsMemoryDisk, MemoryFiguresAreConsistent)
{
    const auto status = platform::nativeService<platform::MemoryDiskServices>().memoryStatus();
    ASSERT_TRUE(status.has_value());
    ASSERT_GT(status->totalPhys, 256ull << 20);
    EXPECT_GT(status->availPhys, 0u);
    EXPECT_LE(status->availPhys, status->totalPhys);
    EXPECT_LE(status->memoryLoad, 100u);

    // The load is the used share that the two byte figures describe; they are
    // read together, so only rounding and a little churn separate them.
    const double usedPercent = double(status->totalPhys - status->availPhys) * 100.0 / double(status->totalPhys);
    EXPECT_NEAR(double(status->memoryLoad), usedPercent, 3.0);

    if (const auto host = hostMemTotalBytes()) {
        EXPECT_NEAR(double(status->totalPhys), double(*host), double(*host) * 0.01);
    }
}

TEST(WindowsMemoryDisk, SystemDiskFiguresAreConsistent)
{
    const auto disk = platform::nativeService<platform::MemoryDiskServices>().systemDiskSpace();
    ASSERT_TRUE(disk.has_value());
    EXPECT_GT(disk->totalBytes, 0u);
    EXPECT_LE(disk->totalFree, disk->totalBytes);
    EXPECT_LE(disk->freeToCaller, disk->totalFree);

    // The same volume seen through the plain Win32 call on a path inside C:.
    ULARGE_INTEGER total{};
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ASSERT_TRUE(GetDiskFreeSpaceExW(windows, nullptr, &total, nullptr));
    EXPECT_EQ(disk->totalBytes, total.QuadPart);
    EXPECT_LE(disk->usedPercent, 100u);
}

TEST(WindowsMemoryDisk, UsedShareIsTruncatedOverTheWholeVolume)
{
    constexpr std::uint64_t GiB = 1ull << 30;
    struct Case
    {
        const char *label;
        std::uint64_t freeToCaller, total, totalFree;
        std::uint32_t percent;
    };
    const Case cases[] = {
        {"quarter free", 90 * GiB, 400 * GiB, 100 * GiB, 75},
        // Space free to other users' quotas counts as free.
        {"truncated, quota-limited caller", 0, 3 * GiB, GiB + 1, 66},
        {"full", 0, 100, 0, 100},
        {"size 0", 0, 0, 0, 0},
        {"more free than total", 5, 10, 12, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const platform::DiskSpace space = platform::win::diskSpaceFromFreeSpace(c.freeToCaller, c.total, c.totalFree);
        EXPECT_EQ(space.usedPercent, c.percent);
        EXPECT_EQ(space.freeToCaller, c.freeToCaller);
        EXPECT_EQ(space.totalBytes, c.total);
        EXPECT_EQ(space.totalFree, c.totalFree);
    }
}

} // namespace
