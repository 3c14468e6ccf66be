#pragma once

// Without a display to open, Qt ends the program with abort() and an English text of
// several lines. Between these two calls, around the construction of the QApplication, a
// toolkit that cannot start ends the program with one German line on stderr, naming the
// variables it looked at, and exit code 1. The toolkit's messages of a start that works
// are passed on unchanged once it has worked.
namespace toolkit {

void WatchDesktopStart();
void DesktopStarted();

}  // namespace toolkit
