#include "windows/LinuxSessionWindows.h"

#include "model/Uuid.h"
#include "ports/Workspace.h"
#include "windows/WindowAutomation.h"
#include "windows/WindowsLogging.h"

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <variant>

namespace {

const QString unidentifiedWindow = QStringLiteral("Couldn’t identify the new project window.");

QString couldNotOpen(const RestoreAction &action)
{
    return QStringLiteral("Couldn’t open ") + action.title();
}

QString canonicalFolder(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // Gone again since the host opened it: keep at least an absolute path.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Splits at the first '|' the way the identifiers were written; empty pieces do not count, so
// "12" and "|12" both give one piece.
QStringList identifierPieces(const QString &identifier)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < identifier.size(); ++i) {
        if (identifier.at(i) != u'|')
            continue;
        if (i > start)
            pieces.append(identifier.mid(start, i - start));
        start = i + 1;
        if (!pieces.isEmpty())
            break;
    }
    if (start < identifier.size())
        pieces.append(identifier.mid(start));
    return pieces;
}

} // namespace

LinuxSessionWindows::LinuxSessionWindows(std::map<WindowHost, HostAdapter *> adapters, Workspace *workspace,
                                         DefaultBrowser defaultBrowser, WindowAutomation *automation, Wait wait)
    : m_adapters(std::move(adapters)), m_workspace(workspace), m_defaultBrowser(std::move(defaultBrowser)),
      m_automation(automation ? automation : &WindowAutomation::shared()),
      m_wait(wait ? std::move(wait) : Wait(&LinuxSessionWindows::settle))
{
}

HostAdapter *LinuxSessionWindows::adapter(WindowHost host) const
{
    const auto found = m_adapters.find(host);
    return found == m_adapters.end() ? nullptr : found->second;
}

std::optional<Timestamp> LinuxSessionWindows::launchDate(WindowHost host) const
{
    return launchDateOf(adapter(host));
}

std::optional<Timestamp> LinuxSessionWindows::launchDateOf(const HostAdapter *hostAdapter)
{
    if (!hostAdapter || !hostAdapter->isRunning())
        return std::nullopt;
    return hostAdapter->processStart();
}

bool LinuxSessionWindows::sameProcess(const HostAdapter *hostAdapter, const ManagedWindow &window)
{
    // The host's start time is worked out from the kernel's boot time, which each run of ours
    // reads anew and which moves when the wall clock is set; the owner's ticks do not.
    if (window.owner)
        return hostAdapter &&
               hostAdapter->windowOwner(adjustRequest(window, WindowChange::inspect).window) == window.owner;
    // A viewer's window is known by its owner alone: any program may have shown the document.
    if (window.host == WindowHost::viewer)
        return false;
    const std::optional<Timestamp> start = launchDateOf(hostAdapter);
    return start && *start == window.launch;
}

QString LinuxSessionWindows::shellLine(const CommandItem &command)
{
    // Everything past a NUL is lost at the exec boundary, so the shell would run a shorter
    // command (or enter a shorter folder) than the one saved.
    if (command.command.contains(QChar(0)))
        throw SessionError::message(QStringLiteral("This command contains a NUL character and was not run."));
    if (command.workingDirectory && command.workingDirectory->contains(QChar(0))) {
        throw SessionError::message(
            QStringLiteral("This command’s working directory contains a NUL character, so the command was not run."));
    }
    if (!command.workingDirectory)
        return command.command;
    // Taken literally, as a managed job takes it. An empty name has no literal meaning; a
    // relative one is made absolute here, because cd reads "-" as $OLDPWD, searches $CDPATH for
    // other relative names, and a terminal's shell need not start in our directory.
    QString directory = *command.workingDirectory;
    if (directory.isEmpty())
        throw SessionError::message(
            QStringLiteral("This command’s working directory is empty, so the command was not run."));
    if (!directory.startsWith(u'/')) {
        const QString current = QDir::currentPath();
        directory = current + (current.endsWith(u'/') ? QString() : QStringLiteral("/")) + directory;
    }
    directory.replace(u'\'', QStringLiteral("'\\''"));
    return QStringLiteral("cd -- '") + directory + QStringLiteral("' && ") + command.command;
}

AdjustRequest LinuxSessionWindows::adjustRequest(const ManagedWindow &window, WindowChange change)
{
    const QStringList pieces = identifierPieces(window.identifier);
    const QString first = pieces.isEmpty() ? QString() : pieces.first();
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    return AdjustRequest{first, change, window.folderPath.value_or(QString()), last};
}

std::optional<WindowHost> LinuxSessionWindows::browserHost(const QString &browser)
{
    // Stored values of a link's browser, as libraries keep them: the names capture writes here
    // and on the other desktop. Names are matched exactly, as they were written.
    static const QStringList chromium = {QStringLiteral("Google Chrome"), QStringLiteral("Chrome"),
                                         QStringLiteral("Chromium")};
    static const QStringList firefox = {QStringLiteral("Firefox"), QStringLiteral("Safari")};
    if (chromium.contains(browser))
        return WindowHost::chromium;
    if (firefox.contains(browser))
        return WindowHost::firefox;
    return std::nullopt;
}

