// The tag editor on a real file system of the kind music lives on (FAT32 and exFAT sticks
// and players, NTFS shared with Windows), made on a scratch block device behind a
// device-mapper device, so that the stick can be "pulled" (switched to the error target) while
// the editor is open. Every case looks at the bytes and names from a fresh mount. Run by
// scripts/test-media.sh inside a virtual machine with a kernel that has these file systems,
// as root; it destroys what is on the device.
//
//   TOLVAREN_MEDIA_FS      vfat | exfat | ntfs-3g | ext2 (the last for trying the test itself)
//   TOLVAREN_MEDIA_DEVICE  the scratch block device
//   TOLVAREN_MEDIA_MOUNT   an empty folder to mount it on
//
// Besides its checks it prints one "MEDIA <fs> | <case> | <what the user saw> | <what the
// file holds>" line per case, for the summary.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "editor.h"
#include "fixture.h"
#include "qtestmain.h"
#include "toolkit.h"

namespace {

// Device-mapper name of the stick. The node mounted in the cases is /dev/mapper/tolvaren-stick,
// and cleanupTestCase and the swap in pulledStick address the device by the same name.
const char kMapped[] = "tolvaren-stick";
// Starting tag of the songs that already have one. Cases copy it, change the fields they typed and
// compare whole files, so a field lost or altered by a save shows up as well.
const fixture::Tag kSong{"Song", "Artist", "Album", "1999", "Nice", 9, 17};
// Must match the editor's message word for word, because replaced() compares the complete list of
// messages with it.
const QString kReplaced = QStringLiteral(
    "Die Datei wurde inzwischen verschoben, gelöscht oder ersetzt. Das Tag wurde nicht "
    "gespeichert.");

// Runs a shell command; its output when it fails.
QString Run(const QString& command) {
    QProcess process;
    // Merging stderr into the output puts the tool's own complaint into the returned text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    process.waitForFinished(120000);
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        return QString();
    }
    const QString out = QString::fromLocal8Bit(process.readAll()).trimmed();
    return command + ": " + (out.isEmpty() ? QStringLiteral("failed") : out);
}

// An unset variable gives an empty string, which initTestCase treats as no medium configured.
QString Env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

QString Shown(const QStringList& messages) {
    return messages.isEmpty() ? QStringLiteral("nothing") : messages.join(" / ");
}

}  // namespace

// Qt Test runs the private slots in the order declared, each once per row of its _data slot. The
// medium is formatted once in initTestCase; init then mounts and empties it before a case, and
// cleanup unmounts it afterwards. Cases write a file, remount, drive an Editor in an inner block,
// and remount again before reading the result. The block destroys the editor first, so whatever it
// does on closing is part of what is checked.
class TestMedia : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openUntagged();
    void editAndSave();
    void okWithoutChange();
    void rename_data();
    void rename();
    void afterEviction();
    void replaced();
    void fullDevice();
    void pulledStick_data();
    void pulledStick();

private:
    QString Path(const QString& name) const { return mount_ + "/" + name; }
    // Mount and Unmount return Run's text, empty on success, so that a caller can either check it
    // or ignore it.
    QString Mount() const;
    QString Unmount() const;
    // Unmounts and mounts again: what the file system holds, not what the cache does.
    void Remount() const;
    void DropCaches() const;
    // The row name is added only in data-driven cases. currentDataTag() is null in the others, and
    // a null pointer must not reach %s, hence the empty string in its place.
    void Report(const char* what, const QString& shown, const QString& holds) const {
        std::printf("MEDIA %s | %s%s%s | %s | %s\n", qPrintable(fs_), what,
                    QTest::currentDataTag() ? ", " : "",
                    QTest::currentDataTag() ? QTest::currentDataTag() : "", qPrintable(shown),
                    qPrintable(holds));
        // Flushed at once, so that the line is out even if a later case hangs or takes the machine
        // down.
        std::fflush(stdout);
    }

    fixture::Messages messages_;
    // The first three come from the environment. mapped_ is what gets formatted and mounted: the
    // device-mapper node, or device_ itself when none could be made. In that case skip_ holds the
    // reason, and a non-empty skip_ makes pulledStick skip.
    QString fs_, device_, mount_, mapped_, skip_;
    // Length of the scratch device in 512-byte sectors, the unit of device-mapper tables. Both the
    // linear and the error table need it, since they must cover the same range.
    qint64 sectors_ = 0;
};

