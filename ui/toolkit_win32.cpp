#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QRect>
#include <QWidget>

#include "toolkit.h"
#include "toolkit_platform.h"

namespace toolkit {

namespace {

// How far a caption may widen on the side away from its alignment without coming
// nearer than a small gap to a control beside it on the same line, or nearer than the
// layout's margin to the window's edge. Controls are created left to right, so the ones
// beside a label exist by the time it is placed.
int RoomBeside(const QLabel* label) {
    const QWidget* window = label->parentWidget();
    const QRect place = label->geometry();
    const bool toLeft = label->alignment().testFlag(Qt::AlignRight);
    int limit = toLeft ? Twips(120) : window->width() - Twips(120);
    for (const QWidget* other : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect there = other->geometry();
        if (other == label || there.bottom() < place.top() || there.top() > place.bottom()) {
            continue;
        }
        if (toLeft && there.right() < place.left()) {
            limit = std::max(limit, there.right() + 1 + Twips(60));
        } else if (!toLeft && there.left() > place.right()) {
            limit = std::min(limit, there.left() - Twips(60));
        }
    }
    return std::max(0, toLeft ? place.left() - limit : limit - (place.right() + 1));
}

// The user's own music folder, where the first dialog of a run opens: left to itself,
// Windows' dialog would open in the working folder, the program's own folder when it is
// started from the Start menu.
std::wstring MusicFolder() {
    std::wstring folder;
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Music, KF_FLAG_DEFAULT, nullptr, &path))) {
        folder = path;
    }
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

void FitCaption(QLabel* label) {
    // An access key's "&" takes no room.
    const int flags = (label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine) |
                      Qt::TextShowMnemonic | static_cast<int>(label->alignment());
    // Whether the caption fits its place, widened by so many pixels.
    const auto fits = [&](const QFont& font, int wider) {
        QRect box = label->contentsRect();
        box.setWidth(box.width() + wider);
        const QRect needed = QFontMetrics(font).boundingRect(box, flags, label->text());
        return needed.width() <= box.width() && needed.height() <= box.height();
    };
    QFont font = label->font();
    // Windows draws Tahoma a little wider than the layout was drawn for. A caption first
    // takes room beside it, on the side away from its alignment, where the layout leaves
    // some: as little as it needs, so that its lines break as drawn, and with its letters
    // as they are.
    if (!fits(font, 0)) {
        int enough = RoomBeside(label);
        if (fits(font, enough)) {
            for (int tooLittle = 0; enough - tooLittle > 1;) {
                const int middle = (tooLittle + enough) / 2;
                (fits(font, middle) ? enough : tooLittle) = middle;
            }
        }
        QRect place = label->geometry();
        if (label->alignment().testFlag(Qt::AlignRight)) {
            place.setLeft(place.left() - enough);
        } else {
            place.setRight(place.right() + enough);
        }
        label->setGeometry(place);
    }
    // Only then do the letters move closer, a tenth of a pixel at a time, and only then
    // does the size shrink.
    for (int tenths = 1; !fits(font, 0) && tenths <= 6; ++tenths) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, -tenths / 10.0);
    }
    while (!fits(font, 0) && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    if (font != label->font()) {
        label->setFont(font);
    }
}

// Windows' own open dialog, the one Windows programs show. Qt's would keep its history and
// last folder in the registry key every Qt program shares.
std::optional<QString> CommonDialog::ShowOpen(QWidget* parent) {
    const std::wstring pattern = filter_.toStdWString();
    const std::wstring filter = pattern + L'\0' + pattern + L'\0';
    const std::wstring folder =
        folder_.isEmpty() ? MusicFolder() : QDir::toNativeSeparators(folder_).toStdWString();
    std::wstring file(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = parent ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                   OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    if (!GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    const QString path = QString::fromWCharArray(file.c_str());
    folder_ = QFileInfo(path).absolutePath();
    return path;
}

QStringList TahomaOr(const QStringList& fallbacks) {
    static const bool present = QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
    return present ? QStringList{QStringLiteral("Tahoma")}
                   : QStringList{QStringLiteral("Tahoma")} + fallbacks;
}

namespace platform {

void SetUpProcess() {
    // Held until the program ends, in every session: the installer and the uninstaller look
    // for it, so that they do not replace or remove the files of a running program.
    CreateMutexW(nullptr, FALSE, L"Global\\Tolvaren.Running");
}

QFont LayoutFont() {
    QFont font;
    font.setFamilies(TahomaOr({QStringLiteral("DejaVu Sans Condensed")}));
    return font;
}

// Windows' own look, as Qt picks it.
QStyle* OwnStyle() {
    return nullptr;
}

}  // namespace platform

}  // namespace toolkit
