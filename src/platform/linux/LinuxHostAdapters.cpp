#include "platform/linux/LinuxHostAdapters.h"

#include "base/Errors.h"
#include "base/RegularFile.h"
#include "platform/linux/ChromiumHistory.h"
#include "platform/linux/ChromiumSession.h"
#include "platform/linux/FileManagerLocations.h"
#include "platform/linux/TerminalDirectory.h"
#include "platform/linux/X11WindowFacts.h"
#include "windows/DocumentWindows.h"
#include "windows/WindowSessions.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {
constexpr unsigned long pollMs = 100;

QString baseName(const QString &path)
{
    // exe of a program whose file was replaced by an upgrade reads "… (deleted)".
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(" (deleted)")))
        name.chop(10);
    return name;
}

// A front window's folder as a list: none when it shows no folder.
QStringList oneFolder(const QString &path)
{
    return path.isEmpty() ? QStringList() : QStringList{path};
}

WindowIdentity identity(X11Desktop::WindowId window, const QString &terminal = {})
{
    return WindowIdentity{QString::number(window), terminal};
}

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

ProgramLauncher detachedLauncher()
{
    return [](const QString &program, const QStringList &arguments) -> qint64 {
        qint64 pid = 0;
        if (!QProcess::startDetached(program, arguments, QString(), &pid))
            throw FileError(QStringLiteral("Could not start %1.").arg(program));
        return pid;
    };
}

// ---- X11 windows

std::optional<X11Desktop::WindowId> X11Windows::x11Id(const WindowId &window)
{
    bool ok = false;
    const uint id = window.toUInt(&ok);
    return ok && id != 0 ? std::optional<X11Desktop::WindowId>(id) : std::nullopt;
}

QList<DesktopWindows::WindowId> X11Windows::list() const
{
    QList<WindowId> windows;
    if (!isAvailable())
        return windows;
    for (const X11Desktop::WindowId window : m_desktop->clientList())
        windows.append(QString::number(window));
    return windows;
}

std::optional<DesktopWindows::WindowId> X11Windows::activeWindow() const
{
    const auto active = isAvailable() ? m_desktop->activeWindow() : std::nullopt;
    return active ? std::optional<WindowId>(QString::number(*active)) : std::nullopt;
}

bool X11Windows::isMinimised(const WindowId &window) const
{
    const auto id = x11Id(window);
    return isAvailable() && id && m_desktop->isHidden(*id);
}

bool X11Windows::minimise(const WindowId &window)
{
    const auto id = x11Id(window);
    return isAvailable() && id && m_desktop->iconify(*id);
}

bool X11Windows::restoreQuietly(const WindowId &window)
{
    const auto id = x11Id(window);
    return isAvailable() && id && m_desktop->restoreWithoutActivating(*id);
}

bool X11Windows::activate(const WindowId &window)
{
    const auto id = x11Id(window);
    if (!isAvailable() || !id)
        return false;
    m_desktop->raise(*id);
    return m_desktop->activate(*id);
}

// ---- shared behaviour

LinuxHostAdapter::LinuxHostAdapter(X11Desktop *desktop, HostProgram program, ProgramLauncher launcher)
    : m_desktop(desktop), m_windows(desktop), m_program(std::move(program)), m_launcher(std::move(launcher))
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
    const auto id = X11Windows::x11Id(window);
    if (!hasDesktop() || !id || !m_desktop->exists(*id))
        return std::nullopt;
    const auto pid = m_desktop->pid(*id);
    if (!pid || *pid <= 0)
        return std::nullopt;
    const auto info = ProcessTable::stat(*pid);
    if (!info)
        return std::nullopt;
    return WindowOwner{*pid, info->startTicks};
}

