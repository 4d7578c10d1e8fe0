// Shows the main window straight away, without the launch dialog and its
// start-up sequence, for looking at the shell by hand.

#include "effects/theme.h"
#include "shell/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    theme::prepareApplication();
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
