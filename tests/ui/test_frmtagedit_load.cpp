// The tag editor as it opens: its layout, what it shows for each kind of file, its
// keyboard, and leaving it without saving.

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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

// Opens the tag editor on temporary files, or on no file, and compares its widgets and the bytes
// on disk with what is expected. All cases but one hand a path to Editor and read the window
// through it; the remaining one sets modUlvask::CurrentFile and builds frmTagEdit itself. Qt calls
// a slot ending in _data first and then its namesake once per row, so column names and types must
// match the QFETCH lines. Opening an untagged file writes to it, so each case that needs a file
// makes its own in a fresh folder. The message recorder is the one state the cases share.
class TestFrmTagEditLoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        toolkit::SetUp();
        messages_.Install();
    }

    void shows_data();
    void shows();
    void untaggedFileHasItsTagBeforeTheWindowShows();
    void layout_data();
    void layout();
    void window();
    void captionsFit();
    void tabOrder();
    void accessKeys_data();
    void accessKeys();
    void leavingWithoutSaving_data();
    void leavingWithoutSaving();

private:
    fixture::Messages messages_;
};

void TestFrmTagEditLoad::shows_data() {
    // Each row must stream its values in the order of these columns and with their exact types; Qt
    // aborts the test on a mismatch.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("fields");  // title, artist, album, year, comment, track
    QTest::addColumn<int>("genre");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<bool>("renameEnabled");
    // Tells whether opening wrote a tag: the default audio is 400 bytes and a tag 128, so 528
    // means tagged and 400 means left alone. -1 skips the check.
    QTest::addColumn<int>("size");  // of the file once the window shows

    // An untagged file gets the current year, so the expected text has to be computed rather than
    // written out.
    const QString year = QString::number(QDate::currentDate().year());
    fixture::Tag song{"Song", "Artist", "Album", "1999", "Nice", 9, 17};
    QTest::newRow("tagged, space-filled")
        << "song.mp3" << fixture::Audio() + song.bytes() << "song.mp3"
        << QStringList{"Song", "Artist", "Album", "1999", "Nice", "09"} << 17 << true << true
        << 528;
    fixture::Tag nul{"Song", "", "", "", "", 12, 0, '\0'};
    // Not "nul.MP3": Windows reserves NUL, with any extension, for its null device.
    QTest::newRow("tagged, NUL-filled")
        << "zeros.MP3" << fixture::Audio() + nul.bytes() << "zeros.MP3"
        << QStringList{"Song", "", "", "", "", "12"} << 0 << true << true << 528;
    // The tab inside the title stays and the two spaces at its end go. 255 is the highest track
    // one byte can hold, 147 the last entry of the genre list. The file is the tag alone, with no
    // audio before it.
    fixture::Tag edge{"Tab\tand space  ", "", "", "", "", 255, 147};
    QTest::newRow("only trailing spaces go, track 255, genre 147")
        << "edge.mp3" << edge.bytes() << "edge.mp3"
        << QStringList{"Tab\tand space", "", "", "", "", "255"} << 147 << true << true << 128;
    // Genre 255 has no entry, so nothing is selected (-1). Track 0 still shows as two digits and
    // leaves renaming enabled.
    fixture::Tag noGenre{"Song", "", "", "", "", 0, 255};
    QTest::newRow("genre byte above 147, track 0")
        << "nogenre.mp3" << fixture::Audio() + noGenre.bytes() << "nogenre.mp3"
        << QStringList{"Song", "", "", "", "", "00"} << -1 << true << true << 528;
    // The title is the whole name without its extension, number included, and the track comes from
    // the leading digits. The file already holds 528 bytes once the window shows: the default tag
    // has been appended without any click.
    QTest::newRow("untagged") << "05 - Song.mp3" << fixture::Audio() << "05 - Song.mp3"
                              << QStringList{"05 - Song", "", "", year, "TAG created by Brevonika",
                                             "05"}
                              << 0 << true << true << 528;
    // The title keeps the name's letters, though the file holds '?' for the kanji.
    QTest::newRow("untagged, characters the tag cannot hold")
        << "日本語 ça.mp3" << fixture::Audio() << "日本語 ça.mp3"
        << QStringList{"日本語 ça", "", "", year, "TAG created by Brevonika", "00"} << 0 << true
        << true << 528;
    // Version 1.0: the comment runs through the zero byte and the track; there is no track.
    fixture::Tag v10{"Song", "Artist", "Album", "1999", "Gekauft auf dem Flohmarkt 19"};
    // The 28 characters above end in "Flohmarkt 19"; these two bytes add "99", which makes 30
    // characters ending in "1999". A nonzero byte here is what marks the comment as running on.
    v10.zero = '9';
    v10.track = '9';
    v10.genre = 17;
    QTest::newRow("version 1.0, 30-character comment")
        << "v10.mp3" << fixture::Audio() + v10.bytes() << "v10.mp3"
        << QStringList{"Song", "Artist", "Album", "1999", "Gekauft auf dem Flohmarkt 1999", ""}
        << 17 << true << false << 528;
    // Track and zero byte are both spaces. Read as a track, the space would show as 32; instead it
    // belongs to the comment, is cut off as a trailing space, and the track box stays empty.
    const fixture::Tag v10spaces{"Song", "", "", "", "Nice", ' ', 12, ' ', ' '};
    QTest::newRow("version 1.0, filled up with spaces")
        << "spaces.mp3" << v10spaces.bytes() << "spaces.mp3"
        << QStringList{"Song", "", "", "", "Nice", ""} << 12 << true << false << 128;
    // 100 bytes are fewer than the 128 of a tag. The file is neither read as tagged nor given a
    // default tag, and both buttons are off.
    QTest::newRow("too short to hold a tag")
        << "short.mp3" << fixture::Audio(100) << "short.mp3" << QStringList{"", "", "", "", "", ""}
        << -1 << false << false << 100;
    // 300 does not fit the single track byte. No default tag is written, so the file keeps its 400
    // bytes and the boxes stay empty.
    QTest::newRow("untagged, track out of range")
        << "300 Live.mp3" << fixture::Audio() << "300 Live.mp3"
        << QStringList{"", "", "", "", "", ""} << -1 << false << false << 400;
    // The file ends in a valid tag, yet none of it is shown, because the name does not end in
    // .mp3. Unlike the two rows above, OK stays enabled and the first genre is selected.
    QTest::newRow("not an MP3 file")
        << "song.mp3.bak" << fixture::Audio() + song.bytes() << "song.mp3.bak"
        << QStringList{"", "", "", "", "", "00"} << 0 << true << false << 528;
    QTest::newRow("empty path") << "" << QByteArray() << "" << QStringList{"", "", "", "", "", "00"}
                                << 0 << true << false << -1;
}

