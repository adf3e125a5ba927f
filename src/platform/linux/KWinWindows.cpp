/*
 * Implements the desktop-windows port for KWin by running the generated scripts through one
 * KWinScriptRunner and mapping what they report. snapshot lists the windows. The three actions
 * share act, which runs a script and parses the window's state afterwards. Each action reports
 * success only when that state shows its change took effect.
 */
#include "platform/linux/KWinWindows.h"

KWinWindows::KWinWindows(QDBusConnection bus, std::chrono::milliseconds answerWait)
    : m_runner(std::move(bus), answerWait)
{
}

DesktopWindows::Window KWinWindows::fromScript(const KWinScript::Window &window)
{
    // An X11 program's WM_CLASS comes as resourceName and resourceClass; a Wayland program has only
    // its app id (resourceClass; resourceName is then the executable's name).
    const QString instance = window.xwayland ? window.resourceName : window.resourceClass;
    // For a Wayland window both parts come from the app id; for example, app id org.example.Editor
    // gives that same string as instance and class.
    return {window.id,        window.pid,      {instance, window.resourceClass}, window.caption,
            window.minimised, window.xwayland, window.applicationObjectPath};
}

DesktopWindows::Snapshot KWinWindows::snapshot() const
{
    // A plain function pointer serves as the Generator, because listWindows needs only the
    // callback.
    const auto answer = m_runner.run(&KWinScript::listWindows);
    const auto listing = answer ? KWinScript::parseListing(*answer) : std::nullopt;
    if (!listing)
        return {};
    Snapshot snapshot;
    for (const KWinScript::Window &window : listing->windows)
        snapshot.windows.append(fromScript(window));
    snapshot.active = listing->active;
    return snapshot;
}

std::optional<KWinScript::WindowState> KWinWindows::act(const KWinScriptRunner::Generator &generate)
{
    const auto answer = m_runner.run(generate);
    return answer ? KWinScript::parseWindowState(*answer) : std::nullopt;
}

bool KWinWindows::minimise(const WindowId &window)
{
    const auto state =
        act([&](const KWinScript::Callback &callback) { return KWinScript::setMinimised(callback, window, true); });
    // A missing window, no answer, or a state that is still unminimised all give false.
    return state && state->minimised;
}

bool KWinWindows::restoreQuietly(const WindowId &window)
{
    const auto state =
        act([&](const KWinScript::Callback &callback) { return KWinScript::setMinimised(callback, window, false); });
    return state && !state->minimised;
}

bool KWinWindows::activate(const WindowId &window)
{
    const auto state =
        act([&](const KWinScript::Callback &callback) { return KWinScript::activate(callback, window); });
    // An X11 window that does not get the focus within the wait sends no answer, so this returns
    // false.
    return state && !state->minimised && state->active;
}
