// Cost of building the PC Config page with this machine's own inventory
// backend, the first refreshInfo() included, plus the inventory reads alone.
//
//   QT_QPA_PLATFORM=offscreen build-pcconfig/bench/pcconfig/bench_pcconfig_page [rounds]
//
// Target: constructing the page stays under 100 ms.

#include "pcconfig/pcconfigpage.h"

#include "platform/inventory.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Figures
{
    double min, median, max;
};

Figures summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

void print(const char *what, const Figures &f, int rounds)
{
    std::printf("%-34s rounds %3d  min %8.2f ms  median %8.2f ms  max %8.2f ms\n", what, rounds, f.min, f.median,
                f.max);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    platform::InventoryServices &inventory = platform::inventory();
    std::printf("inventory source: %s\n",
                inventory.source() == platform::InventorySource::PowerShell ? "PowerShell" : "native reader");

    std::vector<double> construct, reads;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        {
            PCConfigPage page;
            construct.push_back(clock.nsecsElapsed() / 1e6);
        }

        clock.restart();
        for (std::size_t fact = 0; fact < platform::kInventoryFactCount; ++fact)
            (void)inventory.answer(static_cast<platform::InventoryFact>(fact));
        reads.push_back(clock.nsecsElapsed() / 1e6);
    }

    print("construct page (with refreshInfo)", summarise(construct), rounds);
    print("fifteen inventory answers", summarise(reads), rounds);
    const bool met = summarise(construct).max < 100.0;
    std::printf("target: construct < 100 ms: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
