#pragma once
// Window facts X11Desktop does not read: the stacking order and arbitrary string properties.
// Holds its own short-lived xcb connection, so a capture read on the worker thread never shares
// one with the window operations.
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <functional>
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

    // The order in which windows count as "in front": the active window, then the shown windows
    // from the top of the stack down, then the minimised ones the same way.
    static QList<WindowId> frontOrder(std::optional<WindowId> active, const QList<WindowId> &stackingBottomFirst,
                                      const std::function<bool(WindowId)> &isHidden);

private:
    std::uint32_t atom(const QByteArray &name) const;

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
};
