/*
 * Checks how disk transfer totals and the used share of a volume are worked out. DiskMachine
 * builds a made-up proc and sys tree in its constructor, with line() supplying the diskstats text,
 * and the tests hand its roots to the filter and the total. The filter decides by name and sys
 * tree which devices count, and the total covers only those. The volume test is plain arithmetic
 * on block counts, and one test reads the counters of the machine it runs on.
 */
#include "linux_test_support.h"

#include "platform/linux/diskstats_linux.h"
#include "platform/linux/memory_disk_linux.h"
#include "platform/memory_disk.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

using namespace linuxtest;
namespace lb = platform::linux_backend;

namespace {

// One diskstats line: reads and writes in sectors, the other counters made up.
std::string line(int major, int minor, const std::string &name, std::uint64_t read, std::uint64_t written,
                 bool withDiscards = true)
{
    // Sectors read are the third counter after the name and sectors written the seventh. There are
    // 11 counters without the discard and flush fields and 17 with them; both forms must parse.
    std::string text = "  " + std::to_string(major) + "  " + std::to_string(minor) + " " + name + " 17 3 " +
                       std::to_string(read) + " 40 9 2 " + std::to_string(written) + " 60 0 90 100";
    if (withDiscards)
        text += " 0 0 0 0 4 5";
    return text + "\n";
}

// A machine with a partitioned SATA disk, an NVMe disk, an old-format CD
// drive and a controller whose name holds a '/', plus every kind of device
// whose transfers must not be counted again or at all.
struct DiskMachine
{
    // Must stay first, because proc and sys are built from it.
    TempDir dir;
    fs::path proc = dir / "proc";
    fs::path sys = dir / "sys";

    DiskMachine()
    {
        writeFile(proc / "diskstats",
                  line(8, 0, "sda", 1000, 3000) + line(8, 1, "sda1", 600, 2000) + line(8, 2, "sda2", 400, 1000) +
                      line(259, 0, "nvme0n1", 10000, 20000) + line(259, 1, "nvme0n1p1", 10000, 20000) +
                      line(7, 0, "loop0", 500, 0) + line(1, 0, "ram0", 70, 70) + line(252, 0, "zram0", 80, 90) +
                      line(253, 0, "dm-0", 400, 1000) + line(9, 0, "md0", 10000, 20000) +
                      line(11, 0, "sr0", 64, 0, false) + line(104, 0, "cciss/c0d0", 2, 6) +
                      line(8, 16, "sdb", 5000, 5000) + line(8, 48, "odd", 5000, 5000) + "   8 32 sdc 1 2\n");
        // A '/' cannot be part of a folder name, so sys spells cciss/c0d0 with '!'. sdb gets no
        // folder here and must not be counted. loop0, ram0 and zram0 look just like sr0 in this
        // tree, so only their names can rule them out.
        for (const char *disk : {"sda", "nvme0n1", "loop0", "ram0", "zram0", "dm-0", "md0", "sr0", "cciss!c0d0",
                                 "odd"})
            fs::create_directories(sys / "block" / disk / "slaves");
        writeFile(sys / "block/sda/sda1/partition", "1\n");
        writeFile(sys / "block/sda/sda2/partition", "2\n");
        writeFile(sys / "block/nvme0n1/nvme0n1p1/partition", "1\n");
        // dm-0 sits on sda2, whose transfers sda already includes; an entry in the slaves folder
        // marks such a layer.
        writeFile(sys / "block/dm-0/slaves/sda2", "");
        writeFile(sys / "block/md0/slaves/nvme0n1p1", "");
        writeFile(sys / "block/odd/partition", "3\n"); // listed, yet marked as a partition
    }
};

TEST(LinuxDiskstats, ParsesBothLineFormats)
{
    const std::string text = line(8, 0, "sda", 1000, 3000) + line(11, 0, "sr0", 64, 7, false) +
                             "   8 32 sdc 1 2\n" + "  8 3 sdd 1 0 x 0 0 0 2 0\n" + "\n" +
                             line(104, 0, "cciss/c0d0", 18446744073709551615ull, 0);
    const auto disks = lb::parseDiskstats(text);
    // Three of the six lines are dropped: one too short, one with a letter among its numbers, one
    // blank. None of them may stop the lines after it from being read.
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].name, "sda");
    EXPECT_EQ(disks[0].sectorsRead, 1000u);
    EXPECT_EQ(disks[0].sectorsWritten, 3000u);
    EXPECT_EQ(disks[1].name, "sr0");
    EXPECT_EQ(disks[1].sectorsWritten, 7u);
    EXPECT_EQ(disks[2].name, "cciss/c0d0");
    EXPECT_EQ(disks[2].sectorsRead, 18446744073709551615ull);
}

