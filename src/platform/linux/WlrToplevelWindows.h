#pragma once
// The windows of a wlroots desktop (labwc, wayfire, river, …) through the foreign-toplevel
// protocol those compositors offer to task bars (zwlr_foreign_toplevel_manager_v1).
//
// The protocol names no process and no stable id: a window's id here is one of this connection's
// own, kept while the compositor keeps the window's handle ("<connection>.<n>"), so an id never
// names a window of an earlier run. No pid is given, so owners are matched by app id, which
// fills both class fields (an X11 program's app id is its WM_CLASS class, as the compositor
// passes it on). Whether a window runs under XWayland is not told either.
//
// One connection of its own (not Qt's), read on a thread of its own, so events keep being read
// between requests; callers on any thread post requests to it and wait a bounded time for the
// compositor's answer. A compositor may ignore minimising (sway does): an action answers true only
// when the window's state confirms it.
#include "windows/DesktopWindows.h"

#include <memory>

class WlrToplevelWindows final : public DesktopWindows {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{2000};
    // How long after the compositor has answered a request its window state may take to change.
    static constexpr std::chrono::milliseconds defaultSettle{300};

    // display: a WAYLAND_DISPLAY value (a name in $XDG_RUNTIME_DIR or an absolute path); the
    // session's when empty. Connects at once and lists the windows in the background.
    explicit WlrToplevelWindows(const QString &display = {}, std::chrono::milliseconds timeout = defaultTimeout,
                                std::chrono::milliseconds settle = defaultSettle);
    ~WlrToplevelWindows() override;

    // Whether the compositor answered and offers the protocol (waits for its first answer).
    bool isAvailable() const override;
    // In the order the windows were first listed to this connection.
    Snapshot snapshot() const override;
    // set_minimized; true once the window says it is minimised.
    bool minimise(const WindowId &window) override;
    // unset_minimized; a compositor that activates the window with it is asked to give the focus
    // back to the window that had it.
    bool restoreQuietly(const WindowId &window) override;
    // activate on the first seat; true once the window says it is active and not minimised.
    bool activate(const WindowId &window) override;

    // Whether the compositor on display advertises the protocol, asked over a connection opened for
    // the question; false when it does not answer within timeout.
    static bool offeredBy(const QString &display, std::chrono::milliseconds timeout = defaultTimeout);

    class Connection;

private:
    std::unique_ptr<Connection> m_connection;
};
