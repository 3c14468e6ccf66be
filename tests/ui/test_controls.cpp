// The toolkit adapter: the text box and label the windows are built from, the message box
// the core reports through, and the file-open dialog.

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "controls.h"
#include "filedialog.h"
#include "fixture.h"
#include "messages.h"
#include "qtestmain.h"
#include "toolkit.h"

namespace {

// Runs `act` on the modal window the moment it appears.
void WhenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

// Runs `act` on the file-open dialog the moment it appears.
void WhenDialog(std::function<void(const filedialog::Dialog&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (const std::optional<filedialog::Dialog> dialog = filedialog::Showing()) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

}  // namespace

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { toolkit::SetUp(); }

    void textBoxHoldsTextUpToNul_data();
    void textBoxHoldsTextUpToNul();
    void maximumLengthLimitsTypingOnly();
    void pasteIsCutToFit_data();
    void pasteIsCutToFit();
    void focusEvents();
    void labelClick();
    void coreMessages_data();
    void coreMessages();
    void fileDialog();
    void fileDialogKeepsNothing();
};

void TestControls::textBoxHoldsTextUpToNul_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("held");
    QTest::newRow("NULs behind") << QString::fromUtf16(u"Song\0\0\0", 7) << "Song";
    QTest::newRow("NUL first") << QString::fromUtf16(u"\0Song", 5) << "";
    QTest::newRow("text after a NUL") << QString::fromUtf16(u"ab\0cd", 5) << "ab";
    QTest::newRow("no NUL") << "Song  "
                            << "Song  ";
}

void TestControls::textBoxHoldsTextUpToNul() {
    QFETCH(QString, given);
    QFETCH(QString, held);
    QWidget window;
    toolkit::TextBox box(&window, 30);
    box.SetText(given);
    QCOMPARE(box.text(), held);
    box.SetText(given.toStdU16String());
    QCOMPARE(box.text(), held);
}

void TestControls::maximumLengthLimitsTypingOnly() {
    QWidget window;
    toolkit::TextBox box(&window, 3);
    QTest::keyClicks(&box, QStringLiteral("12345"));
    QCOMPARE(box.text(), QStringLiteral("123"));

    // A longer text the program gives is kept whole, can be shortened, cannot grow.
    box.SetText(QStringLiteral("1000000000"));
    QCOMPARE(box.text(), QStringLiteral("1000000000"));
    box.end(false);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.text(), QStringLiteral("100000000"));
    QTest::keyClicks(&box, QStringLiteral("9"));
    QCOMPARE(box.text(), QStringLiteral("100000000"));

    // A new limit holds from then on; a text longer than it stays whole and cannot grow.
    toolkit::TextBox other(&window, 3);
    QTest::keyClicks(&other, QStringLiteral("12345"));
    other.SetMaxLength(5);
    QTest::keyClicks(&other, QStringLiteral("4567"));
    QCOMPARE(other.text(), QStringLiteral("12345"));
    other.SetMaxLength(2);
    QTest::keyClicks(&other, QStringLiteral("6"));
    QCOMPARE(other.text(), QStringLiteral("12345"));
}

void TestControls::pasteIsCutToFit_data() {
    QTest::addColumn<QString>("held");
    QTest::addColumn<int>("selectFrom");  // the selection the paste replaces: from, length
    QTest::addColumn<int>("selectLength");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("result");
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("into an empty box") << "" << 0 << 0 << "0123456789"
                                       << "01234";
    QTest::newRow("after the text") << "ab" << 2 << 0 << "0123456789"
                                    << "ab012";
    QTest::newRow("between") << "ab" << 1 << 0 << "0123456789"
                             << "a012b";
    QTest::newRow("over a selection") << "abcd" << 1 << 2 << "0123456789"
                                      << "a012d";
    QTest::newRow("fits whole") << "ab" << 2 << 0 << "012"
                                << "ab012";
    QTest::newRow("full: nothing goes in") << "abcde" << 5 << 0 << "0"
                                           << "abcde";
    // A character beyond 16 bits is one character, never cut in half.
    QTest::newRow("emoji count one each") << "" << 0 << 0 << emoji.repeated(7) << emoji.repeated(5);
    QTest::newRow("emoji not halved") << "abcd" << 4 << 0 << emoji + "x"
                                      << "abcd" + emoji;
}

void TestControls::pasteIsCutToFit() {
    QFETCH(QString, held);
    QFETCH(int, selectFrom);
    QFETCH(int, selectLength);
    QFETCH(QString, pasted);
    QFETCH(QString, result);
    QWidget window;
    toolkit::TextBox box(&window, 5);
    box.SetText(held);
    box.setSelection(selectFrom, selectLength);
    if (selectLength == 0) {
        box.setCursorPosition(selectFrom);
    }
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box.text(), result);

    // Typing past the limit stays refused, a character beyond 16 bits counting one.
    box.SetText(QString());
    QTest::keyClicks(&box, QStringLiteral("abcd"));
    box.insert(QString::fromUcs4(U"\U0001F600"));
    QTest::keyClicks(&box, QStringLiteral("z"));
    QCOMPARE(box.text(), QStringLiteral("abcd") + QString::fromUcs4(U"\U0001F600"));
}

void TestControls::focusEvents() {
    QWidget window;
    toolkit::TextBox first(&window, 30);
    toolkit::TextBox second(&window, 30);
    second.move(0, 30);
    QSignalSpy gotFirst(&first, &toolkit::TextBox::GotFocus);
    QSignalSpy lostFirst(&first, &toolkit::TextBox::LostFocus);
    QSignalSpy gotSecond(&second, &toolkit::TextBox::GotFocus);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    first.setFocus(Qt::OtherFocusReason);
    QCOMPARE(gotFirst.count(), 1);

    // Another window in front and back again: the box never lost its place.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), &first);
    QCOMPARE(gotFirst.count(), 1);
    QCOMPARE(lostFirst.count(), 0);

    QTest::keyClick(&first, Qt::Key_Tab);
    QCOMPARE(lostFirst.count(), 1);
    QCOMPARE(gotSecond.count(), 1);
}

void TestControls::labelClick() {
    QWidget window;
    toolkit::Label label(&window, QStringLiteral("<b>a&b</b>"));
    label.resize(100, 20);
    // A file name is never read as markup: the label shows the characters as they are, as
    // wide as they are in plain text, where markup would show a bold "a&b" alone.
    const QFontMetrics metrics(label.font());
    QVERIFY(label.sizeHint().width() >= metrics.horizontalAdvance(QStringLiteral("<b>a&b</b>")));
    QSignalSpy clicks(&label, &toolkit::Label::Click);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(&label, Qt::RightButton);
    QCOMPARE(clicks.count(), 1);
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(150, 5));  // let go outside
    QCOMPARE(clicks.count(), 1);
}

void TestControls::coreMessages_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("icon");
    QTest::newRow("warning") << int(tag::MessageIcon::Warning) << int(QMessageBox::Warning);
    QTest::newRow("error") << int(tag::MessageIcon::Error) << int(QMessageBox::Critical);
}

void TestControls::coreMessages() {
    QFETCH(int, kind);
    QFETCH(int, icon);
    std::optional<QString> seen;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return;
        }
        seen = box->windowTitle() + "|" + box->text() + "|" + QString::number(box->icon()) + "|" +
               QString::number(box->standardButtons());
        // Wide enough for its whole title in a title bar's bold font, beside its buttons.
        QFont titleFont = box->font();
        titleFont.setPointSize(11);
        titleFont.setBold(true);
        const int title = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle());
        if (box->width() < title + 96) {
            seen = *seen + "|too narrow for its title: " + QString::number(box->width());
        }
        box->button(QMessageBox::Ok)->click();
    });
    tag::ShowMessage("Datei ist schreibgeschützt.", "MP3-TAG speichern",
                     static_cast<tag::MessageIcon>(kind));
    QVERIFY(seen.has_value());
    QCOMPARE(*seen, QStringLiteral("MP3-TAG speichern|Datei ist schreibgeschützt.|%1|%2")
                        .arg(icon)
                        .arg(int(QMessageBox::Ok)));
}

