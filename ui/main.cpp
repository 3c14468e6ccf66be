#include <QApplication>

#include "desktopcheck.h"
#include "frmmain.h"
#include "toolkit.h"

// The program reads no command line: Qt is given the program's name only.
int main(int /*argc*/, char** argv) {
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    toolkit::WatchDesktopStart();
    QApplication app(qtArgc, qtArgv);
    toolkit::DesktopStarted();
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvaren"));
    toolkit::SetUp();

    frmMain window;
    window.show();
    return QApplication::exec();
}
