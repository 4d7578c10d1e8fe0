// Time to build the main window, from the start of its constructor to the
// "Ready." log line that ends it, on this machine's own platform backend (no
// fakes). The first window pays the one-off costs (style, fonts, icons).
//
//   build/bench/shell/bench_mainwindow [runs]      (default 10 runs)
//
// QT_QPA_PLATFORM defaults to offscreen so that it runs without a display.

#include "pcconfig/pcconfigpage.h"
#include "process/processwatcherwidget.h"
#include "effects/theme.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

double millisecondsFor(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1.0e6;
}

bool endsReady(MainWindow &window)
{
    const auto views = window.findChildren<QTextEdit *>();
    return !views.isEmpty()
           && std::all_of(views.begin(), views.end(), [](QTextEdit *view) {
                  return !view->isReadOnly() || view->toPlainText().endsWith(QLatin1String("] Ready."));
              });
}

void report(const char *what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    std::printf("%-28s runs %zu  min %7.1f ms  median %7.1f ms  max %7.1f ms\n", what, samples.size(),
                samples.front(), samples[samples.size() / 2], samples.back());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    theme::prepareApplication(); // as the app does
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

    std::unique_ptr<MainWindow> window;
    const double first = millisecondsFor([&] { window = std::make_unique<MainWindow>(); });
    if (!endsReady(*window)) {
        std::fprintf(stderr, "the window did not end its construction with \"Ready.\"\n");
        return 1;
    }
    window.reset();
    std::printf("%-28s %7.1f ms\n", "MainWindow, first", first);

    std::vector<double> windows, configPages, watchers;
    for (int i = 0; i < runs; ++i) {
        windows.push_back(millisecondsFor([&] { window = std::make_unique<MainWindow>(); }));
        window.reset();
        QApplication::processEvents();
    }
    // Where the time goes: the two pages the window does not lay out itself.
    QStackedWidget host;
    for (int i = 0; i < runs; ++i) {
        std::unique_ptr<PCConfigPage> page;
        configPages.push_back(millisecondsFor([&] { page = std::make_unique<PCConfigPage>(&host); }));
        std::unique_ptr<ProcessWatcherWidget> watcher;
        watchers.push_back(millisecondsFor([&] { watcher = std::make_unique<ProcessWatcherWidget>(&host); }));
    }
    report("MainWindow, later", windows);
    report("  of which PCConfigPage", configPages);
    report("  of which ProcessWatcher", watchers);
    return 0;
}
