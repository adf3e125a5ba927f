/*
 * Puts sway behind DesktopWindows. Each operation opens its own SwayIpc, reads the tree, names its
 * window by a [con_id=N] criterion in one command, then reads the tree again and judges success by
 * what it shows rather than by the command's reply. Any SwayIpcError is logged and ends as false
 * or an empty snapshot.
 */
#include "platform/linux/SwayWindows.h"

#include "platform/linux/PlatformLogging.h"
#include "platform/linux/SwayTree.h"

#include <QJsonObject>

namespace {

// The trailing space lets the command follow directly: 42 gives "[con_id=42] move scratchpad".
QString criteria(qint64 conId)
{
    return QStringLiteral("[con_id=%1] ").arg(conId);
}

} // namespace

// $SWAYSOCK is read once here; a later change to the environment does not reach this object.
SwayWindows::SwayWindows(const QString &socketPath, std::chrono::milliseconds timeout)
    : m_socketPath(socketPath.isEmpty() ? SwayIpc::sessionSocket() : socketPath), m_timeout(timeout)
{
}

bool SwayWindows::isAvailable() const
{
    if (m_socketPath.isEmpty())
        return false;
    try {
        // A socket left by a sway that hangs still accepts; only an answer tells it is alive.
        SwayIpc ipc(m_socketPath, m_timeout);
        // A reply without a numeric "major" counts as no sway, like a failed connect.
        return ipc.requestJson(SwayIpc::Message::getVersion).object().value(QLatin1String("major")).isDouble();
    } catch (const SwayIpcError &error) {
        qCInfo(lcPlatform) << "sway does not answer:" << error.description();
        return false;
    }
}

// Reading the number back must give the same text, which refuses forms such as "007" that parse as
// 7; zero and negatives name no container.
std::optional<qint64> SwayWindows::conId(const WindowId &window)
{
    bool ok = false;
    const qint64 id = window.toLongLong(&ok);
    if (!ok || id <= 0 || window != QString::number(id))
        return std::nullopt;
    return id;
}

// Keeps SwayTree's order; active becomes the last focused window met, and stays empty when none is
// focused.
DesktopWindows::Snapshot SwayWindows::snapshotOf(const SwayTree &tree)
{
    Snapshot snapshot;
    for (const SwayTree::Window &found : tree.windows()) {
        Window window;
        window.id = QString::number(found.conId);
        window.pid = found.pid;
        // An X11 program has no app id; a Wayland program's app id answers for both class fields.
        window.windowClass =
            found.xwayland ? WindowClass{found.xInstance, found.xClass} : WindowClass{found.appId, found.appId};
        window.title = found.title;
        window.minimised = found.parked;
        window.xwayland = found.xwayland;
        snapshot.windows.append(window);
        if (found.focused)
            snapshot.active = window.id;
    }
    return snapshot;
}

DesktopWindows::Snapshot SwayWindows::snapshot() const
{
    try {
        SwayIpc ipc(m_socketPath, m_timeout);
        return snapshotOf(SwayTree(ipc.tree()));
    } catch (const SwayIpcError &error) {
        qCInfo(lcPlatform) << "sway did not list its windows:" << error.description();
        return {};
    }
}

bool SwayWindows::minimise(const WindowId &window)
{
    const std::optional<qint64> id = conId(window);
    if (!id)
        return false;
    try {
        SwayIpc ipc(m_socketPath, m_timeout);
        const SwayTree before(ipc.tree());
        const SwayTree::Window *found = before.find(*id);
        if (!found)
            return false;
        // Already parked counts as done without sending a command.
        if (found->parked)
            return true;
        ipc.runCommand(criteria(*id) + QStringLiteral("move scratchpad"));
        const SwayTree after(ipc.tree());
        found = after.find(*id);
        return found && found->parked;
    } catch (const SwayIpcError &error) {
        qCInfo(lcPlatform) << "sway did not park window" << window << error.description();
        return false;
    }
}

bool SwayWindows::restoreQuietly(const WindowId &window)
{
    const std::optional<qint64> id = conId(window);
    if (!id)
        return false;
    try {
        SwayIpc ipc(m_socketPath, m_timeout);
        const SwayTree before(ipc.tree());
        const SwayTree::Window *found = before.find(*id);
        if (!found)
            return false;
        // "scratchpad show" on a window that is shown would hide it again.
        if (!found->parked)
            return true;
        QString command = criteria(*id) + QStringLiteral("scratchpad show, floating disable");
        const SwayTree::Window *focused = before.focused();
        // When nothing had the focus, such as an empty workspace, no focus command is added and
        // the restored window keeps the focus sway gives it.
        const std::optional<qint64> keepFocus = focused ? std::optional(focused->conId) : std::nullopt;
        if (keepFocus)
            command += QStringLiteral("; ") + criteria(*keepFocus) + QStringLiteral("focus");
        // Restoring 42 while 7 has the focus sends "[con_id=42] scratchpad show, floating disable;
        // [con_id=7] focus": commas share the first criteria, and the semicolon starts a command
        // with its own.
        ipc.runCommand(command);
        const SwayTree after(ipc.tree());
        found = after.find(*id);
        if (!found || found->parked)
            return false;
        // A focus that did not go back is only logged; the window is shown, so the restore still
        // counts.
        if (keepFocus && !(after.focused() && after.focused()->conId == *keepFocus))
            qCInfo(lcPlatform) << "sway kept the focus on restored window" << window;
        return true;
    } catch (const SwayIpcError &error) {
        qCInfo(lcPlatform) << "sway did not restore window" << window << error.description();
        return false;
    }
}

bool SwayWindows::activate(const WindowId &window)
{
    const std::optional<qint64> id = conId(window);
    if (!id)
        return false;
    try {
        SwayIpc ipc(m_socketPath, m_timeout);
        const SwayTree before(ipc.tree());
        const SwayTree::Window *found = before.find(*id);
        if (!found)
            return false;
        // A parked window is brought out of the scratchpad and back into the tiling before being
        // focused.
        ipc.runCommand(criteria(*id) + (found->parked ? QStringLiteral("scratchpad show, floating disable, focus")
                                                      : QStringLiteral("focus")));
        const SwayTree after(ipc.tree());
        const SwayTree::Window *focused = after.focused();
        return focused && focused->conId == *id;
    } catch (const SwayIpcError &error) {
        qCInfo(lcPlatform) << "sway did not focus window" << window << error.description();
        return false;
    }
}
