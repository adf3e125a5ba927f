/*
 * Claims one key combination for the whole X11 session by passively grabbing Control, the Alt mask
 * and the configured keysym on the root window over Qt's own xcb connection. It makes one grab for
 * each keycode that produces the keysym and for each mix of the lock modifiers. claim() grabs and
 * installs this object as a native event filter. nativeEventFilter then takes matching presses,
 * records their server time and queues the callback, and swallows the matching releases. A
 * keyboard mapping change drops every grab and makes it again from fresh masks and keycodes.
 * activate() uses the recorded press time so the window manager treats a focus request as the
 * answer to that press.
 */
#include "platform/linux/X11HotKey.h"

#include "platform/linux/PlatformLogging.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr std::uint32_t numLockSym = 0xff7f;
constexpr std::uint32_t scrollLockSym = 0xff14;
constexpr std::uint32_t altLeftSym = 0xffe9;
constexpr std::uint32_t altRightSym = 0xffea;
constexpr std::uint8_t badAccess = 10;

// Owns an xcb reply and frees it with std::free, which is how xcb replies must be released.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Interns the name, creating the atom if the server lacks it, because only_if_exists is 0. Without
// a reply, for example on a broken connection, it answers XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(qstrlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// Without a Qt X11 connection or any screen, the connection, root or key symbols stay null or zero
// and claim() answers false. The root taken is that of the first screen in the setup.
X11HotKey::X11HotKey(std::uint32_t keysym, QObject *parent) : QObject(parent), m_keysym(keysym)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return;
    m_root = screens.data->root;
    m_symbols = xcb_key_symbols_alloc(m_connection);
}

X11HotKey::~X11HotKey()
{
    // Releasing first removes the filter and the grabs before the key symbols go away, so no grab
    // outlives the object.
    release();
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
}

bool X11HotKey::claim(std::function<void()> onPress)
{
    // A second claim keeps the first callback and grabs nothing new.
    if (m_claimed)
        return true;
    if (!m_connection || !m_symbols || !m_root)
        return false;
    // The callback is stored before grabbing and cleared again when any grab fails, so a failed
    // claim leaves no callback behind.
    m_onPress = std::move(onPress);
    if (!grabAll()) {
        m_onPress = nullptr;
        return false;
    }
    m_claimed = true;
    // The flag keeps the filter from being installed twice. release() removes it and clears the
    // flag.
    if (!m_filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
    return true;
}

void X11HotKey::release()
{
    if (m_filtering) {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
        m_filtering = false;
    }
    // Grabs are undone only if they were made. After a failed regrab on a mapping change m_claimed
    // is already false, and that regrab has already ungrabbed.
    if (m_claimed)
        ungrabAll();
    m_claimed = false;
    m_onPress = nullptr;
}

// Walks the eight modifier rows of the mapping, each keycodes_per_modifier slots long; a row's
// index is its bit. Each key is judged by its keysym in column 0. For example, Num Lock found in
// row 4 gives numLock = 1 << 4 = 0x10. The first Alt key found wins, while a later Num or Scroll
// Lock overwrites an earlier one.
X11HotKey::Masks X11HotKey::readMasks() const
{
    Masks masks;
    Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr), &std::free);
    if (reply) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int slot = 0; slot < perModifier; ++slot) {
                const xcb_keycode_t code = codes[modifier * perModifier + slot];
                // Keycode 0 marks an unused slot in the row.
                if (code == 0)
                    continue;
                const xcb_keysym_t symbol = xcb_key_symbols_get_keysym(m_symbols, code, 0);
                const auto mask = std::uint16_t(1u << modifier);
                if (symbol == numLockSym)
                    masks.numLock = mask;
                else if (symbol == scrollLockSym)
                    masks.scrollLock = mask;
                else if ((symbol == altLeftSym || symbol == altRightSym) && !masks.alt)
                    masks.alt = mask;
            }
        }
    }
    // With no Alt key in the mapping, or no reply at all, Mod1 is assumed.
    if (!masks.alt)
        masks.alt = XCB_MOD_MASK_1;
    return masks;
}

// Builds every subset of the distinct lock bits. For example, Caps 0x02 and Num 0x10 with no
// Scroll Lock give {0}, then {0, 0x02}, then {0, 0x02, 0x10, 0x12}: four grabs per keycode. A
// third distinct lock gives eight. A lock sharing another's bit is skipped, so no combination
// repeats.
QList<std::uint16_t> X11HotKey::lockCombinations() const
{
    // Each lock that is on adds its bit to the state of a press; the grab must hold for all of them.
    QList<std::uint16_t> locks{std::uint16_t(XCB_MOD_MASK_LOCK)};
    for (const std::uint16_t mask : {m_masks.numLock, m_masks.scrollLock}) {
        if (mask && !locks.contains(mask))
            locks.append(mask);
    }
    QList<std::uint16_t> combinations{0};
    for (const std::uint16_t lock : locks) {
        const QList<std::uint16_t> before = combinations;
        for (const std::uint16_t combination : before)
            combinations.append(std::uint16_t(combination | lock));
    }
    return combinations;
}

