/*
 * Implements the backend-independent parts of the window port: lookups and front-first ordering
 * over a snapshot, merging a listing with a stacking, turning a requested change into minimise,
 * restore or activate, and polling for a new window. All of it goes through snapshot() and the
 * three virtual operations, so a backend supplies only those.
 */
#include "windows/DesktopWindows.h"

#include <QDeadlineTimer>
#include <QThread>

// A linear search; the pointer returned points into windows and is valid only while this snapshot
// lives.
const DesktopWindows::Window *DesktopWindows::Snapshot::find(const WindowId &id) const
{
    for (const Window &window : windows) {
        if (window.id == id)
            return &window;
    }
    return nullptr;
}

QList<DesktopWindows::WindowId> DesktopWindows::Snapshot::ids() const
{
    QList<WindowId> result;
    result.reserve(windows.size());
    for (const Window &window : windows)
        result.append(window.id);
    return result;
}

// With windows [A, B minimised, C] bottom first and A active, the result is A, C, B.
QList<DesktopWindows::Window> DesktopWindows::Snapshot::frontFirst() const
{
    QList<Window> order;
    // An active id that is not among the windows gives no front window, and ordering starts from
    // the top of the stack.
    const Window *front = active ? find(*active) : nullptr;
    if (front)
        order.append(*front);
    QList<Window> minimised;
    // Walks in reverse because windows is stored bottom first.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (&*it == front)
            continue;
        (it->minimised ? minimised : order).append(*it);
    }
    return order + minimised;
}

// With listed [a, b, c] and stacking [c, x, a], the result is b, c, a. b is unstacked and goes
// first (bottom), x is no longer listed and is dropped, and c is left out because the stacking
// does not have it.
QList<DesktopWindows::WindowId> DesktopWindows::inStackingOrder(const QList<WindowId> &listed,
                                                                const QList<WindowId> &stacking)
{
    QList<WindowId> order;
    order.reserve(listed.size());
    for (const WindowId &window : listed) {
        if (!stacking.contains(window))
            order.append(window);
    }
    for (const WindowId &window : stacking) {
        if (listed.contains(window) && !order.contains(window))
            order.append(window);
    }
    return order;
}

SessionWindows::Change DesktopWindows::apply(const Window &window, WindowChange change)
{
    using SessionWindows::Change;
    switch (change) {
    case WindowChange::inspect:
        return Change::untouched;
    case WindowChange::park:
        // Minimising a minimised window again would count as a change the user never sees.
        if (window.minimised)
            return Change::untouched;
        if (!minimise(window.id))
            throw HostFailure::failed(QStringLiteral("The window manager did not minimise the window."));
        return Change::changed;
    case WindowChange::restoreQuietly:
        if (!restoreQuietly(window.id))
            throw HostFailure::failed(QStringLiteral("The window manager did not restore the window."));
        return Change::changed;
    case WindowChange::focus:
        if (!activate(window.id))
            throw HostFailure::failed(QStringLiteral("The window manager did not bring the window to the front."));
        return Change::changed;
    }
    // Reached only when change holds a value outside the enumerators handled above.
    throw HostFailure::failed(QStringLiteral("Unknown window operation."));
}

std::optional<DesktopWindows::Window> DesktopWindows::awaitNew(const QList<WindowId> &before, const WindowTest &owns,
                                                               std::chrono::milliseconds wait,
                                                               const WindowTest &prefer) const
{
    QDeadlineTimer deadline(wait);
    QList<Window> fresh;
    // A do-while makes at least one look even with a zero wait.
    do {
        fresh.clear();
        for (const Window &window : snapshot().windows) {
            if (!before.contains(window.id) && owns(window))
                fresh.append(window);
        }
        // Without prefer, the first fresh window is taken at once.
        if (!fresh.isEmpty() && !prefer)
            return fresh.first();
        for (const Window &window : std::as_const(fresh)) {
            if (prefer(window))
                return window;
        }
        // Checked before sleeping so the last look is not followed by a pointless pause past the
        // deadline.
        if (deadline.hasExpired())
            break;
        QThread::msleep(static_cast<unsigned long>(pollInterval.count()));
    } while (!deadline.hasExpired());
    // None was the preferred one: a new window of the program is still a better answer than none.
    return fresh.isEmpty() ? std::nullopt : std::optional<Window>(fresh.first());
}
