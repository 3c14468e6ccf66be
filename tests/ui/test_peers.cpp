// Other programs read what the editor saves: TagLib (linked) and mutagen (Debian's
// python3-mutagen) read a version 1.0 tag the same before and after a save, but for the
// fields the user changed. TagLib takes a comment as version 1.0 unless its zero byte is 0,
// and reads all 30 characters; mutagen takes 29 bytes as the comment and the last as a
// track, whatever the zero byte, so it is compared only where the comment stays.

#include <optional>

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>

#include "editor.h"
#include "fixture.h"
#include "qtestmain.h"
#include "toolkit.h"

namespace {

using Fields = QMap<QString, QString>;

// Wide characters in between carry TagLib's Unicode text into Qt without a narrow encoding on the
// way.
QString Q(const TagLib::String& text) {
    return QString::fromStdWString(text.toWString());
}

Fields ReadWithTagLib(const QString& path) {
    // False leaves out the audio properties, since only the tag is compared.
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    // The tag belongs to `file`, so its values are copied into the map before the file goes out of
    // scope. Null gives an empty map, which fails the check on `expected` in the test.
    const TagLib::ID3v1::Tag* tag = file.ID3v1Tag();
    if (!tag) {
        return {};
    }
    // Year and track become decimal text, so a track that is not there reads "0" and its key stays
    // in the comparison.
    return {{"title", Q(tag->title())},     {"artist", Q(tag->artist())},
            {"album", Q(tag->album())},     {"year", QString::number(tag->year())},
            {"comment", Q(tag->comment())}, {"track", QString::number(tag->track())},
            {"genre", Q(tag->genre())}};
}

// What a Python script with mutagen printed for the file; nothing when it failed, as it does
// where mutagen is not installed.
std::optional<QString> RunMutagen(const char* script, const QString& path) {
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    python.setProcessEnvironment(environment);
    // Debian's own Python, which python3-mutagen is installed for.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(python.readAllStandardOutput());
}

// Nothing when mutagen is not installed.
std::optional<Fields> ReadWithMutagen(const QString& path) {
    static const char script[] = R"(
import sys, mutagen.id3
for frame in mutagen.id3.ID3(sys.argv[1]).values():
    print(frame.FrameID + "=" + str(frame))
)";
    const std::optional<QString> output = RunMutagen(script, path);
    if (!output) {
        return std::nullopt;
    }
    const QMap<QString, QString> names{{"TIT2", "title"}, {"TPE1", "artist"},  {"TALB", "album"},
                                       {"TDRC", "year"},  {"COMM", "comment"}, {"TRCK", "track"},
                                       {"TCON", "genre"}};
    Fields fields;
    for (const QString& line : output->split(u'\n')) {
        if (!line.isEmpty()) {
            fields.insert(names.value(line.section(u'=', 0, 0), line), line.section(u'=', 1));
        }
    }
    return fields;
}

// The title of the file's APEv2 tag as mutagen reads it; nothing when it finds none.
std::optional<QString> ApeTitleWithMutagen(const QString& path) {
    static const char script[] = R"(
import sys, mutagen.apev2
print(str(mutagen.apev2.APEv2(sys.argv[1])["Title"]))
)";
    const std::optional<QString> output = RunMutagen(script, path);
    if (!output) {
        return std::nullopt;
    }
    return output->trimmed();
}

// Asked separately from reading, so that an installed mutagen which fails on the file fails the
// test instead of skipping it.
bool MutagenInstalled() {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import mutagen.id3")});
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

}  // namespace

class TestPeers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        toolkit::SetUp();
        messages_.Install();
    }

    void readAsBeforeButForTheChange_data();
    void readAsBeforeButForTheChange();
    void anApeTagStaysReadable();

private:
    fixture::Messages messages_;
};

