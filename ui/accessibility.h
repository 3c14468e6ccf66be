#pragma once

class QString;
class QWidget;

// What screen readers are told about the windows (AT-SPI on Linux, UI Automation on Windows)
// where Qt's own description of a control falls short.
namespace toolkit {

// Installs the program's accessible interfaces; before the first window is built.
void SetUpAccessibility();

// Has a screen reader say `text` now, as a notification of the window's: for what a sighted
// user sees change in the window (or stay as it was) without the focus moving. Nothing is
// drawn.
void Announce(QWidget* window, const QString& text);

}  // namespace toolkit
