#include "platform/linux/DesktopSession.h"

#include "platform/linux/PortalBreakKey.h"
#include "platform/linux/WlrToplevelWindows.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>

namespace {

// The screen number a display name gives (":0.1" → 1), 0 when it gives none.
int screenOf(const QByteArray &display)
{
    char *host = nullptr;
    int number = 0;
    int screen = 0;
    const bool parsed = xcb_parse_display(display.constData(), &host, &number, &screen) != 0;
    std::free(host);
    return parsed ? screen : 0;
}

} // namespace

DesktopSession::Variables DesktopSession::Variables::live()
{
    return {qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY"),
            qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
            qEnvironmentVariable("SWAYSOCK")};
}

DesktopSession::Services DesktopSession::Services::probe(bool swaySession)
{
    Services services;
    if (const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface()) {
        services.kwin = bus->isServiceRegistered(QStringLiteral("org.kde.KWin")).value();
        services.kglobalaccel = bus->isServiceRegistered(QStringLiteral("org.kde.kglobalaccel")).value();
        // Asking may start the portal: not done where Plasma's own service or sway takes the key.
        if (!services.kglobalaccel && !swaySession)
            services.portalShortcuts =
                PortalBreakKey::offeredVersion(QDBusConnection::sessionBus(), std::chrono::seconds(2)).has_value();
    }
    // Only a fallback: the routes before it need no connection to the compositor.
    if (!services.kwin && !swaySession)
        services.foreignToplevel = WlrToplevelWindows::offeredBy({}, std::chrono::milliseconds(1000));
    return services;
}

DesktopSession::WindowManager DesktopSession::WindowManager::probe(const QByteArray &display)
{
    if (display.isEmpty())
        return {};
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screen);
    const WindowManager answer = ask(connection, screen);
    xcb_disconnect(connection);
    return answer;
}

DesktopSession::WindowManager DesktopSession::WindowManager::ask(xcb_connection_t *connection, int screen)
{
    WindowManager answer;
    if (!connection || xcb_connection_has_error(connection))
        return answer;
    answer.displayOpened = true;
    xcb_ewmh_connection_t ewmh{};
    xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(connection, &ewmh);
    if (!xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr))
        return answer;
    if (screen >= 0 && screen < ewmh.nb_screens) {
        const xcb_window_t root = ewmh.screens[screen]->root;
        xcb_window_t check = XCB_NONE;
        xcb_window_t echoed = XCB_NONE;
        // The check window names itself too; a stale property left by a window manager that
        // has gone points at a window that no longer does.
        if (xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, root), &check,
                                                   nullptr) &&
            xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, check), &echoed,
                                                   nullptr) &&
            echoed == check) {
            answer.ewmh = true;
            xcb_ewmh_get_utf8_strings_reply_t name{};
            if (xcb_ewmh_get_wm_name_reply(&ewmh, xcb_ewmh_get_wm_name(&ewmh, check), &name, nullptr)) {
                qsizetype length = name.strings_len;
                while (length > 0 && name.strings[length - 1] == '\0')
                    --length;
                answer.name = QString::fromUtf8(name.strings, length);
                xcb_ewmh_get_utf8_strings_reply_wipe(&name);
            }
        }
    }
    xcb_ewmh_connection_wipe(&ewmh);
    return answer;
}

DesktopSession::Type DesktopSession::typeOf(const Variables &variables)
{
    const QString declared = variables.sessionType.trimmed().toLower();
    if (declared == QLatin1String("wayland"))
        return Type::wayland;
    if (declared == QLatin1String("x11"))
        return Type::x11;
    // Not declared, or "tty" under a program started by hand: the displays tell.
    if (!variables.waylandDisplay.isEmpty())
        return Type::wayland;
    if (!variables.display.isEmpty())
        return Type::x11;
    return Type::none;
}