QCoro::Task<> LinuxSessionWindows::settle(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

QCoro::Task<std::optional<ManagedWindow>> LinuxSessionWindows::open(RestoreAction action)
{
    if (const auto *folder = action.asFolder()) {
        if (!QFileInfo(folder->path).isDir())
            throw SessionError::message(QStringLiteral("Folder unavailable: ") + folder->name);
        // Absolute, so a folder saved as "--profile=evil" can never reach a program as an option.
        const QString path = QFileInfo(folder->path).absoluteFilePath();
        co_return co_await openInHost(std::move(action), WindowHost::fileManager, path, std::nullopt);
    }

    if (const auto *link = action.asLink()) {
        const std::optional<QUrl> url = webAddress(link->url);
        if (!url)
            throw SessionError::message(QStringLiteral("This browser tab needs an HTTP or HTTPS address."));
        std::optional<WindowHost> host;
        if (link->browser)
            host = browserHost(*link->browser);
        else if (m_defaultBrowser)
            host = m_defaultBrowser(*url);
        if (host && adapter(*host)) {
            const QString address = url->toString(QUrl::FullyEncoded);
            co_return co_await openInHost(std::move(action), *host, address, url);
        }
        if (!m_workspace->openURL(*url))
            throw SessionError::message(couldNotOpen(action));
        co_return std::nullopt;
    }

    if (const auto *document = action.asDocument()) {
        if (!QFileInfo::exists(document->path))
            throw SessionError::message(QStringLiteral("Document unavailable: ") + document->name);
        if (adapter(WindowHost::viewer)) {
            const QString path = QFileInfo(document->path).absoluteFilePath();
            co_return co_await openInHost(std::move(action), WindowHost::viewer, path, std::nullopt);
        }
        if (!m_workspace->openFile(document->path))
            throw SessionError::message(QStringLiteral("Document unavailable: ") + document->name);
        co_return std::nullopt;
    }

    const QString line = shellLine(*action.asCommand());
    co_return co_await openInHost(std::move(action), WindowHost::terminal, line, std::nullopt);
}

QCoro::Task<std::optional<ManagedWindow>> LinuxSessionWindows::openInHost(RestoreAction action, WindowHost host,
                                                                          QString target, std::optional<QUrl> url)
{
    const FolderItem *folder = action.asFolder();
    const DocumentItem *document = action.asDocument();
    // Folders, links and documents can still be opened by the system when the host cannot be driven.
    const auto openBySystem = [&]() -> bool {
        if (folder)
            return m_workspace->openFolder(target);
        if (url)
            return m_workspace->openURL(*url);
        if (document)
            return m_workspace->openFile(target);
        return false;
    };

    HostAdapter *hostAdapter = adapter(host);
    if (!hostAdapter) {
        if (!openBySystem())
            throw SessionError::message(couldNotOpen(action));
        co_return std::nullopt;
    }

    const QStringList arguments{target, QStringLiteral("about:blank#shelf-") + Uuid::text(Uuid::fresh())};
    OpenedWindow opened;
    try {
        // Named first: g++ 12 mishandles a capturing lambda made inside a co_await expression.
        auto operation = [hostAdapter, arguments] { return hostAdapter->open(arguments); };
        opened = co_await m_automation->open(host, std::move(operation));
    } catch (const SessionError &error) {
        if (error.kind() != SessionError::Kind::permission || !openBySystem())
            throw;
        co_return std::nullopt;
    }
    if (!opened)
        co_return std::nullopt;
    if (opened->window.isEmpty())
        throw SessionError::message(unidentifiedWindow);
    const std::optional<Timestamp> launch = launchDate(host);
    if (!launch)
        throw SessionError::message(unidentifiedWindow);

    ManagedWindow window;
    window.resource = action.id();
    window.host = host;
    window.identifier = opened->identifier();
    window.launch = *launch;
    window.parked = false;
    // Asked on the host's worker: on Wayland telling the owner is a round trip to the compositor.
    auto owner = [hostAdapter, shown = adjustRequest(window, WindowChange::inspect).window] {
        return hostAdapter->windowOwner(shown);
    };
    window.owner = co_await m_automation->call(host, std::move(owner));
    // Without its owner a viewer's window could never be told apart from a later one: the
    // document is open, but not managed.
    if (host == WindowHost::viewer && !window.owner)
        co_return std::nullopt;
    if (host == WindowHost::fileManager && folder)
        window.folderPath = canonicalFolder(folder->path);
    co_return window;
}

QCoro::Task<SessionWindows::Change> LinuxSessionWindows::adjust(ManagedWindow window, WindowChange change)
{
    using SessionWindows::Change;
    const AdjustRequest request = adjustRequest(window, change);
    qCDebug(lcWindows) << "adjust" << WindowHosts::rawValue(window.host) << request;
    HostAdapter *hostAdapter = adapter(window.host);
    if (!hostAdapter) {
        // As for a host that went away: its relaunch gets the same moment.
        co_await m_wait(retryDelay);
        co_return Change::missing;
    }
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // A window id means nothing to a host that restarted (a relaunch gets a moment, as a
        // window not found does). Checked on the host's worker with the change itself: telling
        // the owner asks the window system, a round trip to the compositor on Wayland.
        // Named first: g++ 12 mishandles a capturing lambda made inside a co_await expression.
        auto operation = [hostAdapter, request, window] {
            return sameProcess(hostAdapter, window) ? hostAdapter->adjust(request) : Change::missing;
        };
        const Change found = co_await m_automation->call(window.host, std::move(operation));
        if (found != Change::missing)
            co_return found;
        if (attempt == 1)
            co_await m_wait(retryDelay);
    }
    co_return Change::missing;
}
