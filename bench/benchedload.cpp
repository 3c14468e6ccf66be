// The editor's load on a tagged file, inside the running program, against a minimal dialog
// (a label and two buttons) shown the same way: from the constructor until the X server has
// exposed the window. The two take turns; the figure is the ratio of the two medians.
//
// Usage: benchedload ROUNDS   (needs an X server at $DISPLAY, e.g. under xvfb-run)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "frmmain.h"
#include "frmtagedit.h"
#include "modulvask.h"
#include "scratchfiles.h"
#include "text.h"
#include "toolkit.h"

namespace {

using Clock = std::chrono::steady_clock;

void WaitUntilExposed(QWidget& window) {
    while (!window.windowHandle() || !window.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

double ShowEditor(QWidget* parent) {
    const auto start = Clock::now();
    frmTagEdit editor(parent);
    editor.show();
    WaitUntilExposed(editor);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double ShowMinimalDialog(QWidget* parent) {
    const auto start = Clock::now();
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Minimal"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Ein Fenster mit einem Text und zwei Knöpfen.")));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("&Eins")));
    buttons->addWidget(new QPushButton(QStringLiteral("&Zwei")));
    layout->addLayout(buttons);
    dialog.show();
    WaitUntilExposed(dialog);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    toolkit::SetUp();

    ScratchFiles scratch;
    modUlvask::CurrentFile = tag::FromUtf8(scratch.Add("05 - Lied.mp3", std::int64_t{4} << 20));
    frmMain main;
    main.show();
    WaitUntilExposed(main);

    // One of each first: the first showing of a kind of widget loads what it needs once.
    ShowEditor(&main);
    ShowMinimalDialog(&main);
    std::vector<double> editor, minimal;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            minimal.push_back(ShowMinimalDialog(&main));
            editor.push_back(ShowEditor(&main));
        } else {
            editor.push_back(ShowEditor(&main));
            minimal.push_back(ShowMinimalDialog(&main));
        }
    }
    const double ours = Median(editor);
    const double base = Median(minimal);
    std::printf("\n%d showings each, medians:\n", rounds);
    std::printf("%-34s %7s %7s  %-6s %12s %12s\n", "figure", "ratio", "goal", "", "editor",
                "dialog");
    std::printf("%-34s %7.3f %7s  %-6s %9.2f ms %9.2f ms\n\n", "editor load / minimal dialog",
                ours / base, "-", "", ours * 1e3, base * 1e3);
    return 0;
}
