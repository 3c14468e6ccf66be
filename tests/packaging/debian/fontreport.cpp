// Reports, for every control of both windows and of the file dialog as the main window opens
// it, the font file its text is drawn from, and the translation file the dialogs' own texts
// come from:
//   font FILE <TAB> WINDOW/CONTROL <TAB> FAMILY STYLE
//   translation FILE
// A control whose text needs a glyph its font lacks (Qt would draw it from some other font),
// or whose font matches no file fontconfig knows, is reported on stderr and fails the run.
// Run offscreen: tolvaren-fontreport > report.txt
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <set>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>

#include "frmmain.h"
#include "frmtagedit.h"
#include "modulvask.h"
#include "toolkit.h"

namespace {

// What a control shows: its caption, text, entries and tooltip.
QString TextOf(const QWidget* widget) {
    QString text = widget->toolTip();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text += label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text += button->text();
    } else if (const auto* box = qobject_cast<const QLineEdit*>(widget)) {
        text += box->text() + box->placeholderText();
    } else if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
        for (int i = 0; i < list->count(); ++i) {
            text += list->itemText(i);
        }
    }
    text.remove(QLatin1Char('&'));
    return text;
}

// Two faces are the same when their header (which holds the whole file's checksum and its
// dates) and their name tables agree byte for byte. Type 1 fonts have no such tables: there
// the glyphs of the text must agree in index, advance and outline.
bool SameFace(const QRawFont& a, const QRawFont& b, const QString& text) {
    bool tables = false;
    for (const char* table : {"head", "name"}) {
        const QByteArray left = a.fontTable(table);
        if (!left.isEmpty()) {
            if (left != b.fontTable(table)) {
                return false;
            }
            tables = true;
        }
    }
    if (tables) {
        return true;
    }
    const QList<quint32> glyphs = a.glyphIndexesForString(text);
    if (glyphs.isEmpty() || glyphs != b.glyphIndexesForString(text) ||
        a.advancesForGlyphIndexes(glyphs) != b.advancesForGlyphIndexes(glyphs)) {
        return false;
    }
    for (const quint32 glyph : glyphs) {
        if (a.pathForGlyph(glyph) != b.pathForGlyph(glyph)) {
            return false;
        }
    }
    return true;
}

// The files this process has mapped: FreeType maps each font file it opens for as long as
// the face lives.
std::set<QString> MappedFiles() {
    std::set<QString> files;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash >= 0) {
                files.insert(QString::fromLocal8Bit(line.mid(slash)));
            }
        }
    }
    return files;
}

// The files fontconfig lists under the family Qt chose, narrowed to the one Qt loaded. Copies
// of one face in several files (the URW fonts come as Type 1 twice) are told apart by which
// of them is mapped; where that leaves several, all are reported.
QStringList FilesOf(const QRawFont& raw, const QString& text) {
    FcPattern* pattern = FcPatternCreate();
    const QByteArray family = raw.familyName().toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    QStringList files;
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
            (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) == FcResultMatch &&
             index != 0)) {
            continue;  // QRawFont opens the first face of a file only
        }
        const QString path = QString::fromUtf8(reinterpret_cast<const char*>(file));
        if (SameFace(raw, QRawFont(path, raw.pixelSize()), text)) {
            files << path;
        }
    }
    if (set != nullptr) {
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (files.size() > 1) {
        const std::set<QString> mapped = MappedFiles();
        QStringList loaded;
        for (const QString& file : files) {
            if (mapped.count(file) != 0) {
                loaded << file;
            }
        }
        if (!loaded.isEmpty()) {
            files = loaded;
        }
    }
    return files;
}

class Report {
public:
    void Widget(const QString& window, const QWidget* widget) {
        const QString text = TextOf(widget);
        if (text.trimmed().isEmpty()) {
            return;
        }
        const QString name =
            window + QLatin1Char('/') +
            (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                            : widget->objectName());
        Font(name, widget->font(), text);
        if (!widget->toolTip().isEmpty()) {
            Font(name + QStringLiteral(" tooltip"), QToolTip::font(), widget->toolTip());
        }
    }

    void Window(const QString& window, const QWidget* top) {
        Widget(window, top);
        for (const QWidget* child : top->findChildren<QWidget*>()) {
            if (child->isVisibleTo(top)) {
                Widget(window, child);
            }
        }
    }

    void Translation() {
        // Loaded as the program loads them for its first dialog; the dialog's texts must
        // really come out German, not just a file be there.
        toolkit::UseQtTexts();
        QTranslator translator;
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!translator.load(QStringLiteral("qtbase_de"), folder) ||
            QCoreApplication::translate("QFileDialog", "Look in:") == QStringLiteral("Look in:")) {
            Fail(QStringLiteral("the dialogs' German texts are missing (qtbase_de in %1)")
                     .arg(folder));
            return;
        }
        std::printf("translation %s\n", qPrintable(translator.filePath()));
    }

    int Result() const { return failed_ ? 1 : 0; }

private:
    void Font(const QString& name, const QFont& font, const QString& text) {
        const QRawFont raw = QRawFont::fromFont(font);
        const QString face = raw.familyName() + QLatin1Char(' ') + raw.styleName();
        for (const QChar c : text) {
            if (!c.isSpace() && !raw.supportsCharacter(c)) {
                Fail(QStringLiteral("%1: %2 has no '%3'").arg(name, face, c));
                return;
            }
        }
        const QStringList files = FilesOf(raw, text);
        if (files.isEmpty()) {
            Fail(QStringLiteral("%1: no font file holds %2").arg(name, face));
        }
        for (const QString& file : files) {
            std::printf("font %s\t%s\t%s\n", qPrintable(file), qPrintable(name), qPrintable(face));
        }
    }

    void Fail(const QString& why) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        failed_ = true;
    }

    bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    toolkit::SetUp();
    Report report;
    report.Translation();

    frmMain main;
    main.show();
    report.Window(QStringLiteral("frmMain"), &main);

    // The file dialog as the main window's button opens it: looked at, then cancelled.
    bool dialogSeen = false;
    QTimer::singleShot(0, [&report, &dialogSeen] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            report.Window(QStringLiteral("QFileDialog"), dialog);
            dialog->reject();
        }
    });
    main.findChild<QPushButton*>(QStringLiteral("cmdMP3"))->click();
    if (!dialogSeen) {
        std::fprintf(stderr, "the file dialog did not open\n");
        return 1;
    }

    // The editor on an untagged file with umlauts in its name: it shows the default tag.
    QTemporaryDir folder;
    const QString sample = folder.filePath(QStringLiteral("05 - Morgenrot über Tübingen.mp3"));
    QFile file(sample);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1000, '\xff')) != 1000) {
        std::fprintf(stderr, "cannot make the sample file\n");
        return 1;
    }
    file.close();
    modUlvask::CurrentFile = sample.toStdU16String();
    frmTagEdit editor(&main);
    editor.show();
    report.Window(QStringLiteral("frmTagEdit"), &editor);
    return report.Result();
}
