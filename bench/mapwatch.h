#pragma once

#include <chrono>
#include <optional>
#include <string>

struct xcb_connection_t;

// Watches the X server for top-level windows being mapped. Without a window manager (as
// under Xvfb) a program's main window is a child of the root window, so the root's
// substructure events tell the moment it is mapped without polling.
class MapWatch {
public:
    using Clock = std::chrono::steady_clock;

    MapWatch();  // connects to $DISPLAY; throws when it cannot
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // Blocks until a window titled `title` is mapped, and returns when that was seen;
    // nothing if the deadline passes first.
    std::optional<Clock::time_point> WaitForWindow(const std::string& title,
                                                   Clock::time_point deadline);

private:
    std::string TitleOf(unsigned window);

    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    unsigned netWmName_ = 0;
    unsigned utf8String_ = 0;
    int fd_ = -1;
};