DesktopSession DesktopSession::from(const Variables &variables, const WindowManager &windowManager,
                                    const Services &services)
{
    using Ability = WindowControlRoute::Ability;
    const QList<Ability> everything{Ability::list, Ability::park, Ability::restore, Ability::focus};

    DesktopSession session;
    session.type = typeOf(variables);
    session.desktop = variables.currentDesktop;
    const bool displayAnswered = !variables.display.isEmpty() && windowManager.displayOpened;
    if (session.type == Type::x11 && session.desktop.isEmpty() && displayAnswered && windowManager.ewmh)
        session.desktop = windowManager.name;

    if (session.type == Type::wayland) {
        // The first route the session offers wins; an X11 display here is Xwayland, which shows
        // only the programs running under it.
        if (services.kwin)
            session.route = {QStringLiteral("kwin"), everything, {}};
        else if (!variables.swaySocket.isEmpty())
            session.route = {QStringLiteral("sway"), everything, {}};
        // Whether the compositor honours minimising is not told up front: a refused park says so.
        else if (services.foreignToplevel)
            session.route = {QStringLiteral("wlroots foreign toplevel"), everything, {}};
        else
            session.route = WindowControlRoute::unmanaged(
                QStringLiteral("a Wayland session: windows opened by Corvane are not parked or restored"));
        if (services.kglobalaccel)
            session.breakKey = KeyRoute::kglobalaccel;
        else if (!variables.swaySocket.isEmpty())
            session.breakKey = KeyRoute::swayBinding;
        else if (services.portalShortcuts)
            session.breakKey = KeyRoute::portal;
    } else if (!displayAnswered) {
        session.route = WindowControlRoute::unmanaged(QStringLiteral("no X display"));
    } else {
        // A key grab needs the display only, not a window manager.
        session.breakKey = KeyRoute::x11Grab;
        if (!windowManager.ewmh)
            session.route = WindowControlRoute::unmanaged(QStringLiteral("the window manager does not support EWMH"));
        else
            session.route = {QStringLiteral("x11"), everything, {}};
    }
    return session;
}

DesktopSession DesktopSession::from(const Variables &variables, const WindowManager &windowManager)
{
    return from(variables, windowManager, Services());
}

DesktopSession DesktopSession::live()
{
    const Variables variables = Variables::live();
    WindowManager windowManager;
    if (typeOf(variables) == Type::x11) {
        // A program without a GUI (a command-line answer, a test) has a plain QCoreApplication.
        const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        const auto *x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        // Qt's connection is to the display the application shows its windows on, and xcb lets
        // a thread ask over it while Qt reads its events: no connection of our own is needed.
        if (x11 && x11->connection())
            windowManager = WindowManager::ask(x11->connection(), screenOf(variables.display.toLocal8Bit()));
        else
            windowManager = WindowManager::probe(variables.display.toLocal8Bit());
    }
    const Services services =
        typeOf(variables) == Type::wayland ? Services::probe(!variables.swaySocket.isEmpty()) : Services{};
    return from(variables, windowManager, services);
}

QString DesktopSession::typeName(Type type)
{
    switch (type) {
    case Type::x11:
        return QStringLiteral("x11");
    case Type::wayland:
        return QStringLiteral("wayland");
    case Type::none:
        break;
    }
    return QStringLiteral("none");
}

QString DesktopSession::keyRouteName(KeyRoute route)
{
    switch (route) {
    case KeyRoute::x11Grab:
        return QStringLiteral("x11 grab");
    case KeyRoute::kglobalaccel:
        return QStringLiteral("kglobalaccel");
    case KeyRoute::swayBinding:
        return QStringLiteral("sway binding");
    case KeyRoute::portal:
        return QStringLiteral("portal");
    case KeyRoute::none:
        break;
    }
    return {};
}

QString DesktopSession::describe() const
{
    if (type == Type::none || desktop.isEmpty())
        return typeName(type);
    return QStringLiteral("%1 (%2)").arg(typeName(type), desktop);
}
