/*
 * Plays one pointer gesture over its own X connection, which closes when the gesture returns. The
 * pointer is first moved to the target, then button events follow at that place. Each event is
 * confirmed by the server and followed by a 30 ms pause, and the first failure ends the gesture
 * with false.
 */
#include "tests/e2e/Pointer.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace orbelle::e2e {

namespace {

struct Display {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ~Display() {
        if (connection)
            xcb_disconnect(connection);
    }
    bool ok() const { return connection && !xcb_connection_has_error(connection); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root; }

    // One fake event, waited for by the server before the next.
    bool send(std::uint8_t type, std::uint8_t detail, QPoint at = {}) {
        const xcb_void_cookie_t cookie = xcb_test_fake_input_checked(
            connection, type, detail, XCB_CURRENT_TIME, root(), static_cast<std::int16_t>(at.x()),
            static_cast<std::int16_t>(at.y()), 0);
        // A null reply means the server accepted the event; an error is heap memory that the
        // caller must free, hence the deleter.
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(connection, cookie),
                                                                          &std::free);
        // Give the application's event loop a moment between steps, as a hand would.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return !error;
    }
    bool press(std::uint8_t button) {
        return send(XCB_BUTTON_PRESS, button) && send(XCB_BUTTON_RELEASE, button);
    }
};

}  // namespace

bool click(QPoint at) {
    Display display;
    return display.ok() && display.send(XCB_MOTION_NOTIFY, 0, at) && display.press(1);
}

bool scroll(QPoint at, int notches) {
    Display display;
    if (!display.ok() || !display.send(XCB_MOTION_NOTIFY, 0, at))
        return false;
    // X delivers wheel turns as clicks of button 4 (up) and 5 (down): 3 notches click button 5
    // three times, -2 click button 4 twice, 0 only moves the pointer.
    const std::uint8_t button = notches > 0 ? 5 : 4;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i)
        if (!display.press(button))
            return false;
    return true;
}

}  // namespace orbelle::e2e
