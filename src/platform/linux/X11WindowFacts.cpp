/*
 * Opens its own xcb connection to a named display or $DISPLAY and keeps the root of the screen
 * that name selects. It answers two read-only queries with synchronous get-property requests.
 * Every reply is owned by Reply and freed on every return path, and without a connection each
 * query answers empty.
 */
#include "platform/linux/X11WindowFacts.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {
struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// More clients than any desktop has; keeps a hostile property from costing much.
constexpr std::uint32_t maxWindows = 4096;
} // namespace

// Any failure leaves the connection null, so isAvailable() is false.
X11WindowFacts::X11WindowFacts(const QByteArray &display)
{
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    if (name.isEmpty())
        return;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(name.constData(), &screenNumber);
    // xcb_connect returns a connection object even on failure, and it still has to be
    // disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // For example, ":0.1" sets screenNumber to 1 and the loop advances once. With too few screens,
    // rem reaches 0 and the connection is dropped.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_root = screens.data->root;
    m_connection = connection;
}

X11WindowFacts::~X11WindowFacts()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// XCB_ATOM_NONE here means the atom does not exist or the request failed; callers treat either as
// an unset property.
std::uint32_t X11WindowFacts::atom(const QByteArray &name) const
{
    // only_if_exists: a property nobody ever set needs no new atom on the server.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 1, std::uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

QList<X11WindowFacts::WindowId> X11WindowFacts::stacking() const
{
    QList<WindowId> windows;
    if (!m_connection)
        return windows;
    const std::uint32_t property = atom("_NET_CLIENT_LIST_STACKING");
    if (property == XCB_ATOM_NONE)
        return windows;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, property, XCB_ATOM_WINDOW, 0, maxWindows), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32)
        return windows;
    const auto *ids = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // The value length is in bytes; dividing by 4 gives the id count for format 32.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        windows.append(ids[i]);
    return windows;
}

std::optional<QByteArray> X11WindowFacts::stringProperty(WindowId window, const QByteArray &name, int maxBytes) const
{
    if (!m_connection || maxBytes <= 0)
        return std::nullopt;
    const std::uint32_t property = atom(name);
    const std::uint32_t utf8 = atom("UTF8_STRING");
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    // One byte more than allowed tells a long value from one that just fits.
    const std::uint32_t words = std::uint32_t(maxBytes) / 4 + 1;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
        nullptr));
    // Accepts 8-bit STRING, or UTF8_STRING when the server knows that atom.
    if (!reply || reply->format != 8 ||
        (reply->type != XCB_ATOM_STRING && (utf8 == XCB_ATOM_NONE || reply->type != utf8)))
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    if (reply->bytes_after > 0 || length > maxBytes)
        return std::nullopt;
    QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    // Trailing NUL bytes, as in NUL-ended string lists, are trimmed.
    while (value.endsWith('\0'))
        value.chop(1);
    return value;
}
