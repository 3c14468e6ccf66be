// Prints the texts of a window and of every control in it, one a line, in UTF-8: what a user
// reads on an installer's page. The window is the visible top-level one whose title is the
// argument (spaces at its end aside). WM_GETTEXT, unlike GetWindowText, reads an edit box of
// another process too. Usage: windowtexts.exe TITLE
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::wstring title;
    HWND found = nullptr;
};

std::wstring TextOf(HWND window) {
    wchar_t text[2048] = {};
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, 2000, &length) == 0) {
        return {};
    }
    return std::wstring(text, length);
}

void Print(const std::wstring& text) {
    if (text.empty()) {
        return;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
}

// A window's title as Windows keeps it, without asking the window itself, which may be busy;
// without the spaces some pages leave at its end.
std::wstring TitleOf(HWND window) {
    wchar_t title[512] = {};
    std::wstring text(title, static_cast<size_t>(GetWindowTextW(window, title, 512)));
    text.erase(text.find_last_not_of(L' ') + 1);
    return text;
}

BOOL CALLBACK FindTop(HWND window, LPARAM search) {
    auto* s = reinterpret_cast<Search*>(search);
    if (IsWindowVisible(window) && TitleOf(window) == s->title) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK PrintChild(HWND window, LPARAM /*unused*/) {
    if (IsWindowVisible(window)) {
        Print(TextOf(window));
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: windowtexts.exe TITLE\n", stderr);
        return 2;
    }
    Search search{argv[1]};
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        std::fputs("no such window\n", stderr);
        return 1;
    }
    Print(search.title);
    EnumChildWindows(search.found, PrintChild, 0);
    return 0;
}
