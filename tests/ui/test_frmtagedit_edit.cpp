// The tag editor at work: change tracking, the focus rules of its boxes, saving with OK
// and renaming with Umbenennen, checked on the bytes and names that reached the disk.

#include <cstdio>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "editor.h"
#include "fixture.h"
#include "qtestmain.h"
#include "toolkit.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// Renames `from` over the file `to`, as another program does. Windows' rename() never
// replaces a file; MoveFileEx does when asked to.
bool RenameOver(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    // The converted strings are temporaries that live until the end of this statement, long enough
    // for the call. The cast is possible because wchar_t has 16 bits on Windows, like the units of
    // utf16().
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING) != 0;
#else
    // POSIX rename() replaces an existing target in one step: `to` then names the file that was
    // `from`, with an identity of its own, and not the old file with new contents.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

// A symbolic link to `target`, relative to the link's folder. On Windows QFile::link makes
// a shortcut file, which opens as a file of its own, so the link is made by the system call,
// and looked at afterwards: Wine 8 reports success and makes nothing.
bool MakeSymbolicLink(const QString& target, const QString& link) {
#ifdef Q_OS_WIN
    const std::wstring name = QDir::toNativeSeparators(link).toStdWString();
    // The flag lets an ordinary user make links where Windows is set to developer mode. Elsewhere
    // the call can fail for want of rights, and the caller learns that from the false below.
    if (!CreateSymbolicLinkW(name.c_str(), QDir::toNativeSeparators(target).toStdWString().c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // The error value has all its bits set and so would pass the test for the reparse point as
    // well; it has to be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    // The target is stored in the link as given, so a relative one is resolved from the folder the
    // link is in and not from the working folder.
    return QFile::link(target, link);
#endif
}

// Title, artist, album, year, comment, track and genre, in this order. The editor shows track 9 as
// "09" and genre 17 as entry 17 of its list, numbers the tests below count on.
const fixture::Tag kSong{"Song", "Artist", "Album", "1999", "Nice", 9, 17};

unsigned char TrackByte(const QByteArray& file) {
    // The tag is the last 128 bytes of the file, with the track next to last and the genre at the
    // very end. In a file that is nothing but a tag this is byte 126. The cast keeps 255 from
    // being read as -1.
    return static_cast<unsigned char>(file.at(file.size() - 2));
}

}  // namespace

class TestFrmTagEditEdit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        toolkit::SetUp();
        messages_.Install();
        questions_.Install();
    }

    // In an order that, taken every third, splits the suite into three parts of about the
    // same time under Wine (2 s a case there, for the window).
    void changeTracking_data();
    void changeTracking();
    void strayAccessKeysTypeNothing_data();
    void strayAccessKeysTypeNothing();
    void selectAllOnFocus_data();
    void selectAllOnFocus();
    void renameFollowsTitleAndTrack();
    void okWritesEveryField();
#ifdef Q_OS_WIN
    void strayAccessKeysFromTheKeyboard_data();
    void strayAccessKeysFromTheKeyboard();
#endif
    void trackOnLeaving_data();
    void trackOnLeaving();
    void aFileTooShortForATagIsToldSo_data();
    void aFileTooShortForATagIsToldSo();
    void savingFailures_data();
    void savingFailures();
    void okSavesAFileGivenItsTagOnOpening();
    void okWritesOnlyIntoTheLoadedFile();
    void okClosesWhateverWriteTagReported_data();
    void okClosesWhateverWriteTagReported();
    void noGenreIsKept_data();
    void noGenreIsKept();
    void aLinkToAnythingButAnMp3FileShowsNothing();
    void aTagChangedMeanwhileIsOverwrittenOnlyOnYes_data();
    void aTagChangedMeanwhileIsOverwrittenOnlyOnYes();
    void anApeTagIsNoTag();
    void rename_data();
    void rename();
    void version10_data();
    void version10();
    void theQuestionAsTheUserSeesIt();
    void renameKeepsTheNamesLetters();
    void aTagNeverShownIsNotOverwritten_data();
    void aTagNeverShownIsNotOverwritten();
    void savingAfterRename();

private:
    fixture::Messages messages_;
    fixture::Questions questions_;
};

void TestFrmTagEditEdit::changeTracking_data() {
    // A Text1 index to type into; 6 the genre list; 7 the track box entered and left; -1 none.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("written");
    QTest::newRow("nothing") << -1 << "" << false;
    // Leaving the box formats the track again, but "09" stays "09", and a mere visit must not
    // count as a change.
    QTest::newRow("track box entered and left") << 7 << "" << false;
    QTest::newRow("title") << int(kTitle) << "Other" << true;
    QTest::newRow("artist") << int(kArtist) << "Other" << true;
    QTest::newRow("album") << int(kAlbum) << "Other" << true;
    QTest::newRow("year") << int(kYear) << "2001" << true;
    QTest::newRow("comment") << int(kComment) << "Other" << true;
    QTest::newRow("track") << int(kTrack) << "10" << true;
    // Ends as "09", the text it started with, and is written all the same: typing is what counts
    // as a change, not a comparison with the old value. The next row shows this for the title.
    QTest::newRow("track, formatted on leaving") << int(kTrack) << "9" << true;
    QTest::newRow("same text typed again") << int(kTitle) << "Song" << true;
    QTest::newRow("genre") << 6 << "" << true;
}

void TestFrmTagEditEdit::changeTracking() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString path =
        fixture::Write(dir, QStringLiteral("a.mp3"), fixture::Audio() + kSong.bytes());
    // With an old time on the file, a write shows as a different time even if it follows within
    // the same tick of the file system's clock.
    QVERIFY(fixture::Backdate(path));
    const QByteArray before = fixture::Read(path);
    const QDateTime modified = fixture::Modified(path);
    Editor editor(path);
    QVERIFY(editor.active());

    if (field == 6) {
        editor.genre()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor.genre(), Qt::Key_Down);
        // One step down from genre 17, which also proves that the list had taken over the file's
        // genre.
        QCOMPARE(editor.genre()->currentIndex(), 18);
    } else if (field == 7) {
        // Nothing is typed; the Tab below is what leaves the box again.
        editor.text(kTrack)->setFocus(Qt::TabFocusReason);
    } else if (field >= 0) {
        editor.type(field, typed);
    }
    // Moves the focus off the field before OK, so that whatever happens on leaving, such as
    // formatting the track, has happened by then.
    QTest::keyClick(editor.focus(), Qt::Key_Tab);
    editor.click(kOk);

    QVERIFY(!editor.window()->isVisible());
    // OK accepts the dialog even when there was nothing to write.
    QCOMPARE(editor.window()->result(), int(QDialog::Accepted));
    const QByteArray after = fixture::Read(path);
    // The new tag takes the place of the old one. One appended by mistake would make the file 128
    // bytes longer.
    QCOMPARE(after.size(), before.size());
    if (written) {
        // The time and not the bytes is compared here, because some rows, such as the same title
        // typed again, write back exactly what was there.
        QCOMPARE_NE(fixture::Modified(path), modified);
    } else {
        QCOMPARE(after, before);
        QCOMPARE(fixture::Modified(path), modified);
    }
}

