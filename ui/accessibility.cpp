#include "accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>

#include "controls.h"
#include "toolkit.h"

namespace toolkit {

namespace {

// Qt's search for the word, sentence or paragraph at an offset never returns when the offset
// is the end of the text: there the text asked for is that of the last character.
int EndClamped(int offset, int count, QAccessible::TextBoundaryType boundaryType) {
    if (offset < 0) {
        offset = count;  // -1: the end
    }
    const bool search = boundaryType == QAccessible::WordBoundary ||
                        boundaryType == QAccessible::SentenceBoundary ||
                        boundaryType == QAccessible::ParagraphBoundary;
    return search && count > 0 && offset == count ? count - 1 : offset;
}

// The part of a text from one offset to another; nothing for offsets outside it.
QString Slice(const QString& text, int startOffset, int endOffset) {
    if (startOffset < 0 || endOffset < startOffset || endOffset > text.size()) {
        return {};
    }
    return text.mid(startOffset, endOffset - startOffset);
}

// A window that is not a dialog. Qt describes a plain top-level widget as a client area (a
// "filler" to AT-SPI), which a screen reader takes for layout: it neither names the window
// as one nor reads its description when it appears.
class WindowInterface : public QAccessibleWidget {
public:
    explicit WindowInterface(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

// The link: a label that is reached by Tab and followed like a link.
class LinkInterface : public QAccessibleWidget {
public:
    explicit LinkInterface(Link* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && link()->accessibleName().isEmpty()) {
            return link()->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    // Following it first; moving the focus there, as for any control that takes it.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            link()->Follow();
        } else {
            QAccessibleWidget::doAction(actionName);
        }
    }

    QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

private:
    Link* link() const { return static_cast<Link*>(widget()); }
};

// A drop-down list that cannot be typed into. Qt names such a list after its current item on
// Linux and gives it no text, so a screen reader hears the genre as the list's name, or
// nothing once the list has a name of its own. Here the name is the list's (its accessible
// name or its caption) and the chosen item is its value and its text; the item is also the
// selected one of the list below it, as a screen reader finds it there too.
class ComboBoxInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboBoxInterface(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
        SelectCurrent(box);
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] { SelectCurrent(box); });
        // Qt reports a new value of the list as such; the text it now reads is reported too,
        // for screen readers that follow the text of the focused control.
        QObject::connect(box, &QComboBox::currentTextChanged, box,
                         [box, shown = box->currentText()](const QString& text) mutable {
                             QAccessibleTextUpdateEvent event(box, 0, shown, text);
                             QAccessible::updateAccessibility(&event);
                             shown = text;
                         });
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return box()->currentText();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.hasPopup = true;
        s.expanded = box()->view()->isVisible();
        return s;
    }

