#include "windows/DesktopWindows.h"

#include <QDeadlineTimer>
#include <QThread>

SessionWindows::Change DesktopWindows::apply(const WindowId &window, WindowChange change)
{
    using SessionWindows::Change;
    switch (change) {
    case WindowChange::inspect:
        return Change::untouched;
    case WindowChange::park:
        // Minimising a minimised window again would count as a change the user never sees.
        if (isMinimised(window))
            return Change::untouched;
        if (!minimise(window))
            throw HostFailure::failed(QStringLiteral("The window manager did not minimise the window."));
        return Change::changed;
    case WindowChange::restoreQuietly:
        if (!restoreQuietly(window))
            throw HostFailure::failed(QStringLiteral("The window manager did not restore the window."));
        return Change::changed;
    case WindowChange::focus:
        if (!activate(window))
            throw HostFailure::failed(QStringLiteral("The window manager did not bring the window to the front."));
        return Change::changed;
    }
    throw HostFailure::failed(QStringLiteral("Unknown window operation."));
}

QList<DesktopWindows::WindowId> DesktopWindows::frontFirst() const
{
    const QList<WindowId> listed = list();
    QList<WindowId> stack = stacking();
    if (stack.isEmpty())
        stack = listed;
    QList<WindowId> order;
    if (const std::optional<WindowId> active = activeWindow(); active && listed.contains(*active))
        order.append(*active);
    QList<WindowId> minimised;
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (!listed.contains(*it) || order.contains(*it) || minimised.contains(*it))
            continue;
        if (isMinimised(*it))
            minimised.append(*it);
        else
            order.append(*it);
    }
    return order + minimised;
}

std::optional<DesktopWindows::WindowId> DesktopWindows::awaitNew(const QList<WindowId> &before, const WindowTest &owns,
                                                                 std::chrono::milliseconds wait,
                                                                 const WindowTest &prefer) const
{
    QDeadlineTimer deadline(wait);
    QList<WindowId> fresh;
    do {
        fresh.clear();
        for (const WindowId &window : list()) {
            if (!before.contains(window) && owns(window))
                fresh.append(window);
        }
        if (!fresh.isEmpty() && !prefer)
            return fresh.first();
        for (const WindowId &window : std::as_const(fresh)) {
            if (prefer(window))
                return window;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(static_cast<unsigned long>(pollInterval.count()));
    } while (!deadline.hasExpired());
    // None was the preferred one: a new window of the program is still a better answer than none.
    return fresh.isEmpty() ? std::nullopt : std::optional<WindowId>(fresh.first());
}
