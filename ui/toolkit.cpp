#include "toolkit.h"

#include <algorithm>
#include <csignal>
#include <string>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QProxyStyle>
#include <QResource>
#include <QSettings>
#include <QSize>
#include <QSpacerItem>
#include <QStyleFactory>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

#include "accessibility.h"
#include "messages.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#endif

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace toolkit {

namespace {

// Room a title bar takes beside its text: the icon and the frame's buttons.
constexpr int kTitleBarButtons = 120;

#ifndef Q_OS_WIN
// Fusion, whose frames are thin enough for 19-pixel text boxes on every desktop, with its
// drop-down lists opening below the box a few rows long instead of over the whole screen.
class DropDownBelow : public QProxyStyle {
public:
    DropDownBelow() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Whether the session has a bus that the D-Bus library finds by itself: one named in the
// environment, or the user's bus socket in the runtime folder (it must be the user's own).
bool SessionBusAnnounced() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat socket {};
    return !runtime.isEmpty() && ::stat((runtime + "/bus").constData(), &socket) == 0 &&
           S_ISSOCK(socket.st_mode) && socket.st_uid == ::getuid();
}

// Qt's accessibility bridge asks for the session bus as the first window is built. Where no
// session has announced one, the D-Bus library would start a bus of its own through
// dbus-launch, which stays running and records its address in ~/.dbus. Instead, Qt's one
// attempt at the session bus is made here, at an address that names no bus, and fails; Qt
// keeps that connection for the whole run and does not try again. The environment is put
// back as it was, so a program started from here (the link's handler) finds what the
// session gave.
void UseAnnouncedSessionBusOnly() {
    if (SessionBusAnnounced()) {
        return;
    }
    const char* const name = "DBUS_SESSION_BUS_ADDRESS";
    const bool wasSet = qEnvironmentVariableIsSet(name);
    const QByteArray was = qgetenv(name);
    // A kind of address the library does not know: it fails at once, starting nothing.
    qputenv(name, "disabled:");
    QDBusConnection::sessionBus();
    if (wasSet) {
        qputenv(name, was);
    } else {
        qunsetenv(name);
    }
}
#endif

}  // namespace

void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
}

#ifdef Q_OS_WIN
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

}  // namespace
#endif

void FitCaption([[maybe_unused]] QLabel* label) {
#ifdef Q_OS_WIN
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
#endif
}

#ifdef Q_OS_WIN
QStringList TahomaOr(const QStringList& fallbacks) {
    static const bool present = QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
    return present ? QStringList{QStringLiteral("Tahoma")}
                   : QStringList{QStringLiteral("Tahoma")} + fallbacks;
}
#endif

void SetClientSize(QWidget* window, int width, int height) {
    window->resize(Twips(width), Twips(height));
}

void SetUp() {
#ifdef SIGXFSZ
    // Past a file-size limit a write must fail, so that the save is undone and reported;
    // by default the signal would end the program halfway through the write.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifndef Q_OS_WIN
    UseAnnouncedSessionBusOnly();
#endif
    SetUpAccessibility();
#ifdef Q_OS_WIN
    // Held until the program ends, in every session: the installer and the uninstaller look
    // for it, so that they do not replace or remove the files of a running program.
    CreateMutexW(nullptr, FALSE, L"Global\\Tolvaren.Running");
#endif

    // The layout was drawn for Tahoma at 8 points.
    QFont font;
#ifdef Q_OS_WIN
    font.setFamilies(TahomaOr({QStringLiteral("DejaVu Sans Condensed")}));
#else
    // Elsewhere the condensed DejaVu, which the package depends on: its widths keep every
    // caption whole, and the windows look the same on every machine. A Tahoma some other
    // package installed would be a face the captions were never measured in, and naming a
    // family that is missing costs a search through every fallback at each start.
    font.setFamily(QStringLiteral("DejaVu Sans Condensed"));
    // Drawn as designed, unhinted, as Qt draws on every high-density screen: the captions
    // keep the widths they were measured in whatever hinting a desktop asks for (full
    // hinting rounds every letter's advance), and no hinting pass runs over each face
    // before the first paint.
    font.setHintingPreference(QFont::PreferNoHinting);
#endif
    font.setPointSize(8);
    QApplication::setFont(font);
#ifndef Q_OS_WIN
    QApplication::setStyle(new DropDownBelow);
#endif

    // The dialogs' own buttons and labels in German, like the rest of the program.
    static QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&translator);
    }

    tag::SetMessageFunction(
        [](const std::string& text, const std::string& title, tag::MessageIcon icon) {
            ShowMessage(QString::fromStdString(text), QString::fromStdString(title), icon);
        });
}

QIcon ProgramIcon() {
    // icon.png's pixels as they are, row by row in 24-bit colour (resources/icon.rgb, stored
    // uncompressed): nothing to decode, so that no image reader and no PNG library is loaded
    // at start for 3 KiB of pixels. Made once: the editor sets it at every load. The image,
    // unlike a pixmap, may outlive the application object.
    static const QImage image = [] {
        static const QByteArray pixels = QResource(QStringLiteral(":/icon.rgb")).uncompressedData();
        constexpr int kSide = 32;
        if (pixels.size() != kSide * kSide * 3) {
            return QImage();
        }
        return QImage(reinterpret_cast<const uchar*>(pixels.constData()), kSide, kSide, kSide * 3,
                      QImage::Format_RGB888);
    }();
    return QIcon(QPixmap::fromImage(image));
}

void ShowMessage(const QString& text, const QString& title, tag::MessageIcon icon) {
    QMessageBox box(
        icon == tag::MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Critical, title,
        text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // A box sized for a short text would cut its title off: room for the whole title in a
    // title bar's larger bold font, beside the frame's buttons.
    QFont titleFont = box.font();
    titleFont.setPointSizeF(std::max(titleFont.pointSizeF(), 11.0));
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarButtons;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

#ifdef Q_OS_WIN
namespace {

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
#else
std::optional<QString> CommonDialog::ShowOpen(QWidget* parent) {
    // The program keeps nothing across runs. Qt's file dialog keeps its history and last
    // folder in a settings file that every Qt program shares; below a name that can never
    // be a folder there is nothing to read, and nothing can be written. Set as the dialog is
    // first needed, so that a start that opens none does not load Qt's settings code.
    [[maybe_unused]] static const bool settingsNowhere = [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
                QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
            }
        }
        return true;
    }();
    QFileDialog dialog(parent, QString(), folder_, filter_);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog opens so small at 8 points that its size, type and date columns are
    // cut; give it room and let those columns fit their texts. A native dialog has no such
    // children and is left as it is.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 460)));
    for (QHeaderView* header : dialog.findChildren<QHeaderView*>()) {
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().constFirst();
    folder_ = QFileInfo(path).absolutePath();
    return path;
}
#endif

void OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void SetMousePointer(QWidget* window, MousePointer pointer) {
    if (pointer == MousePointer::Hourglass) {
        window->setCursor(Qt::WaitCursor);
    } else {
        window->unsetCursor();
    }
}

}  // namespace toolkit
