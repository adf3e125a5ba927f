#pragma once
// Other programs' top-level windows as the session's window system shows them. This is the
// desktop's half of window control, the part each session type implements its own way (X11
// through EWMH; on Wayland every desktop has its own route); the host adapters keep the
// per-program half: opening a target, telling which windows are the program's, reading a
// window's folder or tabs. The adapters reach windows through this port only.
//
// A backend answers everything about the windows in one snapshot, because on Wayland each
// question is a round trip to the compositor (a script run in KWin, an IPC request to sway).
#include "windows/HostAdapter.h"

#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class DesktopWindows {
public:
    // A window as the window system names it: an X11 id in decimal, KWin's internalId, sway's
    // con_id. Never empty for a real window. Stored in ManagedWindow as given.
    using WindowId = QString;

    // What a window says about the program behind it. X11: WM_CLASS; KWin: resourceName and
    // resourceClass; a Wayland app id fills both.
    struct WindowClass {
        QString instance;  // "chromium (/path/to/profile)", "Navigator", "org.xfce.thunar"
        QString className; // "Chromium", "firefox-esr"

        friend bool operator==(const WindowClass &, const WindowClass &) = default;
    };

    struct Window {
        WindowId id = {};
        std::optional<qint64> pid = {}; // the process that shows it; none when the system does not say
        WindowClass windowClass = {};
        QString title = {};
        bool minimised = false; // parked: iconified, or in sway's scratchpad
        bool xwayland = false;  // an X11 program on a Wayland desktop
        // The D-Bus object a GTK program names the window by ("/org/gnome/Nautilus/window/1");
        // "" when the window names none or the window system does not pass it on.
        QString applicationObjectPath = {};

        friend bool operator==(const Window &, const Window &) = default;
    };

    // Every managed top-level window in one answer.
    struct Snapshot {
        // From the bottom of the stack to the top; where the window system does not tell the
        // stacking, in the order the windows were first shown (the newest on top).
        QList<Window> windows;
        std::optional<WindowId> active; // the window the user works in, if told

        const Window *find(const WindowId &id) const;
        bool contains(const WindowId &id) const { return find(id) != nullptr; }
        QList<WindowId> ids() const;
        // The windows in the order they count as "in front": the active one, then the shown
        // ones from the top of the stack down, then the minimised ones the same way.
        QList<Window> frontFirst() const;
    };

    using WindowTest = std::function<bool(const Window &)>;

    // listed in the order of stacking (bottom first), for a window system that tells the two
    // apart: a listed window the stacking leaves out (not stacked yet) goes to the bottom, a
    // stacked one no longer listed (closed in between) is left out. Without a stacking, listed.
    static QList<WindowId> inStackingOrder(const QList<WindowId> &listed, const QList<WindowId> &stacking);

    // How often awaitNew() looks again.
    static constexpr std::chrono::milliseconds pollInterval{100};

    virtual ~DesktopWindows() = default;

    // Whether windows can be listed and moved in this session at all.
    virtual bool isAvailable() const = 0;
    // One question to the window system. Empty when it cannot be asked or does not answer; a
    // backend that waits on the window system does so for a bounded time. Any thread.
    virtual Snapshot snapshot() const = 0;

    // Each asks the window system and answers whether the window ended up as asked (false too
    // when it refused, timed out or the window is gone).
    virtual bool minimise(const WindowId &window) = 0;
    // Back from minimised (parked) without taking the focus from the window that has it.
    virtual bool restoreQuietly(const WindowId &window) = 0;
    // Shows, raises and focuses the window.
    virtual bool activate(const WindowId &window) = 0;

    // Applies change to a window the caller has found to be the one it recorded: untouched when it
    // is already as asked (or only inspected), changed when it was set. A window system that does
    // not do as asked makes it throw HostFailure.
    SessionWindows::Change apply(const Window &window, WindowChange change);

    // The first window not in before that owns accepts, looking again until wait has passed;
    // prefer, when given, picks among several that appeared together, and a new window nothing
    // preferred is still taken at the end. Windows owns rejects never count, however early they
    // appear. Blocks the calling thread.
    std::optional<Window> awaitNew(const QList<WindowId> &before, const WindowTest &owns,
                                   std::chrono::milliseconds wait, const WindowTest &prefer = {}) const;
};
