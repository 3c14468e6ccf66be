#pragma once

#include <QWidget>

#include "toolkit.h"

class QPushButton;
namespace toolkit {
class Label;
class Link;
}  // namespace toolkit

// The window the program opens with; closing it ends the program.
class frmMain : public QWidget {
    Q_OBJECT
public:
    // The homepage lies under a reserved example domain, so the link can never lead to
    // someone else's site. Fixed: never built from input.
    static constexpr char16_t kHomepageHost[] = u"tolvaren.example.org";
    static constexpr char16_t kHomepageUrl[] = u"https://tolvaren.example.org/";

    frmMain();

private slots:
    void cmdMP3_Click();
    void cmdEnd_Click();
    void marbelo_Click();

private:
    void BuildButtons();
    void BuildLabels();
    void SetKeyboard();
    void ConnectEvents();

    QPushButton* cmdEnd = nullptr;
    toolkit::Link* marbelo = nullptr;
    QPushButton* cmdMP3 = nullptr;
    toolkit::Label* Label1 = nullptr;
    toolkit::CommonDialog cDiag;
};
