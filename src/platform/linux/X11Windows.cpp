/*
 * Adapts an X11Desktop, borrowed or owned, to DesktopWindows, turning X11 ids into decimal strings
 * and back. snapshot() orders the managed client list by a stacking list from an X11WindowFacts
 * made on first use, then reads each window's facts. The actions parse the id and forward to
 * X11Desktop.
 */
#include "platform/linux/X11Windows.h"

#include "platform/linux/X11WindowFacts.h"

X11Windows::X11Windows(X11Desktop *desktop) : m_desktop(desktop) {}

// m_ownDesktop is declared before m_desktop, so it exists by the time m_desktop takes its pointer.
X11Windows::X11Windows(const QByteArray &display)
    : m_ownDesktop(std::make_unique<X11Desktop>(display)), m_desktop(m_ownDesktop.get())
{
}

X11Windows::~X11Windows() = default;

// For example, "abc" gives none, "0" gives none because 0 names no window, and "4194305" gives
// that id. toUInt fails for negative text and for values past 32 bits.
std::optional<X11Desktop::WindowId> X11Windows::x11Id(const WindowId &window)
{
    bool ok = false;
    const uint id = window.toUInt(&ok);
    return ok && id != 0 ? std::optional<X11Desktop::WindowId>(id) : std::nullopt;
}

const X11WindowFacts &X11Windows::facts() const
{
    // call_once makes the object once even when several const callers arrive together.
    std::call_once(m_factsMade, [this] { m_facts = std::make_unique<X11WindowFacts>(); });
    return *m_facts;
}

DesktopWindows::Snapshot X11Windows::snapshot() const
{
    Snapshot answer;
    if (!isAvailable())
        return answer;
    QList<WindowId> clients;
    for (const X11Desktop::WindowId window : m_desktop->clientList())
        clients.append(idOf(window));
    QList<WindowId> stacking;
    for (const X11WindowFacts::WindowId window : facts().stacking())
        stacking.append(idOf(window));
    const QList<WindowId> order = inStackingOrder(clients, stacking);
    answer.windows.reserve(order.size());
    for (const WindowId &listed : order) {
        // The ids came from idOf(), so parsing them back succeeds.
        const X11Desktop::WindowId id = listed.toUInt();
        Window window;
        window.id = listed;
        if (const auto pid = m_desktop->pid(id))
            window.pid = *pid;
        if (const auto found = m_desktop->windowClass(id))
            window.windowClass = {found->instance, found->className};
        window.title = m_desktop->title(id);
        window.minimised = m_desktop->isHidden(id);
        if (const auto path = facts().stringProperty(id, "_GTK_WINDOW_OBJECT_PATH", 1024))
            window.applicationObjectPath = QString::fromUtf8(*path);
        answer.windows.append(std::move(window));
    }
    // The active window is reported only if it is among the managed clients.
    if (const auto active = m_desktop->activeWindow(); active && clients.contains(idOf(*active)))
        answer.active = idOf(*active);
    return answer;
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
    // The raise is not checked; the answer is whether activation took.
    m_desktop->raise(*id);
    return m_desktop->activate(*id);
}
