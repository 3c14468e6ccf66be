// The main window: its look, the keyboard at start, choosing a file, and the link.

#include <functional>
#include <optional>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "filedialog.h"
#include "fixture.h"
#include "frmmain.h"
#include "frmtagedit.h"
#include "modulvask.h"
#include "qtestmain.h"
#include "toolkit.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Answers the modal windows that cmdMP3 opens: the file dialog with `choice` (cancelled
// when empty), then the editor, whose file label it notes before pressing Abbrechen.
class Answerer : public QObject {
public:
    // The poll has to start before the click that opens a window: that click returns only once the
    // modal windows are closed, so the answers come from timer events delivered while it is still
    // running.
    explicit Answerer(const QString& choice) : choice_(choice) {
        connect(&timer_, &QTimer::timeout, this, &Answerer::Answer);
        timer_.start(10);
    }

    // What was met on the way, to be read once the click has returned. A flag that is still false
    // then means that its window never came up, which is how a test shows that no editor followed
    // a cancelled dialog.
    bool dialogSeen = false;
    bool editorSeen = false;
    bool editorModal = false;
    QString editorLabel;
    QString dialogFolder;

private:
    // Runs on every tick and answers at most one window per tick, so a file dialog and the editor
    // after it are dealt with on separate ticks. A tick that finds neither does nothing.
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (const std::optional<filedialog::Dialog> dialog = filedialog::Showing()) {
            dialogSeen = true;
            // Noted before the answer, since choosing or cancelling ends the dialog it is read
            // from.
            dialogFolder = dialog->folder();
            if (choice_.isEmpty()) {
                dialog->cancel();
            } else {
                dialog->choose(choice_);
            }
        } else if (auto* editor = qobject_cast<frmTagEdit*>(modal)) {
            editorSeen = true;
            // Read before the click below, which closes the editor; the main window keeps no
            // editor after use, so nothing could be asked of it later.
            editorModal = editor->isModal();
            editorLabel = editor->findChild<QLabel*>(QStringLiteral("Label2"))->text();
            editor->findChild<QPushButton*>(QStringLiteral("Command1_0"))->click();
        }
    }

    // Handed to the dialog as it stands: a full path or a bare file name, which the dialog then
    // looks up in the folder it is showing.
    QString choice_;
    QTimer timer_;
};

// Counts the close events a window receives.
class CloseWatcher : public QObject {
public:
    // Only events that arrive after this call are counted, so the watcher is set up before the key
    // press it is meant to judge.
    explicit CloseWatcher(QWidget* window) { window->installEventFilter(this); }
    int closes = 0;

protected:
    // Returning false passes the event on to the window, which therefore really closes; the filter
    // only counts.
    bool eventFilter(QObject* /*object*/, QEvent* event) override {
        closes += event->type() == QEvent::Close ? 1 : 0;
        return false;
    }
};

}  // namespace

class TestFrmMain : public QObject {
    Q_OBJECT
private slots:
    // Install() comes second because SetUp() puts the real message box in place. In the other
    // order a message would open a real modal box and wait for somebody to press it.
    void initTestCase() {
        toolkit::SetUp();
        messages_.Install();
    }

    void window();
    void captionsFit();
    void linkDrawnBold();
    void keyAtStartEndsProgram_data();
    void keyAtStartEndsProgram();
    void cancelledDialogShowsNoEditor();
    void chosenFileShowsEditor();
    void activeAgainAfterTheEditor();
    void homepage();

public slots:
    // QDesktopServices finds this slot by its name, so renaming it means changing the strings in
    // homepage() too. It is a public slot because QTest runs private ones as tests. The pointer's
    // shape is noted here, during the opening, since it is an arrow again by the time the click
    // returns.
    void openUrl(const QUrl& url) {
        opened_ << url.toString();
        pointerWhileOpening_ =
            openingWindow_ != nullptr && openingWindow_->cursor().shape() == Qt::WaitCursor;
    }

private:
    QStringList opened_;
    QWidget* openingWindow_ = nullptr;
    bool pointerWhileOpening_ = false;
    fixture::Messages messages_;
};

void TestFrmMain::window() {
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Tolvaren"));
    QCOMPARE(window.size(), QSize(297, 137));
    QCOMPARE(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    // Its pixels, kept raw in the program, are those of icon.png, which the menu entry shows.
    QCOMPARE(window.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB32),
             QImage(QStringLiteral(":/expected/icon.png")).convertToFormat(QImage::Format_RGB32));

    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdEnd"));
    auto* link = window.findChild<QLabel*>(QStringLiteral("marbelo"));
    QCOMPARE(link->text(), QStringLiteral("tolvaren.example.org"));
    QCOMPARE(link->toolTip(), QStringLiteral("zur Homepage..."));
    QVERIFY(link->font().underline());
#ifdef Q_OS_WIN
    // The face drawn, not only the one asked for: at every scale a bold one.
    QVERIFY(link->font().bold());
    QVERIFY(QFontInfo(link->font()).bold());
#endif
    QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("cmdEnd"))->geometry(),
             QRect(200, 96, 89, 25));
    QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("cmdMP3"))->geometry(),
             QRect(200, 60, 89, 25));
    QVERIFY(fixture::PlacedAt(link, QRect(8, 108, 118, 15)));
    QVERIFY(fixture::PlacedAt(window.findChild<QLabel*>(QStringLiteral("Label1")),
                              QRect(8, 12, 145, 81)));
}

