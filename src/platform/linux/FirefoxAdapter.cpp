/*
 * Fits the browser role to a browser whose main process must be told apart from its helper
 * processes and, when a profile is given, from instances running other profiles. The given profile
 * is made a clean absolute path once; isOurs compares it with the profile each process's command
 * line chooses, read against that process's working directory from /proc. ownsWindow keeps to main
 * windows of the main process, and profile and sessionWindows find the profile in use and read its
 * saved session for the browser windows.
 */
#include "platform/linux/FirefoxAdapter.h"

#include "platform/linux/FirefoxProfiles.h"
#include "platform/linux/FirefoxSession.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The target of /proc/<pid>/cwd, the directory the process runs in; empty when the link cannot be
// read.
QString workingDirectoryOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
}

} // namespace

FirefoxAdapter::FirefoxAdapter(DesktopWindows *windows, HostProgram program, QString profile,
                               QStringList extraArguments, ProgramLauncher launcher)
    : BrowserAdapter(windows, std::move(program), std::move(extraArguments), std::move(launcher)),
      m_profile(profile.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(profile).absoluteFilePath()))
{
}

bool FirefoxAdapter::isOurs(const ProcessTable::Process &process) const
{
    // Processes started with -contentproc or -forkserver are helpers, not the browser's main
    // process.
    if (!LinuxHostAdapter::isOurs(process) || process.arguments.contains(QStringLiteral("-contentproc")) ||
        process.arguments.contains(QStringLiteral("-forkserver")))
        return false;
    if (m_profile.isEmpty())
        return true;
    // mid(1) drops the program itself; a relative profile argument is read against that process's
    // working directory.
    const auto chosen =
        FirefoxProfiles::chosenProfile(process.arguments.mid(1), workingDirectoryOf(process.pid), {}, {});
    return chosen && *chosen == m_profile;
}

bool FirefoxAdapter::ownsWindow(const Window &window) const
{
    // An empty instance is not ruled out; any instance other than "Navigator" is some other kind
    // of window.
    const QString &instance = window.windowClass.instance;
    if (!instance.isEmpty() && instance != QLatin1String("Navigator"))
        return false;
    // With a known owner only windows of the main process count.
    if (window.pid) {
        const auto main = mainProcess();
        return main && main->pid == *window.pid;
    }
    return LinuxHostAdapter::ownsWindow(window);
}

QString FirefoxAdapter::profile() const
{
    if (!m_profile.isEmpty())
        return m_profile;
    const auto main = mainProcess();
    if (!main)
        return FirefoxProfiles::profileOf({}, {});
    return FirefoxProfiles::profileOf(main->arguments.mid(1), workingDirectoryOf(main->pid), main->pid);
}

QStringList FirefoxAdapter::profileArguments() const
{
    if (m_profile.isEmpty())
        return {};
    return {QStringLiteral("--profile"), m_profile};
}

std::optional<BrowserTabs::Windows> FirefoxAdapter::sessionWindows() const
{
    // None when the profile has no session file or it cannot be read.
    const QString path = FirefoxSession::locate(profile());
    if (path.isEmpty())
        return std::nullopt;
    const auto snapshot = FirefoxSession::read(path);
    if (!snapshot)
        return std::nullopt;
    return FirefoxSession::browserWindows(*snapshot);
}
