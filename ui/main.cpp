#include <QApplication>

#include "desktopcheck.h"
#include "frmmain.h"
#include "toolkit.h"

#ifdef _WIN32
#include <windows.h>
#endif

// The program reads no command line: Qt is given the program's name only.
int main(int /*argc*/, char** argv) {
#ifdef _WIN32
    // DLLs that Qt and its plugins load by name come from the program's folder and Windows'
    // own, never from the working folder or PATH, where anyone may have put one of that name.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    SetDllDirectoryW(L"");
#endif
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
