#pragma once
// What kind of desktop session Corvane runs in, which desktop or window manager it is, the route
// by which Corvane controls other programs' windows there (X11 through EWMH; on Wayland KWin's
// scripting, sway's IPC or a wlroots compositor's foreign-toplevel protocol) and how it binds the
// break key.
#include "windows/WindowControlRoute.h"

#include <QByteArray>
#include <QString>

struct xcb_connection_t;

struct DesktopSession {
    enum class Type { none, x11, wayland };

    // The session's variables, as the process got them.
    struct Variables {
        QString sessionType;    // XDG_SESSION_TYPE
        QString waylandDisplay; // WAYLAND_DISPLAY
        QString display;        // DISPLAY
        QString currentDesktop; // XDG_CURRENT_DESKTOP
        QString swaySocket = {}; // SWAYSOCK
        static Variables live();
    };

    // The desktop's services on the session bus that a Wayland route goes through.
    struct Services {
        bool kwin = false;            // org.kde.KWin
        bool kglobalaccel = false;    // org.kde.kglobalaccel
        bool portalShortcuts = false; // the desktop portal offers org.freedesktop.portal.GlobalShortcuts
        // The compositor lists windows to task bars (zwlr_foreign_toplevel_manager_v1).
        bool foreignToplevel = false;
        // Asks the session bus, and the compositor when neither KWin nor sway is there.
        static Services probe(bool swaySession = false);
    };

    enum class KeyRoute {
        none,
        x11Grab,      // a passive grab on the X display
        kglobalaccel, // Plasma's shortcut service
        swayBinding,  // a bindsym through sway's IPC that runs `corvane break`
        portal,       // the desktop portal's global shortcuts
    };

    // What an X display says about its window manager.
    struct WindowManager {
        bool displayOpened = false;
        bool ewmh = false; // a window manager announces itself through _NET_SUPPORTING_WM_CHECK
        QString name;      // its _NET_WM_NAME, when it gives one
        // Opens display for a moment and asks.
        static WindowManager probe(const QByteArray &display);
        // Asks over a connection that is already open, to its screen number screen.
        static WindowManager ask(xcb_connection_t *connection, int screen);
    };

    Type type = Type::none;
    QString desktop; // the desktop's name as given, else the X11 window manager's; may be empty
    WindowControlRoute route = WindowControlRoute::unmanaged(QStringLiteral("no X display"));
    KeyRoute breakKey = KeyRoute::none;

    static Type typeOf(const Variables &variables);
    // windowManager: what the display answered; not consulted outside an X11 session. services:
    // what the session bus offers; consulted on Wayland only, where X11 would see only the
    // programs running under Xwayland.
    static DesktopSession from(const Variables &variables, const WindowManager &windowManager,
                               const Services &services);
    static DesktopSession from(const Variables &variables, const WindowManager &windowManager);
    // This process's session, asking the X display when there is one: over the application's own
    // connection when it has one, else over one opened for the question.
    static DesktopSession live();

    static QString typeName(Type type);
    // "x11 grab", "kglobalaccel", "sway binding", "portal"; "" for none.
    static QString keyRouteName(KeyRoute route);
    // "x11 (Openbox)", "wayland (KDE)", "none".
    QString describe() const;
};