void TestMedia::initTestCase() {
    toolkit::SetUp();
    messages_.Install();
    fs_ = Env("TOLVAREN_MEDIA_FS");
    device_ = Env("TOLVAREN_MEDIA_DEVICE");
    mount_ = Env("TOLVAREN_MEDIA_MOUNT");
    if (fs_.isEmpty() || device_.isEmpty() || mount_.isEmpty()) {
        SKIP_CASE(
            "TOLVAREN_MEDIA_FS, TOLVAREN_MEDIA_DEVICE and TOLVAREN_MEDIA_MOUNT name no medium");
    }
    QVERIFY2(geteuid() == 0, "making file systems needs root");
    // A device-mapper device over the scratch device, if the kernel has one: the stick that
    // can be pulled.
    QProcess size;
    // If blockdev fails or prints no number, toLongLong() gives 0 and the check below stops the
    // run before anything is formatted.
    size.start(QStringLiteral("blockdev"), {QStringLiteral("--getsz"), device_});
    size.waitForFinished();
    sectors_ = size.readAll().trimmed().toLongLong();
    QVERIFY2(sectors_ > 0, qPrintable("no size for " + device_));
    // Fields are start, length, target, device and offset. For a 64 MiB device the table reads "0
    // 131072 linear <device> 0", which maps every sector onto itself.
    const QString table = QStringLiteral("0 %1 linear %2 0").arg(sectors_).arg(device_);
    // With --noudevsync dmsetup does not wait for udev, and mknodes creates the node under
    // /dev/mapper itself, so this also works in a small virtual machine without udev.
    if (Run(QStringLiteral("dmsetup create %1 --noudevsync --table '%2' && dmsetup mknodes %1")
                .arg(kMapped, table))
            .isEmpty()) {
        mapped_ = QStringLiteral("/dev/mapper/") + kMapped;
    } else {
        // Without device mapper the other cases still run, directly on the scratch device.
        skip_ = QStringLiteral("no device mapper here: the pulled stick is not tried");
        mapped_ = device_;
    }
    QString make;
    if (fs_ == "vfat") {
        // -F 32 forces FAT32; left alone, mkfs.vfat chooses the FAT size from the size of the
        // device.
        make = "mkfs.vfat -F 32 " + mapped_;
    } else if (fs_ == "exfat") {
        make = "mkfs.exfat " + mapped_;
    } else if (fs_ == "ntfs-3g") {
        // -Q formats quickly, without zeroing the device or looking for bad sectors.
        make = "mkntfs -Q -F " + mapped_;
    } else if (fs_ == "ext2") {
        make = "mke2fs -q -F -t ext2 " + mapped_;
    } else {
        QFAIL(qPrintable("unknown file system " + fs_));
    }
    // The tool's output is discarded, so a failure is reported as the command followed by
    // "failed".
    const QString made = Run(make + " >/dev/null 2>&1");
    QVERIFY2(made.isEmpty(), qPrintable(made));
}

void TestMedia::cleanupTestCase() {
    // mapped_ is empty if initTestCase stopped early, and equals device_ if no mapping was made;
    // in both cases there is nothing to remove. The mapping can only go once the file system on it
    // is unmounted, which cleanup() has done by then.
    if (!mapped_.isEmpty() && mapped_ != device_) {
        Run(QStringLiteral("dmsetup remove %1").arg(kMapped));
    }
}

QString TestMedia::Mount() const {
    return Run(QStringLiteral("mount -t %1 %2 %3").arg(fs_, mapped_, mount_));
}

QString TestMedia::Unmount() const {
    return Run("umount " + mount_);
}

