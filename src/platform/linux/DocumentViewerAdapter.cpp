#include "platform/linux/DocumentViewerAdapter.h"

#include "windows/DocumentWindows.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace {
constexpr unsigned long pollMs = 100;
} // namespace

DocumentViewerAdapter::DocumentViewerAdapter(DesktopWindows *windows, QString opener, ProgramLauncher launcher)
    // The kind is never read for this role: nothing here is one of the known programs.
    : LinuxHostAdapter(windows,
                       HostProgram{HostProgram::Kind::fileManager,
                                   QStringLiteral("xdg-open"),
                                   QStringLiteral("The document viewer"),
                                   std::move(opener),
                                   {}},
                       std::move(launcher))
{
    // A viewer that puts the document into a window it already had never shows a new one; the
    // resume should not wait long for it.
    m_windowWait = std::chrono::milliseconds(10000);
}

QString DocumentViewerAdapter::defaultOpener()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

std::optional<Timestamp> DocumentViewerAdapter::processStart() const
{
    return hasDesktop() ? ProcessTable::bootTimestamp() : std::nullopt;
}

OpenedWindow DocumentViewerAdapter::open(const QStringList &arguments)
{
    const QString document = arguments.value(0);
    // Absolute, so a file named like an option never reaches the handler as one.
    if (!document.startsWith(u'/'))
        throw HostFailure::failed(QStringLiteral("The document has no absolute path."));
    if (!hasDesktop()) {
        launch({document});
        return std::nullopt;
    }
    const QList<WindowId> before = windowsNow();
    const qint64 launched = launch({document});

    DocumentWindows::Family family(launched);
    DocumentWindows::Processes processes;
    processes.parent = [](qint64 pid) -> std::optional<qint64> {
        const auto entry = ProcessTable::stat(pid);
        return entry ? std::optional<qint64>(entry->parent) : std::nullopt;
    };
    processes.holdsDocument = [document](qint64 pid) { return ProcessTable::holdsFile(pid, document); };

    QDeadlineTimer deadline(m_windowWait);
    do {
        QList<DocumentWindows::Process> table;
        for (const ProcessTable::Stat &entry : ProcessTable::stats())
            table.append({entry.pid, entry.parent});
        family.grow(table);
        QList<DocumentWindows::Window> now;
        for (const Window &window : m_windows->snapshot().windows) {
            if (!before.contains(window.id))
                now.append({window.id, window.pid});
        }
        if (const auto window = DocumentWindows::pick(before, now, family, processes))
            return WindowIdentity{*window, {}};
        QThread::msleep(pollMs);
    } while (!deadline.hasExpired());
    return std::nullopt;
}
