#include "frmtagedit.h"

#include <exception>

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QStringList>

#include "accessibility.h"
#include "controls.h"
#include "conversions.h"
#include "genres.h"
#include "modulvask.h"
#include "toolkit.h"

using toolkit::Place;

namespace {

std::u16string TextOf(const toolkit::TextBox* box) {
    return box->text().toStdU16String();
}

// What a screen reader says when OK or Umbenennen is refused; a sighted user sees the window
// stay as it was.
QString RenameRefused(const std::exception& failure) {
    const QString reason = QString::fromUtf8(failure.what());
    return reason.isEmpty() ? QStringLiteral("Nicht umbenannt")
                            : QStringLiteral("Nicht umbenannt: ") + reason;
}

// A title bar without a control box. On Windows the frame is a fixed dialog frame: there a
// resizable one showed a grey field beside the fixed controls or hid the buttons.
constexpr Qt::WindowFlags kFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
#ifdef Q_OS_WIN
                                   | Qt::MSWindowsFixedSizeDialogHint
#endif
    ;

}  // namespace

frmTagEdit::frmTagEdit(QWidget* parent) : QDialog(parent, kFrame) {
    BuildControls();
    Form_Load();
}

void frmTagEdit::BuildControls() {
    setWindowTitle(QStringLiteral("MP3 TAG-Editor"));
    // The controls keep their places whatever the frame's size; on Windows the size is fixed.
    toolkit::SetClientSize(this, 5535, 3120);
#ifdef Q_OS_WIN
    setFixedSize(size());
#endif
    BuildFields();
    BuildButtons();
    SetKeyboard();
    ConnectEvents();
}

void frmTagEdit::BuildFields() {
    const auto label = [this](std::size_t index, const QString& caption, int left, int top,
                              int width) {
        Label1[index] = new toolkit::Label(this, caption);
        Label1[index]->setObjectName(QStringLiteral("Label1_%1").arg(index));
        Label1[index]->setAlignment(Qt::AlignRight | Qt::AlignTop);
        Place(Label1[index], left, top, width, 255);
        toolkit::FitCaption(Label1[index]);
    };
    const auto textBox = [this](std::size_t index, int maxLength, int left, int top, int width) {
        Text1[index] = new toolkit::TextBox(this, maxLength);
        Text1[index]->setObjectName(QStringLiteral("Text1_%1").arg(index));
        Place(Text1[index], left, top, width, 285);
    };

    // Created in tab order.
    label(6, QStringLiteral("Datei:"), 360, 180, 735);
    Label2 = new toolkit::Label(this, QString());
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label2->setLineWidth(1);
    Label2->setBackgroundRole(QPalette::Base);
    Label2->setAutoFillBackground(true);
    Label2->setIndent(2);
    Place(Label2, 1200, 120, 4155, 285);
    // Without an access key of its own, the caption only names the file for a screen reader.
    Label1[6]->setBuddy(Label2);
    label(0, QStringLiteral("&Interpret:"), 360, 540, 735);
    textBox(kArtist, 30, 1200, 480, 4155);
    label(1, QStringLiteral("&Titel:"), 360, 900, 735);
    textBox(kTitle, 30, 1200, 840, 4155);
    label(2, QStringLiteral("Al&bum:"), 360, 1260, 735);
    textBox(kAlbum, 30, 1200, 1200, 3075);
    label(7, QStringLiteral("T&rack:"), 4380, 1260, 555);
    textBox(kTrack, 3, 4980, 1200, 375);
    Text1[kTrack]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label(3, QStringLiteral("&Jahr:"), 360, 1620, 735);
    textBox(kYear, 4, 1200, 1560, 735);
    label(4, QStringLiteral("&Stil:"), 2400, 1620, 495);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMaxVisibleItems(8);
    // A screen reader says the list's label, not its current value.
    Combo1->setAccessibleName(QStringLiteral("Stil"));
    Place(Combo1, 3000, 1560, 2355, 315);
    label(5, QStringLiteral("&Kommentar:"), 120, 2040, 975);
    textBox(kComment, 28, 1200, 1980, 4155);
}

void frmTagEdit::BuildButtons() {
    const auto button = [this](int index, const QString& caption, int left) {
        QPushButton*& command = Command1[static_cast<std::size_t>(index)];
        command = new toolkit::Button(caption, this);
        command->setObjectName(QStringLiteral("Command1_%1").arg(index));
        Place(command, left, 2520, 1275, 375);
        connect(command, &QPushButton::clicked, this, [this, index] { Command1_Click(index); });
    };
    button(kOk, QStringLiteral("&OK"), 1200);
    button(kCancel, QStringLiteral("&Abbrechen"), 2640);
    button(kRename, QStringLiteral("&Umbenennen"), 4080);
    Command1[kOk]->setDefault(true);
    Command1[kOk]->setEnabled(false);  // until a load completes
    Command1[kRename]->setToolTip(QStringLiteral("Track - Titel.mp3"));
}

