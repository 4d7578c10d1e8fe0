// Cost of building the PC Config page with this machine's own inventory
// backend, the first refreshInfo() included, plus the inventory reads alone
// and a read of a synthetic tree whose GPU is named from a full-size PCI ids
// database (not every machine has a DRM card and the database).
//
//   QT_QPA_PLATFORM=offscreen build-pcconfig/bench/pcconfig/bench_pcconfig_page [rounds]
//
// Target: constructing the page stays under 100 ms.

#include "pcconfig/pcconfigpage.h"

#include "platform/inventory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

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

    std::vector<double> construct, reads;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        {
            PCConfigPage page;
            construct.push_back(clock.nsecsElapsed() / 1e6);
        }

        clock.restart();
        (void)inventory.readAll();
        reads.push_back(clock.nsecsElapsed() / 1e6);
    }

    // About the size of the real database (1.3 MB, ~2,500 vendors), with the
    // card's vendor last so the whole file is scanned.
    QTemporaryDir tree;
    std::vector<double> lookups;
    if (tree.isValid()) {
        const QDir root(tree.path());
        root.mkpath(QStringLiteral("sys/class/drm/card0/device"));
        root.mkpath(QStringLiteral("usr/share/misc"));
        const auto write = [&root](const QString &path, const QByteArray &text) {
            QFile file(root.filePath(path));
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        };
        QByteArray ids;
        for (int vendor = 0; vendor < 2500; ++vendor) {
            ids += QByteArray::number(0x1000 + vendor, 16) + "  Vendor " + QByteArray::number(vendor) + "\n";
            for (int device = 0; device < 12; ++device)
                ids += "\t" + QByteArray::number(0x1000 + device, 16) + "  Some device name [Model " +
                       QByteArray::number(device) + "]\n";
        }
        ids += "ffee  Last Vendor\n\tabcd  The Card\n";
        write(QStringLiteral("usr/share/misc/pci.ids"), ids);
        write(QStringLiteral("sys/class/drm/card0/device/vendor"), "0xffee\n");
        write(QStringLiteral("sys/class/drm/card0/device/device"), "0xabcd\n");
        const auto reader = platform::makeInventory(QFile::encodeName(tree.path()).toStdString());
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer clock;
            clock.start();
            const std::string name = reader->readAll()[platform::InventoryFact::GpuName];
            lookups.push_back(clock.nsecsElapsed() / 1e6);
            if (name != "Last Vendor The Card") {
                std::printf("unexpected GPU name: %s\n", name.c_str());
                return 1;
            }
        }
        std::printf("synthetic pci.ids: %d bytes\n", int(ids.size()));
    }

    print("construct page (with refreshInfo)", summarise(construct), rounds);
    print("every inventory answer", summarise(reads), rounds);
    if (!lookups.empty())
        print("GPU name from full-size pci.ids", summarise(lookups), rounds);
    const bool met = summarise(construct).max < 100.0;
    std::printf("target: construct < 100 ms: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