void TestFrmTagEditLoad::shows() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, label);
    QFETCH(QStringList, fields);
    QFETCH(int, genre);
    QFETCH(bool, okEnabled);
    QFETCH(bool, renameEnabled);
    QFETCH(int, size);

    // Declared before the editor, so the folder is removed only after the window has been
    // destroyed.
    QTemporaryDir dir;
    const QString path = name.isEmpty() ? QString() : fixture::Write(dir, name, content);
    // A write that failed must not pass for the row that has an empty path on purpose.
    QVERIFY(name.isEmpty() || !path.isEmpty());
    Editor editor(path);

    QCOMPARE(editor.fileLabel(), label);
    QCOMPARE(editor.window()->findChild<QLabel*>(QStringLiteral("Label2"))->toolTip(),
             QDir::toNativeSeparators(path));
    QStringList shown;
    // Relies on the indices running without a gap from title to track in the order of the fields
    // column.
    for (int index = kTitle; index <= kTrack; ++index) {
        shown << editor.text(index)->text();
    }
    QCOMPARE(shown, fields);
    QCOMPARE(editor.genre()->currentIndex(), genre);
    // The list index is the genre byte itself, 0 to 147, so an inserted or missing entry would
    // shift the meaning of stored tags. Rock at 17 checks the alignment.
    QCOMPARE(editor.genre()->count(), 148);
    QCOMPARE(editor.genre()->itemText(17), QStringLiteral("Rock"));
    QCOMPARE(editor.button(kOk)->isEnabled(), okEnabled);
    QCOMPARE(editor.button(kRename)->isEnabled(), renameEnabled);
    // Read while the window is open and before any input, so a change in size can only come from
    // opening the file.
    if (size >= 0) {
        QCOMPARE(fixture::Read(path).size(), size);
    }
    QVERIFY(messages_.texts().isEmpty());
}

