#pragma once

// What screen readers are told about the windows (AT-SPI on Linux, UI Automation on Windows)
// where Qt's own description of a control falls short.
namespace toolkit {

// Installs the program's accessible interfaces; before the first window is built.
void SetUpAccessibility();

}  // namespace toolkit