// Each label's access key moves the focus to the control after it in tab order.
void frmTagEdit::SetKeyboard() {
    Label1[0]->setBuddy(Text1[kArtist]);
    Label1[1]->setBuddy(Text1[kTitle]);
    Label1[2]->setBuddy(Text1[kAlbum]);
    Label1[7]->setBuddy(Text1[kTrack]);
    Label1[3]->setBuddy(Text1[kYear]);
    Label1[4]->setBuddy(Combo1);
    Label1[5]->setBuddy(Text1[kComment]);

    QWidget* const tabOrder[] = {
        Text1[kArtist], Text1[kTitle],   Text1[kAlbum], Text1[kTrack],     Text1[kYear],
        Combo1,         Text1[kComment], Command1[kOk], Command1[kCancel], Command1[kRename]};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
}

void frmTagEdit::ConnectEvents() {
    for (int index = kTitle; index <= kTrack; ++index) {
        toolkit::TextBox* box = Text1[static_cast<std::size_t>(index)];
        connect(box, &toolkit::TextBox::Change, this, [this, index] { Text1_Change(index); });
        connect(box, &toolkit::TextBox::GotFocus, this, [this, index] { Text1_GotFocus(index); });
        connect(box, &toolkit::TextBox::LostFocus, this, [this, index] { Text1_LostFocus(index); });
    }
    connect(Combo1, &QComboBox::currentIndexChanged, this, &frmTagEdit::Combo1_Click);
    // The list would take the letter of an access key no control has as the start of a genre
    // to choose.
    Combo1->installEventFilter(this);
}

