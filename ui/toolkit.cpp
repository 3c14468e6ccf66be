#include "toolkit.h"

#include <algorithm>
#include <csignal>
#include <string>

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QResource>
#include <QSpacerItem>
#include <QStyle>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

#include "accessibility.h"
#include "messages.h"
#include "toolkit_platform.h"

namespace toolkit {

namespace {

// Room a title bar takes beside its text: the icon and the frame's buttons.
constexpr int kTitleBarButtons = 120;

}  // namespace

void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
}

void SetClientSize(QWidget* window, int width, int height) {
    window->resize(Twips(width), Twips(height));
}

void SetUp() {
#ifdef SIGXFSZ
    // Past a file-size limit a write must fail, so that the save is undone and reported;
    // by default the signal would end the program halfway through the write.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    platform::SetUpProcess();
    SetUpAccessibility();

    // The layout was drawn for Tahoma at 8 points.
    QFont font = platform::LayoutFont();
    font.setPointSize(8);
    QApplication::setFont(font);
    if (QStyle* style = platform::OwnStyle()) {
        QApplication::setStyle(style);
    }

    tag::SetMessageFunction(
        [](const std::string& text, const std::string& title, tag::MessageIcon icon) {
            ShowMessage(QString::fromStdString(text), QString::fromStdString(title), icon);
        });
    tag::SetQuestionFunction([](const std::string& text, const std::string& title) {
        return Ask(QString::fromStdString(text), QString::fromStdString(title));
    });
}

void UseQtTexts() {
    static bool loaded = false;
    if (loaded) {
        return;
    }
    loaded = true;
    static QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&translator);
    }
}

QIcon ProgramIcon() {
    // icon.png's pixels as they are, row by row in 24-bit colour (resources/icon.rgb, stored
    // uncompressed): nothing to decode, so that no image reader and no PNG library is loaded
    // at start for 3 KiB of pixels. Made once: the editor sets it at every load. The image,
    // unlike a pixmap, may outlive the application object.
    static const QImage image = [] {
        static const QByteArray pixels = QResource(QStringLiteral(":/icon.rgb")).uncompressedData();
        constexpr int kSide = 32;
        if (pixels.size() != kSide * kSide * 3) {
            return QImage();
        }
        return QImage(reinterpret_cast<const uchar*>(pixels.constData()), kSide, kSide, kSide * 3,
                      QImage::Format_RGB888);
    }();
    return QIcon(QPixmap::fromImage(image));
}

namespace {

// A box sized for a short text would cut its title off: room for the whole title in a
// title bar's larger bold font, beside the frame's buttons.
void MakeRoomForTitle(QMessageBox& box, const QString& title) {
    box.setTextFormat(Qt::PlainText);
    QFont titleFont = box.font();
    titleFont.setPointSizeF(std::max(titleFont.pointSizeF(), 11.0));
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarButtons;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

}  // namespace

void ShowMessage(const QString& text, const QString& title, tag::MessageIcon icon) {
    UseQtTexts();
    QMessageBox box(
        icon == tag::MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Critical, title,
        text, QMessageBox::Ok, QApplication::activeWindow());
    MakeRoomForTitle(box, title);
    box.exec();
}

bool Ask(const QString& text, const QString& title) {
    UseQtTexts();
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    // Enter and Esc both keep what is there.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    MakeRoomForTitle(box, title);
    return box.exec() == QMessageBox::Yes;
}

void OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void SetMousePointer(QWidget* window, MousePointer pointer) {
    if (pointer == MousePointer::Hourglass) {
        window->setCursor(Qt::WaitCursor);
    } else {
        window->unsetCursor();
    }
}

}  // namespace toolkit