void TestPeers::readAsBeforeButForTheChange_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<int>("field");  // typed into
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Fields>("changed");  // what the peer reads differently afterwards

    // The comment fills all 30 bytes. Its last two are "99", so mutagen reads 29 characters and
    // track 57, the code of "9".
    const QByteArray full =
        fixture::Version10("Song", "Artist", "Gekauft auf dem Flohmarkt 1999").bytes();
    const QByteArray spaces = fixture::Version10("Song", "Artist", "Nice").bytes();
    // 3 + 25 + 2 = 30 bytes: the "x" falls on the zero byte, so TagLib still sees version 1.0. A
    // std::string keeps the NULs, where a plain literal would end at the first.
    const QByteArray nul =
        fixture::Version10("Song", "Artist", "Alt" + std::string(25, '\0') + "xy", '\0').bytes();
    for (const char* peer : {"TagLib", "mutagen"}) {
        QTest::addRow("%s, artist changed, 30-character comment", peer)
            << peer << full << int(kArtist) << "Neu" << Fields{{"artist", "Neu"}};
        QTest::addRow("%s, artist changed, comment filled up with spaces", peer)
            << peer << spaces << int(kArtist) << "Neu" << Fields{{"artist", "Neu"}};
        QTest::addRow("%s, artist changed, comment with NUL characters", peer)
            << peer << nul << int(kArtist) << "Neu" << Fields{{"artist", "Neu"}};
    }
    // The comment read whole, before and after it changed; a track cuts it to 28.
    QTest::newRow("TagLib, comment changed")
        << "TagLib" << full << int(kComment) << "Neuer Kommentar, dreißig lang!"
        << Fields{{"comment", "Neuer Kommentar, dreißig lang!"}};
    // The track takes byte 30 and needs a 0 in byte 29, so the comment loses its final "99". This
    // also replaces the 29 characters and track 57 that mutagen read before.
    for (const char* peer : {"TagLib", "mutagen"}) {
        QTest::addRow("%s, track given", peer)
            << peer << full << int(kTrack) << "7"
            << Fields{{"comment", "Gekauft auf dem Flohmarkt 19"}, {"track", "7"}};
    }
}

void TestPeers::readAsBeforeButForTheChange() {
    QFETCH(QString, peer);
    QFETCH(QByteArray, tag);
    QFETCH(int, field);
    QFETCH(QString, typed);
    // The alias is needed here: the comma in QMap<QString, QString> would split the macro's
    // argument.
    QFETCH(Fields, changed);
    if (peer == QLatin1String("mutagen") && !MutagenInstalled()) {
        SKIP_CASE("mutagen is not installed (python3-mutagen)");
    }
    const auto read = [&](const QString& path) {
        return peer == QLatin1String("TagLib") ? ReadWithTagLib(path)
                                               : ReadWithMutagen(path).value_or(Fields{});
    };
    QTemporaryDir dir;
    const QString path = fixture::Write(dir, QStringLiteral("alt.mp3"), fixture::Audio() + tag);
    // Read before the editor touches the file, so a peer's own peculiarities are part of the
    // expectation.
    Fields expected = read(path);
    QVERIFY(!expected.isEmpty());
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        expected.insert(it.key(), it.value());
    }

    Editor editor(path);
    QVERIFY(editor.active());
    editor.type(field, typed);
    QTest::keyClick(editor.focus(), Qt::Key_Tab);
    editor.click(kOk);
    // A window still open would mean that OK was not carried out.
    QVERIFY(!editor.window()->isVisible());

    // Whole maps are compared, so a field that appears or vanishes fails as well as an altered
    // one.
    QCOMPARE(read(path), expected);
    QVERIFY(messages_.texts().isEmpty());
}

// A file that ends in an APEv2 tag of 131 bytes, whose "TAG" lies where an ID3v1 tag would
// begin: after the editor's save, both peers still read the APE tag, and the ID3v1 tag behind
// it.
void TestPeers::anApeTagStaysReadable() {
    QTemporaryDir dir;
    const QByteArray ape = fixture::ApeTag();
    const QString path = fixture::Write(dir, QStringLiteral("01 Lied.mp3"), fixture::Audio() + ape);
    const QString title = QString::fromLatin1(ape.mid(32 + 14, 53));
    {
        TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
        QVERIFY(file.APETag() != nullptr);
        QCOMPARE(Q(file.APETag()->title()), title);
        QVERIFY(!file.hasID3v1Tag());
    }

    Editor editor(path);
    QVERIFY(editor.active());
    editor.type(kArtist, QStringLiteral("Tester"));
    editor.click(kOk);
    QVERIFY(!editor.window()->isVisible());

    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    QVERIFY(file.APETag() != nullptr);
    QCOMPARE(Q(file.APETag()->title()), title);
    QCOMPARE(ReadWithTagLib(path).value(QStringLiteral("title")), QStringLiteral("01 Lied"));
    QCOMPARE(ReadWithTagLib(path).value(QStringLiteral("artist")), QStringLiteral("Tester"));
    if (!MutagenInstalled()) {
        SKIP_CASE("mutagen is not installed (python3-mutagen)");
    }
    QCOMPARE(ApeTitleWithMutagen(path), std::optional<QString>(title));
    const std::optional<Fields> id3 = ReadWithMutagen(path);
    QVERIFY(id3.has_value());
    QCOMPARE(id3->value(QStringLiteral("title")), QStringLiteral("01 Lied"));
    QCOMPARE(id3->value(QStringLiteral("artist")), QStringLiteral("Tester"));
    QVERIFY(messages_.texts().isEmpty());
}

TOLVAREN_QTEST_MAIN(TestPeers)
#include "test_peers.moc"
