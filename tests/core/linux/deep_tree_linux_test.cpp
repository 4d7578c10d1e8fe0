// A 100,000-level tree in TEMP on a tmpfs of the test's own mount namespace
// (ext4 alone takes tens of seconds over one), removed on a 64 KiB stack with
// 64 descriptors at most: a walk that recursed or held a descriptor per level
// would crash or stop half-way.

#include "core/fixture.h"
#include "core/optimizer_core.h"
#include "core/test_os.h"
#include "support/fake_platform.h"
#include "support/mount_namespace_linux.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

TEST(LinuxDeepTreeTest, HundredThousandLevelsGoWholeWithFewDescriptorsAndASmallStack)
{
    fixture::TempDir dir;
    EXPECT_PASSED_IN_MOUNT_NAMESPACE(mountns::run([&] {
        // TEMP inside the mount: a mount root itself would be refused.
        ASSERT_TRUE(mountns::mountTmpfs(dir / "ram"));
        const fs::path temp = dir / "ram" / "temp";
        fixture::writeFile(temp / "loose.txt");
        ASSERT_TRUE(testos::makeDeepTree(temp / "deep", 100000));
        const rlimit few{64, 64};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);

        fake::Environment env;
        env.variables[L"TEMP"] = platform::wideFromPath(temp);
        env.home = dir / "home";
        fake::Installed<platform::EnvironmentServices> guard(env);
        OptimizerCore::CleanTempResult result;
        ASSERT_TRUE(testos::runOnSmallStack([&] { result = OptimizerCore::cleanTemp(); }, 64 * 1024));

        EXPECT_EQ(result.deletedCount, 2);
        EXPECT_TRUE(fixture::isEmptyDir(temp));
    }));
}

} // namespace