void TestFrmMain::captionsFit() {
    frmMain window;
#ifndef Q_OS_WIN
    // Measured in the face the package brings, not in one that stands in for it.
    for (QWidget* control : window.findChildren<QWidget*>()) {
        QVERIFY2(QFontInfo(control->font()).family() == QStringLiteral("DejaVu Sans Condensed"),
                 qPrintable(control->objectName()));
    }
#endif
#ifdef Q_OS_WIN
    // At every scale with the letters and sizes as drawn.
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label1"))->font(), QApplication::font());
    const QFont link = window.findChild<QLabel*>(QStringLiteral("marbelo"))->font();
    QCOMPARE(link.letterSpacing(), 0.0);
    QCOMPARE(link.pointSizeF(), 8.25);
#endif
    for (QLabel* label : window.findChildren<QLabel*>()) {
        QVERIFY2(fixture::Overlapped(label).isEmpty(),
                 qPrintable(label->objectName() + " overlaps " + fixture::Overlapped(label)));
        const QFontMetrics metrics(label->font());
        if (label->wordWrap()) {
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                     qPrintable(label->objectName()));
        } else {
            // Set at the top, so the ink from the ascent down to the lowest descender counts.
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->objectName()));
            QVERIFY(label->alignment().testFlag(Qt::AlignTop));
            const int bottom = metrics.ascent() + metrics.tightBoundingRect(label->text()).bottom();
            QVERIFY2(bottom < label->height(), qPrintable(label->objectName()));
        }
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        const QString caption = QString(button->text()).remove(QLatin1Char('&'));
        QVERIFY2(QFontMetrics(button->font()).horizontalAdvance(caption) + 12 <= button->width(),
                 qPrintable(button->objectName()));
    }
}

void TestFrmMain::linkDrawnBold() {
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* link = window.findChild<QLabel*>(QStringLiteral("marbelo"));
#ifdef Q_OS_WIN
    // The face the link is drawn from is a bold one by its own weight class.
    const QByteArray os2 = QRawFont::fromFont(link->font()).fontTable("OS/2");
    QVERIFY(os2.size() >= 6);
    const int weightClass = (static_cast<uchar>(os2.at(4)) << 8) | static_cast<uchar>(os2.at(5));
    QVERIFY2(weightClass >= 600, qPrintable(QString::number(weightClass)));
#else
    // Elsewhere it is the captions' own regular face, drawn twice a pixel apart, so that no
    // second font file is opened at start.
    QVERIFY(!QFontInfo(link->font()).bold());
#endif
    // Its strokes, as the window draws them, carry clearly more ink than the same host in
    // the regular face drawn once.
    QLabel regular(link->text(), &window);
    QFont font = link->font();
    font.setBold(false);
    regular.setFont(font);
    regular.setPalette(link->palette());
    regular.setAlignment(link->alignment());
    regular.setGeometry(link->geometry());
    const auto ink = [](QWidget* widget) {
        const QImage image = widget->grab().toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        return dark;
    };
    const int bold = ink(link);
    const int plain = ink(&regular);
#ifdef Q_OS_WIN
    const bool underWine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (underWine && window.devicePixelRatioF() > 1) {
        QEXPECT_FAIL("",
                     "Wine's own Tahoma Bold is bold only in its bitmaps up to 16 px; its "
                     "outlines, drawn on a scaled screen, are the regular face's",
                     Abort);
    }
#endif
    QVERIFY2(
        bold * 10 >= plain * 12,
        qPrintable(QStringLiteral("%1 dark pixels in bold, %2 in regular").arg(bold).arg(plain)));
}

void TestFrmMain::keyAtStartEndsProgram_data() {
    QTest::addColumn<int>("key");
    // Return is the key of the main block and Enter the one of the number pad; Qt reports them as
    // different keys, so each needs its row.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestFrmMain::keyAtStartEndsProgram() {
    QFETCH(int, key);
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    CloseWatcher closes(&window);

    // Sent to whatever has the focus at the start, not to a button found by name, so the test also
    // fails if the first focus moves elsewhere.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
    QVERIFY(!window.isVisible());
    QCOMPARE(closes.closes, 1);  // closed, not only hidden: the last window ends the program
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
}

