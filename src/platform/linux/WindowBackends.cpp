/*
 * Picks the window backend from the session's route name and the break key from its key route,
 * each a new object the caller owns; a route it does not know gives the backend that reaches no
 * windows, or no key. activateOwnWindow looks through the backend's window list for up to a second
 * until one of this process's windows with the given title shows up, then asks the backend to
 * bring it forward.
 */
#include "platform/linux/WindowBackends.h"

#include "platform/linux/KGlobalAccelKey.h"
#include "platform/linux/KWinWindows.h"
#include "platform/linux/PortalBreakKey.h"
#include "platform/linux/SwayBreakKey.h"
#include "platform/linux/SwayWindows.h"
#include "platform/linux/WlrToplevelWindows.h"
#include "platform/linux/X11HotKey.h"
#include "platform/linux/X11Windows.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

namespace WindowBackends {

std::unique_ptr<DesktopWindows> windowsFor(const DesktopSession &session, X11Desktop *x11)
{
    const QString &name = session.route.name;
    // The X11 route needs a live X connection; with none, no other name matches "x11" and the
    // session falls through to the unmanaged backend.
    if (name == QLatin1String("x11") && x11)
        return std::make_unique<X11Windows>(x11);
    if (name == QLatin1String("kwin"))
        return std::make_unique<KWinWindows>();
    if (name == QLatin1String("sway"))
        return std::make_unique<SwayWindows>();
    if (name == QLatin1String("wlroots foreign toplevel"))
        return std::make_unique<WlrToplevelWindows>();
    return std::make_unique<UnmanagedWindows>();
}

std::unique_ptr<GlobalHotKey> breakKeyFor(const DesktopSession &session)
{
    switch (session.breakKey) {
    case DesktopSession::KeyRoute::x11Grab:
        return std::make_unique<X11HotKey>();
    case DesktopSession::KeyRoute::kglobalaccel:
        return std::make_unique<KGlobalAccelKey>();
    case DesktopSession::KeyRoute::swayBinding:
        return std::make_unique<SwayBreakKey>();
    case DesktopSession::KeyRoute::portal:
        return std::make_unique<PortalBreakKey>();
    case DesktopSession::KeyRoute::none:
        break;
    }
    // Reached for KeyRoute::none, and for any value the switch does not list.
    return nullptr;
}

bool activateOwnWindow(DesktopWindows &windows, const QString &title)
{
    const qint64 pid = QCoreApplication::applicationPid();
    // A route that tells no pids (foreign toplevel) still tells the app id Qt gives our windows.
    const QString appId = QGuiApplication::desktopFileName();
    const auto ours = [&](const DesktopWindows::Window &window) {
        // A window that reports a pid is matched on the pid alone; the app id counts only when
        // there is no pid, and an empty app id matches nothing.
        return window.pid ? *window.pid == pid : !appId.isEmpty() && window.windowClass.className == appId;
    };
    // A window just shown reaches the compositor's list a moment later.
    QDeadlineTimer deadline(std::chrono::milliseconds(1000));
    // A do-while, so the list is read at least once. Looks every 50 ms until a second has passed,
    // about twenty looks. The first match returns whatever activate answers, with no retry if that
    // fails.
    do {
        for (const DesktopWindows::Window &window : windows.snapshot().windows) {
            if (ours(window) && window.title == title)
                return windows.activate(window.id);
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

} // namespace WindowBackends
