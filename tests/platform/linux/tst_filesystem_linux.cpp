// The texts the Linux removal reads to know mounts and mappings, and the
// mount table it builds from them.

#include "linux_test_support.h"

#include "platform/linux/proc_parse.h"
#include "platform/linux/tree_removal.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

using namespace linuxtest;
using platform::linux_backend::MappedFile;
using platform::linux_backend::MountTable;
using platform::linux_backend::parseMaps;
using platform::linux_backend::parseMountInfoPoints;

namespace {

// The mount point is the fifth field. The third line is a bind mount whose root field,
// /home/user/outside, must not be taken for it. Octal escapes stand for space (040), tab (011),
// newline (012) and backslash (134).
TEST(LinuxMountInfo, MountPointsWithEscapesUndone)
{
    const std::string text = "22 1 253:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
                             "45 22 0:40 / /tmp rw,nosuid shared:20 - tmpfs tmpfs rw\n"
                             "46 22 253:1 /home/user/outside /srv/with\\040space rw - ext4 /dev/vda1 rw\n"
                             "47 22 0:41 / /mnt/tab\\011and\\134slash rw - tmpfs none rw\n"
                             "48 22 0:42 / /mnt/new\\012line rw - tmpfs none rw\n"
                             "broken line\n"
                             "\n"
                             "49 22 0:43 / relative rw - tmpfs none rw";
    // Results keep the order of the text. The broken line, the blank line and the relative mount
    // point are dropped without ending the parse.
    const std::vector<std::string> expected{"/", "/tmp", "/srv/with space", "/mnt/tab\tand\\slash", "/mnt/new\nline"};
    EXPECT_EQ(parseMountInfoPoints(text), expected);
    EXPECT_TRUE(parseMountInfoPoints("").empty());
}

// Device numbers are hexadecimal and inodes decimal. A line without a usable file path, such as
// [stack] or a deleted memfd, still yields its device and inode with an empty path. Spaces inside
// a path are kept.
TEST(LinuxMaps, MappedFilesWithTheirDeviceAndInode)
{
    struct Case
    {
        const char *line;
        std::optional<MappedFile> expected;
    };
    const Case cases[] = {
        {"7f1c2a000000-7f1c2a022000 r--p 00000000 fd:01 1835135                    /usr/lib/x86_64-linux-gnu/libc.so.6",
         MappedFile{makedev(0xfd, 0x01), 1835135, "/usr/lib/x86_64-linux-gnu/libc.so.6"}},
        {"00400000-00452000 r-xp 00000000 103:02 42 /tmp/my dir/a.out", MappedFile{makedev(0x103, 0x02), 42, "/tmp/my dir/a.out"}},
        {"7ffd1000-7ffd2000 rw-p 00000000 00:00 0                          [stack]", MappedFile{makedev(0, 0), 0, ""}},
        {"7f00-7f10 rw-s 00000000 00:01 2049 /memfd:wayland (deleted)", MappedFile{makedev(0, 1), 2049, ""}},
        {"7f00-7f10 r--p 00000000 08:01 77", MappedFile{makedev(8, 1), 77, ""}},
        {"garbage", std::nullopt},
        {"7f00-7f10 r--p 00000000 zz:01 77 /x", std::nullopt},
        {"7f00-7f10 r--p 00000000 08:01 seventy /x", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<MappedFile> got = parseMaps(c.line);
        // The count is asserted first because got[0] is read below; a malformed line must yield no
        // entry.
        ASSERT_EQ(got.size(), c.expected ? 1u : 0u);
        if (c.expected) {
            EXPECT_EQ(got[0].dev, c.expected->dev);
            EXPECT_EQ(got[0].ino, c.expected->ino);
            EXPECT_EQ(got[0].path, c.expected->path);
        }
    }
    // One text of all lines: each good line once, in order.
    std::string all;
    // The joined text must give 1835135, 42, 0, 2049 and 77, so an inode of 0 is kept as well.
    std::vector<std::uint64_t> expectedInodes;
    for (const Case &c : cases) {
        all += std::string(c.line) + "\n";
        if (c.expected)
            expectedInodes.push_back(c.expected->ino);
    }
    std::vector<std::uint64_t> inodes;
    for (const MappedFile &file : parseMaps(all))
        inodes.push_back(file.ino);
    EXPECT_EQ(inodes, expectedInodes);
}

TEST(LinuxMountTable, AFolderIsOrHoldsAMountByItsPath)
{
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    // In byte order /tmp/a-b sorts between /tmp/a and /tmp/a/b, because '-' comes before '/'. A
    // lookup in a sorted list that tested only the entry after /tmp/a would miss the mount below
    // it.
    writeFile(dir / "mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "2 1 0:40 / /tmp/a/b rw - tmpfs none rw\n"
                                 "3 1 0:41 / /tmp/a-b rw - tmpfs none rw\n"
                                 "4 1 0:42 / /srv/x\\040y rw - tmpfs none rw\n");
    const MountTable table((dir / "mountinfo").string());
    ASSERT_TRUE(table.known());
    struct Case
    {
        const char *path;
        bool isMount, holdsOrIs;
    };
    // A match must end at a path separator: /tmp/a- does not hold /tmp/a-b, and /srv/x does not
    // hold "/srv/x y". A folder inside a mount, such as /tmp/a/b/c, neither is nor holds one.
    const Case cases[] = {
        {"/tmp/a/b", true, true},  {"/tmp/a", false, true},   {"/tmp", false, true},
        {"/tmp/a/b/c", false, false}, {"/tmp/a-", false, false}, {"/tmp/a/bc", false, false},
        {"/tmp/a-b", true, true},  {"/srv/x y", true, true},  {"/srv/x", false, false},
        {"/", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(table.isMountPoint(c.path), c.isMount);
        EXPECT_EQ(table.isOrHoldsMount(c.path), c.holdsOrIs);
    }

    // An unreadable table answers false even for "/". A false therefore means "no mount" only when
    // known() is true, and callers have to check that first.
    const MountTable missing((dir / "none").string());
    EXPECT_FALSE(missing.known());
    EXPECT_FALSE(missing.isOrHoldsMount("/"));
}

} // namespace
