// Linked into every test of this folder: a window that lives past its first
// 1.2 s starts the location and weather look-ups, and those must stay on the
// machine whichever test built the window.

#include "mainwindow_testkit.h"

#include <QCoreApplication>

namespace {

void keepLookupsOfflineAtStart()
{
    testkit::keepLookupsOffline();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepLookupsOfflineAtStart)
