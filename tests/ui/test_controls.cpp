// The toolkit adapter: the text box and label the windows are built from, the message box
// the core reports through, and the file-open dialog.

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "controls.h"
#include "fixture.h"
#include "messages.h"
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

// Types the path into the dialog's name box and presses Enter, as a user does.
void ChooseInDialog(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
}

}  // namespace

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { toolkit::SetUp(); }

    void textBoxHoldsTextUpToNul_data();
    void textBoxHoldsTextUpToNul();
    void maximumLengthLimitsTypingOnly();
    void focusEvents();
    void labelClick();
    void coreMessages_data();
    void coreMessages();
    void fileDialog();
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
    QCOMPARE(label.textFormat(), Qt::PlainText);  // a file name is never read as markup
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
    WhenModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        QVERIFY(files);
        filters = files->nameFilters();
        files->reject();
    });
    QCOMPARE(dialog.ShowOpen(nullptr), std::nullopt);
    QCOMPARE(filters, QStringList{"*.mp3"});

    WhenModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        QVERIFY(files);
        ChooseInDialog(files, path);
    });
    QCOMPARE(dialog.ShowOpen(nullptr), std::optional<QString>(path));

    // The next dialog opens in the folder of the file chosen last.
    QString folder;
    WhenModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        QVERIFY(files);
        folder = files->directory().absolutePath();
        files->reject();
    });
    QCOMPARE(dialog.ShowOpen(nullptr), std::nullopt);
    QCOMPARE(folder, QFileInfo(path).absolutePath());
}

QTEST_MAIN(TestControls)
#include "test_controls.moc"
