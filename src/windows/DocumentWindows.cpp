#include "windows/DocumentWindows.h"

namespace DocumentWindows {

namespace {
// Deep enough for a launcher, a shell and a wrapper; a cycle in a table read while processes come
// and go cannot keep the walk going.
constexpr int ancestorsLookedAt = 32;

bool descendsFromFamily(qint64 pid, const Family &family, const Processes &processes)
{
    qint64 current = pid;
    for (int step = 0; step < ancestorsLookedAt && current > 1; ++step) {
        if (family.contains(current))
            return true;
        const std::optional<qint64> parent = processes.parent ? processes.parent(current) : std::nullopt;
        if (!parent)
            return false;
        current = *parent;
    }
    return false;
}
} // namespace

void Family::grow(const QList<Process> &table)
{
    // The table comes in pid order, which is not the order processes were made in once pids wrap.
    bool added = true;
    while (added) {
        added = false;
        for (const Process &process : table) {
            if (process.pid > 1 && !m_members.contains(process.pid) && m_members.contains(process.parent)) {
                m_members.insert(process.pid);
                added = true;
            }
        }
    }
}

std::optional<WindowId> pick(const QList<WindowId> &before, const QList<Window> &now, const Family &family,
                             const Processes &processes)
{
    QList<Window> fresh;
    for (const Window &window : now) {
        if (!before.contains(window.id) && window.owner && *window.owner > 0)
            fresh.append(window);
    }
    for (const Window &window : std::as_const(fresh)) {
        if (descendsFromFamily(*window.owner, family, processes))
            return window.id;
    }
    // A viewer that already ran may have been handed the document and opened the window itself.
    for (const Window &window : std::as_const(fresh)) {
        if (processes.holdsDocument && processes.holdsDocument(*window.owner))
            return window.id;
    }
    return std::nullopt;
}

} // namespace DocumentWindows
