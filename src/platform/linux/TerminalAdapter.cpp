#include "platform/linux/TerminalAdapter.h"

#include "base/RegularFile.h"
#include "platform/linux/TerminalDirectory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {
constexpr unsigned long pollMs = 100;
// The processes are looked at less often than the window list: a look reads the whole process
// table for a terminal that hands its windows to a server.
constexpr qint64 sampleMs = 250;

QString reportedTty(const QString &ttyPath)
{
    const RegularFile::Contents reported = RegularFile::read(ttyPath, 4096, RegularFile::Links::refuse);
    const QString tty = reported ? QString::fromLocal8Bit(reported.bytes).trimmed() : QString();
    return tty.startsWith(QLatin1String("/dev/")) ? tty : QString();
}

std::optional<TerminalStart::Progress> progressOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TerminalStart::parseProgress(file.readAll());
}
} // namespace

namespace TerminalStart {

std::optional<Progress> parseProgress(const QByteArray &statLine)
{
    // The command name is in parentheses and may hold anything: count from the last ')'.
    const qsizetype close = statLine.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = statLine.mid(close + 1).simplified().split(' ');
    constexpr int first = 3; // the state
    auto field = [&](int n) { return n - first < fields.size() ? fields[n - first] : QByteArray(); };
    Progress progress;
    if (field(3).size() != 1)
        return std::nullopt;
    progress.state = field(3).at(0);
    for (int n = 14; n <= 17; ++n) { // utime, stime, cutime, cstime
        bool ok = false;
        const qint64 ticks = field(n).toLongLong(&ok);
        if (!ok || ticks < 0)
            return std::nullopt;
        progress.cpuTicks += quint64(ticks);
    }
    // Field 52 holds the exit status only for a zombie, and only on kernels since 3.5.
    bool ok = false;
    const int status = field(52).toInt(&ok);
    if (ok && progress.state == 'Z')
        progress.exitStatus = status;
    return progress;
}

Verdict decide(const QList<Sample> &samples, const Limits &limits)
{
    if (samples.isEmpty())
        return Verdict::keepWaiting;
    const Sample &last = samples.constLast();
    if (last.exitStatus && *last.exitStatus != 0)
        return Verdict::ended;
    if (!last.cpuTicks)
        return Verdict::ended;
    if (last.elapsed >= limits.outerBound)
        return Verdict::stalled;
    if ((last.launchedRunning && last.elapsed < limits.patience) || last.held)
        return Verdict::keepWaiting;
    // Progress: the CPU time moved since the last look at least stallLimit ago. Too few looks
    // that far back cannot tell a stall yet.
    const Sample *baseline = nullptr;
    for (const Sample &earlier : samples) {
        if (earlier.elapsed <= last.elapsed - limits.stallLimit)
            baseline = &earlier;
    }
    if (!baseline)
        return Verdict::keepWaiting;
    // Another watched process (the server once the launcher is gone) moves the sum either way.
    return baseline->cpuTicks != last.cpuTicks ? Verdict::keepWaiting : Verdict::stalled;
}

} // namespace TerminalStart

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

std::optional<DesktopWindows::Window> TerminalAdapter::launchedWindow(const QList<WindowId> &before,
                                                                      qint64 launched) const
{
    // With one process per window, the window to take is the one of the process we started.
    // A terminal that hands its windows to a server has only the server's pid on them; its
    // opens run one at a time (see HostAdapter), so the new window of the server is ours.
    const bool byPid = oneProcessPerWindow() && launched > 0;
    for (const Window &window : m_windows->snapshot().windows) {
        if (before.contains(window.id) || !ownsWindow(window))
            continue;
        if (!byPid || window.pid == launched)
            return window;
    }
    return std::nullopt;
}

TerminalStart::Sample TerminalAdapter::sample(qint64 launched, std::chrono::milliseconds elapsed) const
{
    TerminalStart::Sample sample;
    sample.elapsed = elapsed;
    quint64 ticks = 0;
    bool running = false;
    auto watch = [&](const TerminalStart::Progress &progress) {
        running = true;
        ticks += progress.cpuTicks;
        sample.held = sample.held || progress.state == 'T' || progress.state == 't' || progress.state == 'D';
    };
    sample.launchedRunning = false;
    if (launched > 0) {
        if (const auto progress = progressOf(launched)) {
            if (progress->state == 'Z') {
                sample.exitStatus = progress->exitStatus;
            } else {
                sample.launchedRunning = true;
                watch(*progress);
            }
        }
    }
    if (!oneProcessPerWindow()) {
        for (const qint64 pid : ProcessTable::pids()) {
            if (pid == launched)
                continue;
            const auto process = ProcessTable::process(pid);
            const auto progress = process && isOurs(*process) ? progressOf(pid) : std::nullopt;
            if (progress && progress->state != 'Z')
                watch(*progress);
        }
    }
    if (running)
        sample.cpuTicks = ticks;
    return sample;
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

    TerminalStart::Limits limits;
    limits.patience = m_windowWait;
    limits.outerBound = std::max(limits.outerBound, m_windowWait);
    QList<TerminalStart::Sample> samples;
    QElapsedTimer clock;
    clock.start();
    qint64 sampled = -sampleMs;
    QString tty;
    std::optional<Window> window;
    for (;;) {
        if (tty.isEmpty())
            tty = reportedTty(ttyPath);
        if (!window)
            window = launchedWindow(before, pid);
        if (!tty.isEmpty() && window)
            return WindowIdentity{window->id, tty};

        const qint64 elapsed = clock.elapsed();
        if (elapsed - sampled >= sampleMs) {
            sampled = elapsed;
            TerminalStart::Verdict verdict = TerminalStart::Verdict::keepWaiting;
            if (pid > 0) {
                samples.append(sample(pid, std::chrono::milliseconds(elapsed)));
                verdict = TerminalStart::decide(samples, limits);
            } else if (elapsed >= limits.patience.count()) {
                // A launch that did not say what it started leaves only the plain wait.
                verdict = TerminalStart::Verdict::stalled;
            }
            if (verdict == TerminalStart::Verdict::ended)
                throw HostFailure::failed(QStringLiteral("%1 closed before its window appeared.").arg(m_program.title));
            if (verdict == TerminalStart::Verdict::stalled) {
                if (window)
                    throw HostFailure::failed(QStringLiteral("The new terminal did not report its tty."));
                throw HostFailure::failed(QStringLiteral("No new window of %1 appeared.").arg(m_program.name));
            }
        }
        QThread::msleep(pollMs);
    }
}
