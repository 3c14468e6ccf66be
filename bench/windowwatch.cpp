/*
 * Records when a window with a given title is mapped and first drawn, using events from its own X
 * connection. The constructor subscribes to changes among the root's children; WaitForWindow then
 * requests a damage object for each window it sees created, compares titles on mapping and returns
 * once both times are known. The object has to exist before the watched program creates its
 * window, since a window whose creation was not seen gets no damage object. Close takes the window
 * id that WaitForWindow returned.
 */
#include "windowwatch.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                         &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

WindowWatch::WindowWatch() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to the X server at $DISPLAY");
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (damage == nullptr || !damage->present) {
        xcb_disconnect(connection_);
        throw std::runtime_error("the X server has no DAMAGE extension");
    }
    damageEvent_ = damage->first_event;
    // DAMAGE expects a client to negotiate the version before its other requests. Only the
    // exchange matters, so the reply is freed unread.
    free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1),
                                        nullptr));

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    netWmName_ = Atom(connection_, "_NET_WM_NAME");
    utf8String_ = Atom(connection_, "UTF8_STRING");
    wmProtocols_ = Atom(connection_, "WM_PROTOCOLS");
    wmDeleteWindow_ = Atom(connection_, "WM_DELETE_WINDOW");
    xcb_flush(connection_);
    fd_ = xcb_get_file_descriptor(connection_);
}

WindowWatch::~WindowWatch() {
    xcb_disconnect(connection_);
}

std::string WindowWatch::TitleOf(unsigned window) {
    // The UTF-8 title is preferred, with WM_NAME as the fallback when it is missing or empty. The
    // length 256 counts 32-bit units, so up to 1024 bytes are read.
    for (const auto& [name, type] : {std::pair<xcb_atom_t, xcb_atom_t>{netWmName_, utf8String_},
                                     {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection_, 0, window, name, type, 0, 256);
        Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr),
                                              &std::free);
        if (reply && xcb_get_property_value_length(reply.get()) > 0) {
            return std::string(
                static_cast<const char*>(xcb_get_property_value(reply.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        }
    }
    return {};
}

std::optional<WindowWatch::Shown> WindowWatch::WaitForWindow(const std::string& title,
                                                             Clock::time_point deadline) {
    firstDrawn_.clear();
    std::optional<xcb_window_t> target;
    Clock::time_point mapped;
    for (;;) {
        // The queue is drained before poll, because TitleOf's wait for a reply can move events
        // from the socket into xcb's queue, where poll does not see them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // Taken before TitleOf, whose round trips would otherwise count into the mapping time.
            const auto seen = Clock::now();
            Owned<xcb_generic_event_t> owned(event, &std::free);
            // The top bit only marks events sent by another client. Errors arrive here as type 0
            // and match no branch, so a window that vanished early is passed over.
            const int type = event->response_type & 0x7F;
            if (type == XCB_CREATE_NOTIFY) {
                // Watched from its creation on, so that no drawing can come before the watch.
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                xcb_damage_create(connection_, xcb_generate_id(connection_), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                // Neither xcb_poll_for_event nor poll sends buffered requests.
                xcb_flush(connection_);
            } else if (type == XCB_MAP_NOTIFY && !target) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (TitleOf(map->window) == title) {
                    target = map->window;
                    mapped = seen;
                }
            } else if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
                const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                // emplace keeps the first time and ignores later ones for the same window.
                firstDrawn_.emplace(damage->drawable, seen);
            }
            // Checked after each event, since the drawing may be reported before or after the
            // title is matched.
            if (target) {
                const auto drawn = firstDrawn_.find(*target);
                if (drawn != firstDrawn_.end()) {
                    return Shown{mapped, drawn->second, *target};
                }
            }
        }
        if (xcb_connection_has_error(connection_)) {
            return std::nullopt;
        }
        // Truncated to whole milliseconds: with 1.7 ms left poll waits 1 ms, and with less than 1
        // ms left the wait ends. As the queue is drained first, events that have already arrived
        // still count at the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd wait{fd_, POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left.count()));
    }
}

void WindowWatch::Close(unsigned window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = wmProtocols_;
    message.data.data32[0] = wmDeleteWindow_;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}
