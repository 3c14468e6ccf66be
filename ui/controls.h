#pragma once

#include <string_view>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class QKeyEvent;

// The controls the windows are built from, with the events the windows handle.
namespace toolkit {

// Whether a key press is Alt with a character, which reaches a control only when no enabled
// control has that access key. On Windows such a key types nothing; Qt's boxes and lists
// would take its character as typed. AltGr, which types characters ('@', '€', '{' on a German
// keyboard), is not Alt here: Windows sends it as Ctrl and Alt, X11 without Alt or with the
// group switch.
bool IsUntakenAccessKey(const QKeyEvent* event);

// A text box. A text given to it is held only up to its first NUL character, the way the
// tag's fixed texts are shown. The maximum length limits typing and pasting, not the
// program: a text the program sets may be longer.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    TextBox(QWidget* parent, int maxLength);

    void SetText(const QString& text);
    void SetText(std::u16string_view text);
    void SetMaxLength(int maxLength);

signals:
    void Change();  // whenever the text changes, also when the program sets it
    // Focus gained or lost within the window; switching to another window raises neither.
    void GotFocus();
    void LostFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool hasFocus_ = false;
};

// A label whose caption is plain text (a file name is never read as markup) and that
// reports a click.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, const QString& caption);

signals:
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A label that is a link: reached by Tab, followed by a click, Enter or Space, and drawn with
// a dotted frame around its text while it has the focus. A click leaves the focus where it
// was, as it does on the label it looks like.
class Link : public Label {
    Q_OBJECT
public:
    Link(QWidget* parent, const QString& caption);

    void Follow();  // reports a click, as the link's action does for a screen reader
    // Draws the caption twice, a pixel apart: bold from the font's regular face, so that no
    // second font file is opened for one line of text.
    void SetOverstruck(bool overstruck);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool overstruck_ = false;
};

// A button that, while it has the focus, shows a dotted frame inside its edge: Fusion draws a
// focused button as it draws the window's default one, so a focused OK would look as it does
// while another control has the focus. Windows' own style marks the focus itself.
class Button : public QPushButton {
    Q_OBJECT
public:
    Button(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace toolkit