// Umbenennen builds the name from title and track, so it is enabled only while both hold text. The
// state is checked straight after typing, without leaving the box: it has to follow the text, not
// the focus.
void TestFrmTagEditEdit::renameFollowsTitleAndTrack() {
    QTemporaryDir dir;
    Editor editor(fixture::Write(dir, QStringLiteral("a.mp3"), kSong.bytes()));
    QPushButton* rename = editor.button(kRename);
    QVERIFY(rename->isEnabled());

    editor.type(kTitle, QString());
    QVERIFY(!rename->isEnabled());
    editor.type(kTitle, QStringLiteral("x"));
    QVERIFY(rename->isEnabled());
    editor.type(kTrack, QString());
    QVERIFY(!rename->isEnabled());
    editor.type(kArtist, QStringLiteral("y"));  // the other boxes do not decide
    QVERIFY(!rename->isEnabled());
    editor.type(kTrack, QStringLiteral("1"));
    QVERIFY(rename->isEnabled());
}

void TestFrmTagEditEdit::selectAllOnFocus_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << int(kTitle) << "Song";
    QTest::newRow("artist") << int(kArtist) << "Artist";
    QTest::newRow("album") << int(kAlbum) << "Album";
    QTest::newRow("year") << int(kYear) << "1999";
    QTest::newRow("comment") << int(kComment) << "Nice";
    // The file holds 9; the editor shows it with two digits as soon as it opens.
    QTest::newRow("track") << int(kTrack) << "09";
}

void TestFrmTagEditEdit::selectAllOnFocus() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QTemporaryDir dir;
    Editor editor(fixture::Write(dir, QStringLiteral("a.mp3"), kSong.bytes()));
    QVERIFY(editor.active());
    // The first box has its text selected as the window opens.
    QCOMPARE(editor.text(kArtist)->selectedText(), QStringLiteral("Artist"));

    // Takes the focus away from the artist box first. A box that already has it gets no new focus
    // event, and the artist row would prove nothing.
    editor.button(kCancel)->setFocus();
    toolkit::TextBox* box = editor.text(field);
    // Placing the cursor drops any selection, so text found selected afterwards was selected by
    // the focus.
    box->setCursorPosition(1);
    box->setFocus(Qt::OtherFocusReason);  // a focus the toolkit itself selects nothing for
    QCOMPARE(box->selectedText(), text);
    QCOMPARE(box->selectionStart(), 0);
}

// Shown and stored are separate columns because they can differ: text that is no number stays in
// the box as typed, while the file gets 0.
void TestFrmTagEditEdit::trackOnLeaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("stored");
    QTest::newRow("5") << "5"
                       << "05" << 5;
    QTest::newRow("abc") << "abc"
                         << "abc" << 0;
    // The largest number a single byte can hold, and so the last track that can be saved; 300 is
    // refused in savingFailures().
    QTest::newRow("255") << "255"
                         << "255" << 255;
    QTest::newRow("0") << "0"
                       << "00" << 0;
    // 2.5 lies midway between 2 and 3. Rounding to even gives "02", where rounding halves up would
    // give "03".
    QTest::newRow("half rounds to even") << "2.5"
                                         << "02" << 2;
    // An empty box stays empty and is not filled with "00", though the stored byte is 0 in both
    // cases.
    QTest::newRow("empty") << ""
                           << "" << 0;
}

void TestFrmTagEditEdit::trackOnLeaving() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, stored);
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("a.mp3"), kSong.bytes());
    Editor editor(path);
    QVERIFY(editor.active());

    editor.type(kTrack, typed);
    // Leaving the box triggers the formatting, so the shown text is checked between this and OK.
    QTest::keyClick(editor.focus(), Qt::Key_Tab);
    QCOMPARE(editor.text(kTrack)->text(), shown);
    editor.click(kOk);
    QVERIFY(!editor.window()->isVisible());
    QCOMPARE(int(TrackByte(fixture::Read(path))), stored);
}

void TestFrmTagEditEdit::okWritesEveryField() {
    QTemporaryDir dir;
    // The last value is the filler for unused bytes: NUL here, a space in the expected tag.
    // Changing only the comment must still write the whole tag anew, so the empty artist and year
    // turn from NUL characters into spaces as well.
    const fixture::Tag nulFilled{"Song", "", "Album", "", "Old", 12, 17, '\0'};
    const QString path =
        fixture::Write(dir, QStringLiteral("a.mp3"), fixture::Audio() + nulFilled.bytes());
    Editor editor(path);
    QVERIFY(editor.active());

    editor.type(kComment, QStringLiteral("New"));
    // Pressed in the comment box itself, so the text is saved without the box having been left
    // first.
    QTest::keyClick(editor.focus(), Qt::Key_Return);  // the default button

    QVERIFY(!editor.window()->isVisible());
    const fixture::Tag expected{"Song", "", "Album", "", "New", 12, 17, ' '};
    QCOMPARE(fixture::Read(path), fixture::Audio() + expected.bytes());
    // The whole list is compared, not just what this test added, so no test declared earlier may
    // leave a message.
    QVERIFY(messages_.texts().isEmpty());
}

void TestFrmTagEditEdit::okSavesAFileGivenItsTagOnOpening() {
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("01 Lied.mp3"), fixture::Audio());
    // What this test is told stays out of the next tests' way, however it ends.
    const std::ptrdiff_t before = messages_.count();
    const auto forget = messages_.ForgetAllBut(before);
    Editor editor(path);
    QVERIFY(editor.active());
    QCOMPARE(fixture::Read(path).size(), fixture::Audio().size() + 128);  // its tag, written

    editor.type(kArtist, QStringLiteral("Tester"));
    QTest::keyClick(editor.focus(), Qt::Key_Return);

    QVERIFY(!editor.window()->isVisible());
    const QByteArray file = fixture::Read(path);
    QCOMPARE(file.size(), fixture::Audio().size() + 128);
    QCOMPARE(file.mid(file.size() - 128 + 33, 30), fixture::Field("Tester", 30, ' '));
    QCOMPARE(messages_.texts().mid(before), QStringList());
}