void TestFrmTagEditLoad::untaggedFileHasItsTagBeforeTheWindowShows() {
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("07 Intro.mp3"), fixture::Audio());
    // The window takes its path from this global, so it has to be set before the constructor runs.
    modUlvask::CurrentFile = path.toStdU16String();
    frmTagEdit window(nullptr);  // built, not shown

    const QByteArray bytes = fixture::Read(path);
    // The tag starts at 400, right after the audio: "TAG" fills 400 to 402, the title 403 to 432,
    // padded with spaces, and the track sits at 400 + 126 = 526.
    QCOMPARE(bytes.size(), 400 + 128);
    QCOMPARE(bytes.mid(400, 3), QByteArray("TAG"));
    QCOMPARE(bytes.mid(403, 30), fixture::Field("07 Intro", 30, ' '));
    QCOMPARE(static_cast<unsigned char>(bytes.at(526)), 7u);
}

void TestFrmTagEditLoad::layout_data() {
    // Pixels at 96 dpi of the twips the window is drawn in.
    QTest::addColumn<QString>("control");
    // Left, top, width, height. An inch has 1440 twips, so a pixel is 15 of them. The rows end at
    // a common right edge, for example 80 + 277, 332 + 25 and 272 + 85, all 357.
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Label1_6") << "Label1_6" << QRect(24, 12, 49, 17);
    QTest::newRow("Label2") << "Label2" << QRect(80, 8, 277, 19);
    QTest::newRow("Label1_0") << "Label1_0" << QRect(24, 36, 49, 17);
    QTest::newRow("Text1_1") << "Text1_1" << QRect(80, 32, 277, 19);
    QTest::newRow("Label1_1") << "Label1_1" << QRect(24, 60, 49, 17);
    QTest::newRow("Text1_0") << "Text1_0" << QRect(80, 56, 277, 19);
    QTest::newRow("Label1_2") << "Label1_2" << QRect(24, 84, 49, 17);
    QTest::newRow("Text1_2") << "Text1_2" << QRect(80, 80, 205, 19);
    QTest::newRow("Label1_7") << "Label1_7" << QRect(292, 84, 37, 17);
    QTest::newRow("Text1_5") << "Text1_5" << QRect(332, 80, 25, 19);
    QTest::newRow("Label1_3") << "Label1_3" << QRect(24, 108, 49, 17);
    QTest::newRow("Text1_3") << "Text1_3" << QRect(80, 104, 49, 19);
    QTest::newRow("Label1_4") << "Label1_4" << QRect(160, 108, 33, 17);
    QTest::newRow("Combo1") << "Combo1" << QRect(200, 104, 157, 21);
    QTest::newRow("Label1_5") << "Label1_5" << QRect(8, 136, 65, 17);
    QTest::newRow("Text1_4") << "Text1_4" << QRect(80, 132, 277, 19);
    QTest::newRow("Command1_2") << "Command1_2" << QRect(80, 168, 85, 25);
    QTest::newRow("Command1_0") << "Command1_0" << QRect(176, 168, 85, 25);
    QTest::newRow("Command1_1") << "Command1_1" << QRect(272, 168, 85, 25);
}

void TestFrmTagEditLoad::layout() {
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    Editor editor{QString()};
    QWidget* widget = editor.window()->findChild<QWidget*>(control);
    QVERIFY(widget);
    QVERIFY2(fixture::PlacedAt(widget, geometry), qPrintable(QDebug::toString(widget->geometry())));

    // Resizing the frame moves nothing.
    const QRect placed = widget->geometry();
    // Has an effect only where the frame can be resized; on Windows the size is fixed, as window()
    // checks.
    editor.window()->resize(600, 400);
    QCOMPARE(widget->geometry(), placed);
}