// Masks and keycodes are read again on every call so the grabs match the current mapping.
// ungrabAll() relies on them to undo exactly these grabs.
bool X11HotKey::grabAll()
{
    m_masks = readMasks();
    m_keycodes.clear();
    // The returned list ends at XCB_NO_SYMBOL and belongs to the caller. Several keycodes may
    // produce the keysym, and repeats are dropped.
    if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, m_keysym)) {
        for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
            if (!m_keycodes.contains(*code))
                m_keycodes.append(*code);
        }
        std::free(codes);
    }
    if (m_keycodes.isEmpty()) {
        qCWarning(lcPlatform) << "the keyboard has no key for the break shortcut";
        return false;
    }
    const auto modifiers = std::uint16_t(XCB_MOD_MASK_CONTROL | m_masks.alt);
    QList<xcb_void_cookie_t> cookies;
    for (const std::uint8_t code : std::as_const(m_keycodes)) {
        for (const std::uint16_t locks : lockCombinations()) {
            // Not owner events: even while a Corvane window has the focus the press comes as ours.
            cookies.append(xcb_grab_key_checked(m_connection, 0, m_root, std::uint16_t(modifiers | locks), code,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    // Every request is sent before any is checked. One refusal is logged once, every error is
    // freed, and all grabs are undone, including the ones that succeeded.
    bool refused = false;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            if (!refused)
                qCInfo(lcPlatform) << "Ctrl+Alt+B could not be claimed; X error" << error->error_code
                                   << (error->error_code == badAccess ? "(another program holds it)" : "");
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        ungrabAll();
        return false;
    }
    return true;
}

void X11HotKey::ungrabAll()
{
    // Uses the masks and keycodes of the last grabAll(), so it must run before they are replaced.
    if (!m_connection)
        return;
    const auto modifiers = std::uint16_t(XCB_MOD_MASK_CONTROL | m_masks.alt);
    for (const std::uint8_t code : std::as_const(m_keycodes)) {
        // Ungrabbing a combination another client holds is a no-op for the server.
        for (const std::uint16_t locks : lockCombinations())
            xcb_ungrab_key(m_connection, code, m_root, std::uint16_t(modifiers | locks));
    }
    // The ungrab requests are unchecked, so nothing else would push them to the server.
    xcb_flush(m_connection);
}

// Only the exact Control and Alt pair counts once the lock bits are dropped. For example, with Alt
// 0x08, Control 0x04 and Num Lock 0x10, state 0x1C becomes 0x0C and matches. Adding Shift (0x01)
// gives 0x0D, which does not match.
bool X11HotKey::isOurPress(std::uint8_t keycode, std::uint16_t state) const
{
    const auto locks = std::uint16_t(XCB_MOD_MASK_LOCK | m_masks.numLock | m_masks.scrollLock);
    const auto wanted = std::uint16_t(XCB_MOD_MASK_CONTROL | m_masks.alt);
    // Only the modifier bits; pointer buttons held at the time do not matter.
    return m_keycodes.contains(keycode) && (state & 0xff & ~locks) == wanted;
}

bool X11HotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // Returning true takes an event away from Qt.
    if (!m_claimed || eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The high bit marks events delivered through SendEvent; masking it lets those match too.
    switch (event->response_type & ~0x80) {
    case XCB_KEY_PRESS: {
        auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
        if (press->event != m_root || !isOurPress(press->detail, press->state))
            return false;
        // Stored for activate() and lastPressTime().
        m_lastPressTime = press->time;
        // After the event is handled: the action may open windows and spin nested event loops.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again when the call runs, because release() may have come in between.
                // The object is the call's context, so Qt drops the call if the object is gone.
                if (m_claimed && m_onPress)
                    m_onPress();
            },
            Qt::QueuedConnection);
        return true;
    }
    case XCB_KEY_RELEASE: {
        auto *release = reinterpret_cast<xcb_key_release_event_t *>(event);
        // The matching release is swallowed like the press, so Qt sees neither half.
        return release->event == m_root && isOurPress(release->detail, release->state);
    }
    case XCB_MAPPING_NOTIFY: {
        auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
        // A pointer mapping change leaves keys alone.
        if (mapping->request == XCB_MAPPING_POINTER)
            return false;
        // The key or the modifiers may sit elsewhere now: grab afresh. Qt still sees the event.
        ungrabAll();
        xcb_refresh_keyboard_mapping(m_symbols, mapping);
        if (!grabAll()) {
            qCWarning(lcPlatform) << "Ctrl+Alt+B was lost after the keyboard mapping changed";
            // Presses are ignored from now on, though the filter stays installed until release().
            m_claimed = false;
        }
        // Answering false lets Qt refresh its own keymap from the event.
        return false;
    }
    default:
        return false;
    }
}

// Qt's own raise and activation come first. The EWMH request follows: _NET_WM_USER_TIME on the
// window is set to the press time, and _NET_ACTIVE_WINDOW is sent to the root with that timestamp.
// With no press recorded, the time is XCB_CURRENT_TIME and the user time is left unset.
void X11HotKey::activate(QWidget *window) const
{
    window->raise();
    window->activateWindow();
    if (!m_connection || !m_root)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_timestamp_t time = m_lastPressTime ? m_lastPressTime : XCB_CURRENT_TIME;
    // The press is the user's latest action, so the focus-stealing checks let this through.
    const xcb_atom_t userTime = atom(m_connection, "_NET_WM_USER_TIME");
    if (userTime != XCB_ATOM_NONE && m_lastPressTime)
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, userTime, XCB_ATOM_CARDINAL, 32, 1, &time);
    const xcb_atom_t activeWindow = atom(m_connection, "_NET_ACTIVE_WINDOW");
    if (activeWindow == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = activeWindow;
    request.data.data32[0] = 1; // from an application
    request.data.data32[1] = time;
    request.data.data32[2] = XCB_NONE;
    // Sent to the root with the substructure masks, as EWMH requires for requests to the window
    // manager.
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&request));
    xcb_flush(m_connection);
}