#ifdef Q_OS_WIN
namespace {

// One key of the keyboard, or (a VK of 0) a character as an input method or AltGr sends it.
struct Stroke {
    WORD key;
    wchar_t character;
};

// Presses the keys in turn and lets them go in reverse, through the system's own input, so
// that Windows (or Wine) makes the window messages of them and Qt reads them as it reads a
// keyboard.
bool Press(const std::vector<Stroke>& strokes) {
    std::vector<INPUT> inputs;
    const auto add = [&](const Stroke& stroke, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = stroke.key;
        input.ki.wScan = stroke.key == 0 ? static_cast<WORD>(stroke.character) : WORD{0};
        input.ki.dwFlags =
            (stroke.key == 0 ? KEYEVENTF_UNICODE : DWORD{0}) | (up ? KEYEVENTF_KEYUP : DWORD{0});
        inputs.push_back(input);
    };
    for (const Stroke& stroke : strokes) {
        add(stroke, false);
    }
    for (auto it = strokes.rbegin(); it != strokes.rend(); ++it) {
        add(*it, true);
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) ==
           inputs.size();
}

}  // namespace

void TestFrmTagEditEdit::strayAccessKeysFromTheKeyboard_data() {
    QTest::addColumn<QList<int>>("keys");  // virtual keys; a negative one is a character
    QTest::addColumn<QString>("typed");
    QTest::newRow("X") << QList<int>{'X'} << "x";
    QTest::newRow("Alt+X") << QList<int>{VK_MENU, 'X'} << "";
    QTest::newRow("Alt+Shift+X") << QList<int>{VK_MENU, VK_SHIFT, 'X'} << "";
    // AltGr comes as Ctrl and Alt with the character. (An ASCII character sent so, such as
    // '@', arrives from Wine as another character, with or without this program's keys.)
    QTest::newRow("AltGr's euro: Ctrl, Alt and the character")
        << QList<int>{VK_CONTROL, VK_MENU, -0x20AC} << "€";
}

void TestFrmTagEditEdit::strayAccessKeysFromTheKeyboard() {
    QFETCH(QList<int>, keys);
    QFETCH(QString, typed);
    QTemporaryDir dir;
    const QString path =
        fixture::Write(dir, QStringLiteral("a.mp3"), fixture::Audio() + kSong.bytes());
    Editor editor(path);
    QVERIFY(editor.active());
    QCOMPARE(editor.focus(), editor.text(kArtist));
    QVERIFY(editor.text(kArtist)->hasSelectedText());

    std::vector<Stroke> strokes;
    for (const int key : keys) {
        strokes.push_back(key < 0 ? Stroke{0, static_cast<wchar_t>(-key)}
                                  : Stroke{static_cast<WORD>(key), 0});
    }
    QVERIFY(Press(strokes));
    // Then a plain Y: once it shows, what came before it has arrived. Over the selected text
    // when the keys typed nothing, behind what they typed otherwise.
    QVERIFY(Press({{'Y', 0}}));
    QTRY_COMPARE(editor.text(kArtist)->text(), typed + QStringLiteral("y"));
    QVERIFY(editor.window()->isVisible());
    QCOMPARE(editor.focus(), editor.text(kArtist));
}
#endif

void TestFrmTagEditEdit::savingFailures_data() {
    QTest::addColumn<int>("genre");  // the file's genre byte
    QTest::addColumn<QString>("track");
    QTest::newRow("track 300") << 17 << "300";
    QTest::newRow("track -1") << 17 << "-1";
    QTest::newRow("track beyond 32 bits") << 17 << "9e9";
}

void TestFrmTagEditEdit::savingFailures() {
    QFETCH(int, genre);
    QFETCH(QString, track);
    QTemporaryDir dir;
    fixture::Tag song = kSong;
    song.genre = static_cast<unsigned char>(genre);
    const QString path = fixture::Write(dir, QStringLiteral("a.mp3"), song.bytes());
    const QByteArray before = fixture::Read(path);
    Editor editor(path);
    QVERIFY(editor.active());

    editor.type(kTitle, QStringLiteral("Changed"));
    editor.type(kTrack, track);
    editor.click(kOk);
    QVERIFY(editor.window()->isVisible());
    // Nothing at all was written, not even the title, which was valid by itself: one bad field
    // holds back the whole tag.
    QCOMPARE(fixture::Read(path), before);

    // Once the field is put right, OK saves.
    if (genre == 255) {
        // The selected index is the genre number, so any entry will do; the editor only wants one
        // to be chosen.
        editor.genre()->setCurrentIndex(3);
    } else {
        editor.type(kTrack, QStringLiteral("4"));
    }
    editor.click(kOk);
    QVERIFY(!editor.window()->isVisible());
    // The file is just the tag, so the title starts at byte 3, after "TAG", and "Changed" has 7
    // letters.
    QCOMPARE(fixture::Read(path).mid(3, 7), QByteArray("Changed"));
    // The refusal shows only in the window staying open; no message box is involved.
    QVERIFY(messages_.texts().isEmpty());
}