void TestControls::fileDialog() {
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("a.mp3"), fixture::Audio());
    toolkit::CommonDialog dialog;
    dialog.SetFilter(QStringLiteral("*.mp3"));

    QStringList filters;
    WhenDialog([&](const filedialog::Dialog& files) {
        filters = files.filters();
        files.cancel();
    });
    QCOMPARE(dialog.ShowOpen(nullptr), std::nullopt);
    QCOMPARE(filters, QStringList{"*.mp3"});

    // The chosen file comes back as the system writes a path (on Windows with "\\").
    WhenDialog([&](const filedialog::Dialog& files) { files.choose(path); });
    QCOMPARE(dialog.ShowOpen(nullptr), std::optional<QString>(QDir::toNativeSeparators(path)));

    // The next dialog opens in the folder of the file chosen last.
    QString folder;
    WhenDialog([&](const filedialog::Dialog& files) {
        folder = files.folder();
        files.cancel();
    });
    QCOMPARE(dialog.ShowOpen(nullptr), std::nullopt);
    QCOMPARE(folder, QFileInfo(path).absolutePath());
}

void TestControls::fileDialogKeepsNothing() {
    QTemporaryDir elsewhere;
#ifdef Q_OS_WIN
    // The registry key every Qt program shares (HKEY_CURRENT_USER\Software\QtProject), as
    // another program left it: Qt's dialog would open in its folder and write its own there.
    QSettings registry(QSettings::UserScope, QStringLiteral("QtProject"));
    const QString url = QUrl::fromLocalFile(elsewhere.path()).toString();
    registry.setValue(QStringLiteral("FileDialog/lastVisited"), url);
    registry.setValue(QStringLiteral("FileDialog/history"), QStringList{url});
    registry.sync();
    const auto contents = [&registry] {
        registry.sync();
        QStringList all;
        for (const QString& key : registry.allKeys()) {
            all << key + "=" + registry.value(key).toStringList().join(QLatin1Char('|'));
        }
        return all;
    };
    const QStringList shared = contents();
#else
    // The settings file every Qt program shares, as another program left it.
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!folder.isEmpty(), "the test needs XDG_CONFIG_HOME");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray shared = "[FileDialog]\nlastVisited=file://" + elsewhere.path().toUtf8() +
                              "\nhistory=file://" + elsewhere.path().toUtf8() + "\n";
    const QString file = fixture::Write(QDir(folder), QStringLiteral("QtProject.conf"), shared);
    QVERIFY(!file.isEmpty());
#endif

    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("a.mp3"), fixture::Audio());
    QString opened;
    {
        toolkit::CommonDialog dialog;
        dialog.SetFilter(QStringLiteral("*.mp3"));
        WhenDialog([&](const filedialog::Dialog& files) {
            opened = files.folder();
            files.choose(path);
        });
        QCOMPARE(dialog.ShowOpen(nullptr), std::optional<QString>(QDir::toNativeSeparators(path)));
    }
    // Neither read nor written: the other program's folder is not where it opens.
    QVERIFY(opened != QDir(elsewhere.path()).absolutePath());
#ifdef Q_OS_WIN
    QCOMPARE(contents(), shared);
    registry.remove(QStringLiteral("FileDialog"));
#else
    QCOMPARE(fixture::Read(file), shared);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"QtProject.conf"});
#endif
}

TOLVAREN_QTEST_MAIN(TestControls)
#include "test_controls.moc"
