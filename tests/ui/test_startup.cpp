// The program's own start-up, tried in child processes as the program meets the system: a
// file-size limit under the signal's default action, whatever the test runner inherited; a
// session with or without a bus, with or without dbus-launch installed; and the program
// itself started where no display can be opened.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <QApplication>
#include <QByteArray>
#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include "fixture.h"
#include "frmmain.h"
#include "modulvask.h"
#include "qtestmain.h"
#include "toolkit.h"

extern char** environ;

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

// Where Debian's D-Bus library runs dbus-launch from before it looks on PATH.
constexpr char kSystemLauncher[] = "/usr/bin/dbus-launch";

// A stand-in for dbus-launch: where the library autolaunches a bus, it records the call and
// leaves in the home folder the address file the real one writes there, without starting a
// bus (the library then finds none).
QByteArray FakeLauncher(const QString& calls) {
    return "#!/bin/sh\n"
           "echo \"$*\" >>'" +
           calls.toUtf8() +
           "'\n"
           "mkdir -p \"$HOME/.dbus/session-bus\" &&\n"
           "echo DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "
           ">\"$HOME/.dbus/session-bus/$2-0\"\n"
           "exit 1\n";
}

// A stand-in for the desktop's URL handler: writes down the environment it was started with.
QByteArray FakeUrlHandler(const QString& record) {
    const QByteArray path = record.toUtf8();
    return "#!/bin/sh\nenv >'" + path + ".part' && mv '" + path + ".part' '" + path + "'\n";
}

bool WriteProgram(const QString& path, const QByteArray& script) {
    return !fixture::Write(QDir(), path, script).isEmpty() &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Everything under a folder, folders too, as paths relative to it.
QStringList Everything(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << QDir(folder).relativeFilePath(it.next());
    }
    return found;
}