    // The list of items, as Qt's own interface has it.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override {
        if (actionName != showMenuAction() && actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
        } else if (box()->view()->isVisible()) {
            box()->hidePopup();
        } else {
            box()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

    // The text: the chosen item, read-only, with no caret or selection of its own.
    QString text(int startOffset, int endOffset) const override {
        return Slice(box()->currentText(), startOffset, endOffset);
    }
    int characterCount() const override { return static_cast<int>(box()->currentText().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        return QAccessibleTextInterface::textAtOffset(
            EndClamped(offset, characterCount(), boundaryType), boundaryType, startOffset,
            endOffset);
    }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    void selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    QRect characterRect(int /*offset*/) const override { return {}; }
    int offsetAtPoint(const QPoint& /*point*/) const override { return -1; }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    // The list's selection follows the chosen item also while the list is closed; Qt moves it
    // only as the list opens.
    static void SelectCurrent(QComboBox* box) {
        QItemSelectionModel* selection = box->view()->selectionModel();
        if (!selection) {
            return;
        }
        const QModelIndex current =
            box->model()->index(box->currentIndex(), box->modelColumn(), box->rootModelIndex());
        // Also made current, as the list's own search for a typed letter makes it: a screen
        // reader follows the current item of the list and speaks it, while the list's selection
        // or the box's text changing are not spoken. The keyboard focus stays on the box.
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    }
};

// A text box. Qt's own interface reports each character as a run of text attributes of its
// own, empty ((3,3) at offset 3); a screen reader that reads a line up to the end of its last
// run then speaks the value without its last character. Here the whole text is one run, as
// it is drawn. Everything else is what the line edit itself offers.
class TextBoxInterface : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface {
public:
    explicit TextBoxInterface(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return box()->text();
        }
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value) {
            replaceText(0, characterCount(), text);
        } else {
            QAccessibleWidget::setText(t, text);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = box()->isReadOnly();
        s.editable = !box()->isReadOnly();
        s.selectableText = true;
        return s;
    }

    QString text(int startOffset, int endOffset) const override {
        return Slice(box()->text(), startOffset, endOffset);
    }
    int characterCount() const override { return static_cast<int>(box()->text().size()); }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
        if (selectionIndex == 0 && box()->hasSelectedText()) {
            *startOffset = box()->selectionStart();
            *endOffset = box()->selectionEnd();
        }
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            box()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0 && InRange(startOffset, endOffset)) {
            box()->setSelection(startOffset, endOffset - startOffset);
        }
    }

    // Where the character is drawn, from where Qt draws the cursor and the advances of the
    // text between the two.
    QRect characterRect(int offset) const override {
        const QString value = box()->text();
        if (offset < 0 || offset >= value.size()) {
            return {};
        }
        const QFontMetrics metrics(box()->font());
        const QRect cursor = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = cursor.center().x() + metrics.horizontalAdvance(value.left(offset)) -
                      metrics.horizontalAdvance(value.left(box()->cursorPosition()));
        const QRect rect(x, cursor.top(), metrics.horizontalAdvance(value.mid(offset, 1)),
                         cursor.height());
        return QRect(box()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = box()->mapFromGlobal(point);
        return box()->rect().contains(local) ? box()->cursorPositionAt(local) : -1;
    }
    // A box of at most 30 characters shows its text whole.
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}

    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        if (offset < 0 || offset > characterCount()) {
            *startOffset = -1;
            *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        return QAccessibleTextInterface::textAtOffset(
            EndClamped(offset, characterCount(), boundaryType), boundaryType, startOffset,
            endOffset);
    }

    // Edits go through the box's own insertion, so that its typing limit holds for them too.
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        if (box()->isReadOnly() || !InRange(startOffset, endOffset)) {
            return;
        }
        box()->setSelection(startOffset, endOffset - startOffset);
        box()->insert(text);
    }

private:
    QLineEdit* box() const { return static_cast<QLineEdit*>(widget()); }

    bool InRange(int startOffset, int endOffset) const {
        return startOffset >= 0 && startOffset <= endOffset && endOffset <= characterCount();
    }
};

// Where a window's announcements appear: a child of no size that is shown for each one, as a
// notification whose name is the text. A screen reader speaks a notification as it appears;
// Qt tells it of nothing else that could carry a text (a changed name or description reaches
// it without the text).
class Announcement : public QWidget {
    Q_OBJECT
public:
    explicit Announcement(QWidget* window) : QWidget(window) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
        hide();
    }
};

class AnnouncementInterface : public QAccessibleWidget {
public:
    explicit AnnouncementInterface(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Notification) {}
};

QAccessibleInterface* Interface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    if (className == QLatin1String("toolkit::Link")) {
        return new LinkInterface(static_cast<Link*>(widget));
    }
    if (className == QLatin1String(Announcement::staticMetaObject.className())) {
        return new AnnouncementInterface(widget);
    }
    if (className == QLatin1String("toolkit::TextBox")) {
        return new TextBoxInterface(static_cast<QLineEdit*>(widget));
    }
    if (className == QLatin1String("QComboBox")) {
        auto* box = static_cast<QComboBox*>(widget);
        // A list that can be typed into is a text box with a list: Qt's own describes it.
        return box->isEditable() ? nullptr : new ComboBoxInterface(box);
    }
    // Reached only for a class Qt has no interface of its own for: a window made from a plain
    // widget (a dialog is a QDialog before it is a QWidget).
    if (className == QLatin1String("QWidget") && widget->isWindow() &&
        !qobject_cast<QDialog*>(widget) && widget->windowType() == Qt::Window) {
        return new WindowInterface(widget);
    }
    return nullptr;
}

class QtTextsForScreenReaders : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        if (active) {
            UseQtTexts();
        }
    }
};

}  // namespace

void SetUpAccessibility() {
    QAccessible::installFactory(&Interface);
    // Qt names a control's actions for a screen reader in the language of its texts.
    static QtTextsForScreenReaders observer;
    QAccessible::installActivationObserver(&observer);
    if (QAccessible::isActive()) {
        UseQtTexts();
    }
}

void Announce(QWidget* window, const QString& text) {
    auto* announcement = window->findChild<Announcement*>(QString(), Qt::FindDirectChildrenOnly);
    if (!announcement) {
        announcement = new Announcement(window);
    }
    announcement->hide();
    announcement->setAccessibleName(text);
    announcement->show();
}

}  // namespace toolkit

#include "accessibility.moc"
