// Goes through the windows the way a user does, on whatever platform Qt picks (meant for a
// Wayland compositor), and has the compositor take a screenshot at each step:
//   tolvaren-wayland-tour OUTPUT_FOLDER
// Steps: the main window (focus, activation), the link clicked, the file dialog from
// "MP3 wählen", a file chosen there, the modal editor on it, Abbrechen, the main window again.
// Each line it prints says what it saw; "FAIL" lines and the exit status say what went wrong.
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include "controls.h"
#include "frmmain.h"
#include "frmtagedit.h"
#include "toolkit.h"

namespace {

bool failed = false;

void Say(const QString& text) {
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

void Check(bool ok, const QString& what) {
    Say(QStringLiteral("%1 %2").arg(ok ? QStringLiteral("ok  ") : QStringLiteral("FAIL"), what));
    failed = failed || !ok;
}

// weston-screenshooter writes the whole output into the working folder under a name of its
// own; the file is renamed after the step.
void Shoot(QDir out, const QString& name) {
    QDir::setCurrent(out.path());
    const QStringList before = out.entryList({QStringLiteral("wayland-screenshot*.png")});
    QProcess::execute(QStringLiteral("weston-screenshooter"), {});
    for (const QString& file : out.entryList({QStringLiteral("wayland-screenshot*.png")})) {
        if (!before.contains(file)) {
            out.remove(name + QStringLiteral(".png"));
            out.rename(file, name + QStringLiteral(".png"));
            Say(QStringLiteral("shot %1").arg(out.filePath(name + QStringLiteral(".png"))));
            return;
        }
    }
    Check(false, QStringLiteral("no screenshot of %1").arg(name));
}

QString NameOf(const QWidget* widget) {
    return widget == nullptr ? QStringLiteral("nothing") : widget->objectName();
}

// Runs each step after the one before has been drawn and shown for a moment.
class Tour {
public:
    void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void Next() {
        if (next_ < steps_.size()) {
            QTimer::singleShot(700, [this] { steps_[next_++](); });
        }
    }

private:
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvaren"));
    toolkit::SetUp();
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvaren-wayland-tour OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    out.mkpath(QStringLiteral("."));
    Say(QStringLiteral("platform %1").arg(QGuiApplication::platformName()));

    QTemporaryDir folder;
    const QString sample = folder.filePath(QStringLiteral("05 - Morgenrot.mp3"));
    QFile file(sample);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1000, '\xff')) != 1000) {
        std::fprintf(stderr, "cannot make the sample file\n");
        return 1;
    }
    file.close();

    frmMain main;
    Tour tour;
    tour.Then([&] {
        Shoot(out, QStringLiteral("1-main"));
        Check(main.focusWidget() == main.findChild<QWidget*>(QStringLiteral("cmdEnd")),
              QStringLiteral("focus at start on %1").arg(NameOf(main.focusWidget())));
        Say(QStringLiteral("main window active: %1, at %2,%3 (placed by the compositor)")
                .arg(main.isActiveWindow() ? QStringLiteral("yes") : QStringLiteral("no"))
                .arg(main.windowHandle()->position().x())
                .arg(main.windowHandle()->position().y()));
        // The link: a click opens the homepage (no browser here) and gives the pointer back.
        auto* link = main.findChild<toolkit::Label*>(QStringLiteral("marbelo"));
        const QPointF inside(5, 5);
        QMouseEvent release(QEvent::MouseButtonRelease, inside, link->mapToGlobal(inside),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &release);
        Check(main.cursor().shape() == Qt::ArrowCursor,
              QStringLiteral("link clicked, the pointer is the default again"));
        tour.Next();
        // Opens the file dialog and waits in it until a later step closes it.
        main.findChild<QPushButton*>(QStringLiteral("cmdMP3"))->click();
        Say(QStringLiteral("back in the main window after the editor closed"));
        tour.Next();
    });
    tour.Then([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        Check(dialog != nullptr, QStringLiteral("the file dialog is shown modally"));
        if (dialog == nullptr) {
            QApplication::exit(1);
            return;
        }
        dialog->setDirectory(folder.path());
        dialog->selectFile(sample);
        QTimer::singleShot(300, [&, dialog] {
            Shoot(out, QStringLiteral("2-dialog"));
            tour.Next();
            static_cast<QDialog*>(dialog)->accept();  // the editor opens on the file, modally
        });
    });
    tour.Then([&] {
        auto* editor = qobject_cast<frmTagEdit*>(QApplication::activeModalWidget());
        Check(editor != nullptr, QStringLiteral("the editor is shown modally"));
        if (editor == nullptr) {
            QApplication::exit(1);
            return;
        }
        Shoot(out, QStringLiteral("3-editor"));
        Say(QStringLiteral("editor focus on %1").arg(NameOf(editor->focusWidget())));
        Check(!main.isEnabled() || QApplication::activeModalWidget() == editor,
              QStringLiteral("the main window takes no input while the editor is open"));
        editor->findChild<QPushButton*>(QStringLiteral("Command1_0"))->click();  // Abbrechen
    });
    tour.Then([&] {
        Shoot(out, QStringLiteral("4-main-again"));
        QApplication::exit(failed ? 1 : 0);
    });

    main.show();
    tour.Next();
    return QApplication::exec();
}
