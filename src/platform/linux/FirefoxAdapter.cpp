#include "platform/linux/FirefoxAdapter.h"

#include "platform/linux/FirefoxProfiles.h"
#include "platform/linux/FirefoxSession.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString workingDirectoryOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
}

} // namespace

FirefoxAdapter::FirefoxAdapter(X11Desktop *desktop, HostProgram program, QString profile, QStringList extraArguments,
                               ProgramLauncher launcher)
    : LinuxHostAdapter(desktop, std::move(program), std::move(launcher)),
      m_profile(profile.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(profile).absoluteFilePath())),
      m_extraArguments(std::move(extraArguments))
{
}

bool FirefoxAdapter::isOurs(const ProcessTable::Process &process) const
{
    if (!LinuxHostAdapter::isOurs(process) || process.arguments.contains(QStringLiteral("-contentproc")) ||
        process.arguments.contains(QStringLiteral("-forkserver")))
        return false;
    if (m_profile.isEmpty())
        return true;
    const auto chosen =
        FirefoxProfiles::chosenProfile(process.arguments.mid(1), workingDirectoryOf(process.pid), {}, {});
    return chosen && *chosen == m_profile;
}

bool FirefoxAdapter::ownsWindow(X11Desktop::WindowId window) const
{
    const auto windowClass = m_desktop->windowClass(window);
    if (windowClass && windowClass->instance != QLatin1String("Navigator"))
        return false;
    if (const auto pid = m_desktop->pid(window)) {
        const auto main = mainProcess();
        return main && main->pid == *pid;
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

OpenedWindow FirefoxAdapter::open(const QStringList &arguments)
{
    // An address with a scheme starts with a letter; anything else could be read as an option.
    const QString address = arguments.value(0);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (!scheme.match(address).hasMatch())
        throw HostFailure::failed(QStringLiteral("The browser only opens complete addresses."));
    QStringList command = m_extraArguments;
    if (!m_profile.isEmpty())
        command << QStringLiteral("--profile") << m_profile;
    command << QStringLiteral("--new-window") << address;
    if (!hasDesktop()) {
        launch(command);
        return std::nullopt;
    }
    const QList<X11Desktop::WindowId> before = m_desktop->clientList();
    launch(command);
    if (const auto window = newWindow(before))
        return WindowIdentity{QString::number(*window), {}};
    if (isRunning())
        return std::nullopt;
    throw HostFailure::failed(QStringLiteral("No window of %1 appeared.").arg(m_program.name));
}

std::vector<CapturedTab> FirefoxAdapter::tabs(WindowReach reach)
{
    const QString path = FirefoxSession::locate(profile());
    if (path.isEmpty())
        return {};
    const auto snapshot = FirefoxSession::read(path);
    if (!snapshot)
        return {};
    QList<FirefoxSession::Tab> shown;
    if (reach == WindowReach::front) {
        if (const auto front = snapshot->frontWindow())
            shown = front->tabs;
    } else {
        for (const FirefoxSession::Window &window : snapshot->windows)
            shown += window.tabs;
    }
    return FirefoxSession::capturedTabs(shown);
}
