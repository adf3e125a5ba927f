#pragma once
// The windows of a sway session, over its IPC. Ids are sway's container ids (con_id) in decimal:
// a window keeps its id while it is parked and brought back.
//
// Parked means moved to sway's scratchpad, which hides it from every workspace. Brought back, it
// is shown on the workspace the user is on (not the one it left) and put back into the tiling
// there; sway focuses a window it shows from the scratchpad, so a quiet restore hands the focus
// back to the window that had it in the same request.
//
// Every call opens a connection of its own and asks sway afresh (see SwayIpc), so any thread may
// call; none keeps state between calls.
#include "platform/linux/SwayIpc.h"
#include "windows/DesktopWindows.h"

class SwayTree;

class SwayWindows final : public DesktopWindows {
public:
    // Over socketPath ($SWAYSOCK when empty); each request waits at most timeout.
    explicit SwayWindows(const QString &socketPath = {}, std::chrono::milliseconds timeout = SwayIpc::defaultTimeout);

    // Whether sway answers on the socket.
    bool isAvailable() const override;
    // From the bottom to the top as SwayTree orders them; parked windows count as minimised.
    Snapshot snapshot() const override;
    // [con_id=N] move scratchpad.
    bool minimise(const WindowId &window) override;
    // [con_id=N] scratchpad show, floating disable, then the focus back where it was.
    bool restoreQuietly(const WindowId &window) override;
    // [con_id=N] focus, out of the scratchpad first when parked.
    bool activate(const WindowId &window) override;

    // The container id a window id names; none for text that names none.
    static std::optional<qint64> conId(const WindowId &window);
    static Snapshot snapshotOf(const SwayTree &tree);

private:
    QString m_socketPath;
    std::chrono::milliseconds m_timeout;
};
