#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "messages.h"

class QIcon;
class QLabel;
class QUrl;
class QWidget;

// What the windows need of the window toolkit, in the terms the windows are written in.
namespace toolkit {

// Positions and sizes are in twips: 15 twips make one device-independent pixel, so the
// layout is the intended one at 96 dpi and Qt's high-DPI scaling keeps it on denser screens.
inline constexpr int kTwipsPerPixel = 15;
constexpr int Twips(int twips) {
    return twips / kTwipsPerPixel;
}
void Place(QWidget* widget, int left, int top, int width, int height);
// On Windows, lets a placed caption that does not fit widen into the free room on the side
// away from its alignment, then sets its letters closer, then its font smaller, until it
// fits whole; a caption that fits keeps its place and font. Elsewhere the faces SetUp picks
// fit every caption as drawn (the widget tests measure it), and measuring here would load
// the fonts before the first window can be mapped.
void FitCaption(QLabel* label);
void SetClientSize(QWidget* window, int width, int height);

#ifdef Q_OS_WIN
// Tahoma, and after it `fallbacks` where Tahoma is missing (a Wine without Windows' fonts).
// Where it is there it is named alone: every family a font names is looked up as its first
// text is laid out, and under Wine, where the fallbacks are the system's own faces, each
// look-up goes over their font files again.
QStringList TahomaOr(const QStringList& fallbacks);
#endif

// Font, style and the core's message box; no settings file and no session bus of the
// program's own. Called once at start by everything that shows the windows, before any
// window is built.
void SetUp();

// Qt's own texts in German: a dialog's buttons and labels, a text box's menu, the names a
// screen reader is given for actions. Loaded the first time something that shows them is
// made or a screen reader starts listening, not at start: the main window shows none of
// them, and they are some 116 KiB of a start's memory. Safe to call again.
void UseQtTexts();

// The program's only icon, 32 x 32 in 24-bit colour.
QIcon ProgramIcon();

// A modal message box with one OK button.
void ShowMessage(const QString& text, const QString& title, tag::MessageIcon icon);
// A question with Ja and Nein, Nein the default (Enter and Esc); true for Ja.
bool Ask(const QString& text, const QString& title);

// The file-open dialog: Qt's here, Windows' own on Windows. It remembers the folder of the
// last file chosen, for this run only; on Windows the first one opens in the user's music
// folder.
class CommonDialog {
public:
    void SetFilter(const QString& pattern) { filter_ = pattern; }
    // The chosen file's full path; nothing when the dialog is cancelled.
    std::optional<QString> ShowOpen(QWidget* parent);

private:
    QString filter_;
    QString folder_;
};

// Opens a fixed URL with the user's default handler; nothing is shown when that fails.
void OpenUrl(const QUrl& url);

enum class MousePointer { Default = 0, Hourglass = 11 };
void SetMousePointer(QWidget* window, MousePointer pointer);

}  // namespace toolkit