// QVERIFY2 returns from this helper only: the case is marked as failed, but the caller continues
// with its next statement.
void TestMedia::Remount() const {
    const QString unmounted = Unmount();
    QVERIFY2(unmounted.isEmpty(), qPrintable(unmounted));
    const QString mounted = Mount();
    QVERIFY2(mounted.isEmpty(), qPrintable(mounted));
}

// Drops every unused inode and dentry, as memory pressure does while a window stays open.
void TestMedia::DropCaches() const {
    // The kernel drops only clean cache entries, so dirty data has to be written out first.
    sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    QVERIFY(drop.open(QIODevice::WriteOnly));
    // 3 is the sum of 1 for the page cache and 2 for dentries and inodes. QFile buffers the two
    // bytes; they reach the kernel when drop is closed at the end of the function.
    QVERIFY(drop.write("3\n") == 2);
}

void TestMedia::init() {
    messages_.messages.clear();
    const QString mounted = Mount();
    QVERIFY2(mounted.isEmpty(), qPrintable(mounted));
    // Every case starts on an empty medium.
    for (const QString& name : QDir(mount_).entryList(QDir::Files | QDir::Dirs | QDir::Hidden |
                                                      QDir::NoDotAndDotDot | QDir::System)) {
        QFileInfo(Path(name)).isDir() ? QDir(Path(name)).removeRecursively()
                                      : QFile::remove(Path(name));
    }
}

void TestMedia::cleanup() {
    // The result is ignored, because a case that failed halfway may have left the medium unmounted
    // already.
    Unmount();
}

void TestMedia::openUntagged() {
    const QByteArray audio = fixture::Audio(3000);
    const QString song = fixture::Write(QDir(mount_), "05 - Song.mp3", audio);
    Remount();
    {
        Editor editor(song);
        QVERIFY(editor.active());
        // The file name supplies the defaults: the whole base name becomes the title, and its
        // leading number the track.
        QCOMPARE(editor.text(kTitle)->text(), QStringLiteral("05 - Song"));
        QCOMPARE(editor.text(kTrack)->text(), QStringLiteral("05"));
        // Even Cancel leaves the tag in the file, as it is appended on opening and not by OK.
        editor.click(kCancel);
    }
    Remount();
    const QByteArray held = fixture::Read(song);
    QCOMPARE(messages_.texts(), QStringList());
    QCOMPARE(held.size(), audio.size() + 128);
    QCOMPARE(held.left(audio.size()), audio);
    // 33 bytes are the 3 of "TAG" and the 30 of the title. "TAG05 - Song" has 12, so 21 spaces
    // must follow.
    QCOMPARE(held.mid(audio.size(), 33), QByteArray("TAG05 - Song").leftJustified(33));
    Report("open untagged", Shown(messages_.texts()), "default tag appended");
}

void TestMedia::editAndSave() {
    const QByteArray audio = fixture::Audio(3000);
    const QString song = fixture::Write(QDir(mount_), "song.mp3", audio + kSong.bytes());
    Remount();
    {
        Editor editor(song);
        QVERIFY(editor.active());
        editor.type(kArtist, "Neu");
        editor.click(kOk);
    }
    Remount();
    fixture::Tag saved = kSong;
    saved.artist = "Neu";
    QCOMPARE(messages_.texts(), QStringList());
    QCOMPARE(fixture::Read(song), audio + saved.bytes());
    Report("edit and save", Shown(messages_.texts()), "the new tag");
}

void TestMedia::okWithoutChange() {
    const QByteArray song = fixture::Audio(3000) + kSong.bytes();
    const QString path = fixture::Write(QDir(mount_), "song.mp3", song);
    // An old modification time makes any write visible, even one that puts back the same bytes.
    QVERIFY(fixture::Backdate(path));
    Remount();
    // Read after the remount, so that both times compared come from the medium. FAT, for one,
    // stores modification times in steps of two seconds, and a time taken from the cache could
    // differ by the rounding alone.
    const QDateTime modified = fixture::Modified(path);
    {
        Editor editor(path);
        QVERIFY(editor.active());
        editor.click(kOk);
    }
    Remount();
    QCOMPARE(messages_.texts(), QStringList());
    QCOMPARE(fixture::Read(path), song);
    QCOMPARE(fixture::Modified(path), modified);
    Report("OK without a change", Shown(messages_.texts()), "unchanged, same time");
}