void TestFrmTagEditEdit::strayAccessKeysTypeNothing_data() {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<int>("field");     // a Text1 index; 6 the genre list
    QTest::addColumn<bool>("emptied");  // the box emptied first
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");   // what the key event carries
    QTest::addColumn<QString>("shown");  // in the box afterwards; the genre's index for the list
    const QByteArray song = kSong.bytes();
    const int alt = Qt::AltModifier;
    const QStringList texts{"Song", "Artist", "Album", "1999", "Nice", "09"};
    // No control has X, nor C, as its access key.
    for (int field = kTitle; field <= kTrack; ++field) {
        QTest::addRow("Alt+X in box %d", field)
            << song << field << false << int(Qt::Key_X) << alt << "x" << texts[field];
    }
    QTest::newRow("Alt+Shift+X") << song << int(kArtist) << false << int(Qt::Key_X)
                                 << int(Qt::AltModifier | Qt::ShiftModifier) << "X"
                                 << "Artist";
    QTest::newRow("Alt+C in the genre list") << song << 6 << false << int(Qt::Key_C) << alt << "c"
                                             << "17";
    // The access key of a disabled button: Umbenennen, while the title is empty.
    QTest::newRow("Alt+U while Umbenennen is disabled")
        << song << int(kTitle) << true << int(Qt::Key_U) << alt << "u"
        << "";
    // A tag without a track: a letter in its empty track box would make it a version 1.1 tag
    // and cut its comment to 28 characters.
    QTest::newRow("Alt+X in the empty track box of a version 1.0 tag")
        << fixture::Version10("Song", "Artist", "Gekauft auf dem Flohmarkt 1999").bytes()
        << int(kTrack) << false << int(Qt::Key_X) << alt << "x"
        << "";
    // AltGr on a German keyboard types. X11 sends the character without Alt, some setups
    // with the group switch; Windows sends it with Ctrl and Alt.
    QTest::newRow("AltGr+Q as X11 sends it")
        << song << int(kTitle) << false << int(Qt::Key_At) << 0 << "@"
        << "@";
    QTest::newRow("AltGr+E with the group switch")
        << song << int(kTitle) << false << 0x20AC << int(Qt::GroupSwitchModifier) << "€"
        << "€";
    QTest::newRow("AltGr+7 as Windows sends it")
        << song << int(kComment) << false << int(Qt::Key_BraceLeft)
        << int(Qt::ControlModifier | Qt::AltModifier) << "{"
        << "{";
    QTest::newRow("AltGr+E as Windows sends it")
        << song << int(kArtist) << false << 0x20AC << int(Qt::ControlModifier | Qt::AltModifier)
        << "€"
        << "€";
    QTest::newRow("a letter without Alt")
        << song << int(kAlbum) << false << int(Qt::Key_X) << 0 << "x"
        << "x";
}

// Keys as the platform hands them to the window: through its access keys first, then to the
// box with the focus, whose whole text is selected.
void TestFrmTagEditEdit::strayAccessKeysTypeNothing() {
    QFETCH(QByteArray, tag);
    QFETCH(int, field);
    QFETCH(bool, emptied);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("a.mp3"), fixture::Audio() + tag);
    Editor editor(path);
    QVERIFY(editor.active());
    QWidget* target = field == 6 ? static_cast<QWidget*>(editor.genre()) : editor.text(field);
    if (emptied) {
        editor.type(field, QString());
        QVERIFY(!editor.button(kRename)->isEnabled());
    }
    const QByteArray before = fixture::Read(path);
    target->setFocus(Qt::TabFocusReason);
    QVERIFY(field == 6 || editor.text(field)->hasSelectedText() || emptied ||
            editor.text(field)->text().isEmpty());

    QTest::sendKeyEvent(QTest::Click, editor.window()->windowHandle(), static_cast<Qt::Key>(key),
                        text, Qt::KeyboardModifiers(modifiers));

    QVERIFY(editor.window()->isVisible());
    QCOMPARE(editor.focus(), target);
    if (field == 6) {
        QCOMPARE(QString::number(editor.genre()->currentIndex()), shown);
    } else {
        QCOMPARE(editor.text(field)->text(), shown);
    }
    if (emptied) {
        return;  // the emptied title is a change of its own
    }
    const bool typed = field != 6 && shown == text;
    editor.click(kOk);
    QVERIFY(!editor.window()->isVisible());
    const QByteArray after = fixture::Read(path);
    if (!typed) {
        QCOMPARE(after, before);
    } else {
        const int offsets[] = {3, 33, 63, 93, 97};
        const QByteArray stored =
            text == QStringLiteral("€") ? QByteArray("\x80") : text.toLatin1();
        QCOMPARE(after.mid(after.size() - 128 + offsets[field], 2), stored + ' ');
    }
}

void TestFrmTagEditEdit::okClosesWhateverWriteTagReported_data() {
    QTest::addColumn<QByteArray>("replacement");  // the file's bytes just before OK
    QTest::addColumn<bool>("removed");
    QTest::addColumn<int>("messages");
    QTest::newRow("file removed") << QByteArray() << true << 1;
    // A tag takes 128 bytes, so 10 cannot contain one.
    QTest::newRow("file now too short for a tag") << QByteArray(10, 'x') << false << 1;
}

// A file cut below the size of a tag, in place, by another program while the editor is open,
// or one too short that is not read: the message says what is wrong, under the save's title.
void TestFrmTagEditEdit::aFileTooShortForATagIsToldSo_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("cutTo");  // -1: left as it is
    QTest::newRow("cut in place to 10 bytes") << "a.mp3" << kSong.bytes() << 10;
    QTest::newRow("cut in place to nothing") << "a.mp3" << fixture::Audio() + kSong.bytes() << 0;
    QTest::newRow("not an MP3 name, 100 bytes") << "a.mp3.bak" << fixture::Audio(100) << -1;
}

void TestFrmTagEditEdit::aFileTooShortForATagIsToldSo() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, cutTo);
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, name, content);
    const std::ptrdiff_t before = messages_.count();
    const auto forget = messages_.ForgetAllBut(before);
    Editor editor(path);
    QVERIFY(editor.active());
    QVERIFY(editor.button(kOk)->isEnabled());

    editor.type(kTitle, QStringLiteral("Changed"));
    if (cutTo >= 0) {
        QVERIFY(QFile::resize(path, cutTo));
    }
    const QByteArray cut = fixture::Read(path);
    editor.click(kOk);

    QVERIFY(!editor.window()->isVisible());
    QCOMPARE(fixture::Read(path), cut);
    const std::vector<support::Message> shown(messages_.messages.begin() + before,
                                              messages_.messages.end());
    QCOMPARE(QString::fromStdString(support::Describe(shown)),
             QStringLiteral("error|MP3-TAG speichern|Die Datei ist zu kurz für ein MP3-Tag: sie "
                            "hat weniger als 128 Byte.\n"));
}

// The counterpart of savingFailures(): a bad field keeps the window open, but once writing has
// been tried the editor closes, even if the attempt failed and was reported.
void TestFrmTagEditEdit::okClosesWhateverWriteTagReported() {
    QFETCH(QByteArray, replacement);
    QFETCH(bool, removed);
    QFETCH(int, messages);
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("a.mp3"), kSong.bytes());
    Editor editor(path);
    QVERIFY(editor.active());
    // Earlier rows leave their messages in the list, so only the increase is compared.
    const qsizetype before = messages_.texts().size();

    // Gives OK something to write; without a change the file would not be touched and nothing
    // reported.
    editor.type(kTitle, QStringLiteral("Changed"));
    QVERIFY(QFile::remove(path));
    if (!removed) {
        QCOMPARE(fixture::Write(dir, QStringLiteral("a.mp3"), replacement), path);
    }
    editor.click(kOk);

    QVERIFY(!editor.window()->isVisible());
    QCOMPARE(messages_.texts().size() - before, messages);
    // A file that has vanished must not come back: saving may not create a new one under the old
    // name.
    QCOMPARE(fixture::Names(dir), removed ? QStringList{} : QStringList{"a.mp3"});
    if (!removed) {
        QCOMPARE(fixture::Read(path), replacement);
    }
}