bool frmTagEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Combo1 && event->type() == QEvent::KeyPress &&
        toolkit::IsUntakenAccessKey(static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmTagEdit::Form_Load() {
    setWindowIcon(toolkit::ProgramIcon());
    modUlvask::Genres = tag::SplitGenres(tag::GenreText);
    QStringList entries;
    entries.reserve(static_cast<qsizetype>(modUlvask::Genres.size()));
    for (const std::u16string& genre : modUlvask::Genres) {
        entries.append(QString::fromStdU16String(genre));
    }
    // In one go: added one at a time, each entry would update the list's model and size anew.
    Combo1->addItems(entries);
    // List position and genre number agree; nothing is chosen until the tag says so.
    Combo1->setCurrentIndex(-1);
    ShowTag(modUlvask::CurrentFile);
    // Also after a load that failed: a name made of empty boxes is no name.
    UpdateRename();
    TagChanged = false;
}

void frmTagEdit::ShowTag(const std::u16string& path) {
    try {
        ShowFileName(path);
        tag::TagRecord record;
        loaded_ = modUlvask::ReadTag(path, record, &loadedBytes_);
        shown_ = record;
        Text1[kTitle]->SetText(tag::TrimRight(record.Title.str()));
        Text1[kArtist]->SetText(tag::TrimRight(record.Artist.str()));
        Text1[kAlbum]->SetText(tag::TrimRight(record.Album.str()));
        Text1[kYear]->SetText(tag::TrimRight(record.Year.str()));
        // A tag without a track (version 1.0) shows its whole comment and an empty track box.
        const bool hasTrack = tag::HasTrack(record);
        Text1[kComment]->SetMaxLength(hasTrack ? 28 : int{tag::kLongCommentWidth});
        Text1[kComment]->SetText(tag::TrimRight(tag::CommentOf(record)));
        shownComment_ = Text1[kComment]->text();
        Text1[kTrack]->SetText(hasTrack ? tag::FormatTwoDigits(tag::CodeOfChar(record.Track.str()))
                                        : std::u16string());
        if (record.Genre < modUlvask::Genres.size()) {
            Combo1->setCurrentIndex(record.Genre);
        }
        Command1[kOk]->setEnabled(true);
    } catch (const std::exception&) {
        // The fields stay empty and OK stays disabled: this file cannot be saved from here.
    }
}

// The name alone fits the box; the whole path is in its tooltip and, for a screen reader,
// its description.
void frmTagEdit::ShowFileName(const std::u16string& path) {
    Label2->setText(QString::fromStdU16String(modUlvask::GetFileTitle(path, true)));
    const QString whole = QDir::toNativeSeparators(QString::fromStdU16String(path));
    Label2->setToolTip(whole);
    Label2->setAccessibleDescription(whole);
    // Read by a screen reader as the window opens, after its title: the file caption and name
    // cannot take the focus.
    setAccessibleDescription(Label2->text().isEmpty() ? QString()
                                                      : QStringLiteral("Datei: ") + Label2->text());
}

void frmTagEdit::Text1_Change(int index) {
    TagChanged = true;
    if (index == kTitle || index == kTrack) {
        UpdateRename();
    }
}

void frmTagEdit::UpdateRename() {
    Command1[kRename]->setEnabled(!Text1[kTitle]->text().isEmpty() &&
                                  !Text1[kTrack]->text().isEmpty());
}

void frmTagEdit::Text1_GotFocus(int index) {
    SelectAllText(index);
}

void frmTagEdit::SelectAllText(int index) {
    toolkit::TextBox* box = Text1[static_cast<std::size_t>(index)];
    box->setSelection(0, static_cast<int>(box->text().size()));
}

void frmTagEdit::Text1_LostFocus(int index) {
    if (index != kTrack) {
        return;
    }
    try {
        // Storing the same text again is no change.
        const QString formatted =
            QString::fromStdU16String(tag::FormatTwoDigits(TextOf(Text1[kTrack])));
        if (formatted != Text1[kTrack]->text()) {
            Text1[kTrack]->SetText(formatted);
        }
    } catch (const std::exception&) {
    }
}

void frmTagEdit::Combo1_Click() {
    TagChanged = true;
}

void frmTagEdit::Command1_Click(int index) {
    switch (index) {
        case kCancel:
            reject();
            break;
        case kRename:
            Rename();
            break;
        case kOk:
            Save();
            break;
        default:
            break;
    }
}

void frmTagEdit::Rename() {
    try {
        const std::u16string newName =
            TextOf(Text1[kTrack]) + u" - " + TextOf(Text1[kTitle]) + u".mp3";
        // Raises before anything moves when the name would leave the folder or replace
        // another file.
        modUlvask::CurrentFile =
            modUlvask::RenameInFolder(modUlvask::CurrentFile, newName, loaded_);
        // Only now: a name shown before would claim that a failed rename worked.
        ShowFileName(modUlvask::CurrentFile);
        toolkit::Announce(this, accessibleDescription());
    } catch (const std::exception& failure) {
        // The file keeps its name and the window stays open.
        toolkit::Announce(this, RenameRefused(failure));
    }
}

void frmTagEdit::Save() {
    try {
        if (TagChanged) {
            tag::TagRecord record;
            record.Title = tag::TrimRight(TextOf(Text1[kTitle]));
            record.Artist = tag::TrimRight(TextOf(Text1[kArtist]));
            record.Album = tag::TrimRight(TextOf(Text1[kAlbum]));
            record.Year = tag::TrimRight(TextOf(Text1[kYear]));
            // A genre byte the list has no entry for ("no genre", 255 in most files) is
            // kept until the user chooses a genre.
            record.Genre =
                Combo1->currentIndex() < 0 ? shown_.Genre : tag::ToByte(Combo1->currentIndex());
            StoreCommentAndTrack(record);
            // Both report their own failures; the window closes whatever they reported, but
            // for a tag another program changed meanwhile, which the user chose to keep: then
            // the edits stay, to be saved after all or dropped.
            const modUlvask::Saved saved =
                loaded_
                    ? modUlvask::WriteTag(modUlvask::CurrentFile, record, loaded_, &loadedBytes_)
                    : modUlvask::AddTag(modUlvask::CurrentFile, record);
            if (saved == modUlvask::Saved::Kept) {
                return;
            }
        }
        accept();
    } catch (const std::exception&) {
        // A track outside 0-255: nothing is written, the window stays.
        toolkit::Announce(this,
                          QStringLiteral("Nicht gespeichert: Track nicht zwischen 0 und 255"));
    }
}

// A tag without a track stays one while its track box is empty: an unchanged comment keeps
// its 30 bytes as they were, a changed one is stored in all 30. A track typed into the box
// makes it a version 1.1 tag, whose comment holds 28 characters.
void frmTagEdit::StoreCommentAndTrack(tag::TagRecord& record) const {
    if (!tag::HasTrack(shown_) && Text1[kTrack]->text().isEmpty()) {
        if (Text1[kComment]->text() == shownComment_) {
            record.Comment = shown_.Comment;
            record.ZeroByte = shown_.ZeroByte;
            record.Track = shown_.Track;
        } else {
            tag::AssignLongComment(record, tag::TrimRight(TextOf(Text1[kComment])));
        }
        return;
    }
    record.Comment = tag::TrimRight(TextOf(Text1[kComment]));
    record.Track = tag::CharFromCode(tag::RoundToLong(tag::NumericValue(TextOf(Text1[kTrack]))));
}
