#pragma once

#include <array>
#include <optional>
#include <string>

#include <QDialog>

#include "fileio.h"
#include "modulvask.h"
#include "tagrecord.h"

class QComboBox;
class QPushButton;
namespace toolkit {
class Label;
class TextBox;
}  // namespace toolkit

// The editor for the tag of modUlvask::CurrentFile. It is built afresh for every showing:
// the constructor loads the file's tag, so an untagged MP3 file has its default tag before
// the window appears. Shown modally; OK and Abbrechen close it.
class frmTagEdit : public QDialog {
    Q_OBJECT
public:
    explicit frmTagEdit(QWidget* parent);

    // Indices of Text1: the fields in tag order, then the track. The controls are named by
    // them ("Text1_5"), and the widget tests find them so.
    enum Field { kTitle = 0, kArtist = 1, kAlbum = 2, kYear = 3, kComment = 4, kTrack = 5 };
    // Indices of Command1.
    enum Button { kCancel = 0, kRename = 1, kOk = 2 };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void Text1_Change(int index);
    void Text1_GotFocus(int index);
    void Text1_LostFocus(int index);
    void Combo1_Click();
    void Command1_Click(int index);

private:
    void BuildControls();
    void BuildFields();
    void BuildButtons();
    void SetKeyboard();
    void ConnectEvents();
    void Form_Load();
    void ShowTag(const std::u16string& path);
    void ShowFileName(const std::u16string& path);
    void SelectAllText(int index);
    void UpdateRename();
    void Rename();
    void Save();
    void StoreCommentAndTrack(tag::TagRecord& record) const;

    std::array<toolkit::Label*, 8> Label1{};
    toolkit::Label* Label2 = nullptr;
    std::array<toolkit::TextBox*, 6> Text1{};
    QComboBox* Combo1 = nullptr;
    std::array<QPushButton*, 3> Command1{};

    // True once anything in the fields changed since the end of the load.
    bool TagChanged = false;
    // The file the tag was read from: OK and Umbenennen act on no other. Nothing when the
    // file was not read, so that OK cannot overwrite a tag the window never showed.
    std::optional<tag::FileId> loaded_;
    // The file's last 128 bytes as the load left them: a save overwrites them without asking
    // only while they are still these.
    modUlvask::TagBytes loadedBytes_{};
    // The tag as it was read, and the comment as it was shown: a tag without a track keeps
    // its comment byte for byte until the comment or the track is changed.
    tag::TagRecord shown_;
    QString shownComment_;
};