TEST(LinuxDiskstats, OnlyWholeDisksOfTheirOwnCount)
{
    DiskMachine machine;
    ASSERT_TRUE(machine.dir.valid());
    struct Case
    {
        const char *name;
        bool counted;
    };
    // An empty name and ".." would both lead to folders that exist, sys/block itself and its
    // parent, so existence alone cannot decide.
    const Case cases[] = {
        {"sda", true},         {"sda1", false},  {"nvme0n1", true},   {"nvme0n1p1", false},
        {"loop0", false},      {"ram0", false},  {"zram0", false},    {"dm-0", false},
        {"md0", false},        {"sr0", true},    {"cciss/c0d0", true}, {"sdb", false},
        {"odd", false},        {"", false},      {"..", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lb::isCountedDisk(machine.sys, c.name), c.counted);
    }

    // sda, nvme0n1, sr0 and cciss/c0d0 give 4000 + 30000 + 64 + 8 = 34072 sectors, or 17444864
    // bytes at 512 each.
    const std::uint64_t sectors = (1000 + 3000) + (10000 + 20000) + 64 + (2 + 6);
    EXPECT_EQ(lb::readDiskTransferBytes(machine.proc, machine.sys), sectors * 512);
    lb::LinuxMemoryDisk fixture(machine.proc.string(), "/", machine.sys.string());
    EXPECT_EQ(fixture.diskTransferBytes(), sectors * 512);
}

TEST(LinuxDiskstats, UnreadableTreesGiveNoTotal)
{
    DiskMachine machine;
    ASSERT_TRUE(machine.dir.valid());
    // No value, as opposed to 0: a missing tree must not look like a machine without transfers.
    EXPECT_FALSE(lb::readDiskTransferBytes(machine.dir / "nowhere", machine.sys));
    EXPECT_FALSE(lb::readDiskTransferBytes(machine.proc, machine.dir / "nowhere"));
    // No disks at all is a total of its own.
    TempDir empty;
    writeFile(empty / "proc/diskstats", "");
    fs::create_directories(empty / "sys/block");
    EXPECT_EQ(lb::readDiskTransferBytes(empty / "proc", empty / "sys"), 0u);
}

TEST(LinuxDiskstats, MachineTotalNeverShrinks)
{
    // Smoke check on this machine: a counter since boot only grows.
    auto &native = platform::memoryDisk();
    const auto first = native.diskTransferBytes();
    ASSERT_TRUE(first);
    const auto second = native.diskTransferBytes();
    ASSERT_TRUE(second);
    EXPECT_GE(*second, *first);
}

TEST(LinuxDiskSpace, UsedShareAsDfShowsIt)
{
    struct Case
    {
        const char *label;
        std::uint64_t blocks, freeBlocks, availableBlocks;
        std::uint32_t percent;
    };
    // The expected share is used / (used + available), rounded up, with used = blocks - free.
    // Large reserve: 5141715 / 25084297 is about 20.5 %, so 21. Rounded up: 75 / 95 is about 78.9
    // %, so 79. With no blocks the divisor is 0, and with 12 free of 10 the subtraction would go
    // below zero; both must give 0.
    const Case cases[] = {
        // A volume with most of its free space kept back for root: used/total
        // would say 8 %, df says 21 %.
        {"large reserve", 66053021, 60911306, 19942582, 21},
        {"rounded up", 100, 25, 20, 79},
        {"exact", 100, 50, 50, 50},
        {"one block in a million", 1000000, 999999, 999999, 1},
        {"reserve only left", 100, 5, 0, 100},
        {"empty volume", 100, 100, 100, 0},
        {"no blocks", 0, 0, 0, 0},
        {"more free than blocks", 10, 12, 12, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const platform::DiskSpace space = lb::diskSpaceFromBlocks(c.blocks, c.freeBlocks, c.availableBlocks, 4096);
        EXPECT_EQ(space.usedPercent, c.percent);
        // The byte counts are not adjusted to fit: 12 free blocks of 10 still give 49152 bytes
        // free.
        EXPECT_EQ(space.totalBytes, c.blocks * 4096);
        EXPECT_EQ(space.totalFree, c.freeBlocks * 4096);
        EXPECT_EQ(space.freeToCaller, c.availableBlocks * 4096);
    }
}

} // namespace
