// The application as a child process: start, polling, closing its windows through the
// X server, its CPU time, and the kill that ends it on every path.
#include "tests/e2e/AppProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace orbelle::e2e {

namespace {

// Interns `name` and returns its atom, at the cost of one round trip. The 0 passed for
// only_if_exists makes the server create a missing atom, so XCB_ATOM_NONE comes back only when
// there is no reply. xcb hands out replies as malloc'ed memory, hence std::free as the deleter
// here and below.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The _NET_WM_PID of a window, or 0.
std::uint32_t windowPid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A window without the property still gets a reply, with format 0 and no value, so a reply
    // alone is not enough. The request asks for one 32-bit unit, and the length is counted in
    // bytes, hence 4.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// Viewable means mapped with every ancestor mapped too, so a window created but not yet shown does
// not count. A window destroyed since it was listed gives no reply and counts as not viewable.
bool viewable(xcb_connection_t* connection, xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Waits until the server has handled every request sent so far. A request only
// flushed before the connection closes can be dropped with it, so each one-way
// request (focus, a sent event) is followed by this round trip.
bool sync(xcb_connection_t* connection) {
    // The server handles one connection's requests in order, so the answer to this harmless query
    // shows that the earlier ones are done.
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    return reply != nullptr;
}

}  // namespace

AppProcess::AppProcess(const QString& program, const QStringList& arguments, const QString& scratch,
                       const QStringList& environment) {
    // Starting from this process's environment keeps variables such as DISPLAY, which the child
    // needs to reach the same X server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ORBELLE_SETTINGS_FILE"), QDir(scratch).filePath(QStringLiteral("settings.ini")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch);
    // Applied after the settings above, so a caller's entry can replace one of them. The split is
    // at the first '=': "A=b=c" sets A to "b=c", while "=x" and an entry without '=' are skipped.
    for (const QString& entry : environment) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals > 0)
            env.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process_.setProcessEnvironment(env);
    // Standard error joins standard output, so one readAll() collects both in output_. Like the
    // environment, this must be set before start().
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, arguments);
    started_ = process_.waitForStarted(10000);
}

AppProcess::~AppProcess() {
    // After a normal end there is nothing to kill. Otherwise the wait lets the killed child be
    // collected before process_ is destroyed.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool AppProcess::running() {
    // QProcess learns of the child's exit through Qt events, and no event loop runs between polls,
    // so without this call state() could go on reporting a child that has ended.
    QCoreApplication::processEvents();
    output_ += process_.readAll();
    return process_.state() != QProcess::NotRunning;
}

bool AppProcess::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The order matters: a child that has ended gives false even if the condition would hold,
        // and the condition is tested at least once, even with a zero timeout. The deadline can be
        // overrun by one interval plus the time the condition takes.
        if (!running())
            return false;
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(static_cast<unsigned long>(interval.count()));
    }
}

int AppProcess::closeWindows(std::chrono::milliseconds timeout) {
    const std::vector<std::uint32_t> open = windows();
    if (open.empty())
        return 0;
    int asked = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (connection && !xcb_connection_has_error(connection)) {
        const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
        for (const xcb_window_t window : open) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            // With an empty event mask the X server delivers the event to the client that created
            // the window, whatever events that client selected.
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            ++asked;
        }
        sync(connection);
    }
    if (connection)
        xcb_disconnect(connection);
    // The condition never holds, so the wait ends only with the child's exit or the timeout.
    // Polling also brings the process state up to date for exitedCleanly().
    if (asked > 0)
        waitUntil([] { return false; }, timeout);  // returns early when the child ends
    return asked;
}

