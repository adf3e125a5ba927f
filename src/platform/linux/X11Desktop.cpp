/*
 * Reads and changes the windows of an X11 session over one xcb connection with EWMH and ICCCM
 * helpers: the window manager's client list, each window's pid, class, title and hidden state, and
 * the active window. Actions are sent as messages to the root window and then confirmed by polling
 * the window's properties every 25 ms for a bounded number of rounds, with up to three attempts.
 * The constructor sets m_ewmh only once the connection and atoms are ready, and the queries and
 * actions check it first, so a failed connection yields empty answers and false actions.
 * serverTime gets a real server time stamp for activation requests from a hidden helper window.
 */
#include "platform/linux/X11Desktop.h"

#include <QDeadlineTimer>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <cstdlib>

// Holds the EWMH atoms and screen list together with the screen number xcb_connect chose; an
// instance exists only for a fully set up connection.
struct X11Desktop::Ewmh {
    xcb_ewmh_connection_t connection{};
    int screen = 0;
};

namespace {
constexpr std::uint32_t iconicState = 3; // ICCCM IconicState
constexpr std::uint32_t sourcePager = 2; // EWMH source indication: a pager or similar tool
// With 20 rounds a wait sleeps 20 × 25 = 500 ms at most, plus the time the checks take.
constexpr unsigned long pollStepMs = 25;

// Trailing NULs are dropped before decoding, e.g. "xterm\0" with length 6 decodes as five
// characters; a length of 0 gives an empty string.
QString textProperty(const char *data, int length, bool utf8)
{
    // Some clients count the terminating NUL in the length.
    while (length > 0 && data[length - 1] == '\0')
        --length;
    return utf8 ? QString::fromUtf8(data, length) : QString::fromLatin1(data, length);
}
} // namespace

X11Desktop::X11Desktop(const QByteArray &display)
{
    // An empty argument falls back to the DISPLAY environment variable.
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty())
        return; // Wayland without Xwayland, or no desktop at all
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(name.constData(), &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    auto ewmh = std::make_unique<Ewmh>();
    ewmh->screen = screen;
    xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(connection, &ewmh->connection);
    // A failed atom reply or a screen number beyond the server's screens returns before
    // m_connection or m_ewmh is set, so the destructor does nothing.
    if (!xcb_ewmh_init_atoms_replies(&ewmh->connection, cookies, nullptr) || screen >= ewmh->connection.nb_screens) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = ewmh->connection.screens[screen]->root;

    // WM_CHANGE_STATE is an ICCCM atom outside the EWMH set, so it is interned separately; if its
    // reply fails, m_wmChangeState is not set here, and iconify refuses when it is unset.
    const char changeState[] = "WM_CHANGE_STATE";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof changeState - 1, changeState), nullptr);
    if (atom) {
        m_wmChangeState = atom->atom;
        std::free(atom);
    }

    // An unmapped helper whose property changes come back with the server's time stamp.
    m_timeWindow = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // A 1×1 input-only window off screen, selecting property changes so serverTime's own change
    // comes back to this connection as an event.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_timeWindow, m_root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    // Set last because it is the flag every other method tests for a usable connection.
    m_ewmh = std::move(ewmh);
}

X11Desktop::~X11Desktop()
{
    if (!m_ewmh)
        return;
    xcb_destroy_window(m_connection, m_timeWindow);
    xcb_ewmh_connection_wipe(&m_ewmh->connection);
    xcb_disconnect(m_connection);
}

QList<X11Desktop::WindowId> X11Desktop::clientList() const
{
    QList<WindowId> windows;
    if (!m_ewmh)
        return windows;
    xcb_ewmh_get_windows_reply_t reply;
    // A missing or unreadable _NET_CLIENT_LIST yields an empty list rather than an error.
    if (xcb_ewmh_get_client_list_reply(
            &m_ewmh->connection, xcb_ewmh_get_client_list(&m_ewmh->connection, m_ewmh->screen), &reply, nullptr)) {
        for (std::uint32_t i = 0; i < reply.windows_len; ++i)
            windows.append(reply.windows[i]);
        xcb_ewmh_get_windows_reply_wipe(&reply);
    }
    return windows;
}

