#include "windows/DesktopWindows.h"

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