void TestMedia::rename_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("existing");  // another file already there, or empty
    QTest::addColumn<bool>("mustRename");   // false: renamed as typed or left as it was
    QTest::newRow("free name") << "song.mp3"
                               << "Intro"
                               << "" << true;
    // On a file system that ignores case, the target "05 - Intro.mp3" already names the song
    // itself. The rename must still go through and not be refused as a name in use.
    QTest::newRow("letter case only") << "05 - intro.mp3"
                                      << "Intro"
                                      << "" << true;
    QTest::newRow("onto an existing name") << "song.mp3"
                                           << "Intro"
                                           << "05 - Intro.mp3" << false;
    // Characters that Windows does not allow in file names. Whether they are accepted depends on
    // the file system and its driver, so either outcome passes, provided the name is exact and the
    // content intact.
    for (const char* forbidden : {"?", ":", "*", "\"", "<", ">", "|"}) {
        QTest::newRow(qPrintable(QStringLiteral("title with %1").arg(forbidden)))
            << "song.mp3" << QStringLiteral("a%1b").arg(forbidden) << "" << false;
    }
    // The extension follows the title, so the dot lands inside the name: "05 - Intro..mp3".
    QTest::newRow("title ending in a dot") << "song.mp3"
                                           << "Intro."
                                           << "" << false;
    QTest::newRow("title ending in a space") << "song.mp3"
                                             << "Intro "
                                             << "" << false;
}

void TestMedia::rename() {
    QFETCH(QString, from);
    QFETCH(QString, title);
    QFETCH(QString, existing);
    QFETCH(bool, mustRename);
    const QByteArray song = fixture::Audio(2000) + kSong.bytes();
    const QByteArray other = fixture::Audio(500) + "other";
    const QString path = fixture::Write(QDir(mount_), from, song);
    QStringList before{from};
    if (!existing.isEmpty()) {
        fixture::Write(QDir(mount_), existing, other);
        before << existing;
    }
    before.sort();
    Remount();
    // The name the editor is expected to build: the typed track "5" padded to two digits, then the
    // title.
    const QString target = "05 - " + title + ".mp3";
    {
        Editor editor(path);
        QVERIFY(editor.active());
        editor.type(kTitle, title);
        editor.type(kTrack, "5");
        editor.click(kRename);
        // The rename takes effect on its own. Cancel then drops the typed title and track, so the
        // content is expected to equal the original song.
        editor.click(kCancel);
    }
    Remount();
    QCOMPARE(messages_.texts(), QStringList());
    const QStringList names = QDir(mount_).entryList(QDir::Files, QDir::Name);
    QStringList renamed = before;
    renamed.removeOne(from);
    renamed << target;
    renamed.sort();
    // For the row with an existing target, renamed holds "05 - Intro.mp3" twice. A folder cannot
    // list a name twice, so done is false there and the names must be exactly as before.
    const bool done = names == renamed;
    if (mustRename) {
        QCOMPARE(names, renamed);
    } else if (!done) {
        QCOMPARE(names, before);
    }
    QCOMPARE(fixture::Read(Path(done ? target : from)), song);
    if (!existing.isEmpty()) {
        QCOMPARE(fixture::Read(Path(existing)), other);
    }
    Report("Umbenennen", Shown(messages_.texts()),
           done ? "renamed to \"" + target + "\"" : QStringLiteral("name unchanged"));
}