std::optional<std::int64_t> X11Desktop::pid(WindowId window) const
{
    if (!m_ewmh)
        return std::nullopt;
    std::uint32_t value = 0;
    // A window without _NET_WM_PID yields no value.
    if (!xcb_ewmh_get_wm_pid_reply(&m_ewmh->connection, xcb_ewmh_get_wm_pid(&m_ewmh->connection, window), &value,
                                   nullptr))
        return std::nullopt;
    return std::int64_t(value);
}

std::optional<X11Desktop::WindowClass> X11Desktop::windowClass(WindowId window) const
{
    if (!m_ewmh)
        return std::nullopt;
    xcb_icccm_get_wm_class_reply_t reply;
    if (!xcb_icccm_get_wm_class_reply(m_connection, xcb_icccm_get_wm_class(m_connection, window), &reply, nullptr))
        return std::nullopt;
    WindowClass result{QString::fromLocal8Bit(reply.instance_name), QString::fromLocal8Bit(reply.class_name)};
    xcb_icccm_get_wm_class_reply_wipe(&reply);
    return result;
}

QString X11Desktop::title(WindowId window) const
{
    if (!m_ewmh)
        return {};
    xcb_ewmh_get_utf8_strings_reply_t name;
    // _NET_WM_NAME is tried first; WM_NAME is read when it is missing or empty, and decoded as
    // UTF-8 only when its encoding atom is UTF8_STRING, otherwise as Latin-1.
    if (xcb_ewmh_get_wm_name_reply(&m_ewmh->connection, xcb_ewmh_get_wm_name(&m_ewmh->connection, window), &name,
                                   nullptr)) {
        const QString text = textProperty(name.strings, int(name.strings_len), true);
        xcb_ewmh_get_utf8_strings_reply_wipe(&name);
        if (!text.isEmpty())
            return text;
    }
    xcb_icccm_get_text_property_reply_t legacy;
    if (!xcb_icccm_get_wm_name_reply(m_connection, xcb_icccm_get_wm_name(m_connection, window), &legacy, nullptr))
        return {};
    const QString text =
        textProperty(legacy.name, int(legacy.name_len), legacy.encoding == m_ewmh->connection.UTF8_STRING);
    xcb_icccm_get_text_property_reply_wipe(&legacy);
    return text;
}

bool X11Desktop::isHidden(WindowId window) const
{
    if (!m_ewmh)
        return false;
    xcb_ewmh_get_atoms_reply_t state;
    if (!xcb_ewmh_get_wm_state_reply(&m_ewmh->connection, xcb_ewmh_get_wm_state(&m_ewmh->connection, window), &state,
                                     nullptr))
        return false;
    bool hidden = false;
    // Hidden only when _NET_WM_STATE lists _NET_WM_STATE_HIDDEN; a window without the property
    // counts as shown.
    for (std::uint32_t i = 0; i < state.atoms_len; ++i)
        hidden = hidden || state.atoms[i] == m_ewmh->connection._NET_WM_STATE_HIDDEN;
    xcb_ewmh_get_atoms_reply_wipe(&state);
    return hidden;
}

std::optional<X11Desktop::WindowId> X11Desktop::activeWindow() const
{
    if (!m_ewmh)
        return std::nullopt;
    xcb_window_t active = XCB_NONE;
    // A failed read and an explicit None both mean no active window, so isActiveAndShown is then
    // false for every window.
    if (!xcb_ewmh_get_active_window_reply(
            &m_ewmh->connection, xcb_ewmh_get_active_window(&m_ewmh->connection, m_ewmh->screen), &active, nullptr) ||
        active == XCB_NONE)
        return std::nullopt;
    return active;
}

bool X11Desktop::isActiveAndShown(WindowId window) const
{
    return activeWindow() == window && !isHidden(window);
}

// Runs the test rounds + 1 times with rounds sleeps between them, e.g. 20 rounds: 21 tests and 500
// ms of sleeping, returning as soon as one passes.
bool X11Desktop::waitFor(WindowId window, bool (X11Desktop::*test)(WindowId) const, int rounds) const
{
    for (int i = 0; i < rounds; ++i) {
        if ((this->*test)(window))
            return true;
        QThread::msleep(pollStepMs);
    }
    return (this->*test)(window);
}

