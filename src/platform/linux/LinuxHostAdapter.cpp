#include "platform/linux/LinuxHostAdapter.h"

#include "base/Errors.h"

#include <QFileInfo>

namespace {

QString baseName(const QString &path)
{
    // exe of a program whose file was replaced by an upgrade reads "… (deleted)".
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(" (deleted)")))
        name.chop(10);
    return name;
}

} // namespace

LinuxHostAdapter::LinuxHostAdapter(DesktopWindows *windows, HostProgram program, ProgramLauncher launcher)
    : m_windows(windows), m_program(std::move(program)), m_launcher(std::move(launcher))
{
}

bool LinuxHostAdapter::isOurs(const ProcessTable::Process &process) const
{
    return m_program.processNames.contains(baseName(process.executable));
}

std::optional<ProcessTable::Process> LinuxHostAdapter::mainProcess() const
{
    return ProcessTable::oldest([this](const ProcessTable::Process &process) { return isOurs(process); });
}

std::optional<Timestamp> LinuxHostAdapter::processStart() const
{
    const auto process = mainProcess();
    return process ? ProcessTable::processStart(process->pid) : std::nullopt;
}

std::optional<WindowOwner> LinuxHostAdapter::windowOwner(const QString &window) const
{
    if (!hasDesktop() || window.isEmpty())
        return std::nullopt;
    const DesktopWindows::Snapshot windows = m_windows->snapshot();
    const Window *found = windows.find(window);
    if (!found || !found->pid || *found->pid <= 0)
        return std::nullopt;
    const auto info = ProcessTable::stat(*found->pid);
    if (!info)
        return std::nullopt;
    return WindowOwner{*found->pid, info->startTicks};
}

bool LinuxHostAdapter::ownsWindow(const Window &window) const
{
    if (window.pid) {
        if (const auto process = ProcessTable::process(*window.pid))
            return isOurs(*process);
    }
    // Without a pid (or one from another machine) the class or app id is all there is to go by.
    for (const QString &name : std::as_const(m_program.processNames) + QStringList{m_program.name}) {
        if (window.windowClass.instance.compare(name, Qt::CaseInsensitive) == 0 ||
            window.windowClass.className.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

qint64 LinuxHostAdapter::launch(const QStringList &arguments)
{
    // exec ends every argument at its first NUL: the program would get a shorter target or
    // command than the one saved.
    for (const QString &argument : arguments) {
        if (argument.contains(QChar(0)))
            throw FileError(QStringLiteral("%1 was not started: what it was to open contains a NUL character.")
                                .arg(m_program.title));
    }
    return m_launcher(m_program.executable, arguments);
}

std::optional<DesktopWindows::Window> LinuxHostAdapter::newWindow(const QList<WindowId> &before,
                                                                  const DesktopWindows::WindowTest &prefer) const
{
    if (!hasDesktop())
        return std::nullopt;
    return m_windows->awaitNew(
        before, [this](const Window &window) { return ownsWindow(window); }, m_windowWait, prefer);
}

QList<DesktopWindows::Window> LinuxHostAdapter::windowsFrontFirst() const
{
    return hasDesktop() ? m_windows->snapshot().frontFirst() : QList<Window>();
}

SessionWindows::Change LinuxHostAdapter::adjust(const AdjustRequest &request)
{
    if (!hasDesktop() || request.window.isEmpty())
        return SessionWindows::Change::missing;
    // The window system reuses ids of closed windows, so the id alone does not make it ours.
    const DesktopWindows::Snapshot windows = m_windows->snapshot();
    const Window *window = windows.find(request.window);
    if (!window || !ownsWindow(*window) || !stillTheSame(request))
        return SessionWindows::Change::missing;
    return m_windows->apply(*window, request.change);
}
