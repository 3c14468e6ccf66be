#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

struct xcb_connection_t;

// Watches the X server for a program's main window: when it is mapped and when its first
// contents are drawn into it. Without a window manager (as under Xvfb) a top-level window
// is a child of the root window, so the root's substructure events announce it, and a
// damage object on it reports the first drawing; nothing is polled.
class WindowWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Shown {
        Clock::time_point mapped;
        Clock::time_point painted;
        unsigned window;
    };

    WindowWatch();  // connects to $DISPLAY; throws when it cannot
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // Blocks until a window titled `title` has been mapped and drawn into; nothing if the
    // deadline passes first.
    std::optional<Shown> WaitForWindow(const std::string& title, Clock::time_point deadline);
    // Asks the window to close, as a window manager's close box does (WM_DELETE_WINDOW).
    void Close(unsigned window);

private:
    std::string TitleOf(unsigned window);

    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    unsigned netWmName_ = 0;
    unsigned utf8String_ = 0;
    unsigned wmProtocols_ = 0;
    unsigned wmDeleteWindow_ = 0;
    int damageEvent_ = 0;
    int fd_ = -1;
    std::map<unsigned, Clock::time_point> firstDrawn_;  // by window
};
