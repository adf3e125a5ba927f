#pragma once
// The windows of an X11 session, through its window manager (EWMH/ICCCM). Ids are X11 window ids
// in decimal.
#include "platform/linux/X11Desktop.h"
#include "windows/DesktopWindows.h"

#include <memory>
#include <mutex>

class X11WindowFacts;

class X11Windows final : public DesktopWindows {
public:
    // desktop: not owned; must outlive this object.
    explicit X11Windows(X11Desktop *desktop);
    // Over a connection of its own to display (as for X11Desktop).
    explicit X11Windows(const QByteArray &display = {});
    ~X11Windows() override;

    bool isAvailable() const override { return m_desktop && m_desktop->isAvailable(); }
    // _NET_CLIENT_LIST in the order of _NET_CLIENT_LIST_STACKING; per window _NET_WM_PID, WM_CLASS,
    // the title, the hidden state and _GTK_WINDOW_OBJECT_PATH.
    Snapshot snapshot() const override;
    bool minimise(const WindowId &window) override;
    bool restoreQuietly(const WindowId &window) override;
    bool activate(const WindowId &window) override;

    // The X11 id a window id names; none for text that names no window.
    static std::optional<X11Desktop::WindowId> x11Id(const WindowId &window);
    static WindowId idOf(X11Desktop::WindowId window) { return QString::number(window); }

private:
    // The connection for the facts X11Desktop does not read, made on first use. xcb connections
    // may be shared between threads.
    const X11WindowFacts &facts() const;

    std::unique_ptr<X11Desktop> m_ownDesktop;
    X11Desktop *m_desktop;
    mutable std::once_flag m_factsMade;
    mutable std::unique_ptr<X11WindowFacts> m_facts;
};
