// The editor's load on a tagged file, inside the running program, against its floor: the
// same window built plainly, a dialog with the same controls at the same places, in the
// same fonts and holding the same texts, made with nothing but Qt's own calls. Each showing
// is timed from the constructor until the window is exposed and drawn; the two take turns,
// and the figure is the median of the ratios round by round. What is left between them is
// what the editor does beyond drawing its window: its own controls, reading the tag, its
// handlers.
//
// Usage: benchedload ROUNDS [editor|floor]
//   With a side named, shows only that side ROUNDS times and prints nothing, for counting
//   instructions under callgrind: --toggle-collect='*CountedShowings*' counts the showings
//   after the first.
//   Needs an X server at $DISPLAY, e.g. under xvfb-run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include "figures.h"
#include "frmmain.h"
#include "frmtagedit.h"
#include "genres.h"
#include "modulvask.h"
#include "scratchfiles.h"
#include "text.h"
#include "toolkit.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the editor showed, by control name, so that the floor draws the same texts.
struct Shown {
    std::map<QString, QString> texts;
    int genre = -1;
};

// Notes the first paint event of a window: its children are drawn after it, in the same
// pass, before the pass is flushed to the screen.
class FirstPaint : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        seen = seen || event->type() == QEvent::Paint;
        return false;
    }
};

// Shows the window and returns once it is on the screen with its contents drawn.
void ShowAndWaitUntilDrawn(QWidget& window) {
    FirstPaint paint;
    window.installEventFilter(&paint);
    window.show();
    while (!paint.seen || !window.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    window.removeEventFilter(&paint);
}

double ShowEditor(QWidget* parent, Shown* shown = nullptr) {
    const auto start = Clock::now();
    frmTagEdit editor(parent);
    ShowAndWaitUntilDrawn(editor);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (shown != nullptr) {
        for (const QLabel* label : editor.findChildren<QLabel*>()) {
            shown->texts[label->objectName()] = label->text();
        }
        for (const QLineEdit* box : editor.findChildren<QLineEdit*>()) {
            shown->texts[box->objectName()] = box->text();
        }
        shown->genre = editor.findChild<QComboBox*>()->currentIndex();
    }
    return seconds;
}

// A place given in twips, as the editor's layout is, in pixels.
QRect Px(int left, int top, int width, int height) {
    return {left / 15, top / 15, width / 15, height / 15};
}

// The editor's window as a plain dialog: the window, nine labels, six line edits, the genre
// list with its 148 entries and three buttons, in the editor's tab order and places.
double ShowFloor(QWidget* parent, const Shown& shown, const QIcon& icon,
                 const QStringList& genres) {
    const auto start = Clock::now();
    QDialog dialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog.setWindowTitle(QStringLiteral("MP3 TAG-Editor"));
    dialog.setWindowIcon(icon);
    dialog.resize(369, 208);
    const auto text = [&shown](const char* name) {
        const auto found = shown.texts.find(QString::fromLatin1(name));
        return found == shown.texts.end() ? QString() : found->second;
    };
    const auto label = [&](const char* caption, QRect place) {
        auto* item = new QLabel(QString::fromUtf8(caption), &dialog);
        item->setAlignment(Qt::AlignRight | Qt::AlignTop);
        item->setGeometry(place);
        return item;
    };
    const auto lineEdit = [&](const char* name, int maxLength, QRect place) {
        auto* box = new QLineEdit(text(name), &dialog);
        box->setMaxLength(maxLength);
        box->setGeometry(place);
        return box;
    };
    label("Datei:", Px(360, 180, 735, 255));
    auto* file = new QLabel(text("Label2"), &dialog);
    file->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    file->setBackgroundRole(QPalette::Base);
    file->setAutoFillBackground(true);
    file->setIndent(2);
    file->setGeometry(Px(1200, 120, 4155, 285));
    label("&Interpret:", Px(360, 540, 735, 255))
        ->setBuddy(lineEdit("Text1_1", 30, Px(1200, 480, 4155, 285)));
    label("&Titel:", Px(360, 900, 735, 255))
        ->setBuddy(lineEdit("Text1_0", 30, Px(1200, 840, 4155, 285)));
    label("Al&bum:", Px(360, 1260, 735, 255))
        ->setBuddy(lineEdit("Text1_2", 30, Px(1200, 1200, 3075, 285)));
    QLineEdit* track = lineEdit("Text1_5", 3, Px(4980, 1200, 375, 285));
    track->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label("T&rack:", Px(4380, 1260, 555, 255))->setBuddy(track);
    label("&Jahr:", Px(360, 1620, 735, 255))
        ->setBuddy(lineEdit("Text1_3", 4, Px(1200, 1560, 735, 285)));
    auto* genre = new QComboBox(&dialog);
    genre->setMaxVisibleItems(8);
    genre->addItems(genres);
    genre->setCurrentIndex(shown.genre);
    genre->setGeometry(Px(3000, 1560, 2355, 315));
    label("&Stil:", Px(2400, 1620, 495, 255))->setBuddy(genre);
    label("&Kommentar:", Px(120, 2040, 975, 255))
        ->setBuddy(lineEdit("Text1_4", 28, Px(1200, 1980, 4155, 285)));
    const auto button = [&](const char* caption, int left) {
        auto* item = new QPushButton(QString::fromUtf8(caption), &dialog);
        item->setGeometry(Px(left, 2520, 1275, 375));
        return item;
    };
    button("&OK", 1200)->setDefault(true);
    button("&Abbrechen", 2640);
    button("&Umbenennen", 4080)->setToolTip(QStringLiteral("Track - Titel.mp3"));
    ShowAndWaitUntilDrawn(dialog);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Kept out of line: callgrind counts from its entry to its exit.
[[gnu::noinline]] void CountedShowings(int rounds, bool editorSide, QWidget* parent,
                                       const Shown& shown, const QIcon& icon,
                                       const QStringList& genres) {
    for (int round = 0; round < rounds; ++round) {
        editorSide ? ShowEditor(parent) : ShowFloor(parent, shown, icon, genres);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    const char* only = argc > 2 ? argv[2] : nullptr;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    toolkit::SetUp();

    ScratchFiles scratch;
    modUlvask::CurrentFile = tag::FromUtf8(scratch.Add("05 - Lied.mp3", std::int64_t{4} << 20));
    frmMain main;
    ShowAndWaitUntilDrawn(main);

    // The floor's data, as a plain program would hold it: the icon and the genre names.
    const QIcon icon = toolkit::ProgramIcon();
    const QStringList genres =
        QString::fromStdU16String(std::u16string(tag::GenreText)).split(QLatin1Char('|'));

    // One of each first: the first showing of a kind of widget loads what it needs once.
    Shown shown;
    ShowEditor(&main, &shown);
    ShowFloor(&main, shown, icon, genres);
    if (only != nullptr) {
        CountedShowings(rounds, std::strcmp(only, "editor") == 0, &main, shown, icon, genres);
        return 0;
    }
    std::vector<double> editor, plain;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            plain.push_back(ShowFloor(&main, shown, icon, genres));
            editor.push_back(ShowEditor(&main));
        } else {
            editor.push_back(ShowEditor(&main));
            plain.push_back(ShowFloor(&main, shown, icon, genres));
        }
    }
    std::printf("\n%d showings each, one of each a round, in turn; medians:\n", rounds);
    figures::PrintHeading("editor", "floor");
    figures::PrintFigure("editor load / its floor", editor, plain, 1.1, 1e3, "ms");
    std::printf("\n");
    return 0;
}