void TestFrmTagEditLoad::window() {
    Editor editor{QString()};
    frmTagEdit* window = editor.window();
    QCOMPARE(window->windowTitle(), QStringLiteral("MP3 TAG-Editor"));
    QCOMPARE(window->size(), QSize(369, 208));
    const Qt::WindowFlags flags = window->windowFlags();
    // With this hint Qt takes the title bar's buttons from the flags alone, so the absent ones
    // below really mean no button.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinMaxButtonsHint));
#ifdef Q_OS_WIN
    // The frame Windows draws: a title bar with no control box, and a fixed dialog frame
    // that the user cannot resize.
    const auto handle = reinterpret_cast<HWND>(window->winId());
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    // WS_CAPTION is made of two style bits, so the masked value is compared with the whole
    // constant; a test for nonzero would accept a bare border.
    QCOMPARE(style & WS_CAPTION, static_cast<LONG_PTR>(WS_CAPTION));
    QCOMPARE(style & (WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    RECT frame{};
    QVERIFY(GetWindowRect(handle, &frame));
    // The right edge, the bottom edge and their corner, in screen coordinates as WM_NCHITTEST
    // expects. A RECT's right and bottom lie just outside the window, hence the - 1.
    for (const POINT edge : {POINT{frame.right - 1, (frame.top + frame.bottom) / 2},
                             POINT{(frame.left + frame.right) / 2, frame.bottom - 1},
                             POINT{frame.right - 1, frame.bottom - 1}}) {
        const LRESULT hit = SendMessageW(handle, WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y));
        // Hit codes from HTSIZEFIRST to HTSIZELAST are the borders and corners that start a resize
        // when dragged.
        QVERIFY2(hit < HTSIZEFIRST || hit > HTSIZELAST, qPrintable(QString::number(hit)));
    }
    // A drag could not change the size either: the least and the most it may track to are
    // the frame's own size.
    MINMAXINFO limits{};
    SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // The limits count the frame, so they are compared with the outer size and not with 369 x 208,
    // which is the area inside it.
    const QSize outer(frame.right - frame.left, frame.bottom - frame.top);
    QCOMPARE(QSize(limits.ptMinTrackSize.x, limits.ptMinTrackSize.y), outer);
    QCOMPARE(QSize(limits.ptMaxTrackSize.x, limits.ptMaxTrackSize.y), outer);
    window->resize(600, 400);
    QCOMPARE(window->size(), QSize(369, 208));
#else
    // Qt fixes a window's size by making both limits equal, so different limits show that it was
    // not fixed here.
    QVERIFY(window->minimumSize() != window->maximumSize());  // the frame can be resized
#endif
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(editor.button(kRename)->toolTip(), QStringLiteral("Track - Titel.mp3"));
    QVERIFY(editor.button(kOk)->isDefault());
    // A screen reader says what the list is, not only what it holds.
    QCOMPARE(editor.genre()->accessibleName(), QStringLiteral("Stil"));
}

void TestFrmTagEditLoad::captionsFit() {
    Editor editor{QString()};
    for (QLabel* label : editor.window()->findChildren<QLabel*>()) {
        const QFontMetrics metrics(label->font());
        // The ampersand marks the access key and is not drawn, so it must not count towards the
        // width. The copy is needed because remove() changes the string in place.
        const QString caption = QString(label->text()).remove(QLatin1Char('&'));
        QVERIFY2(metrics.horizontalAdvance(caption) <= label->contentsRect().width(),
                 qPrintable(label->objectName()));
        QVERIFY2(metrics.height() <= label->contentsRect().height(),
                 qPrintable(label->objectName()));
        // Whole with its letters as drawn, at every scale, and clear of its neighbours.
        QVERIFY2(label->font() == QApplication::font(), qPrintable(label->objectName()));
        QVERIFY2(fixture::Overlapped(label).isEmpty(),
                 qPrintable(label->objectName() + " overlaps " + fixture::Overlapped(label)));
    }
    for (QPushButton* button : editor.window()->findChildren<QPushButton*>()) {
        const QString caption = QString(button->text()).remove(QLatin1Char('&'));
        // A caption needs 12 pixels to spare: a button 85 wide has room for 73 pixels of text.
        QVERIFY2(QFontMetrics(button->font()).horizontalAdvance(caption) + 12 <= button->width(),
                 qPrintable(button->objectName()));
    }
    for (int index = kTitle; index <= kTrack; ++index) {
        toolkit::TextBox* box = editor.text(index);
        // Four pixels are kept for the box's frame and padding, so a box 19 high takes a font up
        // to 15 high.
        QVERIFY2(box->fontMetrics().height() + 4 <= box->height(), qPrintable(box->objectName()));
    }
    QComboBox* genre = editor.genre();
    QVERIFY(genre->fontMetrics().height() + 4 <= genre->height());
}

void TestFrmTagEditLoad::tabOrder() {
    QTemporaryDir dir;
    // A complete tag with a track keeps both OK and rename enabled; Tab skips disabled buttons,
    // which would shorten the round.
    const fixture::Tag song{"Song", "Artist", "Album", "1999", "Nice", 9, 17};
    Editor editor(fixture::Write(dir, QStringLiteral("a.mp3"), song.bytes()));
    QVERIFY(editor.active());

    QStringList order{editor.focus()->objectName()};
    // Ten controls take the focus, so the tenth Tab must land on the first again; that the last
    // name equals the first proves the round is closed.
    for (int step = 0; step < 10; ++step) {
        QTest::keyClick(editor.focus(), Qt::Key_Tab);
        order << editor.focus()->objectName();
    }
    // Follows the screen from top to bottom and left to right, not the numbers in the names: the
    // artist box, Text1_1, stands above the title box, Text1_0.
    const QStringList expected{"Text1_1",    "Text1_0",    "Text1_2", "Text1_5",
                               "Text1_3",    "Combo1",     "Text1_4", "Command1_2",
                               "Command1_0", "Command1_1", "Text1_1"};
    QCOMPARE(order, expected);
}

void TestFrmTagEditLoad::accessKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    QTest::newRow("Interpret") << int(Qt::Key_I) << "Text1_1";
    QTest::newRow("Titel") << int(Qt::Key_T) << "Text1_0";
    // Album answers to B because Alt+A belongs to the Abbrechen button, as leavingWithoutSaving()
    // uses it.
    QTest::newRow("Album") << int(Qt::Key_B) << "Text1_2";
    QTest::newRow("Track") << int(Qt::Key_R) << "Text1_5";
    QTest::newRow("Jahr") << int(Qt::Key_J) << "Text1_3";
    QTest::newRow("Stil") << int(Qt::Key_S) << "Combo1";
    QTest::newRow("Kommentar") << int(Qt::Key_K) << "Text1_4";
}

