#pragma once
// Other programs' top-level windows as the session's window system shows them. This is the
// desktop's half of window control, the part each session type implements its own way (X11
// through EWMH; on Wayland every desktop has its own route); the host adapters keep the
// per-program half: opening a target, telling which windows are the program's, reading a
// window's folder or tabs. The adapters reach windows through this port only.
#include "windows/HostAdapter.h"

#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class DesktopWindows {
public:
    // A window as the window system names it, in the form a ManagedWindow keeps it (an X11 id in
    // decimal). Never empty for a real window.
    using WindowId = QString;
    using WindowTest = std::function<bool(const WindowId &)>;

    // What a window says about the program behind it (X11: WM_CLASS; Wayland: its app id).
    struct WindowClass {
        QString instance;  // "chromium (/path/to/profile)", "Navigator"
        QString className; // "Chromium", "firefox-esr"

        friend bool operator==(const WindowClass &, const WindowClass &) = default;
    };

    // How often awaitNew() looks again.
    static constexpr std::chrono::milliseconds pollInterval{100};

    virtual ~DesktopWindows() = default;

    // Whether windows can be listed and moved in this session at all.
    virtual bool isAvailable() const = 0;
    // Every managed top-level window, in the order they were first shown.
    virtual QList<WindowId> list() const = 0;
    // The windows from the bottom of the stack to the top; empty when the window system does not
    // tell, and then the order of list() stands for it, the newest on top.
    virtual QList<WindowId> stacking() const { return {}; }
    // The window the user works in, if the window system tells.
    virtual std::optional<WindowId> activeWindow() const = 0;
    virtual bool isMinimised(const WindowId &window) const = 0;

    // The process that says it shows the window; none when it does not say.
    virtual std::optional<qint64> pid(const WindowId &window) const = 0;
    virtual std::optional<WindowClass> windowClass(const WindowId &window) const = 0;
    // The window's title; "" when it has none.
    virtual QString title(const WindowId &window) const = 0;
    // The D-Bus object a GTK program names the window by ("/org/gnome/Nautilus/window/1"); ""
    // when the window names none or the window system does not pass it on.
    virtual QString applicationObjectPath(const WindowId &window) const
    {
        Q_UNUSED(window)
        return {};
    }

    // Each asks the window system and answers whether the window ended up as asked.
    virtual bool minimise(const WindowId &window) = 0;
    // Back from minimised without taking the focus from the window that has it.
    virtual bool restoreQuietly(const WindowId &window) = 0;
    // Shows, raises and focuses the window.
    virtual bool activate(const WindowId &window) = 0;

    bool exists(const WindowId &window) const { return list().contains(window); }

    // Applies change to a window the caller has found to be the one it recorded: untouched when it
    // is already as asked (or only inspected), changed when it was set. A window system that does
    // not do as asked makes it throw HostFailure.
    SessionWindows::Change apply(const WindowId &window, WindowChange change);

    // The listed windows in the order they count as "in front": the active window, then the shown
    // ones from the top of the stack down, then the minimised ones the same way.
    QList<WindowId> frontFirst() const;

    // The first listed window that is not in before and that owns accepts, looking again until
    // wait has passed; prefer, when given, picks among several that appeared together, and a new
    // window nothing preferred is still taken at the end. Windows owns rejects never count,
    // however early they appear. Blocks the calling thread.
    std::optional<WindowId> awaitNew(const QList<WindowId> &before, const WindowTest &owns,
                                     std::chrono::milliseconds wait, const WindowTest &prefer = {}) const;
};
