#pragma once

// The program's file-open dialog as the tests answer it. Here it is Qt's dialog; on Windows
// it is Windows' own (GetOpenFileNameW), a system window with no Qt widget in it, reached
// through the messages the system's dialog understands. Either way a name is put into the
// dialog's name box and Open pressed, as a user does.

#include <optional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTest>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the dialog's header needs its types.
#include <commdlg.h>
#include <dlgs.h>
#endif

namespace filedialog {

class Dialog {
public:
#ifdef Q_OS_WIN
    explicit Dialog(HWND window) : window_(window) {}

    // The entries of its file-type list.
    QStringList filters() const {
        QStringList names;
        const HWND types = GetDlgItem(window_, cmb1);
        const LRESULT count = SendMessageW(types, CB_GETCOUNT, 0, 0);  // CB_ERR is -1
        for (WPARAM i = 0; count > 0 && i < static_cast<WPARAM>(count); ++i) {
            const auto length =
                static_cast<std::size_t>(SendMessageW(types, CB_GETLBTEXTLEN, i, 0));
            std::wstring name(length + 1, L'\0');
            SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name.data()));
            names << QString::fromWCharArray(name.c_str());
        }
        return names;
    }
    // The folder it shows.
    QString folder() const {
        wchar_t path[MAX_PATH] = {};
        SendMessageW(window_, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
        return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(path)))
            .absoluteFilePath();
    }
    void choose(const QString& name) const {
        // The name box is a combo box (cmb13) since Windows 2000, a plain box (edt1) before.
        const std::wstring text = QDir::toNativeSeparators(name).toStdWString();
        if (!SetDlgItemTextW(window_, cmb13, text.c_str())) {
            SetDlgItemTextW(window_, edt1, text.c_str());
        }
        Press(IDOK);
    }
    void cancel() const {
        Press(IDCANCEL);
    }

private:
    // Posted, not sent: the dialog acts on it in its own loop, after this poll has returned.
    void Press(int button) const {
        PostMessageW(window_, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window_, button)));
    }

    HWND window_;
#else
    explicit Dialog(QFileDialog* dialog) : dialog_(dialog) {}

    QStringList filters() const {
        return dialog_->nameFilters();
    }
    QString folder() const {
        return dialog_->directory().absolutePath();
    }
    void choose(const QString& name) const {
        auto* box = dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        box->setText(name);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void cancel() const {
        dialog_->reject();
    }

private:
    QFileDialog* dialog_;
#endif
};

#ifdef Q_OS_WIN
namespace detail {
inline BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    wchar_t name[8] = {};
    if (IsWindowVisible(window) && GetClassNameW(window, name, 8) > 0 &&
        wcscmp(name, L"#32770") == 0 && GetDlgItem(window, IDOK) != nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}
}  // namespace detail
#endif

// The file-open dialog, if one is on screen. Its loop runs this program's timers, so a
// timer can poll for it.
inline std::optional<Dialog> Showing() {
#ifdef Q_OS_WIN
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), detail::FindDialog, reinterpret_cast<LPARAM>(&found));
    if (found != nullptr) {
        return Dialog(found);
    }
#else
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        return Dialog(dialog);
    }
#endif
    return std::nullopt;
}

}  // namespace filedialog
