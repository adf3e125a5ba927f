#pragma once
// What kind of desktop session Corvane runs in, which desktop or window manager it is, and the
// route by which Corvane controls other programs' windows there (today: X11 through EWMH).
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
        static Variables live();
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

    static Type typeOf(const Variables &variables);
    // windowManager: what the display answered; not consulted outside an X11 session.
    static DesktopSession from(const Variables &variables, const WindowManager &windowManager);
    // This process's session, asking the X display when there is one: over the application's own
    // connection when it has one, else over one opened for the question.
    static DesktopSession live();

    static QString typeName(Type type);
    // "x11 (Openbox)", "wayland (KDE)", "none".
    QString describe() const;
};
