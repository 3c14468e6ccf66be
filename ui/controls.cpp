#include "controls.h"

#include <algorithm>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionButton>
#include <QValidator>

#include "toolkit.h"

namespace toolkit {

namespace {

// Characters as the tag counts them: a character beyond the 16-bit range is one.
qsizetype Characters(QStringView text) {
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}

// The first n characters of text, never half of one.
QStringView FirstCharacters(QStringView text, qsizetype n) {
    qsizetype end = 0;
    for (; n > 0 && end < text.size(); --n) {
        end +=
            end + 1 < text.size() && text[end].isHighSurrogate() && text[end + 1].isLowSurrogate()
                ? 2
                : 1;
    }
    return text.first(end);
}

// Keeps the text within the limit: typing past it is refused, and of a pasted text only as
// much is inserted as fits. An edit that keeps a longer text (one the program set) from
// growing is allowed, so it can still be shortened.
class TypingLimit : public QValidator {
public:
    TypingLimit(QLineEdit* box, int maxLength)
        : QValidator(box), max_(maxLength), held_(box->text()) {
        // The box has its new text before it asks; remember the text it held before.
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { held_ = text; });
    }

    State validate(QString& input, int& pos) const override {
        const qsizetype allowed = std::max(max_, Characters(held_));
        const qsizetype excess = Characters(input) - allowed;
        if (excess <= 0) {
            return Acceptable;
        }
        // What this edit inserted lies between what it kept of the old text's start and end.
        qsizetype start = 0;
        while (start < input.size() && start < held_.size() && input[start] == held_[start]) {
            ++start;
        }
        qsizetype end = 0;
        while (end < input.size() - start && end < held_.size() - start &&
               input[input.size() - 1 - end] == held_[held_.size() - 1 - end]) {
            ++end;
        }
        const QStringView inserted = QStringView(input).sliced(start, input.size() - start - end);
        const qsizetype keep = Characters(inserted) - excess;
        if (keep <= 0) {
            return Invalid;
        }
        const QString fitted =
            input.left(start) + FirstCharacters(inserted, keep).toString() + input.right(end);
        pos = static_cast<int>(fitted.size() - end);
        input = fitted;
        return Acceptable;
    }

private:
    qsizetype max_;
    QString held_;
};

// The dotted frame a control that has the focus shows, in its text's colour: every other
// pixel, as Windows draws one. Drawn as points rather than with a dotted pen, whose dash
// stroker is Qt code that nothing else in a window runs at start (some 0.1 MiB of memory).
void DrawFocusFrame(QWidget* widget, const QRect& frame, const QColor& color) {
    QPolygon dots;
    for (int x = frame.left(); x <= frame.right(); x += 2) {
        dots << QPoint(x, frame.top()) << QPoint(x, frame.bottom());
    }
    for (int y = frame.top() + 2; y < frame.bottom(); y += 2) {
        dots << QPoint(frame.left(), y) << QPoint(frame.right(), y);
    }
    QPainter painter(widget);
    painter.setPen(color);
    painter.drawPoints(dots);
}

}  // namespace

bool IsUntakenAccessKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QString text = event->text();
    return modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
           !modifiers.testFlag(Qt::GroupSwitchModifier) && !text.isEmpty() &&
           text.front().isPrint();
}

TextBox::TextBox(QWidget* parent, int maxLength) : QLineEdit(parent) {
    // Its menu's entries.
    UseQtTexts();
    SetMaxLength(maxLength);
    connect(this, &QLineEdit::textChanged, this, &TextBox::Change);
}

void TextBox::SetText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    // The limit is for the user's typing: the program's own text is held whole.
    const QValidator* limit = validator();
    setValidator(nullptr);
    setText(nul < 0 ? text : text.left(nul));
    setValidator(limit);
}

void TextBox::SetMaxLength(int maxLength) {
    const QValidator* old = validator();
    setValidator(new TypingLimit(this, maxLength));
    delete old;
    // What a screen reader says after the box's caption and text. QLineEdit's own limit would
    // cut a text the program sets, so Qt has no limit of the box's to tell; and Qt's AT-SPI
    // bridge passes no attribute of its own on to a screen reader.
    setAccessibleDescription(QStringLiteral("höchstens %1 Zeichen").arg(maxLength));
}

void TextBox::SetText(std::u16string_view text) {
    SetText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

void TextBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!hasFocus_) {
        hasFocus_ = true;
        emit GotFocus();
    }
}

void TextBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The box stays the window's focus while another window or a popup is in front.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        return;
    }
    if (hasFocus_) {
        hasFocus_ = false;
        emit LostFocus();
    }
}

void TextBox::keyPressEvent(QKeyEvent* event) {
    if (IsUntakenAccessKey(event)) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

Label::Label(QWidget* parent, const QString& caption) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(caption);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit Click();
    }
}

Link::Link(QWidget* parent, const QString& caption) : Label(parent, caption) {
    setFocusPolicy(Qt::TabFocus);
}

void Link::Follow() {
    emit Click();
}

void Link::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                  event->key() == Qt::Key_Space)) {
        if (!event->isAutoRepeat()) {
            Follow();
        }
        return;
    }
    Label::keyPressEvent(event);
}

void Link::SetOverstruck(bool overstruck) {
    overstruck_ = overstruck;
    update();
}

void Link::paintEvent(QPaintEvent* event) {
    if (overstruck_) {
        QPainter painter(this);
        for (const int shift : {0, 1}) {
            style()->drawItemText(&painter, contentsRect().translated(shift, 0),
                                  static_cast<int>(alignment().toInt()), palette(), isEnabled(),
                                  text(), foregroundRole());
        }
    } else {
        Label::paintEvent(event);
    }
    if (!hasFocus()) {
        return;
    }
    // Around the label, whose text fills it: a link's focus, not a button's.
    DrawFocusFrame(this, rect().adjusted(0, 0, -1, -1), palette().color(foregroundRole()));
}

void Button::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
#ifndef Q_OS_WIN
    if (!hasFocus()) {
        return;
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    DrawFocusFrame(this,
                   style()
                       ->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this)
                       .adjusted(0, 0, -1, -1),
                   palette().color(QPalette::ButtonText));
#endif
}

}  // namespace toolkit
