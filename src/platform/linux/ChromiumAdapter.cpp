/*
 * Fits the shared browser behaviour to Chromium-family programs. It decides which process and
 * windows belong to the configured profile and adds --user-data-dir for a non-default one. It
 * reads tabs from the profile's session log, with missing titles taken from its History database.
 * m_userDataDir is the cleaned profile option, empty for the default; m_profile is the folder
 * actually read.
 */
#include "platform/linux/ChromiumAdapter.h"

#include "platform/linux/ChromiumHistory.h"
#include "platform/linux/ChromiumSession.h"
#include "windows/SessionError.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Returns the text after the first option=value argument; for example, --user-data-dir=/p gives
// /p. It returns empty when there is no such argument, so an option given as a separate word is
// not seen.
QString optionValue(const QStringList &arguments, const QString &option)
{
    const QString prefix = option + QLatin1Char('=');
    for (const QString &argument : arguments) {
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    }
    return {};
}

} // namespace

// The path is cleaned once, so the comparisons in isOurs and ownsWindow match despite trailing
// slashes or dot segments.
ChromiumAdapter::ChromiumAdapter(DesktopWindows *windows, HostProgram program, QString userDataDir,
                                 QStringList extraArguments, ProgramLauncher launcher)
    : BrowserAdapter(windows, std::move(program), std::move(extraArguments), std::move(launcher)),
      m_userDataDir(userDataDir.isEmpty() ? QString() : QDir::cleanPath(userDataDir)),
      m_profile(m_userDataDir.isEmpty() ? defaultProfile(m_program.name) : m_userDataDir)
{
}

QString ChromiumAdapter::defaultProfile(const QString &programName)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Any name starting with google-chrome uses the same folder; names not matched here fall back
    // to the chromium folder.
    if (programName.startsWith(QLatin1String("google-chrome")))
        return config + QStringLiteral("/google-chrome");
    if (programName == QLatin1String("brave-browser"))
        return config + QStringLiteral("/BraveSoftware/Brave-Browser");
    return config + QStringLiteral("/chromium");
}

bool ChromiumAdapter::isOurs(const ProcessTable::Process &process) const
{
    if (!LinuxHostAdapter::isOurs(process))
        return false;
    // Renderers, the GPU process and other helpers carry --type=; the browser process does not.
    for (const QString &argument : process.arguments) {
        if (argument.startsWith(QLatin1String("--type=")))
            return false;
    }
    // An empty or absent option matches only an adapter for the default profile.
    const QString dir = optionValue(process.arguments, QStringLiteral("--user-data-dir"));
    return (dir.isEmpty() ? QString() : QDir::cleanPath(dir)) == m_userDataDir;
}

bool ChromiumAdapter::ownsWindow(const Window &window) const
{
    // All windows of one browser share its pid; the class instance names a non-default profile.
    const auto main = mainProcess();
    if (window.pid && main && *window.pid == main->pid)
        return true;
    // When the pid does not match, a window is claimed only for a non-default profile whose folder
    // appears in the window's class instance.
    if (m_userDataDir.isEmpty() || !LinuxHostAdapter::ownsWindow(window))
        return false;
    return window.windowClass.instance.contains(m_userDataDir);
}

QStringList ChromiumAdapter::profileArguments() const
{
    if (m_userDataDir.isEmpty())
        return {};
    return {QStringLiteral("--user-data-dir=") + m_userDataDir};
}

std::optional<BrowserTabs::Windows> ChromiumAdapter::sessionWindows() const
{
    const ChromiumSession::Source source = ChromiumSession::locate(m_profile);
    // An encrypted log is reported as an error rather than as an empty session.
    if (source.status == ChromiumSession::Source::Status::encrypted)
        throw SessionError::message(m_program.title +
                                    QStringLiteral("’s open tabs are stored encrypted and can’t be read."));
    if (source.status == ChromiumSession::Source::Status::none)
        return std::nullopt;
    const auto snapshot = ChromiumSession::read(source.path);
    // A log that is unreadable, oversized or not a session log gives none, the same as having no
    // log.
    if (!snapshot)
        return std::nullopt;
    return ChromiumSession::browserWindows(*snapshot);
}

QHash<QString, QString> ChromiumAdapter::titlesOf(const QStringList &urls) const
{
    // Titles come only from the Default subfolder's history.
    return ChromiumHistory::titles(m_profile + QStringLiteral("/Default/History"), urls);
}
