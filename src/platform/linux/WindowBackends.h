#pragma once
// The window-control backend and the break key for a session, chosen once at start from what the
// session offers (see DesktopSession::from): the first route that matches wins.
#include "platform/linux/DesktopSession.h"
#include "ports/GlobalHotKey.h"
#include "windows/DesktopWindows.h"

#include <memory>

class X11Desktop;

// Windows left as they are: a session whose windows Corvane cannot reach. Every item it opens
// counts as unmanaged.
class UnmanagedWindows final : public DesktopWindows {
public:
    bool isAvailable() const override { return false; }
    Snapshot snapshot() const override { return {}; }
    bool minimise(const WindowId &) override { return false; }
    bool restoreQuietly(const WindowId &) override { return false; }
    bool activate(const WindowId &) override { return false; }
};

namespace WindowBackends {

// x11: the X connection to control windows through in an X11 session; not owned, must outlive
// the answer. Ignored on Wayland.
std::unique_ptr<DesktopWindows> windowsFor(const DesktopSession &session, X11Desktop *x11);
// None when the session gives no way to bind a key.
std::unique_ptr<GlobalHotKey> breakKeyFor(const DesktopSession &session);

// Brings one of this process's own windows to the front through the backend, as a compositor
// that ignores a client's own request expects: found by this process's pid (or, where the route
// tells no pids, its app id) and the title.
// Looks again for a moment while the window is not listed yet. Blocks: call off the main thread.
bool activateOwnWindow(DesktopWindows &windows, const QString &title);

} // namespace WindowBackends
