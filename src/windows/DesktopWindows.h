#pragma once
// Other programs' top-level windows as the session's window system shows them. This is the
// desktop's half of window control, the part each session type implements its own way (X11
// through EWMH; on Wayland every desktop has its own route); the host adapters keep the
// per-program half: opening a target, telling which windows are the program's, reading a
// window's folder or tabs.
#include "windows/HostAdapter.h"

#include <QList>
#include <QString>
#include <optional>

class DesktopWindows {
public:
    // A window as the window system names it, in the form a ManagedWindow keeps it (an X11 id in
    // decimal). Never empty for a real window.
    using WindowId = QString;

    virtual ~DesktopWindows() = default;

    // Whether windows can be listed and moved in this session at all.
    virtual bool isAvailable() const = 0;
    // Every managed top-level window, in the order they were first shown.
    virtual QList<WindowId> list() const = 0;
    // The window the user works in, if the window system tells.
    virtual std::optional<WindowId> activeWindow() const = 0;
    virtual bool isMinimised(const WindowId &window) const = 0;

    // Each asks the window system and answers whether the window ended up as asked.
    virtual bool minimise(const WindowId &window) = 0;
    // Back from minimised without taking the focus from the window that has it.
    virtual bool restoreQuietly(const WindowId &window) = 0;
    // Shows, raises and focuses the window.
    virtual bool activate(const WindowId &window) = 0;

    // Applies change to a window the caller has found to be the one it recorded: untouched when it
    // is already as asked (or only inspected), changed when it was set. A window system that does
    // not do as asked makes it throw HostFailure.
    SessionWindows::Change apply(const WindowId &window, WindowChange change);
};