std::vector<std::uint32_t> AppProcess::windows() {
    std::vector<std::uint32_t> found;
    // Once the child has ended its process id reads 0, which is also what windowPid() gives for
    // windows without a pid, so the search must not go on.
    if (!running())
        return found;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (connection && !xcb_connection_has_error(connection)) {
        const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
        const auto pid = static_cast<std::uint32_t>(process_.processId());
        for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
             xcb_screen_next(&screens)) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, screens.data->root), nullptr),
                &std::free);
            if (!tree)
                continue;
            // Without a window manager the application's top-level windows are children of the root.
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            // The tree lists children from bottom to top, and keeping that order makes back() the
            // topmost window of the child on that screen.
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                if (windowPid(connection, children[i], pidAtom) == pid && viewable(connection, children[i]))
                    found.push_back(children[i]);
        }
    }
    if (connection)
        xcb_disconnect(connection);
    return found;
}

bool AppProcess::focus(std::uint32_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool ok = connection && !xcb_connection_has_error(connection);
    if (ok) {
        // The checked request reports a refusal, such as for a window that is not viewable. A null
        // error can also mean a lost connection, which the sync() after it detects.
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_POINTER_ROOT,
                                                                      window, XCB_CURRENT_TIME)),
            &std::free);
        ok = !error && sync(connection);
    }
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

bool AppProcess::sendKey(std::uint32_t window, std::uint32_t keysym, std::uint16_t state) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool sent = false;
    if (connection && !xcb_connection_has_error(connection)) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        // Both ends of the keycode range count: 8 to 255 gives 248 codes.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(
                connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)), nullptr),
            &std::free);
        xcb_keycode_t code = 0;
        if (mapping) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
            const int per = mapping->keysyms_per_keycode;
            // The mapping holds `per` keysyms for each keycode, and only the first, the one
            // without modifiers, is compared. So 's' is found but 'S' is not: send 's' with Shift
            // in `state`. Zero can stand for "not found" because X keycodes start at 8.
            for (int k = 0; k < count && !code; ++k)
                if (per > 0 && syms[k * per] == keysym)
                    code = xcb_keycode_t(setup->min_keycode + k);
        }
        if (code) {
            const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
            for (const std::uint8_t type : {std::uint8_t(XCB_KEY_PRESS), std::uint8_t(XCB_KEY_RELEASE)}) {
                xcb_key_press_event_t event{};
                event.response_type = type;
                event.detail = code;
                event.time = XCB_CURRENT_TIME;
                event.root = root;
                event.event = window;
                event.child = XCB_NONE;
                event.same_screen = 1;
                event.state = state;
                // The 1 lets the event pass up to an ancestor window when no client has selected
                // key events on `window` itself.
                xcb_send_event(connection, 1, window,
                               type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                               reinterpret_cast<const char*>(&event));
                xcb_flush(connection);
                QThread::msleep(20);  // a key held for a moment, as typed
            }
            sent = sync(connection);
        }
    }
    if (connection)
        xcb_disconnect(connection);
    return sent;
}

bool AppProcess::exitedCleanly() const {
    // A process that never started is also NotRunning, so started_ is needed to tell it apart. No
    // events are handled here: the exit must already have been noticed through running() or
    // waitUntil().
    return started_ && process_.state() == QProcess::NotRunning && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
}

double AppProcess::cpuSeconds() const {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process_.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold blanks: fields are counted after its ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    // Skipping two characters, the ')' and the blank after it, puts the state at index 0, so field
    // 14 of the line is at index 11.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // After the name: state is field 3 of the line, utime 14 and stime 15.
    constexpr int utime = 14 - 3, stime = 15 - 3;
    if (fields.size() <= stime)
        return -1;
    // The kernel counts in clock ticks: at 100 per second, 250 user and 50 system ticks make 3.0
    // seconds.
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields[utime].toDouble() + fields[stime].toDouble()) / ticks;
}

QString AppProcess::output() {
    // The bytes are gathered first and decoded as a whole, so a multibyte character split between
    // two reads still comes out right.
    output_ += process_.readAll();
    return QString::fromLocal8Bit(output_);
}

}  // namespace orbelle::e2e