void TestFrmTagEditLoad::accessKeys() {
    QFETCH(int, key);
    QFETCH(QString, focus);
    QTemporaryDir dir;
    const fixture::Tag song{"Song", "Artist", "Album", "1999", "Nice", 9, 17};
    Editor editor(fixture::Write(dir, QStringLiteral("a.mp3"), song.bytes()));
    QVERIFY(editor.active());
    // The window opens with the focus in Text1_1, the target of Alt+I; starting from the title
    // makes that key move it.
    editor.text(kTitle)->setFocus();

    QTest::keyClick(editor.focus(), static_cast<Qt::Key>(key), Qt::AltModifier);
    QCOMPARE(editor.focus()->objectName(), focus);
}

void TestFrmTagEditLoad::leavingWithoutSaving_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Esc") << 0;
    QTest::newRow("click Abbrechen") << 1;
    QTest::newRow("Alt+A") << 2;
}

void TestFrmTagEditLoad::leavingWithoutSaving() {
    QFETCH(int, how);
    QTemporaryDir dir;
    const fixture::Tag song{"Song", "Artist", "Album", "1999", "Nice", 9, 17};
    const QString path = fixture::Write(dir, QStringLiteral("a.mp3"), song.bytes());
    // Taken before the window exists, so a write on opening would show up as well as one on
    // leaving.
    const QByteArray before = fixture::Read(path);
    Editor editor(path);
    QVERIFY(editor.active());

    // Both edits differ from the stored tag, so a save by mistake would change the bytes compared
    // below.
    editor.type(kTitle, QStringLiteral("Changed"));
    editor.type(kTrack, QStringLiteral("3"));
    if (how == 0) {
        QTest::keyClick(editor.focus(), Qt::Key_Escape);
    } else if (how == 1) {
        editor.click(kCancel);
    } else {
        QTest::keyClick(editor.focus(), Qt::Key_A, Qt::AltModifier);
    }
    QTRY_VERIFY(!editor.window()->isVisible());  // an access key clicks after a flash
    QCOMPARE(editor.window()->result(), int(QDialog::Rejected));
    QCOMPARE(fixture::Read(path), before);
    // Still the one file under its old name: nothing was renamed and no temporary file was left
    // behind.
    QCOMPARE(fixture::Names(dir), QStringList{"a.mp3"});
}

// The class has Q_OBJECT inside a .cpp file, so its moc output is included at the very end, where
// the class is already defined.
TOLVAREN_QTEST_MAIN(TestFrmTagEditLoad)
#include "test_frmtagedit_load.moc"
