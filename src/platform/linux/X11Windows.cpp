#include "platform/linux/X11Windows.h"

#include "platform/linux/X11WindowFacts.h"

X11Windows::X11Windows(X11Desktop *desktop) : m_desktop(desktop) {}

X11Windows::X11Windows(const QByteArray &display)
    : m_ownDesktop(std::make_unique<X11Desktop>(display)), m_desktop(m_ownDesktop.get())
{
}

X11Windows::~X11Windows() = default;

std::optional<X11Desktop::WindowId> X11Windows::x11Id(const WindowId &window)
{
    bool ok = false;
    const uint id = window.toUInt(&ok);
    return ok && id != 0 ? std::optional<X11Desktop::WindowId>(id) : std::nullopt;
}

const X11WindowFacts &X11Windows::facts() const
{
    std::call_once(m_factsMade, [this] { m_facts = std::make_unique<X11WindowFacts>(); });
    return *m_facts;
}

QList<DesktopWindows::WindowId> X11Windows::list() const
{
    QList<WindowId> windows;
    if (!isAvailable())
        return windows;
    for (const X11Desktop::WindowId window : m_desktop->clientList())
        windows.append(idOf(window));
    return windows;
}

QList<DesktopWindows::WindowId> X11Windows::stacking() const
{
    QList<WindowId> windows;
    if (!isAvailable())
        return windows;
    for (const X11WindowFacts::WindowId window : facts().stacking())
        windows.append(idOf(window));
    return windows;
}

std::optional<DesktopWindows::WindowId> X11Windows::activeWindow() const
{
    const auto active = isAvailable() ? m_desktop->activeWindow() : std::nullopt;
    return active ? std::optional<WindowId>(idOf(*active)) : std::nullopt;
}

bool X11Windows::isMinimised(const WindowId &window) const
{
    const auto id = x11Id(window);
    return isAvailable() && id && m_desktop->isHidden(*id);
}

std::optional<qint64> X11Windows::pid(const WindowId &window) const
{
    const auto id = x11Id(window);
    if (!isAvailable() || !id)
        return std::nullopt;
    const auto pid = m_desktop->pid(*id);
    return pid ? std::optional<qint64>(*pid) : std::nullopt;
}

std::optional<DesktopWindows::WindowClass> X11Windows::windowClass(const WindowId &window) const
{
    const auto id = x11Id(window);
    const auto found = isAvailable() && id ? m_desktop->windowClass(*id) : std::nullopt;
    return found ? std::optional<WindowClass>(WindowClass{found->instance, found->className}) : std::nullopt;
}

QString X11Windows::title(const WindowId &window) const
{
    const auto id = x11Id(window);
    return isAvailable() && id ? m_desktop->title(*id) : QString();
}

QString X11Windows::applicationObjectPath(const WindowId &window) const
{
    const auto id = x11Id(window);
    if (!isAvailable() || !id)
        return {};
    const auto path = facts().stringProperty(*id, "_GTK_WINDOW_OBJECT_PATH", 1024);
    return path ? QString::fromUtf8(*path) : QString();
}

bool X11Windows::minimise(const WindowId &window)
{
    const auto id = x11Id(window);
    return isAvailable() && id && m_desktop->iconify(*id);
}

bool X11Windows::restoreQuietly(const WindowId &window)
{
    const auto id = x11Id(window);
    return isAvailable() && id && m_desktop->restoreWithoutActivating(*id);
}

bool X11Windows::activate(const WindowId &window)
{
    const auto id = x11Id(window);
    if (!isAvailable() || !id)
        return false;
    m_desktop->raise(*id);
    return m_desktop->activate(*id);
}