void TestFrmMain::cancelledDialogShowsNoEditor() {
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // CurrentFile is a global that outlives the window, so it gets a known value here; one left by
    // another test could not show whether cancelling touched it.
    modUlvask::CurrentFile = u"unchanged";

    // The braces matter: with round ones, Answerer answerer(QString()) would declare a function
    // instead of creating an object. The empty choice is what makes it cancel.
    Answerer answerer{QString()};
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdMP3")), Qt::LeftButton);
    QVERIFY(answerer.dialogSeen);
    QVERIFY(!answerer.editorSeen);
    QCOMPARE(modUlvask::CurrentFile, u"unchanged");
#ifdef Q_OS_WIN
    // The first dialog opens in the user's music folder, not in the working folder (the
    // program's own when it is started from the Start menu).
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Without a music folder to compare with, the next check would say nothing.
    QVERIFY(!music.isEmpty());
    QCOMPARE(answerer.dialogFolder, QFileInfo(music).absoluteFilePath());
    // Rules out that the folders agree only because the test happens to run in the music folder.
    QVERIFY(answerer.dialogFolder != QDir::currentPath());
#endif
    QVERIFY(window.isVisible());
}

void TestFrmMain::chosenFileShowsEditor() {
    QTemporaryDir dir;
    const fixture::Tag song{"Song", "Artist", "Album", "1999", "Nice", 9, 17};
    const QString first = fixture::Write(dir, QStringLiteral("first.mp3"), song.bytes());
    const QString second = fixture::Write(dir, QStringLiteral("second.mp3"), song.bytes());
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* cmdMP3 = window.findChild<QPushButton*>(QStringLiteral("cmdMP3"));

    {
        // The braces around each round end the life of its Answerer, so the first one's timer
        // cannot answer the second dialog with the first file.
        Answerer answerer(first);
        QTest::mouseClick(cmdMP3, Qt::LeftButton);
        QVERIFY(answerer.editorSeen);
        QVERIFY(answerer.editorModal);
        QCOMPARE(answerer.editorLabel, QStringLiteral("first.mp3"));
        // As the system writes a path (on Windows with "\\").
        QCOMPARE(QString::fromStdU16String(modUlvask::CurrentFile),
                 QDir::toNativeSeparators(first));
    }
    // Back in the main window, ready for the next choice, in the same folder.
    QVERIFY(window.isVisible());
    QVERIFY(window.isEnabled());
    {
        // Just the name, without a folder: it leads to the second file only if the dialog opens
        // where the first one was chosen.
        Answerer answerer(QFileInfo(second).fileName());
        QTest::mouseClick(cmdMP3, Qt::LeftButton);
        QCOMPARE(answerer.dialogFolder, QFileInfo(first).absolutePath());
        QVERIFY(answerer.editorSeen);
        QCOMPARE(answerer.editorLabel, QStringLiteral("second.mp3"));
    }
    QCOMPARE(window.findChildren<frmTagEdit*>().size(), 0);  // each editor is gone after use
}

void TestFrmMain::activeAgainAfterTheEditor() {
    QTemporaryDir dir;
    const fixture::Tag song{"Song", "Artist", "Album", "1999", "Nice", 9, 17};
    const QString path = fixture::Write(dir, QStringLiteral("a.mp3"), song.bytes());
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    toolkit::SetUp();  // the real message box this time

    // The file is chosen, edited, removed behind the editor's back, and saved: the editor
    // closes over a message box.
    bool messageSeen = false;
    // The click is queued, so the editor can still be the modal window on a later tick. This flag
    // keeps such a tick from changing the text and pressing the button a second time.
    bool saved = false;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (const std::optional<filedialog::Dialog> dialog = filedialog::Showing()) {
            dialog->choose(path);
        } else if (auto* editor = qobject_cast<frmTagEdit*>(modal); editor && !saved) {
            saved = true;
            // Saving without a change writes nothing, so the missing file would go unnoticed and
            // no message box would come.
            editor->findChild<QLineEdit*>(QStringLiteral("Text1_4"))->setText("Neu");
            QFile::remove(path);
            // Queued: the message box it brings must meet this timer again.
            QMetaObject::invokeMethod(editor->findChild<QPushButton*>(QStringLiteral("Command1_2")),
                                      &QPushButton::click, Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messageSeen = true;
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer.start(10);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdMP3")), Qt::LeftButton);
    // Stopped before the checks, as the lambda refers to local variables of this test.
    timer.stop();
    // Undoes the SetUp() above for the tests that follow. It stands before the checks because a
    // failed one leaves the function at once.
    messages_.Install();

    QVERIFY(messageSeen);
    // Retried for a while, because the window system reports a change of the active window only
    // some time after the editor has closed.
    QTRY_COMPARE(QApplication::activeWindow(), &window);
}

void TestFrmMain::homepage() {
    frmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Both schemes are caught, so no browser starts whichever one the link uses; the comparison
    // below then insists on https.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    openingWindow_ = &window;

    QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("marbelo")), Qt::LeftButton);
    // Taken back before the checks, since a failed check returns at once and would leave the
    // handlers pointing at this object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

    // Comparing the whole list also shows that one click opens the page exactly once.
    QCOMPARE(opened_, QStringList{"https://tolvaren.example.org/"});
    QVERIFY(pointerWhileOpening_);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
}

// The class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included after
// it; without that the meta-object code would be missing when linking.
TOLVAREN_QTEST_MAIN(TestFrmMain)
#include "test_frmmain.moc"
