#include "app/launchscreen.h"
#include "shell/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    return runLaunch([] { return std::make_unique<MainWindow>(); });
}
