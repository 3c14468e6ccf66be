// The least a Qt 6 Widgets program does to show a window: a label and two buttons. The
// program's start-up and memory are measured against it.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Ein Fenster mit einem Text und zwei Knöpfen.")));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("&Eins")));
    buttons->addWidget(new QPushButton(QStringLiteral("&Zwei")));
    layout->addLayout(buttons);
    window.show();
    return QApplication::exec();
}
