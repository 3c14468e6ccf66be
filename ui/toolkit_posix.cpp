#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProxyStyle>
#include <QSettings>
#include <QSize>
#include <QStyleFactory>

#include "toolkit.h"
#include "toolkit_platform.h"

namespace toolkit {

namespace {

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

}  // namespace

// Here every caption fits as drawn (toolkit.h).
void FitCaption(QLabel* /*label*/) {}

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
    UseQtTexts();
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

namespace platform {

void SetUpProcess() {
    UseAnnouncedSessionBusOnly();
}

QFont LayoutFont() {
    // The condensed DejaVu, which the package depends on: its widths keep every caption
    // whole, and the windows look the same on every machine. A Tahoma some other package
    // installed would be a face the captions were never measured in, and naming a family
    // that is missing costs a search through every fallback at each start.
    QFont font;
    font.setFamily(QStringLiteral("DejaVu Sans Condensed"));
    // Drawn as designed, unhinted, as Qt draws on every high-density screen: the captions
    // keep the widths they were measured in whatever hinting a desktop asks for (full
    // hinting rounds every letter's advance), and no hinting pass runs over each face
    // before the first paint.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QStyle* OwnStyle() {
    return new DropDownBelow;
}

}  // namespace platform

}  // namespace toolkit