// FAT stores no inode numbers, so the kernel may number a file anew once its inode has been
// dropped. An editor that knew its file by that number alone would take its own song for a
// replaced one. The caches are dropped both before the rename and before the save, and no message
// may appear.
void TestMedia::afterEviction() {
    const QByteArray audio = fixture::Audio(3000);
    const QString path = fixture::Write(QDir(mount_), "song.mp3", audio + kSong.bytes());
    Remount();
    {
        Editor editor(path);
        QVERIFY(editor.active());
        DropCaches();
        editor.type(kTitle, "Intro");
        editor.type(kTrack, "5");
        editor.click(kRename);
        DropCaches();
        editor.type(kArtist, "Neu");
        editor.click(kOk);
    }
    Remount();
    QCOMPARE(messages_.texts(), QStringList());
    QCOMPARE(QDir(mount_).entryList(QDir::Files), QStringList{"05 - Intro.mp3"});
    fixture::Tag saved = kSong;
    // OK saves all that was typed, including the title and track entered for the rename.
    saved.title = "Intro";
    saved.artist = "Neu";
    saved.track = 5;
    QCOMPARE(fixture::Read(Path("05 - Intro.mp3")), audio + saved.bytes());
    Report("caches dropped, Umbenennen, caches dropped, OK", Shown(messages_.texts()),
           "renamed, the new tag");
}

void TestMedia::replaced() {
    const QString path =
        fixture::Write(QDir(mount_), "song.mp3", fixture::Audio(3000) + kSong.bytes());
    const QByteArray other = fixture::Audio(700) + fixture::Tag{"Other"}.bytes();
    Remount();
    {
        Editor editor(path);
        QVERIFY(editor.active());
        // Another program moves another song into its place.
        fixture::Write(QDir(mount_), "other.mp3", other);
        // The global qualifier is needed because the test slot rename() hides the C function
        // inside this class. The call replaces the target in one step, so the path leads to a
        // different file while the editor is open.
        QVERIFY(::rename(QFile::encodeName(Path("other.mp3")).constData(),
                         QFile::encodeName(path).constData()) == 0);
        DropCaches();
        editor.type(kArtist, "Neu");
        editor.click(kOk);
    }
    Remount();
    QCOMPARE(messages_.texts(), QStringList{kReplaced});
    QCOMPARE(QDir(mount_).entryList(QDir::Files), QStringList{"song.mp3"});
    QCOMPARE(fixture::Read(path), other);
    Report("replaced by another file, OK", Shown(messages_.texts()), "the other file, untouched");
}

void TestMedia::fullDevice() {
    // A length in whole clusters, so that a tag appended needs a cluster of its own.
    const QByteArray audio = fixture::Audio(1 << 20);
    const QByteArray tagged = fixture::Audio(1 << 20) + kSong.bytes();
    const QString song = fixture::Write(QDir(mount_), "05 - Song.mp3", audio);
    const QString other = fixture::Write(QDir(mount_), "other.mp3", tagged);
    QVERIFY(!song.isEmpty() && !other.isEmpty());
    Remount();
    // Filled up the way any program fills it.
    Run("cat /dev/zero > " + Path("filler") + " 2>/dev/null; sync");
    // Takes up what the large file could not use, one byte per file, and stops at the first file
    // that cannot be written. The shell expands $i within the path.
    Run("for i in $(seq 100); do printf x > " + Path("f$i") + " 2>/dev/null || break; done; sync");
    QStringList first, second;
    {
        Editor editor(song);
        QVERIFY(editor.active());
        // Opening tries to append the default tag and OK tries to save, so the two attempts are
        // collected separately. Clearing the list afterwards keeps them out of third.
        first = messages_.texts();
        messages_.messages.clear();
        editor.type(kArtist, "Neu");
        editor.click(kOk);
        second = messages_.texts();
        messages_.messages.clear();
    }
    {
        Editor editor(other);
        QVERIFY(editor.active());
        editor.type(kArtist, "Neu");
        editor.click(kOk);
    }
    const QStringList third = messages_.texts();
    Remount();
    fixture::Tag saved = kSong;
    saved.artist = "Neu";
    const QByteArray held = fixture::Read(song);
    const QByteArray heldOther = fixture::Read(other);
    // Either the tag went in whole, or the file is as it was: never a stray "TAG".
    const bool appended = held.size() == audio.size() + 128;
    if (!appended) {
        QCOMPARE(held, audio);
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
    } else {
        QCOMPARE(held.left(audio.size()), audio);
    }
    // A tag written in place needs no room.
    QCOMPARE(heldOther, fixture::Audio(1 << 20) + saved.bytes());
    QCOMPARE(third, QStringList());
    Report("full device: untagged opened, then OK", Shown(first) + "; then " + Shown(second),
           appended ? QStringLiteral("a tag appended") : QStringLiteral("unchanged"));
    Report("full device: tagged, OK", Shown(third), "the new tag (in place)");
}

