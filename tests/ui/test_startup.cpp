// The program's own start-up, tried in child processes as the program meets the system: a
// file-size limit under the signal's default action, whatever the test runner inherited,
// and the program itself started where no display can be opened.

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "fixture.h"
#include "modulvask.h"
#include "toolkit.h"

namespace {

// In a fresh child: `prepare` sets what the program meets, the toolkit starts the way main()
// starts it, and `body` runs. Returns what the child returned; a child that died says how.
QString InStartedChild(const std::function<void()>& prepare, const std::function<QString()>& body) {
    return QString::fromStdString(support::InChild([&] {
        prepare();
        int argc = 1;
        char name[] = "tolvaren";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        toolkit::SetUp();
        return body().toStdString();
    }));
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void fileSizeLimit_data();
    void fileSizeLimit();
    void noDisplay_data();
    void noDisplay();
};

void TestStartup::fileSizeLimit_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("limit");
    // The append may grow the file by 50 bytes only.
    QTest::newRow("append") << fixture::Audio(1000) << 1050;
    // The limit lies inside the old tag: half the new record would land over it.
    const fixture::Tag old{"Old", "Artist", "Album", "1999", "Nice", 9, 17};
    QTest::newRow("in place") << fixture::Audio(872) + old.bytes() << 950;
}

void TestStartup::fileSizeLimit() {
    QFETCH(QByteArray, content);
    QFETCH(int, limit);
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("05 - Song.mp3"), content);

    const auto prepare = [&] {
        // The default action, whatever the test runner left, before the program starts.
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_FSIZE, &size);
    };
    const QString shown = InStartedChild(prepare, [&] {
        fixture::Messages messages;
        tag::TagRecord record;
        record.Title = u"Neu";
        modUlvask::WriteTag(path.toStdU16String(), record);
        return QString::number(messages.texts().size()) + "|" + messages.texts().join('|');
    });
    QVERIFY2(shown.startsWith(QStringLiteral("1|")), qPrintable(shown));
    QVERIFY2(shown.size() > 2, qPrintable(shown));  // the platform's reason
    QCOMPARE(fixture::Read(path), content);
}

void TestStartup::noDisplay_data() {
    QTest::addColumn<QStringList>("variables");  // set for the program, beside no other display
    QTest::addColumn<QString>("named");          // what its line names
    const QString neither = QStringLiteral("(weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt)");
    QTest::newRow("nothing set") << QStringList{} << neither;
    // Display numbers no X server here uses.
    QTest::newRow("an X display that is not there")
        << QStringList{"DISPLAY=:4711"} << QStringLiteral("(DISPLAY=:4711)");
    QTest::newRow("a Wayland session without its display")
        << QStringList{"WAYLAND_DISPLAY=tolvaren-none", "XDG_SESSION_TYPE=wayland"}
        << QStringLiteral("(WAYLAND_DISPLAY=tolvaren-none)");
    QTest::newRow("the X platform asked for")
        << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:4712"}
        << QStringLiteral("(DISPLAY=:4712, QT_QPA_PLATFORM=xcb)");
}

void TestStartup::noDisplay() {
    QFETCH(QStringList, variables);
    QFETCH(QString, named);
    QTemporaryDir runtime;  // a Wayland client looks for its display there
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const QString& variable : variables) {
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TOLVAREN_PROGRAM), QStringList{});
    QVERIFY(program.waitForFinished(60000));

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);  // no abort
    QCOMPARE(program.exitCode(), 1);
    const QString said = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(said, QStringLiteral("Tolvaren braucht eine grafische Oberfläche, es ließ sich aber "
                                  "keine öffnen ") +
                       named + QStringLiteral(".\n"));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

QTEST_APPLESS_MAIN(TestStartup)
#include "test_startup.moc"
