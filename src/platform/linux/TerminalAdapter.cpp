#include "platform/linux/TerminalAdapter.h"

#include "base/RegularFile.h"
#include "platform/linux/TerminalDirectory.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {
constexpr unsigned long pollMs = 100;
} // namespace

TerminalAdapter::TerminalAdapter(DesktopWindows *windows, HostProgram program, ProgramLauncher launcher)
    : LinuxHostAdapter(windows, std::move(program), std::move(launcher))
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
    for (const Window &window : windowsFrontFirst()) {
        if (!ownsWindow(window))
            continue;
        // Only the front terminal window counts; the ones behind it are not what the user sees.
        const auto folder = window.pid ? TerminalDirectory::ofTerminal(*window.pid) : std::nullopt;
        return folder && !folder->isEmpty() ? QStringList{*folder} : QStringList();
    }
    return {};
}

QStringList TerminalAdapter::everyFolder() const
{
    if (!hasDesktop())
        return {};
    // A terminal that serves many windows from one process owns them all under one pid.
    QList<qint64> owners;
    for (const Window &window : m_windows->snapshot().windows) {
        const auto pid = ownsWindow(window) ? window.pid : std::nullopt;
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

    const QList<WindowId> before = windowsNow();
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
    const auto window = newWindow(
        before, [this, pid](const Window &candidate) { return !oneProcessPerWindow() || candidate.pid == pid; });
    if (!window)
        throw HostFailure::failed(QStringLiteral("No new window of %1 appeared.").arg(m_program.name));
    return WindowIdentity{window->id, tty};
}