void TestMedia::pulledStick_data() {
    QTest::addColumn<bool>("tagged");
    QTest::newRow("tagged file") << true;
    QTest::newRow("untagged file, its tag given on opening") << false;
}

void TestMedia::pulledStick() {
    QFETCH(bool, tagged);
    if (!skip_.isEmpty()) {
        SKIP_CASE(qPrintable(skip_));
    }
    const QByteArray audio = fixture::Audio(3000);
    // An untagged file gets its tag on opening; the name keeps the default from a track.
    const QByteArray before = tagged ? audio + kSong.bytes() : audio;
    const QString path = fixture::Write(QDir(mount_), "song.mp3", before);
    Remount();
    // The error target covers the same sectors and fails every read and write sent to it, like a
    // stick that is gone.
    const QString error = QStringLiteral("0 %1 error").arg(sectors_);
    const QString linear = QStringLiteral("0 %1 linear %2 0").arg(sectors_).arg(device_);
    const auto swap = [&](const QString& table) {
        // load only places the new table beside the active one, and resume puts it into use.
        // --noflush lets the suspend go ahead without first flushing outstanding requests.
        return Run(QStringLiteral("dmsetup suspend --noflush %1 && dmsetup load %1 --table '%2' && "
                                  "dmsetup resume %1")
                       .arg(kMapped, table));
    };
    QByteArray loaded;
    {
        Editor editor(path);
        QVERIFY(editor.active());
        // Puts the tag given on opening onto the medium before the pull, so that loaded is a state
        // the stick can really hold afterwards.
        sync();
        loaded = fixture::Read(path);
        // Messages from opening are dropped, so that shown can only come from the save or from
        // closing the editor.
        messages_.messages.clear();
        const QString pulled = swap(error);
        QVERIFY2(pulled.isEmpty(), qPrintable(pulled));
        editor.type(kArtist, "Neu");
        editor.click(kOk);
    }
    const QStringList shown = messages_.texts();
    // Plugged in again: unmounted as a desktop would, and mounted afresh.
    Run("umount " + mount_);
    const QString back = swap(linear);
    QVERIFY2(back.isEmpty(), qPrintable(back));
    // Second try for a mount that survived the first. If that one succeeded, this fails harmlessly
    // and its output is discarded.
    Run("umount " + mount_ + " 2>/dev/null");
    const QString mounted = Mount();
    QVERIFY2(mounted.isEmpty(), qPrintable(mounted));
    const QByteArray held = fixture::Read(path);
    QByteArray saved = loaded;
    // The 125 bytes after "TAG" begin with a title of 30, then the artist of 30. For a loaded file
    // of 3128 bytes the position is 3128 - 125 + 30 = 3033, that is 3000 of audio, 3 of "TAG" and
    // 30 of title. Patching loaded instead of kSong also covers the default tag of the untagged
    // row.
    saved.replace(saved.size() - 125 + 30, 30, fixture::Field("Neu", 30, ' '));
    // The whole old tag or the whole new one may be there, and for the untagged row also none. A
    // mixture of old and new bytes, or a partly written tag, fails.
    QVERIFY2(held == loaded || held == saved || (!tagged && held == before),
             qPrintable(QStringLiteral("%1 bytes, ending in %2")
                            .arg(held.size())
                            .arg(QString::fromLatin1(held.right(128).toHex()))));
    // Required whichever state the file is in, even if the new tag did arrive.
    QVERIFY2(!shown.isEmpty(), "a save onto a pulled stick was not reported");
    Report("stick pulled between loading and OK", Shown(shown),
           held == saved    ? QStringLiteral("the new tag")
           : held == loaded ? QStringLiteral("the tag as loaded")
                            : QStringLiteral("as before opening (no tag)"));
}

TOLVAREN_QTEST_MAIN(TestMedia)

#include "test_media.moc"
