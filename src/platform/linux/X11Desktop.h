#pragma once
// Top-level windows of other programs on an X11 desktop, read and moved through EWMH/ICCCM.
// Holds its own xcb connection (not Qt's), so host operations can run on a worker thread while
// the GUI uses its own. Without an X11 display (a Wayland session, or no DISPLAY at all) the
// object reports unavailable and every call answers "nothing" at once.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

struct xcb_connection_t;

class X11Desktop {
public:
    using WindowId = std::uint32_t;

    struct WindowClass {
        QString instance;  // first WM_CLASS string ("chromium (/path/to/profile)")
        QString className; // second one ("Chromium")
    };

    // display: a display name such as ":5"; empty means $DISPLAY.
    explicit X11Desktop(const QByteArray &display = {});
    ~X11Desktop();
    X11Desktop(const X11Desktop &) = delete;
    X11Desktop &operator=(const X11Desktop &) = delete;

    bool isAvailable() const { return m_ewmh != nullptr; }

    // Managed top-level windows, in the window manager's mapping order.
    QList<WindowId> clientList() const;
    bool exists(WindowId window) const { return clientList().contains(window); }
    std::optional<std::int64_t> pid(WindowId window) const;
    std::optional<WindowClass> windowClass(WindowId window) const;
    // _NET_WM_NAME, else WM_NAME (xterm sets only the latter); "" when neither is set.
    QString title(WindowId window) const;
    // Minimised as far as the window manager is concerned (_NET_WM_STATE_HIDDEN).
    bool isHidden(WindowId window) const;
    std::optional<WindowId> activeWindow() const;

    // Each of these asks the window manager and then reads the state back, trying again a few
    // times within a bounded wait. They answer whether the window ended up as asked.
    bool iconify(WindowId window);
    bool activate(WindowId window);
    // Back from minimised without taking the focus away from the window that has it.
    bool restoreWithoutActivating(WindowId window);
    void raise(WindowId window);

    // The server's current time, for requests that the window manager judges by time.
    std::uint32_t serverTime();

private:
    bool waitFor(WindowId window, bool (X11Desktop::*test)(WindowId) const, int rounds) const;
    bool isActiveAndShown(WindowId window) const;
    bool isShown(WindowId window) const { return !isHidden(window); }
    void sendToRoot(WindowId window, std::uint32_t type, const std::uint32_t (&data)[5]);

    struct Ewmh; // wraps xcb_ewmh_connection_t, kept out of this header
    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<Ewmh> m_ewmh;
    std::uint32_t m_root = 0;
    std::uint32_t m_timeWindow = 0;
    std::uint32_t m_wmChangeState = 0;
    std::mutex m_timeLock;
};