void X11Desktop::sendToRoot(WindowId window, std::uint32_t type, const std::uint32_t (&data)[5])
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i)
        event.data.data32[i] = data[i];
    // Client messages for the window manager go to the root with the substructure masks, as EWMH
    // and ICCCM ask, so the manager that redirects the root receives them.
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}

bool X11Desktop::iconify(WindowId window)
{
    if (!m_ewmh || !m_wmChangeState || !exists(window))
        return false;
    // Three requests, each confirmed for about 500 ms, so a window that never hides blocks the
    // caller for roughly 1.5 s.
    for (int attempt = 0; attempt < 3; ++attempt) {
        sendToRoot(window, m_wmChangeState, {iconicState, 0, 0, 0, 0});
        if (waitFor(window, &X11Desktop::isHidden, 20))
            return true;
    }
    return false;
}

bool X11Desktop::activate(WindowId window)
{
    if (!m_ewmh || !exists(window))
        return false;
    // Window managers drop activation requests that look stale; a fresh server time passes
    // their focus-stealing checks where time 0 is sometimes ignored.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The window active now is passed as the requester's current active window, which managers
        // use in their focus-stealing checks.
        const xcb_window_t current = activeWindow().value_or(XCB_NONE);
        xcb_ewmh_request_change_active_window(&m_ewmh->connection, m_ewmh->screen, window,
                                              xcb_ewmh_client_source_type_t(sourcePager), serverTime(), current);
        xcb_flush(m_connection);
        if (waitFor(window, &X11Desktop::isActiveAndShown, 20))
            return true;
    }
    return false;
}

bool X11Desktop::restoreWithoutActivating(WindowId window)
{
    if (!m_ewmh || !exists(window))
        return false;
    // A window already shown answers true without any request being sent.
    if (!isHidden(window))
        return true;
    const std::optional<WindowId> previous = activeWindow();
    // The EWMH state change leaves the focus alone (openbox honours it so). ICCCM's map request
    // comes second because managers may focus what they map (openbox sometimes does); activation
    // is the last resort.
    xcb_ewmh_request_change_wm_state(&m_ewmh->connection, m_ewmh->screen, window, XCB_EWMH_WM_STATE_REMOVE,
                                     m_ewmh->connection._NET_WM_STATE_HIDDEN, XCB_NONE,
                                     xcb_ewmh_client_source_type_t(sourcePager));
    xcb_flush(m_connection);
    // The EWMH request gets about 200 ms to take effect before the map request, which gets about
    // 500 ms.
    bool shown = waitFor(window, &X11Desktop::isShown, 8);
    if (!shown) {
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        shown = waitFor(window, &X11Desktop::isShown, 20);
    }
    if (!shown)
        shown = activate(window);
    // Whatever the manager did on the way, the window that had the focus keeps it.
    if (shown && previous && *previous != window && exists(*previous) && activeWindow() != previous)
        activate(*previous);
    return shown;
}

void X11Desktop::raise(WindowId window)
{
    if (!m_ewmh)
        return;
    // Restacks above all siblings, since no sibling is named; no confirmation is awaited.
    xcb_ewmh_request_restack_window(&m_ewmh->connection, m_ewmh->screen, window, XCB_NONE, XCB_STACK_MODE_ABOVE);
    xcb_flush(m_connection);
}

std::uint32_t X11Desktop::serverTime()
{
    if (!m_ewmh)
        return XCB_CURRENT_TIME;
    // Calls are serialised so each waits for its own PropertyNotify; other events polled meanwhile
    // are freed and lost to later readers of this connection.
    std::lock_guard lock(m_timeLock);
    // A zero-length append changes nothing but still produces a PropertyNotify stamped by the server.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_timeWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(m_connection);
    QDeadlineTimer deadline(std::chrono::seconds(1));
    while (!deadline.hasExpired()) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            std::uint32_t time = XCB_CURRENT_TIME;
            // The mask drops the bit X sets on events delivered through SendEvent, so such events
            // match too.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                if (notify->window == m_timeWindow)
                    time = notify->time;
            }
            std::free(event);
            if (time != XCB_CURRENT_TIME)
                return time;
        }
        if (xcb_connection_has_error(m_connection))
            break;
        QThread::msleep(2);
    }
    // After one second without the event, or on a connection error, CurrentTime (0) is returned.
    return XCB_CURRENT_TIME;
}