// A program of the test's own, started by name with its stderr on /dev/null and ended with
// the object; `prepare` adds file actions of the caller's. Its pid is 0 when it did not start.
class Spawned {
public:
    explicit Spawned(const char* const* argv,
                     const std::function<void(posix_spawn_file_actions_t*)>& prepare = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (prepare) {
            prepare(&actions);
        }
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Spawned() {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

// An X server of the test's own, on a free display, ended with the object.
class XServer {
public:
    XServer() {
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        const char* argv[] = {"Xvfb",    "-displayfd", "3",          "-nolisten", "tcp",
                              "-screen", "0",          "800x600x24", nullptr};
        server_.emplace(argv, [&ends](posix_spawn_file_actions_t* actions) {
            posix_spawn_file_actions_addclose(actions, ends[0]);
            posix_spawn_file_actions_adddup2(actions, ends[1], 3);
        });
        close(ends[1]);
        // It writes the display's number once it accepts clients.
        char number[16] = {};
        for (std::size_t got = 0; server_->pid() != 0 && got < sizeof number - 1;) {
            const ssize_t n = read(ends[0], number + got, sizeof number - 1 - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
            if (std::strchr(number, '\n') != nullptr) {
                display_ = ":" + QByteArray(number).trimmed();
                break;
            }
        }
        close(ends[0]);
    }
    // ":N", or empty when it did not start.
    const QByteArray& display() const { return display_; }

private:
    std::optional<Spawned> server_;
    QByteArray display_;
};

// A session bus of the test's own: a real dbus-daemon listening at `socket`, ended with the
// object. (It says on stderr that it may not raise its descriptor limit, to no one's harm.)
class PrivateBus {
public:
    explicit PrivateBus(const QString& socket)
        : address_("unix:path=" + socket),
          listen_("--address=" + address_.toStdString()),
          daemon_(std::array<const char*, 5>{"dbus-daemon", "--session", "--nofork",
                                             listen_.c_str(), nullptr}
                      .data()) {
        for (int wait = 0; daemon_.pid() != 0 && wait < 100 && !QFileInfo::exists(socket); ++wait) {
            QThread::msleep(50);
        }
    }
    bool running() const { return daemon_.pid() != 0 && kill(daemon_.pid(), 0) == 0; }
    const QString& address() const { return address_; }

private:
    QString address_;
    std::string listen_;
    Spawned daemon_;
};

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void fileSizeLimit_data();
    void fileSizeLimit();
    void noDisplay_data();
    void noDisplay();
    void sessionBus_data();
    void sessionBus();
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

void TestStartup::sessionBus_data() {
    QTest::addColumn<bool>("launcher");  // dbus-launch installed
    QTest::addColumn<QString>("bus");    // how the session announces its bus: "" for not at all
    QTest::newRow("no bus, dbus-launch installed") << true << "";
    QTest::newRow("no bus, no dbus-launch") << false << "";
    QTest::newRow("bus in the environment") << true << "environment";
    QTest::newRow("bus in the runtime folder") << true << "runtime folder";
}

// On X11 (and Wayland) Qt asks for the session bus as the first window is built, for
// accessibility. A session that announces a bus has it used; where none is announced the
// program starts none: the library would start one through dbus-launch, which records its
// address in the home folder. Either way, the link's handler is started with the
// environment the session gave.
void TestStartup::sessionBus() {
    QFETCH(bool, launcher);
    QFETCH(QString, bus);
    QTemporaryDir dir;
    const QString home = dir.filePath("home"), runtime = dir.filePath("runtime"),
                  bin = dir.filePath("bin"), calls = dir.filePath("dbus-launch calls"),
                  handled = dir.filePath("handler environment");
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime) && QDir().mkpath(bin));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(WriteProgram(bin + "/xdg-open", FakeUrlHandler(handled)));
    const QString fake = dir.filePath("dbus-launch");
    QVERIFY(WriteProgram(fake, FakeLauncher(calls)));
    if (launcher) {
        QVERIFY(QFile::copy(fake, bin + "/dbus-launch"));
    }
    const XServer x;
    QVERIFY2(!x.display().isEmpty(), "the test needs Xvfb");
    std::optional<PrivateBus> daemon;
    if (!bus.isEmpty()) {
        // Announced in the environment, the bus lies elsewhere than the runtime folder.
        daemon.emplace(bus == "environment" ? dir.filePath("session-bus") : runtime + "/bus");
        if (!daemon->running()) {
            QFAIL("the bus rows need dbus-daemon");
        }
    }

    const auto prepare = [&] {
        // The library runs its own dbus-launch where one is installed, whatever PATH says: in
        // a private mount namespace the fake takes its place, or nothing does.
        if (QFileInfo::exists(kSystemLauncher)) {
            const QByteArray instead = launcher ? fake.toUtf8() : QByteArray("/dev/null");
            if (const std::string refused = support::PrivateMountNamespace(); !refused.empty()) {
                std::printf("SKIP %s\n", refused.c_str());
                _exit(0);
            }
            if (mount(instead.constData(), kSystemLauncher, nullptr, MS_BIND, nullptr) != 0) {
                std::printf("SKIP %s\n", std::strerror(errno));
                _exit(0);
            }
        }
        // What an X session gives a program it starts: the display (on which the library
        // would autolaunch a bus), a home and a runtime folder of its own.
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", x.display());
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("PATH", bin.toUtf8() + ":/usr/bin:/bin");
        qunsetenv("AT_SPI_BUS_ADDRESS");
        if (bus == "environment") {
            qputenv("DBUS_SESSION_BUS_ADDRESS", daemon->address().toUtf8());
        } else {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    };
    const QString out = InStartedChild(prepare, [&] {
        frmMain window;
        window.show();
        // The connection the accessibility bridge asked for while the window was built.
        const bool connected = QDBusConnection::sessionBus().isConnected();
        toolkit::OpenUrl(QUrl(QStringLiteral("https://example.org/")));
        for (int wait = 0; wait < 100 && !QFileInfo::exists(handled); ++wait) {
            QThread::msleep(50);
        }
        return QString(connected ? "connected" : "not connected");
    });
    if (out.startsWith("SKIP ")) {
        SKIP_CASE(qPrintable("no mount namespace to stand in for dbus-launch: " + out.mid(5)));
    }
    QCOMPARE(out, bus.isEmpty() ? "not connected" : "connected");
    // Fontconfig keeps a cache of its own in the home of a user who cannot bring the system's
    // up to date (a font folder changed after it was made, as on a freshly set-up Debian); it
    // is every program's, not this one's.
    QStringList left = Everything(home);
    left.removeIf([](const QString& path) {
        return path == ".cache" || path == ".cache/fontconfig" ||
               path.startsWith(".cache/fontconfig/");
    });
    QCOMPARE(left.join(", "), QString());
    QCOMPARE(fixture::Read(calls), QByteArray());
    // The handler finds the bus the session announced, and no other.
    const QByteArrayList environment = fixture::Read(handled).split('\n');
    QVERIFY2(environment.contains("HOME=" + home.toUtf8()), "the handler was not started");
    QByteArrayList given;
    for (const QByteArray& line : environment) {
        if (line.startsWith("DBUS_SESSION_BUS_ADDRESS=")) {
            given << line;
        }
    }
    QCOMPARE(given, bus == "environment"
                        ? QByteArrayList{"DBUS_SESSION_BUS_ADDRESS=" + daemon->address().toUtf8()}
                        : QByteArrayList{});
}

TOLVAREN_QTEST_APPLESS_MAIN(TestStartup)
#include "test_startup.moc"
