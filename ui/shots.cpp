// Renders both windows to PNG files, for looking at them without a desktop:
//   tolvaren-shots OUTPUT_FOLDER
// The editor shows a sample file made for the purpose in a temporary folder.
#include <cstdio>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include "frmmain.h"
#include "frmtagedit.h"
#include "modulvask.h"
#include "tagrecord.h"
#include "toolkit.h"

namespace {

// The tag goes at the very end, behind 1000 filler bytes. EncodeRecord's bytes follow a marker
// that is appended separately.
QByteArray SampleMp3() {
    tag::TagRecord record;
    record.Title = u"Morgenrot über Tübingen";
    record.Artist = u"Die Beispielband";
    record.Album = u"Lieder vom Neckar";
    record.Year = u"2009";
    record.Comment = u"Aufgenommen im Proberaum";
    // The track is held as a character code, not as digits: code 5 here, whereas "5" would be code
    // 53.
    record.Track = u"\u0005";
    record.Genre = 17;
    const tag::RecordBytes bytes = tag::EncodeRecord(record);
    QByteArray file(1000, '\xff');  // stands in for the audio frames
    file.append("TAG");
    file.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return file;
}

bool Save(QWidget* window, const QString& path) {
    window->show();
    // No event loop runs in this program, so the pending layout and paint events are handled here
    // before the grab.
    QApplication::processEvents();
    const bool ok = window->grab().save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write",
                 qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt takes the options it knows, such as -platform, out of argc and argv, so the count is
    // checked only afterwards.
    QApplication app(argc, argv);
    toolkit::SetUp();
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvaren-shots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    // Deleted with the sample in it when main returns.
    QTemporaryDir folder;
    const QString sample = folder.filePath(QStringLiteral("05 - Morgenrot.mp3"));
    QFile file(sample);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(SampleMp3()) < 0) {
        std::fprintf(stderr, "cannot make the sample file\n");
        return 1;
    }
    // Flushes the buffered bytes, so that the editor reads a complete file.
    file.close();

    frmMain main;
    bool ok = Save(&main, out.filePath(QStringLiteral("frmMain.png")));
    // Must be set before the editor is built, as its constructor loads this file.
    modUlvask::CurrentFile = sample.toStdU16String();
    frmTagEdit editor(&main);
    // Save stands first so that a failed first picture does not skip the second.
    ok = Save(&editor, out.filePath(QStringLiteral("frmTagEdit.png"))) && ok;
    return ok ? 0 : 1;
}