void TestFrmTagEditEdit::okWritesOnlyIntoTheLoadedFile() {
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("a.mp3"), kSong.bytes());
    const fixture::Tag otherTag{"Other song", "", "", "2001", "", 3, 5};
    // A complete song with a tag of its own, of a different length. By its form it is as good a
    // target as the loaded file, so only the identity of the file can tell OK to keep off.
    const QByteArray other = fixture::Audio(600) + otherTag.bytes();
    Editor editor(path);
    QVERIFY(editor.active());
    const qsizetype before = messages_.texts().size();

    // Another program renames a different song over the file while the editor is open.
    editor.type(kComment, QStringLiteral("Changed"));
    // Written under another name and then moved, because the path has to lead to a different file.
    // Writing to a.mp3 directly could leave the same file with new contents.
    const QString moved = fixture::Write(dir, QStringLiteral("b.mp3"), other);
    QVERIFY(RenameOver(moved, path));
    editor.click(kOk);

    QVERIFY(!editor.window()->isVisible());
    // Compared as a whole: neither the tag nor the song in front of it may have changed.
    QCOMPARE(fixture::Read(path), other);
    QCOMPARE(messages_.texts().mid(before),
             QStringList{"Die Datei wurde inzwischen verschoben, gelöscht oder ersetzt. Das Tag "
                         "wurde nicht gespeichert."});
}

void TestFrmTagEditEdit::noGenreIsKept_data() {
    QTest::addColumn<int>("genre");   // the file's genre byte
    QTest::addColumn<int>("chosen");  // the entry chosen in the list; -1 none
    QTest::addColumn<int>("stored");
    QTest::newRow("255 kept") << 255 << -1 << 255;
    QTest::newRow("148 kept") << 148 << -1 << 148;
    QTest::newRow("200 kept") << 200 << -1 << 200;
    QTest::newRow("255, Pop chosen") << 255 << 13 << 13;
    QTest::newRow("17, Blues chosen") << 17 << 0 << 0;
}

// A genre byte the list has no entry for ("no genre") stays as it is unless a genre is chosen.
void TestFrmTagEditEdit::noGenreIsKept() {
    QFETCH(int, genre);
    QFETCH(int, chosen);
    QFETCH(int, stored);
    QTemporaryDir dir;
    fixture::Tag song = kSong;
    song.genre = static_cast<unsigned char>(genre);
    const QString path =
        fixture::Write(dir, QStringLiteral("a.mp3"), fixture::Audio() + song.bytes());
    const qsizetype before = messages_.texts().size();
    Editor editor(path);
    QVERIFY(editor.active());
    QCOMPARE(editor.genre()->currentIndex(), genre < 148 ? genre : -1);

    editor.type(kTitle, QStringLiteral("Changed"));
    if (chosen >= 0) {
        editor.genre()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor.genre(), chosen == 0 ? Qt::Key_Home : Qt::Key_P);
        QCOMPARE(editor.genre()->currentIndex(), chosen);
    }
    editor.click(kOk);

    QVERIFY(!editor.window()->isVisible());
    song.title = "Changed";
    song.genre = static_cast<unsigned char>(stored);
    QCOMPARE(fixture::Read(path), fixture::Audio() + song.bytes());
    QCOMPARE(messages_.texts().mid(before), QStringList());
}

// An APEv2 tag of 131 bytes at the end of a file holds "TAG" 128 bytes from its end: it is no
// ID3v1 tag. The file gets its default tag behind the APE tag, whose bytes stay as they were.
void TestFrmTagEditEdit::anApeTagIsNoTag() {
    QTemporaryDir dir;
    const QByteArray untagged = fixture::Audio() + fixture::ApeTag();
    QCOMPARE(untagged.mid(untagged.size() - 128, 3), QByteArray("TAG"));
    const QString path = fixture::Write(dir, QStringLiteral("01 Lied.mp3"), untagged);
    const qsizetype before = messages_.texts().size();
    Editor editor(path);
    QVERIFY(editor.active());
    QCOMPARE(editor.text(kTitle)->text(), QStringLiteral("01 Lied"));
    QCOMPARE(editor.text(kComment)->text(), QStringLiteral("TAG created by Brevonika"));
    QCOMPARE(fixture::Read(path).size(), untagged.size() + 128);

    editor.type(kArtist, QStringLiteral("Tester"));
    editor.click(kOk);

    QVERIFY(!editor.window()->isVisible());
    const QByteArray file = fixture::Read(path);
    QCOMPARE(file.left(untagged.size()), untagged);
    QCOMPARE(file.size(), untagged.size() + 128);
    const QByteArray tag = file.right(128);
    QCOMPARE(tag.left(33), QByteArray("TAG") + fixture::Field("01 Lied", 30, ' '));
    QCOMPARE(tag.mid(33, 30), fixture::Field("Tester", 30, ' '));
    QCOMPARE(int(TrackByte(file)), 1);
    QCOMPARE(messages_.texts().mid(before), QStringList());
}

void TestFrmTagEditEdit::aTagChangedMeanwhileIsOverwrittenOnlyOnYes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("change");  // 0 another tag written in place, 1 the same tag again,
                                      // 2 the tag cut off
    const QByteArray tagged = fixture::Audio() + kSong.bytes();
    QTest::newRow("another tag written in place") << "a.mp3" << tagged << 0;
    QTest::newRow("the default tag, rewritten by another program")
        << "01 Lied.mp3" << fixture::Audio() << 0;
    QTest::newRow("the tag cut off") << "a.mp3" << tagged << 2;
    QTest::newRow("the same tag written again") << "a.mp3" << tagged << 1;
}

