#pragma once

// The tag editor opened on a file the way the main window opens it, with its controls
// found by their names.

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "controls.h"
#include "frmtagedit.h"
#include "modulvask.h"

// The editor's own indices of its text boxes and buttons.
using enum frmTagEdit::Field;
using enum frmTagEdit::Button;

class Editor {
public:
    explicit Editor(const QString& path) {
        modUlvask::CurrentFile = path.toStdU16String();
        window_ = std::make_unique<frmTagEdit>(nullptr);
        window_->show();
        active_ = QTest::qWaitForWindowActive(window_.get());
    }

    bool active() const { return active_; }
    frmTagEdit* window() const { return window_.get(); }
    toolkit::TextBox* text(int index) const {
        return window_->findChild<toolkit::TextBox*>(QStringLiteral("Text1_%1").arg(index));
    }
    QPushButton* button(int index) const {
        return window_->findChild<QPushButton*>(QStringLiteral("Command1_%1").arg(index));
    }
    QComboBox* genre() const { return window_->findChild<QComboBox*>(QStringLiteral("Combo1")); }
    QString fileLabel() const {
        return window_->findChild<QLabel*>(QStringLiteral("Label2"))->text();
    }
    QWidget* focus() const { return QApplication::focusWidget(); }

    // Replaces a box's text the way a user does: select all, type over it.
    void type(int index, const QString& text) const {
        toolkit::TextBox* box = this->text(index);
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Delete);
        } else {
            QTest::keyClicks(box, text);
        }
    }
    void click(int index) const { QTest::mouseClick(button(index), Qt::LeftButton); }

private:
    std::unique_ptr<frmTagEdit> window_;
    bool active_ = false;
};
