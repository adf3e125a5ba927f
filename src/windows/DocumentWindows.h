#pragma once
// Telling which new window shows a document that was just handed to the desktop. The program
// behind a document is whatever the desktop picks for its type, so its windows cannot be told
// by program the way a file manager's or a browser's are: they are told by process. The window
// must be new (not listed before the open), and its owner must be the process we started, one
// that process started, or a process that holds the document open.
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace DocumentWindows {

// As the window system names it (see DesktopWindows).
using WindowId = QString;

// A top-level window and the process that says it owns it, if any.
struct Window {
    WindowId id;
    std::optional<qint64> owner;

    friend bool operator==(const Window &, const Window &) = default;
};

// One line of the process table: a process and its parent now.
struct Process {
    qint64 pid = 0;
    qint64 parent = 0;
};

// The process we started and those it started, remembered as they are seen. A launcher that
// hands the document on and exits leaves its child to another parent, so a child seen once
// stays in the family after that.
class Family {
public:
    explicit Family(qint64 root) { m_members.insert(root); }
    // Adds every process of table whose parent is in the family, also across generations.
    void grow(const QList<Process> &table);
    bool contains(qint64 pid) const { return m_members.contains(pid); }

private:
    QSet<qint64> m_members;
};

// What the matching asks about live processes.
struct Processes {
    // The parent of a running process; none when it is gone.
    std::function<std::optional<qint64>(qint64 pid)> parent;
    // Whether the process has the document open or was started with it.
    std::function<bool(qint64 pid)> holdsDocument;
};

// The window among now that shows the document: never one listed in before; first one whose
// owner is in family or descends from a member, else the first whose owner holds the document.
// None when no new window qualifies (yet).
std::optional<WindowId> pick(const QList<WindowId> &before, const QList<Window> &now, const Family &family,
                             const Processes &processes);

} // namespace DocumentWindows
