#include "frmmain.h"

#include <algorithm>
#include <exception>

#include <QColor>
#include <QEvent>
#include <QPalette>
#include <QPushButton>
#include <QUrl>

#include "controls.h"
#include "frmtagedit.h"
#include "modulvask.h"

using toolkit::Place;

namespace {

// The usual least contrast for text, as the ratio of the lighter colour's relative luminance
// (plus 0.05) to the darker one's.
constexpr double kReadableContrast = 4.5;

// x to the power 2.4, for x in (0, 1], without the C library's pow: its code and tables are
// some 240 KiB that nothing else touches at start. x^0.4 solves y^5 = x^2, and Newton's method
// from 1 approaches it from above until the next step gains nothing.
double Power2_4(double x) {
    const double square = x * x;
    double root = 1;
    for (int step = 0; step < 64; ++step) {
        const double next = (4 * root + square / (root * root * root * root)) / 5;
        if (next >= root) {
            break;
        }
        root = next;
    }
    return square * root;
}

double Luminance(const QColor& color) {
    const auto linear = [](float channel) {
        return channel <= 0.04045f ? channel / 12.92 : Power2_4((channel + 0.055) / 1.055);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pure blue where it can be read on the window's background, as on every light one; on a
// dark background the nearest lighter blue that reaches the contrast (#8C8CFF on #323232),
// on a middling one the nearest that does, lighter or darker.
QColor ReadableBlue(const QColor& background) {
    for (int step = 0; step <= 255; ++step) {
        for (const QColor candidate : {QColor(step, step, 255), QColor(0, 0, 255 - step)}) {
            if (Contrast(candidate, background) >= kReadableContrast) {
                return candidate;
            }
        }
    }
    return Luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
}

void ShowReadableBlue(QWidget* widget) {
    QPalette palette = widget->palette();
    const QColor blue = ReadableBlue(palette.color(QPalette::Window));
    if (palette.color(QPalette::WindowText) != blue) {
        palette.setColor(QPalette::WindowText, blue);
        widget->setPalette(palette);
    }
}

// Keeps the text readable when the desktop's colours change while the program runs.
class BlueOnChange : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) {
            ShowReadableBlue(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

// Blue text through the palette: a style sheet would bring Qt's style-sheet machinery into
// every start for one colour.
void SetTextBlue(QWidget* widget) {
    ShowReadableBlue(widget);
    widget->installEventFilter(new BlueOnChange(widget));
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
    cmdEnd = new toolkit::Button(QStringLiteral("&Beenden"), this);
    cmdEnd->setObjectName(QStringLiteral("cmdEnd"));
    cmdEnd->setAutoDefault(true);
    Place(cmdEnd, 3000, 1440, 1335, 375);

    cmdMP3 = new toolkit::Button(QStringLiteral("&MP3 wählen"), this);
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
    linkFont.setBold(true);
#else
    // The captions' face, drawn bold from its regular one: a start opens one font file.
    linkFont.setFamily(QStringLiteral("DejaVu Sans Condensed"));
    marbelo->SetOverstruck(true);
#endif
    linkFont.setPointSizeF(8.25);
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
