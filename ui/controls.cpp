#include "controls.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QValidator>

namespace toolkit {

namespace {

// Refuses an edit that would make the text longer than the limit. An edit that keeps a
// longer text (one the program set) from growing is allowed, so it can still be shortened.
class TypingLimit : public QValidator {
public:
    TypingLimit(QLineEdit* box, int maxLength) : QValidator(box), max_(maxLength) {
        // The box has its new text before it asks; remember the length it held before.
        connect(box, &QLineEdit::textChanged, this,
                [this](const QString& text) { held_ = text.size(); });
    }

    State validate(QString& input, int& /*pos*/) const override {
        return input.size() <= max_ || input.size() <= held_ ? Acceptable : Invalid;
    }

private:
    qsizetype max_;
    qsizetype held_ = 0;
};

}  // namespace

TextBox::TextBox(QWidget* parent, int maxLength) : QLineEdit(parent) {
    setValidator(new TypingLimit(this, maxLength));
    connect(this, &QLineEdit::textChanged, this, &TextBox::Change);
}

void TextBox::SetText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    setText(nul < 0 ? text : text.left(nul));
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

}  // namespace toolkit
