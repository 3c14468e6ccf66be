// What the windows tell a screen reader, read through Qt's accessibility interfaces as a
// platform bridge reads them: roles, names, values, relations and actions. ui.atspi reads
// the same over AT-SPI in the real program, with the events a change raises; ui.orca hears
// what a screen reader makes of them.

#include <algorithm>
#include <cmath>
#include <vector>

#include <QAbstractItemView>
#include <QAccessible>
#include <QColor>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "editor.h"
#include "fixture.h"
#include "frmmain.h"
#include "qtestmain.h"
#include "toolkit.h"

namespace {

// Qt keeps the interface in a cache of its own, so nobody deletes it, and it goes when the widget
// goes. A null object gives a null interface, which the tests use without a check, so a control
// name passed to findChild has to match.
QAccessibleInterface* Of(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Gives the accessible name of the first label only, with its colon, as in "Datei:", and an empty
// string when the control has no label. A lost relation therefore fails as a text comparison.
QString LabelledBy(QAccessibleInterface* iface) {
    // A relation names what the other is to this one: its label.
    const auto labels = iface->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.constFirst().first->text(QAccessible::Name);
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the test functions, so the toolkit is set up and messages are collected
    // before the first window exists.
    void initTestCase() {
        toolkit::SetUp();
        messages_.Install();
    }

    void qtTextsWhenListened();
    void mainWindow();
    void link_data();
    void link();
    void editor();
    void genre_data();
    void genre();
    void limits_data();
    void limits();
    void boxText_data();
    void boxText();
    void boxPlaces();
    void boxEdits();
    void announcements_data();
    void announcements();
    void blue_data();
    void blue();
    void focusMark();

public slots:
    // QDesktopServices calls this by its name, given as a string, so it must stay a slot taking a
    // QUrl. Being public keeps it from being run as a test.
    void openUrl(const QUrl& url) { opened_ << url.toString(); }

private:
    fixture::Messages messages_;
    QStringList opened_;
};

// Qt's own texts are not loaded at start, where the main window shows none; a screen reader
// that starts listening gets Qt's names for the actions in German at once.
void TestAccessibility::qtTextsWhenListened() {
    QVERIFY(!QAccessible::isActive());
    frmMain window;
    QAccessibleActionInterface* button =
        Of(window.findChild<QWidget*>("cmdEnd"))->actionInterface();
    QVERIFY(button);
    const QString press = QAccessibleActionInterface::pressAction();
    QCOMPARE(button->localizedActionName(press), QStringLiteral("Press"));
    QAccessible::setActive(true);
    QCOMPARE(button->localizedActionName(press), QStringLiteral("Drücken"));
}

void TestAccessibility::mainWindow() {
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAccessibleInterface* iface = Of(&window);
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Tolvaren"));
    // The expected description is taken from the label itself, so the wording may change as long
    // as the window and the label agree.
    const QString intro = window.findChild<QLabel*>(QStringLiteral("Label1"))->text();
    QCOMPARE(iface->text(QAccessible::Description), intro);

    struct Control {
        const char* object;
        QAccessible::Role role;
        QString name;
    };
    const Control controls[] = {
        {"cmdEnd", QAccessible::Button, QStringLiteral("Beenden")},
        {"cmdMP3", QAccessible::Button, QStringLiteral("MP3 wählen")},
        {"marbelo", QAccessible::Link, QStringLiteral("tolvaren.example.org")},
        {"Label1", QAccessible::StaticText, intro},
    };
    // The loop looks controls up by name and would not notice an extra one; the count does.
    QCOMPARE(iface->childCount(), int(std::size(controls)));
    for (const Control& control : controls) {
        QAccessibleInterface* child = Of(window.findChild<QWidget*>(control.object));
        QCOMPARE(child->role(), control.role);
        QCOMPARE(child->text(QAccessible::Name), control.name);
        // The link upwards is checked as well, since a screen reader walks the tree in both
        // directions.
        QCOMPARE(child->parent()->object(), &window);
    }
    // The focus starts on Beenden, and Tab goes on to MP3 wählen and then the link.
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdEnd"));
    // Each key goes to whichever widget has the focus by then. The third Tab has to come back to
    // cmdEnd, which shows that the ring is closed and has no further stop.
    for (const char* next : {"cmdMP3", "marbelo", "cmdEnd"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
}

// The column "opens" is the number of addresses the key must open: 1 for the keys that follow the
// link, 0 for those it must ignore.
void TestAccessibility::link_data() {
    QTest::addColumn<int>("key");  // 0: the accessible action
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("opens");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
    QTest::newRow("the action Press") << 0 << 0 << 1;
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
}

void TestAccessibility::link() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, opens);
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* link = window.findChild<QLabel*>(QStringLiteral("marbelo"));
    QAccessibleActionInterface* action = Of(link)->actionInterface();
    QVERIFY(action);
    QCOMPARE(action->actionNames().value(0), QAccessibleActionInterface::pressAction());
    QVERIFY(Of(link)->state().focusable);
    QVERIFY(Of(link)->state().linked);

    opened_.clear();
    // Takes over https addresses for the time of the key, so that no browser starts and the
    // address ends up in opened_.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    QTest::keyClick(&window, Qt::Key_Tab);
    QTest::keyClick(&window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), link);
    QVERIFY(Of(link)->state().focused);
    if (key == 0) {
        action->doAction(QAccessibleActionInterface::pressAction());
    } else {
        QTest::keyClick(link, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    // Removed before the comparison, because a failing QCOMPARE returns from the function at once
    // and would leave the handler in place.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The list holds "opens" copies of the address: an empty list for the letter, a single entry
    // for Enter. This checks both the count and the address.
    QCOMPARE(opened_, QStringList(opens, QStringLiteral("https://tolvaren.example.org/")));
    // A click follows it too, and leaves the focus where it was.
    QTest::keyClick(&window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdEnd"));
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    QTest::mouseClick(link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // opened_ was not cleared in between, so the click adds one to what the key opened: 2 after
    // Enter, 1 after the letter.
    QCOMPARE(opened_.size(), opens + 1);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdEnd"));
}

void TestAccessibility::editor() {
    QTemporaryDir dir;
    const QString path = fixture::Write(
        dir, QStringLiteral("05 - Morgenlied.mp3"),
        fixture::Audio() + fixture::Tag{"Morgenlied", "Die Beispiel", "", "", "", 5, 17}.bytes());
    Editor editor{path};
    QVERIFY(editor.active());
    QAccessibleInterface* window = Of(editor.window());
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("MP3 TAG-Editor"));
    // Its description, read after its title as it opens: the file, whose caption and name
    // cannot take the focus.
    QCOMPARE(window->text(QAccessible::Description), QStringLiteral("Datei: 05 - Morgenlied.mp3"));

    // The file name, labelled by its caption, with the whole path as its description.
    QAccessibleInterface* name = Of(editor.window()->findChild<QLabel*>(QStringLiteral("Label2")));
    QCOMPARE(name->text(QAccessible::Name), QStringLiteral("05 - Morgenlied.mp3"));
    QCOMPARE(LabelledBy(name), QStringLiteral("Datei:"));
    QCOMPARE(name->text(QAccessible::Description), QDir::toNativeSeparators(path));
    QAccessibleInterface* caption =
        Of(editor.window()->findChild<QLabel*>(QStringLiteral("Label1_6")));
    QCOMPARE(caption->relations(QAccessible::Labelled).value(0).first, name);

    struct Control {
        QObject* object;
        QAccessible::Role role;
        QString labelledBy;
    };
    const Control controls[] = {
        {editor.text(kArtist), QAccessible::EditableText, QStringLiteral("Interpret:")},
        {editor.text(kTitle), QAccessible::EditableText, QStringLiteral("Titel:")},
        {editor.text(kAlbum), QAccessible::EditableText, QStringLiteral("Album:")},
        {editor.text(kTrack), QAccessible::EditableText, QStringLiteral("Track:")},
        {editor.text(kYear), QAccessible::EditableText, QStringLiteral("Jahr:")},
        {editor.genre(), QAccessible::ComboBox, QStringLiteral("Stil:")},
        {editor.text(kComment), QAccessible::EditableText, QStringLiteral("Kommentar:")},
    };
    for (const Control& control : controls) {
        QCOMPARE(Of(control.object)->role(), control.role);
        QCOMPARE(LabelledBy(Of(control.object)), control.labelledBy);
    }
    for (const auto& [index, text] : {std::pair{kOk, "OK"}, std::pair{kCancel, "Abbrechen"},
                                      std::pair{kRename, "Umbenennen"}}) {
        QCOMPARE(Of(editor.button(index))->role(), QAccessible::Button);
        QCOMPARE(Of(editor.button(index))->text(QAccessible::Name), QString::fromUtf8(text));
    }
}

// "Down" and "Up" stand for the keys; other texts are typed. In the ID3v1 order Pop comes before
// Techno and Pranks after it, so "p" giving Pranks shows that the search goes on from the current
// entry. Genre 255 shows as an empty box, from which Down reaches the first entry.
void TestAccessibility::genre_data() {
    QTest::addColumn<int>("tagGenre");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("keys");  // "Down", "Up" or letters typed
    QTest::addColumn<QString>("after");
    QTest::newRow("Down from Rock") << 17 << "Rock"
                                    << "Down"
                                    << "Techno";
    QTest::newRow("Up from Rock") << 17 << "Rock"
                                  << "Up"
                                  << "Reggae";
    QTest::newRow("a letter from Techno") << 18 << "Techno"
                                          << "p"
                                          << "Pranks";
    QTest::newRow("Down from none chosen") << 255 << ""
                                           << "Down"
                                           << "Blues";
}

void TestAccessibility::genre() {
    QFETCH(int, tagGenre);
    QFETCH(QString, shown);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    QTemporaryDir dir;
    fixture::Tag tag{"Song", "", "", "", "", 1, static_cast<unsigned char>(tagGenre)};
    Editor editor{fixture::Write(dir, QStringLiteral("song.mp3"), tag.bytes())};
    QVERIFY(editor.active());
    QComboBox* box = editor.genre();
    QAccessibleInterface* iface = Of(box);

    const auto value = [&] {
        QAccessibleTextInterface* text = iface->textInterface();
        return text ? text->text(0, text->characterCount()) : QStringLiteral("<no text>");
    };
    const auto selected = [&] {
        QAccessibleInterface* list = iface->child(0);
        QStringList items;
        for (int row = 0; list && row < list->childCount(); ++row) {
            if (list->child(row)->state().selected) {
                items << list->child(row)->text(QAccessible::Name);
            }
        }
        return items;
    };
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Stil"));
    QCOMPARE(iface->text(QAccessible::Value), shown);
    QCOMPARE(value(), shown);
    QCOMPARE(selected(), shown.isEmpty() ? QStringList() : QStringList{shown});

    box->setFocus(Qt::TabFocusReason);
    QVERIFY(iface->state().focused);
    if (keys == QLatin1String("Down") || keys == QLatin1String("Up")) {
        QTest::keyClick(box, keys == QLatin1String("Down") ? Qt::Key_Down : Qt::Key_Up);
    } else {
        QTest::keyClicks(box, keys);
    }
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Stil"));
    QCOMPARE(iface->text(QAccessible::Value), after);
    QCOMPARE(value(), after);
    QCOMPARE(selected(), QStringList{after});
    // Also the list's current item, which a screen reader follows and speaks.
    QCOMPARE(box->view()->currentIndex().row(), box->currentIndex());
    // The word at the end of the text, as a screen reader asks for it: answered at once.
    int start = -1;
    int end = -1;
    QCOMPARE(iface->textInterface()->textAtOffset(int(after.size()), QAccessible::WordBoundary,
                                                  &start, &end),
             after.section(QLatin1Char(' '), -1));
    // The events that announce the change are raised only for a screen reader that is there
    // (ui.atspi); the box keeps the focus.
    QCOMPARE(QApplication::focusWidget(), box);
}

// In version 1.1 the zero byte and the track take the last two of the comment's 30 bytes, which
// leaves 28. The text of the second row is exactly 30 characters long: Version10 puts its first 28
// in the comment, the "r" in the zero byte and the final "s" in the track byte, so the box must
// allow all 30.
void TestAccessibility::limits_data() {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QList<int>>("limits");  // artist, title, album, track, year, comment
    QTest::newRow("version 1.1") << fixture::Tag{"Song", "", "", "", "", 1, 17}.bytes()
                                 << QList<int>{30, 30, 30, 3, 4, 28};
    QTest::newRow("version 1.0, a comment of 30")
        << fixture::Version10("Song", "", "a comment of thirty characters").bytes()
        << QList<int>{30, 30, 30, 3, 4, 30};
}

void TestAccessibility::limits() {
    QFETCH(QByteArray, tag);
    QFETCH(QList<int>, limits);
    QTemporaryDir dir;
    Editor editor{fixture::Write(dir, QStringLiteral("song.mp3"), tag)};
    QVERIFY(editor.active());
    // The order must match that of the limits column, as both are read with the same index. For
    // version 1.1 the last pair is kComment and 28, which expects "höchstens 28 Zeichen".
    const int boxes[] = {kArtist, kTitle, kAlbum, kTrack, kYear, kComment};
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        QCOMPARE(Of(editor.text(boxes[i]))->text(QAccessible::Description),
                 QStringLiteral("höchstens %1 Zeichen").arg(limits[static_cast<qsizetype>(i)]));
    }
}

void TestAccessibility::boxText_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << int(kTitle) << "Morgenlied";
    QTest::newRow("artist, two words") << int(kArtist) << "Die Beispiel";
    QTest::newRow("track, right-aligned") << int(kTrack) << "05";
    QTest::newRow("year") << int(kYear) << "1999";
    QTest::newRow("empty comment") << int(kComment) << "";
}

// What a screen reader reads of a box: the whole text as one run of attributes (a reader
// that ends the line at the last run otherwise drops the last character), and the text at
// every offset, the end included, for every kind of boundary, each returned at once.
void TestAccessibility::boxText() {
    QFETCH(int, box);
    QFETCH(QString, text);
    QTemporaryDir dir;
    Editor editor{
        fixture::Write(dir, QStringLiteral("song.mp3"),
                       fixture::Tag{"Morgenlied", "Die Beispiel", "", "1999", "", 5, 17}.bytes())};
    QVERIFY(editor.active());
    editor.text(box)->setFocus(Qt::TabFocusReason);
    QAccessibleTextInterface* iface = Of(editor.text(box))->textInterface();
    QVERIFY(iface);
    const int count = static_cast<int>(text.size());
    QCOMPARE(iface->text(0, iface->characterCount()), text);
    // Focus selects the whole text, with the cursor at its end.
    QCOMPARE(iface->selectionCount(), count > 0 ? 1 : 0);
    QCOMPARE(iface->cursorPosition(), count);
    for (int offset = 0; offset <= count; ++offset) {
        int start = -2;
        int end = -2;
        iface->attributes(offset, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, count));
    }
    const std::pair<QAccessible::TextBoundaryType, const char*> kinds[] = {
        {QAccessible::CharBoundary, "char"},         {QAccessible::WordBoundary, "word"},
        {QAccessible::SentenceBoundary, "sentence"}, {QAccessible::ParagraphBoundary, "paragraph"},
        {QAccessible::LineBoundary, "line"},         {QAccessible::NoBoundary, "none"}};
    const QString lastWord = text.section(QLatin1Char(' '), -1);
    for (const auto& [kind, name] : kinds) {
        for (int offset = 0; offset <= count; ++offset) {
            int start = -2;
            int end = -2;
            const QString at = iface->textAtOffset(offset, kind, &start, &end);
            QVERIFY2(at == iface->text(start, end) || start < 0, name);
            if (offset == count && count > 0 && kind == QAccessible::WordBoundary) {
                QCOMPARE(at, lastWord);
            }
            iface->textBeforeOffset(offset, kind, &start, &end);
            iface->textAfterOffset(offset, kind, &start, &end);
        }
    }
}

// Where each character of a box is drawn, as a screen magnifier or mouse review asks:
// inside the box, left to right, and the point in its middle gives that character back.
void TestAccessibility::boxPlaces() {
    QTemporaryDir dir;
    Editor editor{fixture::Write(dir, QStringLiteral("song.mp3"),
                                 fixture::Tag{"Morgenlied", "", "", "1999", "", 5, 17}.bytes())};
    QVERIFY(editor.active());
    for (const int box : {kTitle, kTrack, kYear}) {
        toolkit::TextBox* widget = editor.text(box);
        for (const bool focused : {false, true}) {
            if (focused) {
                widget->setFocus(Qt::TabFocusReason);
            }
            QAccessibleTextInterface* iface = Of(widget)->textInterface();
            const QRect inside(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            int right = inside.left();
            for (int offset = 0; offset < iface->characterCount(); ++offset) {
                const QRect place = iface->characterRect(offset);
                const QString what =
                    QStringLiteral("%1, offset %2").arg(widget->text()).arg(offset);
                QVERIFY2(inside.contains(place), qPrintable(what));
                QVERIFY2(place.left() >= right - 1, qPrintable(what));
                QCOMPARE(iface->offsetAtPoint(place.center()), offset);
                right = place.right();
            }
            QCOMPARE(iface->characterRect(iface->characterCount()), QRect());
        }
    }
}

// A screen reader's edits: through the box as typing is, within its limit, each a change.
void TestAccessibility::boxEdits() {
    QTemporaryDir dir;
    Editor editor{fixture::Write(dir, QStringLiteral("song.mp3"),
                                 fixture::Tag{"Morgenlied", "", "", "1999", "", 5, 17}.bytes())};
    QVERIFY(editor.active());
    QAccessibleInterface* year = Of(editor.text(kYear));
    QAccessibleEditableTextInterface* edit = year->editableTextInterface();
    QVERIFY(edit);
    QVERIFY(year->state().editable);
    edit->insertText(4, QStringLiteral("0"));
    QCOMPARE(editor.text(kYear)->text(), QStringLiteral("1999"));
    edit->replaceText(2, 4, QStringLiteral("85"));
    QCOMPARE(editor.text(kYear)->text(), QStringLiteral("1985"));
    edit->deleteText(0, 2);
    QCOMPARE(editor.text(kYear)->text(), QStringLiteral("85"));
    year->setText(QAccessible::Value, QStringLiteral("20241"));
    QCOMPARE(editor.text(kYear)->text(), QStringLiteral("2024"));
    QCOMPARE(year->text(QAccessible::Value), QStringLiteral("2024"));
    // Changed: OK now writes the year.
    editor.click(kOk);
    QVERIFY(!editor.window()->isVisible());
}

void TestAccessibility::announcements_data() {
    QTest::addColumn<int>("genre");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("track");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("said");  // "" for nothing
    QTest::addColumn<QString>("described");
    // "No genre" is kept, not refused: the save goes through, and nothing is announced.
    QTest::newRow("OK, no genre") << 255 << "Nachtlied"
                                  << "" << int(kOk) << ""
                                  << "";
    QTest::newRow("OK, track 300")
        << 17 << ""
        << "300" << int(kOk) << "Nicht gespeichert: Track nicht zwischen 0 und 255"
        << "Datei: 05 - Morgenlied.mp3";
    QTest::newRow("OK, no genre and track 300")
        << 255 << ""
        << "300" << int(kOk) << "Nicht gespeichert: Track nicht zwischen 0 und 255"
        << "Datei: 05 - Morgenlied.mp3";
    QTest::newRow("Umbenennen") << 17 << "Wiegenlied"
                                << "" << int(kRename) << "Datei: 05 - Wiegenlied.mp3"
                                << "Datei: 05 - Wiegenlied.mp3";
    QTest::newRow("Umbenennen to a file that exists") << 17 << "Abendlied"
                                                      << "" << int(kRename) << "Nicht umbenannt: "
                                                      << "Datei: 05 - Morgenlied.mp3";
    QTest::newRow("Umbenennen to a name with a separator")
        << 17 << "a/b"
        << "" << int(kRename) << "Nicht umbenannt: Ungültiger Dateiname"
        << "Datei: 05 - Morgenlied.mp3";
    QTest::newRow("OK that saves") << 17 << "Wiegenlied"
                                   << "" << int(kOk) << ""
                                   << "";
}

// What a screen reader is told as OK or Umbenennen is refused, and after a rename: a
// notification of the editor's, announced as it appears, that a sighted user never sees.
void TestAccessibility::announcements() {
    QFETCH(int, genre);
    QFETCH(QString, title);
    QFETCH(QString, track);
    QFETCH(int, button);
    QFETCH(QString, said);
    QFETCH(QString, described);
    QTemporaryDir dir;
    fixture::Tag tag{"Morgenlied", "", "", "1999", "", 5, static_cast<unsigned char>(genre)};
    Editor editor{fixture::Write(dir, QStringLiteral("05 - Morgenlied.mp3"), tag.bytes())};
    fixture::Write(dir, QStringLiteral("05 - Abendlied.mp3"), fixture::Audio());
    QVERIFY(editor.active());
    if (!title.isEmpty()) {
        editor.type(kTitle, title);
    }
    if (!track.isEmpty()) {
        editor.type(kTrack, track);
    }
    editor.button(button)->setFocus(Qt::TabFocusReason);
    // Seen as it is before the click; the focus stays on the button.
    const QImage before = editor.window()->grab().toImage();

    editor.click(button);
    // The editor's notifications, by what a screen reader finds: their role.
    const auto notifications = [&] {
        std::vector<QAccessibleInterface*> found;
        for (QWidget* child : editor.window()->findChildren<QWidget*>()) {
            if (Of(child)->role() == QAccessible::Notification && child->isVisible()) {
                found.push_back(Of(child));
            }
        }
        return found;
    };
    if (said.isEmpty()) {
        QVERIFY(!editor.window()->isVisible());
        QVERIFY(notifications().empty());
        return;
    }
    QCOMPARE(notifications().size(), std::size_t{1});
    const QString name = notifications().front()->text(QAccessible::Name);
    QVERIFY2(name.startsWith(said), qPrintable(name));
    QVERIFY(editor.window()->isVisible());
    QCOMPARE(Of(editor.window())->text(QAccessible::Description), described);
    if (button == kRename && said.startsWith(QLatin1String("Datei"))) {
        QCOMPARE(editor.fileLabel(), QStringLiteral("05 - Wiegenlied.mp3"));
        return;
    }
    // Refused: nothing new to see.
    QCOMPARE(editor.window()->grab().toImage(), before);
}

void TestAccessibility::blue_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("pure");  // the blue as described, #0000FF
    QTest::newRow("the light theme's grey") << QColor(0xEF, 0xEF, 0xEF) << true;
    QTest::newRow("white") << QColor(Qt::white) << true;
    QTest::newRow("a dark theme's grey") << QColor(0x32, 0x32, 0x32) << false;
    QTest::newRow("black") << QColor(Qt::black) << false;
    QTest::newRow("a middling grey") << QColor(0x80, 0x80, 0x80) << false;
    QTest::newRow("a light grey that pure blue cannot reach") << QColor(0xA0, 0xA0, 0xA0) << false;
    QTest::newRow("dark blue") << QColor(0, 0, 0x60) << false;
}

// The blue texts of the main window in a light and a dark theme, set before the window is
// built and changed while it is shown: the blue as described where it reaches the usual
// least contrast for text, 4.5:1, and otherwise a blue that does.
void TestAccessibility::blue() {
    QFETCH(QColor, background);
    QFETCH(bool, pure);
    const auto luminance = [](const QColor& color) {
        const auto linear = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
               0.0722 * linear(color.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a) + 0.05;
        const double lb = luminance(b) + 0.05;
        return std::max(la, lb) / std::min(la, lb);
    };
    const QPalette original = QApplication::palette();
    QPalette themed = original;
    themed.setColor(QPalette::Window, background);
    themed.setColor(QPalette::WindowText, luminance(background) > 0.18 ? Qt::black : Qt::white);

    for (const bool beforeBuilt : {true, false}) {
        if (beforeBuilt) {
            QApplication::setPalette(themed);
        }
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (!beforeBuilt) {
            QApplication::setPalette(themed);
            QCoreApplication::processEvents();
        }
        for (const char* name : {"Label1", "marbelo"}) {
            auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
            const QColor text = label->palette().color(QPalette::WindowText);
            const QColor shown = label->palette().color(QPalette::Window);
            const QString what = QStringLiteral("%1 %2 on %3").arg(name, text.name(), shown.name());
            QCOMPARE(shown, background);
            QVERIFY2(contrast(text, shown) >= 4.5, qPrintable(what));
            QVERIFY2(text.blue() == 255 || (text.red() == 0 && text.green() == 0),
                     qPrintable(what));
            QVERIFY2((text == QColor(0, 0, 255)) == pure, qPrintable(what));
            // What is drawn: the text's colour is in the label's pixels.
            const QImage drawn = label->grab().toImage();
            bool found = false;
            for (int y = 0; y < drawn.height() && !found; ++y) {
                for (int x = 0; x < drawn.width() && !found; ++x) {
                    found = drawn.pixelColor(x, y) == text;
                }
            }
            QVERIFY2(found, qPrintable(what));
        }
        QApplication::setPalette(original);
    }
}

// A button with the keyboard focus looks focused, the editor's default OK too: without a mark
// of its own a focused OK looks as the default OK does while another control has the focus.
void TestAccessibility::focusMark() {
    QTemporaryDir dir;
    Editor editor{fixture::Write(dir, QStringLiteral("song.mp3"),
                                 fixture::Tag{"Song", "", "", "", "", 1, 17}.bytes())};
    QVERIFY(editor.active());
    // By Tab, as a keyboard user moves: from the comment box along the buttons and back.
    editor.text(kComment)->setFocus(Qt::TabFocusReason);
    const QList<QPushButton*> buttons{editor.button(kOk), editor.button(kCancel),
                                      editor.button(kRename)};
    QList<QImage> unfocused;
    for (QPushButton* button : buttons) {
        unfocused << button->grab().toImage();
    }
    for (QPushButton* button : buttons) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY2(button->grab().toImage() != unfocused[buttons.indexOf(button)],
                 qPrintable(button->text()));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (QPushButton* button : buttons) {
        QCOMPARE(button->grab().toImage(), unfocused[buttons.indexOf(button)]);
    }

    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* end = window.findChild<QPushButton*>(QStringLiteral("cmdEnd"));
    auto* choose = window.findChild<QPushButton*>(QStringLiteral("cmdMP3"));
    QTest::keyClick(end, Qt::Key_Tab);
    const QImage chooseFocused = choose->grab().toImage();
    const QImage endUnfocused = end->grab().toImage();
    QTest::keyClick(choose, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), end);
    QVERIFY(end->grab().toImage() != endUnfocused);
    QVERIFY(choose->grab().toImage() != chooseFocused);
}

// With "--shard=2/2" this runs link and genre, the second and fourth test functions; the _data
// slots and initTestCase take no place in the count. The moc file has to be included below because
// the Q_OBJECT class is defined in this source file and not in a header.
TOLVAREN_QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