// Another program changes the tag while the editor shows it. OK asks before it replaces what
// the user never saw; Nein keeps the other program's tag and the window with the user's edits,
// so that a second OK can still save them.
void TestFrmTagEditEdit::aTagChangedMeanwhileIsOverwrittenOnlyOnYes() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, change);
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, name, content);
    questions_.asked.clear();
    questions_.answers.clear();
    const qsizetype before = messages_.texts().size();
    Editor editor(path);
    QVERIFY(editor.active());
    const QByteArray loaded = fixture::Read(path);
    QCOMPARE(loaded.size(), fixture::Audio().size() + 128);
    editor.type(kTitle, QStringLiteral("Changed"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const fixture::Tag otherTag{"Anderer Titel", "Anderer Interpret", "", "2024", "", 4, 13};
    if (change == 2) {
        QVERIFY(file.resize(loaded.size() - 128));
    } else {
        QVERIFY(file.seek(loaded.size() - 128));
        QCOMPARE(file.write(change == 0 ? otherTag.bytes() : loaded.right(128)), 128);
    }
    file.close();
    const QByteArray changed = fixture::Read(path);
    const QByteArray kept = changed.left(changed.size() - (change == 2 ? 0 : 128));

    const QString question = QStringLiteral(
        "MP3-TAG speichern|Das Tag dieser Datei wurde inzwischen von einem anderen Programm "
        "geändert. Soll es durch die Angaben in diesem Fenster ersetzt werden?");
    if (change != 1) {
        questions_.answers = {false};
        editor.click(kOk);
        QCOMPARE(questions_.asked, QStringList{question});
        QVERIFY(editor.window()->isVisible());
        QCOMPARE(editor.text(kTitle)->text(), QStringLiteral("Changed"));
        QCOMPARE(fixture::Read(path), changed);
        questions_.answers = {true};
    }
    editor.click(kOk);

    QVERIFY(!editor.window()->isVisible());
    const QStringList asked = change == 1 ? QStringList() : QStringList{question, question};
    QCOMPARE(questions_.asked, asked);
    const QByteArray saved = fixture::Read(path);
    QCOMPARE(saved.size(), kept.size() + 128);
    QCOMPARE(saved.left(kept.size()), kept);
    QCOMPARE(saved.mid(kept.size(), 33), QByteArray("TAG") + fixture::Field("Changed", 30, ' '));
    // The rest is what the editor showed, not the other program's.
    QCOMPARE(saved.mid(kept.size() + 33, 30), name == QStringLiteral("a.mp3")
                                                  ? fixture::Field("Artist", 30, ' ')
                                                  : fixture::Field("", 30, ' '));
    QCOMPARE(messages_.texts().mid(before), QStringList());
}

// The program's own question box: its title, its text, Nein as the default that Enter
// presses, and Ja that saves.
void TestFrmTagEditEdit::theQuestionAsTheUserSeesIt() {
    QTemporaryDir dir;
    const QString path =
        fixture::Write(dir, QStringLiteral("a.mp3"), fixture::Audio() + kSong.bytes());
    Editor editor(path);
    QVERIFY(editor.active());
    editor.type(kTitle, QStringLiteral("Changed"));
    const fixture::Tag otherTag{"Anderer Titel", "", "", "2024", "", 4, 13};
    const QByteArray other = fixture::Audio() + otherTag.bytes();
    QCOMPARE(fixture::Write(dir, QStringLiteral("a.mp3"), other), path);

    tag::SetQuestionFunction([](const std::string& text, const std::string& title) {
        return toolkit::Ask(QString::fromStdString(text), QString::fromStdString(title));
    });
    const auto reinstall = qScopeGuard([&] { questions_.Install(); });
    QStringList seen;
    // Answers the box the moment it shows: first with Enter, then with a click on Ja. The
    // timer ends with the test, also when no box came.
    QTimer timer;
    timer.setInterval(10);
    bool yes = false;
    connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        timer.stop();
        seen << box->windowTitle() + "|" + box->text() + "|" + QString::number(box->icon()) + "|" +
                    QString::number(box->standardButtons()) + "|" +
                    QString::number(box->standardButton(box->defaultButton())) + "|" +
                    box->button(QMessageBox::Yes)->text() + "|" +
                    box->button(QMessageBox::No)->text();
        if (yes) {
            box->button(QMessageBox::Yes)->click();
        } else {
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    const auto answer = [&](bool withYes) {
        yes = withYes;
        timer.start();
    };
    answer(false);
    editor.click(kOk);
    QVERIFY(editor.window()->isVisible());
    QCOMPARE(fixture::Read(path), other);
    answer(true);
    editor.click(kOk);
    QVERIFY(!editor.window()->isVisible());

    const QString shown =
        QStringLiteral(
            "MP3-TAG speichern|Das Tag dieser Datei wurde inzwischen von einem anderen "
            "Programm geändert. Soll es durch die Angaben in diesem Fenster ersetzt "
            "werden?|%1|%2|%3|&Ja|&Nein")
            .arg(int(QMessageBox::Question))
            .arg(int(QMessageBox::Yes | QMessageBox::No))
            .arg(int(QMessageBox::No));
    QCOMPARE(seen, QStringList({shown, shown}));
    const fixture::Tag saved{"Changed", "Artist", "Album", "1999", "Nice", 9, 17};
    QCOMPARE(fixture::Read(path), fixture::Audio() + saved.bytes());
}

void TestFrmTagEditEdit::aLinkToAnythingButAnMp3FileShowsNothing() {
    QTemporaryDir dir;
    const QByteArray profile = "export PATH=/usr/bin\n";
    // Plain text without a tag. An untagged MP3 file is given one on opening, so an editor that
    // went by the link's name alone would append 128 bytes to this file.
    const QString target = fixture::Write(dir, QStringLiteral(".bashrc"), profile);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("music")));
    // The name looks like track and title, which the editor could take over for an untagged MP3
    // file; the boxes must stay empty all the same.
    const QString link = dir.filePath(QStringLiteral("music/01 - Intro.mp3"));
#ifdef Q_OS_WIN
    if (!MakeSymbolicLink(QStringLiteral("../.bashrc"), link)) {
        SKIP_CASE("no symbolic link can be made here (Wine 8 makes none)");
    }
#else
    QVERIFY(MakeSymbolicLink(QStringLiteral("../.bashrc"), link));
#endif
    Editor editor(link);
    QVERIFY(editor.active());

    // Relies on the indices from kTitle to kTrack being consecutive, so a new text box belongs
    // between them.
    for (int index = kTitle; index <= kTrack; ++index) {
        QCOMPARE(editor.text(index)->text(), QString());
    }
    // Stricter than for a plain file with another extension, where OK stays enabled and the
    // decision falls on saving.
    QVERIFY(!editor.button(kOk)->isEnabled());
    QVERIFY(!editor.button(kRename)->isEnabled());
    editor.click(kCancel);
    QCOMPARE(fixture::Read(target), profile);
    // The link has to be a link still, and not a regular file put in its place.
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestFrmTagEditEdit::version10_data() {
    QTest::addColumn<QByteArray>("before");  // the file's tag
    QTest::addColumn<QStringList>("typed");  // "index:text", in turn
    QTest::addColumn<QByteArray>("after");
    // Exactly 30 characters, the full comment of a version 1.0 tag. Version 1.1 uses the last two
    // bytes for a zero and the track, so here the final "99" stands where those would be.
    const std::string bought = "Gekauft auf dem Flohmarkt 1999";
    const QByteArray tag = fixture::Version10("Song", "Artist", bought).bytes();
    QTest::newRow("artist changed: the comment stays")
        << tag << QStringList{"1:Neu"} << fixture::Version10("Song", "Neu", bought).bytes();
    // NUL characters end the comment as shown; the 30 bytes stay as they were all the same.
    const std::string nulFilled = "Alt" + std::string(25, '\0') + "xy";
    // 3 + 25 + 2 bytes make 30, and the 'x' stands where version 1.1 has its zero, so the tag
    // still counts as 1.0. The filler changes from NUL to space in title and artist, but not
    // inside the untouched comment.
    QTest::newRow("artist changed: a comment with NUL characters stays")
        << fixture::Version10("Song", "", nulFilled, '\0').bytes() << QStringList{"1:Neu"}
        << fixture::Version10("Song", "Neu", nulFilled).bytes();
    // The ß is a single byte in the tag, 0xDF, so 30 characters fill 30 bytes exactly. The escape
    // ends by itself before "ig", since 'i' is no hexadecimal digit.
    QTest::newRow("comment changed: all 30 characters are the comment")
        << tag << QStringList{"4:Neuer Kommentar, dreißig lang!"}
        << fixture::Version10("Song", "Artist", "Neuer Kommentar, drei\xDFig lang!").bytes();
    QTest::newRow("comment shortened")
        << tag << QStringList{"4:Kurz"} << fixture::Version10("Song", "Artist", "Kurz").bytes();
    // A track makes it a version 1.1 tag, whose comment holds 28 characters.
    fixture::Tag withTrack = fixture::Version10("Song", "Artist", bought);
    withTrack.track = 7;
    // The zero in front of the track marks version 1.1. The comment is cut to its first 28
    // characters and ends in "Flohmarkt 19".
    withTrack.zero = '\0';
    QTest::newRow("track given") << tag << QStringList{"5:7"} << withTrack.bytes();
    // The comment may only be shortened when saving, by the track there is then. Cutting it as
    // soon as a track is typed would lose the last two characters for good.
    QTest::newRow("track given and taken back") << tag << QStringList{"5:7", "5:"} << tag;
}

void TestFrmTagEditEdit::version10() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("alt.mp3"), fixture::Audio() + before);
    Editor editor(path);
    QVERIFY(editor.active());
    // Version 1.0 has no track, so the box is empty and not "00", nor does it show the comment's
    // last byte as a number.
    QCOMPARE(editor.text(kTrack)->text(), QString());
    QVERIFY(!editor.button(kRename)->isEnabled());  // no track, no name after it

    for (const QString& step : typed) {
        // Splits at the first colon only, so the text itself may contain more of them. "5:" gives
        // index 5 and an empty text, which clears the track box.
        editor.type(step.section(u':', 0, 0).toInt(), step.section(u':', 1));
    }
    QTest::keyClick(editor.focus(), Qt::Key_Tab);
    editor.click(kOk);

    QVERIFY(!editor.window()->isVisible());
    QCOMPARE(fixture::Read(path), fixture::Audio() + after);
}

