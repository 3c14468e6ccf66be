#pragma once

// Without a display to open, Qt ends the program with abort() and an English text of
// several lines. Between these two calls, around the construction of the QApplication, a
// toolkit that cannot start ends the program with one German line on stderr, naming the
// variables it looked at, and exit code 1. The toolkit's messages of a start that works
// are passed on unchanged once it has worked. On Windows both do nothing: there is always
// a desktop, and a program without a console has no stderr for a line.
namespace toolkit {

void WatchDesktopStart();
void DesktopStarted();

}  // namespace toolkit
