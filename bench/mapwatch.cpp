/*
 * Listens on the X server's root window for windows being mapped and reports when one with a given
 * title appears. The constructor subscribes to the events, and WaitForWindow then takes them from
 * the connection, asking the server for each mapped window's title.
 */
#include "mapwatch.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

MapWatch::MapWatch() {
    connection_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure. It is released here because the destructor
    // does not run when the constructor throws.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to the X server at $DISPLAY");
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Atom's round trips follow this request, so the subscription is in force before the
    // constructor returns.
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    netWmName_ = Atom(connection_, "_NET_WM_NAME");
    utf8String_ = Atom(connection_, "UTF8_STRING");
    xcb_flush(connection_);
    fd_ = xcb_get_file_descriptor(connection_);
}

MapWatch::~MapWatch() {
    xcb_disconnect(connection_);
}

std::string MapWatch::TitleOf(unsigned window) {
    for (const auto& [name, type] : {std::pair<xcb_atom_t, xcb_atom_t>{netWmName_, utf8String_},
                                     {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection_, 0, window, name, type, 0, 256);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
        if (reply && xcb_get_property_value_length(reply.get()) > 0) {
            return std::string(
                static_cast<const char*>(xcb_get_property_value(reply.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        }
    }
    return {};
}

std::optional<MapWatch::Clock::time_point> MapWatch::WaitForWindow(const std::string& title,
                                                                   Clock::time_point deadline) {
    for (;;) {
        // The queue is drained before poll, since waiting for replies in TitleOf can move events
        // from the socket into xcb's queue, where poll would not see them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // Taken before TitleOf, whose round trips would otherwise count as start-up time.
            const auto seen = Clock::now();
            // The mask drops the top bit, which marks events sent by another client.
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            std::free(event);
            if (mapped && TitleOf(window) == title) {
                return seen;
            }
        }
        if (xcb_connection_has_error(connection_)) {
            return std::nullopt;
        }
        // Rounds down to whole milliseconds, so 0.9 ms left already counts as expired.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd wait{fd_, POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left.count()));
    }
}