bool LinuxHostAdapter::ownsWindow(X11Desktop::WindowId window) const
{
    if (const auto pid = m_desktop->pid(window)) {
        if (const auto process = ProcessTable::process(*pid))
            return isOurs(*process);
    }
    // Without a pid (or one from another machine) the class is all there is to go by.
    const auto windowClass = m_desktop->windowClass(window);
    if (!windowClass)
        return false;
    for (const QString &name : std::as_const(m_program.processNames) + QStringList{m_program.name}) {
        if (windowClass->instance.compare(name, Qt::CaseInsensitive) == 0 ||
            windowClass->className.compare(name, Qt::CaseInsensitive) == 0)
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

std::optional<X11Desktop::WindowId>
LinuxHostAdapter::newWindow(const QList<X11Desktop::WindowId> &before,
                            const std::function<bool(X11Desktop::WindowId)> &prefer) const
{
    QDeadlineTimer deadline(m_windowWait);
    QList<X11Desktop::WindowId> fresh;
    do {
        fresh.clear();
        for (X11Desktop::WindowId window : m_desktop->clientList()) {
            if (!before.contains(window) && ownsWindow(window))
                fresh.append(window);
        }
        if (!fresh.isEmpty() && !prefer)
            return fresh.first();
        for (X11Desktop::WindowId window : std::as_const(fresh)) {
            if (prefer(window))
                return window;
        }
        QThread::msleep(pollMs);
    } while (!deadline.hasExpired());
    // None was the preferred one: a new window of the program is still a better answer than none.
    return fresh.isEmpty() ? std::nullopt : std::optional<X11Desktop::WindowId>(fresh.first());
}

QList<X11Desktop::WindowId> LinuxHostAdapter::windowsFrontFirst() const
{
    if (!hasDesktop())
        return {};
    const QList<X11Desktop::WindowId> clients = m_desktop->clientList();
    const X11WindowFacts facts;
    QList<X11Desktop::WindowId> stacking = facts.stacking();
    // Without a stacking list, the most recently mapped window stands for the top one.
    if (stacking.isEmpty())
        stacking = clients;
    QList<X11Desktop::WindowId> order;
    const auto front = X11WindowFacts::frontOrder(m_desktop->activeWindow(), stacking,
                                                  [this](X11Desktop::WindowId w) { return m_desktop->isHidden(w); });
    for (X11Desktop::WindowId window : front) {
        if (clients.contains(window))
            order.append(window);
    }
    return order;
}

SessionWindows::Change LinuxHostAdapter::adjust(const AdjustRequest &request)
{
    const auto window = X11Windows::x11Id(request.window);
    // The server reuses ids of closed windows, so the id alone does not make it ours.
    if (!hasDesktop() || !window || !m_desktop->exists(*window) || !ownsWindow(*window) || !stillTheSame(request))
        return SessionWindows::Change::missing;
    return m_windows.apply(request.window, request.change);
}

// ---- file manager

FileManagerAdapter::FileManagerAdapter(X11Desktop *desktop, HostProgram program, ProgramLauncher launcher)
    : LinuxHostAdapter(desktop, std::move(program), std::move(launcher))
{
}

OpenedWindow FileManagerAdapter::open(const QStringList &arguments)
{
    // Not every file manager ends its options at "--", but none reads an argument starting
    // with '/' as one.
    const QString folder = QFileInfo(arguments.value(0)).absoluteFilePath();
    if (!folder.startsWith(u'/'))
        throw HostFailure::failed(QStringLiteral("The folder has no absolute path."));
    if (!hasDesktop()) {
        launch(m_program.openArguments(folder));
        return std::nullopt;
    }
    const QList<X11Desktop::WindowId> before = m_desktop->clientList();
    launch(m_program.openArguments(folder));
    const auto window = newWindow(before);
    if (!window)
        throw HostFailure::failed(QStringLiteral("No new window of %1 appeared.").arg(m_program.name));
    return identity(*window);
}

QStringList FileManagerAdapter::folders(WindowReach reach)
{
    if (reach == WindowReach::every) {
        const std::optional<FileManagerLocations::Windows> windows = FileManagerLocations::read();
        if (!windows)
            throw HostFailure::refused(m_program.title);
        return FileManagerLocations::everyFolder(*windows);
    }
    const FileManagerLocations::Windows windows =
        FileManagerLocations::read().value_or(FileManagerLocations::Windows());
    if (windows.isEmpty() || !hasDesktop())
        return {};
    // A window names its D-Bus object in _GTK_WINDOW_OBJECT_PATH, the key the file manager uses.
    const X11WindowFacts facts;
    QList<std::pair<QString, QString>> order;
    for (X11Desktop::WindowId window : windowsFrontFirst()) {
        const auto object = facts.stringProperty(window, "_GTK_WINDOW_OBJECT_PATH", 1024);
        if (object && !object->isEmpty())
            order.append({QString::fromUtf8(*object), m_desktop->title(window)});
    }
    return oneFolder(FileManagerLocations::frontFolder(windows, order));
}

// ---- Chromium family

ChromiumAdapter::ChromiumAdapter(X11Desktop *desktop, HostProgram program, QString userDataDir,
                                 QStringList extraArguments, ProgramLauncher launcher)
    : LinuxHostAdapter(desktop, std::move(program), std::move(launcher)),
      m_userDataDir(userDataDir.isEmpty() ? QString() : QDir::cleanPath(userDataDir)),
      m_profile(m_userDataDir.isEmpty() ? defaultProfile(m_program.name) : m_userDataDir),
      m_extraArguments(std::move(extraArguments))
{
}

QString ChromiumAdapter::defaultProfile(const QString &programName)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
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
    const QString dir = optionValue(process.arguments, QStringLiteral("--user-data-dir"));
    return (dir.isEmpty() ? QString() : QDir::cleanPath(dir)) == m_userDataDir;
}

bool ChromiumAdapter::ownsWindow(X11Desktop::WindowId window) const
{
    // All windows of one browser share its pid; the class instance names a non-default profile.
    const auto pid = m_desktop->pid(window);
    const auto main = mainProcess();
    if (pid && main && *pid == main->pid)
        return true;
    if (m_userDataDir.isEmpty() || !LinuxHostAdapter::ownsWindow(window))
        return false;
    const auto windowClass = m_desktop->windowClass(window);
    return windowClass && windowClass->instance.contains(m_userDataDir);
}

OpenedWindow ChromiumAdapter::open(const QStringList &arguments)
{
    // An address with a scheme starts with a letter; anything else could be read as one of the
    // browser's switches.
    const QString address = arguments.value(0);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (!scheme.match(address).hasMatch())
        throw HostFailure::failed(QStringLiteral("The browser only opens complete addresses."));
    QStringList command = m_extraArguments;
    if (!m_userDataDir.isEmpty())
        command.append(QStringLiteral("--user-data-dir=") + m_userDataDir);
    command << QStringLiteral("--new-window") << address;
    if (!hasDesktop()) {
        launch(command);
        return std::nullopt;
    }
    const QList<X11Desktop::WindowId> before = m_desktop->clientList();
    launch(command);
    if (const auto window = newWindow(before))
        return identity(*window);
    if (isRunning())
        return std::nullopt; // the page went into a window that was already there
    throw HostFailure::failed(QStringLiteral("No window of %1 appeared.").arg(m_program.name));
}

std::vector<CapturedTab> ChromiumAdapter::tabs(WindowReach reach)
{
    const ChromiumSession::Source source = ChromiumSession::locate(m_profile);
    if (source.status == ChromiumSession::Source::Status::encrypted)
        throw SessionError::message(m_program.title +
                                    QStringLiteral("’s open tabs are stored encrypted and can’t be read."));
    if (source.status == ChromiumSession::Source::Status::none)
        return {};
    const auto snapshot = ChromiumSession::read(source.path);
    if (!snapshot)
        return {};

    QList<ChromiumSession::Tab> shown;
    if (reach == WindowReach::front) {
        if (const auto front = snapshot->front())
            shown = front->tabs;
    } else {
        for (const ChromiumSession::Window &window : snapshot->windows)
            shown += window.tabs;
    }
    QStringList untitled;
    for (const ChromiumSession::Tab &tab : std::as_const(shown)) {
        if (tab.title.isEmpty())
            untitled.append(tab.url);
    }
    const QHash<QString, QString> titles =
        ChromiumHistory::titles(m_profile + QStringLiteral("/Default/History"), untitled);
    return ChromiumSession::capturedTabs(shown, titles);
}

// ---- terminal

TerminalAdapter::TerminalAdapter(X11Desktop *desktop, HostProgram program, ProgramLauncher launcher)
    : LinuxHostAdapter(desktop, std::move(program), std::move(launcher))
{
}

bool TerminalAdapter::oneProcessPerWindow() const
{
    return m_program.name == QLatin1String("xterm") || m_program.name == QLatin1String("konsole");
}

std::optional<Timestamp> TerminalAdapter::processStart() const
{
    if (!oneProcessPerWindow())
        return LinuxHostAdapter::processStart();
    return isRunning() ? ProcessTable::bootTimestamp() : std::nullopt;
}

QStringList TerminalAdapter::folders(WindowReach reach)
{
    return reach == WindowReach::front ? frontFolder() : everyFolder();
}

QStringList TerminalAdapter::frontFolder() const
{
    for (X11Desktop::WindowId window : windowsFrontFirst()) {
        if (!ownsWindow(window))
            continue;
        // Only the front terminal window counts; the ones behind it are not what the user sees.
        const auto pid = m_desktop->pid(window);
        const auto folder = pid ? TerminalDirectory::ofTerminal(*pid) : std::nullopt;
        return folder ? oneFolder(*folder) : QStringList();
    }
    return {};
}

QStringList TerminalAdapter::everyFolder() const
{
    if (!hasDesktop())
        return {};
    // A terminal that serves many windows from one process owns them all under one pid.
    QList<qint64> owners;
    for (X11Desktop::WindowId window : m_desktop->clientList()) {
        const auto pid = ownsWindow(window) ? m_desktop->pid(window) : std::nullopt;
        if (pid && *pid > 0 && !owners.contains(*pid))
            owners.append(*pid);
    }
    QStringList folders;
    for (const qint64 owner : std::as_const(owners)) {
        for (const QString &folder : TerminalDirectory::ofEveryTerminal(owner)) {
            if (!folders.contains(folder))
                folders.append(folder);
        }
    }
    return folders;
}

bool TerminalAdapter::stillTheSame(const AdjustRequest &request) const
{
    return ProcessTable::terminalInUse(request.lastPiece);
}

QString TerminalAdapter::loginShell()
{
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_shell) {
        const QFileInfo shell(QFile::decodeName(entry->pw_shell));
        if (shell.isAbsolute() && shell.isFile() && shell.isExecutable())
            return shell.filePath();
    }
    return QStringLiteral("/bin/sh");
}

