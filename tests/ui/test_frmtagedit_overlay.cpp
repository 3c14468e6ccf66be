// The tag editor on an overlay file system (a live system's persistence, a container): a
// file that lies only in the lower layer is copied up by its first write, and comes back
// with another birth time and, on some mounts, other numbers. Still the same file: its
// default tag and its first save go through, without a word about a replaced file.
// Overlay mounts need root and a private mount namespace; elsewhere the cases are skipped.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "editor.h"
#include "fixture.h"
#include "qtestmain.h"
#include "toolkit.h"

namespace {

const fixture::Tag kSong{"Song", "Artist", "Album", "1999", "Nice", 9, 17};

// An overlay of a lower and an upper folder, mounted at `merged` in this thread's own mount
// namespace; unmounted when it goes.
class Overlay {
public:
    // The lower layer on the folder's own file system, or on a tmpfs of its own: then
    // lower and upper lie on two file systems, and xino=off lets the numbers change on
    // copy-up where the kernel does that.
    Overlay(const QString& folder, bool lowerOnTmpfs) : root_(folder) {
        QDir(root_).mkpath("lower");
        QDir(root_).mkpath("upper");
        QDir(root_).mkpath("work");
        QDir(root_).mkpath("merged");
        if (lowerOnTmpfs && mount("tmpfs", Path("lower").constData(), "tmpfs", 0, nullptr) != 0) {
            error_ = QStringLiteral("tmpfs: ") + std::strerror(errno);
            return;
        }
        lowerMounted_ = lowerOnTmpfs;
    }
    ~Overlay() {
        if (mounted_) {
            umount(Path("merged").constData());
        }
        if (lowerMounted_) {
            umount(Path("lower").constData());
        }
    }
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Mounts the overlay once the lower layer holds its files; the reason when it cannot.
    QString Mount(bool xinoOff) {
        if (!error_.isEmpty()) {
            return error_;
        }
        const QByteArray options = "lowerdir=" + Path("lower") + ",upperdir=" + Path("upper") +
                                   ",workdir=" + Path("work") + (xinoOff ? ",xino=off" : "");
        if (mount("overlay", Path("merged").constData(), "overlay", 0, options.constData()) != 0) {
            return QStringLiteral("overlay: ") + std::strerror(errno);
        }
        mounted_ = true;
        return QString();
    }
    QString lower() const { return root_ + "/lower"; }
    QString upper() const { return root_ + "/upper"; }
    QString merged() const { return root_ + "/merged"; }

private:
    QByteArray Path(const char* name) const { return QFile::encodeName(root_ + "/" + name); }

    QString root_;
    QString error_;
    bool lowerMounted_ = false;
    bool mounted_ = false;
};

}  // namespace

class TestFrmTagEditOverlay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        toolkit::SetUp();
        messages_.Install();
        // Only this thread, the one the windows and their file calls run on, changes its
        // mount namespace; nothing outside the test sees the mounts.
        if (geteuid() != 0) {
            skip_ = QStringLiteral("overlay mounts need root");
        } else if (const std::string refused = support::PrivateMountNamespace(); !refused.empty()) {
            skip_ = QString::fromStdString(refused);
        }
    }
    void init() { messages_.messages.clear(); }

    void layers_data() {
        QTest::addColumn<bool>("lowerOnTmpfs");
        QTest::newRow("one file system") << false;
        QTest::newRow("lower on a tmpfs, xino off") << true;
    }

    void untaggedFileGetsItsDefaultTagAndIsRenamed_data() { layers_data(); }
    void untaggedFileGetsItsDefaultTagAndIsRenamed() {
        QFETCH(bool, lowerOnTmpfs);
        QTemporaryDir dir;
        Overlay overlay(dir.path(), lowerOnTmpfs);
        const QByteArray audio = fixture::Audio(300);
        fixture::Write(QDir(overlay.lower()), "05 - Song.mp3", audio);
        if (!skip_.isEmpty()) {
            SKIP_CASE(qPrintable(skip_));
        }
        if (const QString reason = overlay.Mount(lowerOnTmpfs); !reason.isEmpty()) {
            SKIP_CASE(qPrintable(reason));
        }
        const QString song = overlay.merged() + "/05 - Song.mp3";
        {
            Editor editor(song);
            QVERIFY(editor.active());
            QCOMPARE(messages_.texts(), QStringList());
            QCOMPARE(editor.text(kTitle)->text(), QStringLiteral("05 - Song"));
            QCOMPARE(editor.text(kTrack)->text(), QStringLiteral("05"));
            const QByteArray tagged = fixture::Read(song);
            QCOMPARE(tagged.size(), audio.size() + 128);
            QCOMPARE(tagged.mid(audio.size(), 33), QByteArray("TAG05 - Song").leftJustified(33));

            // The copy-up is behind it; a rename and a save go to the same file.
            editor.type(kTitle, "Intro");
            editor.click(kRename);
            QCOMPARE(modUlvask::CurrentFile,
                     (overlay.merged() + "/05 - Intro.mp3").toStdU16String());
            editor.click(kOk);
            QCOMPARE(messages_.texts(), QStringList());
        }
        QCOMPARE(QDir(overlay.merged()).entryList(QDir::Files), QStringList{"05 - Intro.mp3"});
        QCOMPARE(fixture::Read(overlay.merged() + "/05 - Intro.mp3").mid(audio.size(), 33),
                 QByteArray("TAGIntro").leftJustified(33));
        // The lower layer is never written.
        QCOMPARE(fixture::Read(overlay.lower() + "/05 - Song.mp3"), audio);
    }

    void taggedFilesFirstSaveGoesThrough_data() { layers_data(); }
    void taggedFilesFirstSaveGoesThrough() {
        QFETCH(bool, lowerOnTmpfs);
        QTemporaryDir dir;
        Overlay overlay(dir.path(), lowerOnTmpfs);
        const QByteArray song = fixture::Audio(300) + kSong.bytes();
        fixture::Write(QDir(overlay.lower()), "song.mp3", song);
        if (!skip_.isEmpty()) {
            SKIP_CASE(qPrintable(skip_));
        }
        if (const QString reason = overlay.Mount(lowerOnTmpfs); !reason.isEmpty()) {
            SKIP_CASE(qPrintable(reason));
        }
        const QString path = overlay.merged() + "/song.mp3";
        {
            Editor editor(path);
            QVERIFY(editor.active());
            QCOMPARE(editor.text(kArtist)->text(), QStringLiteral("Artist"));
            editor.type(kArtist, "Neu");
            editor.click(kOk);
        }
        QCOMPARE(messages_.texts(), QStringList());
        fixture::Tag saved = kSong;
        saved.artist = "Neu";
        QCOMPARE(fixture::Read(path), fixture::Audio(300) + saved.bytes());
        QCOMPARE(fixture::Read(overlay.upper() + "/song.mp3"), fixture::Audio(300) + saved.bytes());
        QCOMPARE(fixture::Read(overlay.lower() + "/song.mp3"), song);
    }

private:
    fixture::Messages messages_;
    QString skip_;
};

TOLVAREN_QTEST_MAIN(TestFrmTagEditOverlay)
#include "test_frmtagedit_overlay.moc"