void TestFrmTagEditEdit::aTagNeverShownIsNotOverwritten_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tagged");
    // Names that are no MP3 names, though typed into the dialog as one; Windows keeps no
    // name that ends in a dot or a space.
#ifndef Q_OS_WIN
    QTest::newRow("trailing dot, tagged") << "song.mp3." << true;
    QTest::newRow("trailing space, tagged") << "song.mp3 " << true;
    QTest::newRow("trailing space, untagged") << "song.mp3 " << false;
#endif
    // Ends in .bak, so it is not an MP3 name although ".mp3" occurs in it; what counts is the end
    // of the name.
    QTest::newRow("other extension, tagged") << "song.mp3.bak" << true;
    QTest::newRow("other extension, untagged") << "song.mp3.bak" << false;
}

void TestFrmTagEditEdit::aTagNeverShownIsNotOverwritten() {
    QFETCH(QString, name);
    QFETCH(bool, tagged);
    QTemporaryDir dir;
    const QByteArray content = fixture::Audio() + (tagged ? kSong.bytes() : QByteArray());
    const QString path = fixture::Write(dir, name, content);
    const std::ptrdiff_t before = messages_.count();
    const auto forget = messages_.ForgetAllBut(before);
    Editor editor(path);
    QVERIFY(editor.active());
    QCOMPARE(editor.text(kArtist)->text(), QString());  // not read
    QVERIFY(editor.button(kOk)->isEnabled());

    editor.type(kTitle, QStringLiteral("Neu"));
    editor.click(kOk);

    QVERIFY(!editor.window()->isVisible());
    QCOMPARE(fixture::Names(dir), QStringList{name});
    if (tagged) {
        QCOMPARE(fixture::Read(path), content);
        QCOMPARE(messages_.texts().mid(before),
                 QStringList{"Die Datei ist keine MP3-Datei und hat schon ein Tag, das nicht "
                             "angezeigt wurde. Es wurde nicht überschrieben."});
    } else {
        // An untagged file of another name can still be given a tag.
        const fixture::Tag expected{"Neu", "", "", "", "", 0, 0};
        QCOMPARE(fixture::Read(path), content + expected.bytes());
        QCOMPARE(messages_.texts().mid(before), QStringList());
    }
}

void TestFrmTagEditEdit::rename_data() {
    QTest::addColumn<QString>("name");       // of the file the editor opens
    QTest::addColumn<QString>("title");      // typed into the title box
    QTest::addColumn<QString>("other");      // another file already in the folder
    QTest::addColumn<bool>("vanished");      // the file is gone before the click
    QTest::addColumn<QStringList>("names");  // in the folder afterwards
    QTest::addColumn<QString>("label");

    // The name is made of the track, " - ", the title and the extension: "03" and "Intro" give "03
    // - Intro.mp3".
    QTest::newRow("success") << "x.mp3"
                             << "Intro"
                             << "" << false << QStringList{"03 - Intro.mp3"} << "03 - Intro.mp3";
    // The target exists already, but it is the file itself; that must not be treated as a name
    // taken by another file.
    QTest::newRow("the file's own name")
        << "03 - Intro.mp3"
        << "Intro"
        << "" << false << QStringList{"03 - Intro.mp3"} << "03 - Intro.mp3";
    QTest::newRow("existing target left intact")
        << "x.mp3"
        << "Intro"
        << "03 - Intro.mp3" << false << QStringList{"03 - Intro.mp3", "x.mp3"} << "x.mp3";
    // With "a/b" the name would be "03 - a/b.mp3", a path into a subfolder, so the renaming has to
    // be refused.
    QTest::newRow("separator in the title") << "x.mp3"
                                            << "a/b"
                                            << "" << false << QStringList{"x.mp3"} << "x.mp3";
    QTest::newRow("file vanished") << "x.mp3"
                                   << "Intro"
                                   << "" << true << QStringList{} << "x.mp3";
}

