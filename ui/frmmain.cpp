#include "frmmain.h"

#include <exception>

#include <QColor>
#include <QPalette>
#include <QPushButton>
#include <QUrl>

#include "controls.h"
#include "frmtagedit.h"
#include "modulvask.h"

using toolkit::Place;

namespace {

// Blue text through the palette: a style sheet would bring Qt's style-sheet machinery into
// every start for one colour.
void SetTextBlue(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    widget->setPalette(palette);
}

}  // namespace

frmMain::frmMain()
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Tolvaren"));
    setWindowIcon(toolkit::ProgramIcon());
    setFixedSize(toolkit::Twips(4455), toolkit::Twips(2055));
    // Created in tab order.
    BuildButtons();
    BuildLabels();
    SetKeyboard();
    ConnectEvents();
}

// Outside a dialog a push button ignores Enter unless it is an auto-default one; neither
// button is the window's default.
void frmMain::BuildButtons() {
    cmdEnd = new QPushButton(QStringLiteral("&Beenden"), this);
    cmdEnd->setObjectName(QStringLiteral("cmdEnd"));
    cmdEnd->setAutoDefault(true);
    Place(cmdEnd, 3000, 1440, 1335, 375);

    cmdMP3 = new QPushButton(QStringLiteral("&MP3 wählen"), this);
    cmdMP3->setObjectName(QStringLiteral("cmdMP3"));
    cmdMP3->setAutoDefault(true);
    Place(cmdMP3, 3000, 900, 1335, 375);
}

void frmMain::BuildLabels() {
    marbelo = new toolkit::Link(this, QString::fromUtf16(kHomepageHost));
    marbelo->setObjectName(QStringLiteral("marbelo"));
    QFont linkFont;
#ifdef Q_OS_WIN
    linkFont.setFamilies(toolkit::TahomaOr(
        {QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans Condensed")}));
#else
    // The captions' face in bold, so that the link loads no other kind of font file; its
    // letters a fifth of a pixel closer keep the host whole in its place (116 of 118 px).
    linkFont.setFamily(QStringLiteral("DejaVu Sans Condensed"));
    linkFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
#endif
    linkFont.setPointSizeF(8.25);
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    marbelo->setFont(linkFont);
    SetTextBlue(marbelo);
    marbelo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    marbelo->setToolTip(QStringLiteral("zur Homepage..."));
    marbelo->setCursor(Qt::PointingHandCursor);
    Place(marbelo, 120, 1620, 1770, 225);
    toolkit::FitCaption(marbelo);

    Label1 = new toolkit::Label(
        this, QStringLiteral("Mit diesem Demo können Sie eine MP3-Datei auswählen und die "
                             "TAG-Informationen lesen und schreiben! Verwendet wird jeweils "
                             "der ID3TAG Version 1."));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextBlue(Label1);
    Place(Label1, 120, 180, 2175, 1215);
    toolkit::FitCaption(Label1);
    // A screen reader reads it as the window appears.
    setAccessibleDescription(Label1->text());
}

// The first focus goes to the lowest tab position: Beenden. The link comes after the
// buttons, so that it can be followed without a mouse.
void frmMain::SetKeyboard() {
    setTabOrder(cmdEnd, cmdMP3);
    setTabOrder(cmdMP3, marbelo);
    cmdEnd->setFocus();
}

void frmMain::ConnectEvents() {
    connect(cmdMP3, &QPushButton::clicked, this, &frmMain::cmdMP3_Click);
    connect(cmdEnd, &QPushButton::clicked, this, &frmMain::cmdEnd_Click);
    connect(marbelo, &toolkit::Link::Click, this, &frmMain::marbelo_Click);
}

void frmMain::cmdMP3_Click() {
    try {
        cDiag.SetFilter(QStringLiteral("*.mp3"));
        const std::optional<QString> file = cDiag.ShowOpen(this);
        if (!file) {
            return;
        }
        modUlvask::CurrentFile = file->toStdU16String();
        frmTagEdit editor(this);
        editor.exec();
        // Keys go here again, even when a message box was the last window in front.
        activateWindow();
    } catch (const std::exception&) {
        // Ends quietly; the editor is not shown when the failure came before it.
    }
}

void frmMain::cmdEnd_Click() {
    close();
}

void frmMain::marbelo_Click() {
    toolkit::SetMousePointer(this, toolkit::MousePointer::Hourglass);
    toolkit::OpenUrl(QUrl(QString::fromUtf16(kHomepageUrl)));
    toolkit::SetMousePointer(this, toolkit::MousePointer::Default);
}
