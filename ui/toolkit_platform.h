#pragma once

#include <QFont>

class QStyle;

// What toolkit::SetUp does differently on each platform (toolkit_posix.cpp,
// toolkit_win32.cpp), beside the platform's own FitCaption and CommonDialog::ShowOpen.
namespace toolkit::platform {

// Before anything else of Qt's is set up: what the program keeps of the session (no
// settings file, no session bus of its own) or announces to it (that it runs).
void SetUpProcess();

// The face the layout is drawn in, without its size.
QFont LayoutFont();

// The style the windows are drawn in, or nothing for Qt's own choice.
QStyle* OwnStyle();

}  // namespace toolkit::platform