void TestFrmTagEditEdit::rename() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, other);
    QFETCH(bool, vanished);
    QFETCH(QStringList, names);
    QFETCH(QString, label);
    QTemporaryDir dir;
    const QByteArray content = fixture::Audio() + kSong.bytes();
    const QString path = fixture::Write(dir, name, content);
    // Differs from the song's bytes, so a target that was overwritten would be noticed even if the
    // list of names looked right.
    const QByteArray otherContent("someone else's file");
    if (!other.isEmpty()) {
        QVERIFY(!fixture::Write(dir, other, otherContent).isEmpty());
    }
    // Without this folder, moving to "03 - a/b.mp3" would fail by itself and the separator row
    // would pass without any check of the title.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("03 - a")));  // a way out, if a '/' led out
    Editor editor(path);
    QVERIFY(editor.active());

    editor.type(kTitle, title);
    editor.type(kTrack, QStringLiteral("03"));
    if (vanished) {
        // Removed only after the editor has loaded it, so the failure comes from the renaming and
        // not from the opening.
        QVERIFY(QFile::remove(path));
    }
    editor.click(kRename);

    // Unlike OK, Umbenennen leaves the window open, whether it succeeded or not.
    QVERIFY(editor.window()->isVisible());
    QCOMPARE(fixture::Names(dir), names);
    // The label changes only with a renaming that worked; otherwise it must go on showing the name
    // the file still has.
    QCOMPARE(editor.fileLabel(), label);
    QVERIFY(QDir(dir.filePath(QStringLiteral("03 - a"))).isEmpty());
    if (!other.isEmpty()) {
        QCOMPARE(fixture::Read(dir.filePath(other)), otherContent);
    }
    const QString current = QString::fromStdU16String(modUlvask::CurrentFile);
    if (!vanished) {
        QCOMPARE(QFileInfo(current).fileName(), label);
        // The file still holds the title "Song" although its name now says "Intro": the typed text
        // reaches the tag only with OK.
        QCOMPARE(fixture::Read(current), content);  // renaming writes nothing
    }
}

// An untagged file named in letters the tag cannot hold keeps them on Umbenennen: the
// window shows the name, the file's tag holds '?' for each. A character beyond the 16-bit
// range (an emoji) is one such letter, also typed.
void TestFrmTagEditEdit::renameKeepsTheNamesLetters() {
    QTemporaryDir dir;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QList<std::pair<QString, const char*>> names{{QStringLiteral("日本"), "??"},
                                                       {QStringLiteral("中文"), "??"},
                                                       {emoji + QStringLiteral(" Song"), "? Song"}};
    QStringList expected;
    for (const auto& [name, stored] : names) {
        const QString path = fixture::Write(dir, name + QStringLiteral(".mp3"), fixture::Audio());
        Editor editor(path);
        QVERIFY(editor.active());
        QCOMPARE(editor.text(kTitle)->text(), name);
        QCOMPARE(editor.text(kTitle)->displayText(), name);

        editor.click(kRename);
        const QString renamed = QStringLiteral("00 - ") + name + QStringLiteral(".mp3");
        QCOMPARE(editor.fileLabel(), renamed);
        const QByteArray file = fixture::Read(dir.filePath(renamed));
        QCOMPARE(file.mid(file.size() - 125, 30), fixture::Field(stored, 30, ' '));
        editor.click(kCancel);
        expected << renamed;
    }
    QStringList shown = fixture::Names(dir);
    shown.sort();
    expected.sort();
    QCOMPARE(shown, expected);

    // Typed as an input method types it, whole: one character in the box, '?' in the tag,
    // and in the new name as typed.
    const QString path = dir.filePath(expected.constFirst());
    Editor editor(path);
    QVERIFY(editor.active());
    editor.type(kTitle, QStringLiteral("a"));
    QTest::sendKeyEvent(QTest::Click, editor.text(kTitle), Qt::Key_unknown, emoji + emoji,
                        Qt::NoModifier);
    QCOMPARE(editor.text(kTitle)->text(), QStringLiteral("a") + emoji + emoji);
    editor.click(kRename);
    QCOMPARE(editor.fileLabel(), QStringLiteral("00 - a") + emoji + emoji + QStringLiteral(".mp3"));
    editor.click(kOk);
    QVERIFY(!editor.window()->isVisible());
    const QByteArray file = fixture::Read(
        dir.filePath(QStringLiteral("00 - a") + emoji + emoji + QStringLiteral(".mp3")));
    QCOMPARE(file.mid(file.size() - 125, 30), fixture::Field("a??", 30, ' '));
}

void TestFrmTagEditEdit::savingAfterRename() {
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("x.mp3"), kSong.bytes());
    Editor editor(path);
    QVERIFY(editor.active());

    editor.type(kTitle, QStringLiteral("Intro"));
    editor.type(kTrack, QStringLiteral("03"));
    editor.click(kRename);
    // Typed after the renaming, so OK has to write to the file under its new name. An editor that
    // still held on to the old path would take the file for moved and refuse to save.
    editor.type(kComment, QStringLiteral("after"));
    editor.click(kOk);

    QVERIFY(!editor.window()->isVisible());
    // One file only: saving must not bring x.mp3 back beside the renamed one.
    QCOMPARE(fixture::Names(dir), QStringList{"03 - Intro.mp3"});
    // Title and track were typed before the renaming and the comment after it; all three are still
    // unsaved changes and reach the tag together with OK.
    const fixture::Tag expected{"Intro", "Artist", "Album", "1999", "after", 3, 17};
    QCOMPARE(fixture::Read(dir.filePath(QStringLiteral("03 - Intro.mp3"))), expected.bytes());
}

TOLVAREN_QTEST_MAIN(TestFrmTagEditEdit)
#include "test_frmtagedit_edit.moc"
