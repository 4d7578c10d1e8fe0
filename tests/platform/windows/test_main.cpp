#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], wintest::kSleepFlag) == 0) {
        Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], wintest::kEchoFlag) == 0)
        return wintest::echoArguments(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Whatever a failed test left running would keep ctest waiting on our output.
    for (DWORD pid : wintest::ownChildren())
        wintest::terminateAndWait(pid);
    return result;
}