QStringList TerminalAdapter::shellCommand(const QString &line, const QString &ttyFile, const QString &loginShell)
{
    // The line runs in the same shell process that then becomes the interactive shell, so a
    // leading "cd" still holds at the prompt. Shells without POSIX syntax do not run the
    // wrapper itself; they only get the prompt.
    static const QStringList posixShells = {QStringLiteral("sh"),   QStringLiteral("bash"), QStringLiteral("zsh"),
                                            QStringLiteral("dash"), QStringLiteral("ksh"),  QStringLiteral("mksh")};
    const QString wrapper =
        posixShells.contains(QFileInfo(loginShell).fileName()) ? loginShell : QStringLiteral("/bin/sh");
    // Writing into the file made for it keeps its mode; once its folder is gone the write fails
    // quietly rather than creating one.
    const QString script = QStringLiteral("{ tty > \"$1\"; } 2>/dev/null; eval \"$2\"; exec \"$3\" -i");
    return {wrapper, QStringLiteral("-c"), script, QStringLiteral("corvane"), ttyFile, line, loginShell};
}

OpenedWindow TerminalAdapter::open(const QStringList &arguments)
{
    // The tty comes back through a file in a folder only this user can enter. The folder goes in
    // every outcome, so a shell that writes late (or never gets read) finds no folder and leaves
    // nothing behind instead of creating a file of its own.
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        runtime = QDir::tempPath();
    const QTemporaryDir ttyFolder(runtime + QStringLiteral("/corvane-tty-XXXXXX"));
    if (!ttyFolder.isValid())
        throw HostFailure::failed(QStringLiteral("Could not make a private temporary folder."));
    const QString ttyPath = ttyFolder.filePath(QStringLiteral("tty"));
    const int created = ::open(QFile::encodeName(ttyPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created < 0)
        throw HostFailure::failed(QStringLiteral("Could not make a private temporary file."));
    ::close(created);

    const QList<X11Desktop::WindowId> before = hasDesktop() ? m_desktop->clientList() : QList<X11Desktop::WindowId>();
    const qint64 pid = launch(m_program.terminalArguments(shellCommand(arguments.value(0), ttyPath, loginShell())));
    if (!hasDesktop())
        return std::nullopt;

    QString tty;
    QDeadlineTimer deadline(m_windowWait);
    while (tty.isEmpty() && !deadline.hasExpired()) {
        if (const RegularFile::Contents reported = RegularFile::read(ttyPath, 4096, RegularFile::Links::refuse))
            tty = QString::fromLocal8Bit(reported.bytes).trimmed();
        if (!tty.startsWith(QLatin1String("/dev/")))
            tty.clear();
        if (tty.isEmpty())
            QThread::msleep(pollMs);
    }
    if (tty.isEmpty())
        throw HostFailure::failed(QStringLiteral("The new terminal did not report its tty."));

    // With one process per window, the window to take is the one of the process we started.
    const auto window = newWindow(before, [this, pid](X11Desktop::WindowId candidate) {
        return !oneProcessPerWindow() || m_desktop->pid(candidate) == pid;
    });
    if (!window)
        throw HostFailure::failed(QStringLiteral("No new window of %1 appeared.").arg(m_program.name));
    return identity(*window, tty);
}

// ---- document viewer

DocumentViewerAdapter::DocumentViewerAdapter(X11Desktop *desktop, QString opener, ProgramLauncher launcher)
    // The kind is never read for this role: nothing here is one of the known programs.
    : LinuxHostAdapter(desktop,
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
    const QList<X11Desktop::WindowId> before = m_desktop->clientList();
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
        for (X11Desktop::WindowId window : m_desktop->clientList()) {
            if (!before.contains(window))
                now.append({window, m_desktop->pid(window)});
        }
        if (const auto window = DocumentWindows::pick(before, now, family, processes))
            return identity(*window);
        QThread::msleep(pollMs);
    } while (!deadline.hasExpired());
    return std::nullopt;
}
