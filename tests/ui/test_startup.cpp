// The program's own start-up, tried in child processes as the program meets the system: a
// file-size limit under the signal's default action, whatever the test runner inherited.

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>

#include <QApplication>
#include <QByteArray>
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

QTEST_APPLESS_MAIN(TestStartup)
#include "test_startup.moc"
