// cleanTemp on N folders of M files (default 200 x 100) against the system's
// recursive delete of an identical tree; one run, printed as a ratio.

#include "core/optimizer_core.h"
#include "support/fake_platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each file stream is a temporary that closes at the end of its statement, so no file is still
// open when the timing starts.
void buildTree(const fs::path &root, int folders, int filesPerFolder)
{
    const std::string payload(512, 'x');
    for (int d = 0; d < folders; ++d) {
        const fs::path folder = root / ("dir" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < filesPerFolder; ++f)
            std::ofstream(folder / ("file" + std::to_string(f) + ".tmp"), std::ios::binary) << payload;
    }
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    const int folders = argc > 1 ? std::atoi(argv[1]) : 200;
    const int filesPerFolder = argc > 2 ? std::atoi(argv[2]) : 100;

    // The random suffix keeps separate runs apart. Both trees share this parent and are built
    // before either clock starts, so creation time counts for neither side.
    const fs::path base = fs::temp_directory_path() / ("veyra-core-bench-" + std::to_string(std::random_device{}()));
    const fs::path viaSystem = base / "system";
    const fs::path viaClean = base / "clean";
    buildTree(viaSystem, folders, filesPerFolder);
    buildTree(viaClean, folders, filesPerFolder);

    // The quotes keep a temporary path with spaces as one argument. The measured time includes
    // starting the command.
    const std::string command = std::string(VEYRA_BENCH_REMOVE_COMMAND) + " \"" + viaSystem.string() + "\"";
    const auto systemStart = Clock::now();
    const int rc = std::system(command.c_str());
    const double systemSeconds = secondsSince(systemStart);

    fake::Environment env;
    // Must be in place before cleanTemp() runs, so that TEMP names the second tree instead of the
    // user's own folder.
    env.variables[L"TEMP"] = platform::wideFromPath(viaClean);
    env.home = base / "home";
    fake::Installed<platform::EnvironmentServices> guard(env);
    const auto cleanStart = Clock::now();
    const OptimizerCore::CleanTempResult result = OptimizerCore::cleanTemp();
    const double cleanSeconds = secondsSince(cleanStart);

    // deletedCount is compared with the folders, not the files: the default tree expects 200, not
    // 20,000. The cleaned folder itself has to remain, as is_empty() throws on a missing path.
    const bool complete = rc == 0 && !fs::exists(viaSystem) && result.deletedCount == folders && fs::is_empty(viaClean);
    std::error_code ec;
    // Comes after the check, which still inspects both trees. The error code keeps a failed
    // cleanup from throwing.
    fs::remove_all(base, ec);

    std::printf("tree: %d folders x %d files\n", folders, filesPerFolder);
    std::printf("%s: %.3f s\n", VEYRA_BENCH_REMOVE_COMMAND, systemSeconds);
    std::printf("cleanTemp: %.3f s (deletedCount %d)\n", cleanSeconds, result.deletedCount);
    // For example, 0.60 s against 0.50 s prints 1.20. The target is only printed; the exit code
    // depends on complete removal alone.
    std::printf("ratio cleanTemp / %s: %.2f (target <= 1.30)\n", VEYRA_BENCH_REMOVE_COMMAND, cleanSeconds / systemSeconds);
    if (!complete) {
        std::printf("incomplete removal: the figures do not compare like with like\n");
        return 1;
    }
    return 0;
}
