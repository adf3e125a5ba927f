#pragma once
// Window facts X11Desktop does not read: the stacking order and arbitrary string properties.
// Holds an xcb connection of its own.
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

class X11WindowFacts {
public:
    using WindowId = std::uint32_t;

    // display: a display name such as ":5"; empty means $DISPLAY.
    explicit X11WindowFacts(const QByteArray &display = {});
    ~X11WindowFacts();
    X11WindowFacts(const X11WindowFacts &) = delete;
    X11WindowFacts &operator=(const X11WindowFacts &) = delete;

    bool isAvailable() const { return m_connection != nullptr; }

    // _NET_CLIENT_LIST_STACKING, bottom first; empty without a window manager that sets it.
    QList<WindowId> stacking() const;
    // A string property of a window (UTF8_STRING or STRING), cut at maxBytes; none when unset,
    // of another type, or longer than maxBytes.
    std::optional<QByteArray> stringProperty(WindowId window, const QByteArray &name, int maxBytes = 4096) const;

private:
    std::uint32_t atom(const QByteArray &name) const;

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
};
