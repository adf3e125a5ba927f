/*
 * Builds and tears down the private X session. start makes this process a subreaper, isolates the
 * home and runtime folders, starts Xvfb and then openbox, and waits for the window manager. spawn
 * launches each program as a direct child and records it in m_started; Xvfb and dbus-daemon report
 * their display or address through a pipe that spawn places on descriptor 3. stopPrograms ends
 * everything except the server, window manager and bus, and shutDown then ends those too and
 * collects what is left.
 */
#include "support/PrivateDesktop.h"

#include "base/Errors.h"
#include "support/ChildReaper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawnp so each child gets the current environment, including the DISPLAY and
// PATH that start sets.
extern char **environ;

namespace {

// The programs the desktop itself runs.
const char *const desktopPrograms[] = {"Xvfb", "openbox", "xprop"};

bool windowManagerRunning()
{
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    // The property exists only once a window manager has set it, and xprop then prints its window
    // id. The 3-second limit keeps a hung xprop from stalling the poll.
    return xprop.waitForFinished(3000) && xprop.readAllStandardOutput().contains("window id");
}

// The first line a program writes to the pipe's read end, without its newline; closes the pipe.
QByteArray readLine(int fd)
{
    QByteArray line;
    pollfd ready{fd, POLLIN, 0};
    // Reads one byte at a time so nothing past the newline is consumed. Each wait gives up after
    // 10 seconds, and end of file stops the loop with what was read.
    while (!line.endsWith('\n') && poll(&ready, 1, 10000) > 0) {
        char c;
        if (read(fd, &c, 1) != 1)
            break;
        line.append(c);
    }
    close(fd);
    return line.trimmed();
}

} // namespace

bool programMissing(const char *program)
{
    if (!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
        return false;
    // Turns a skip into a fatal error only when CI is exactly "true".
    if (qgetenv("CI") == "true")
        qFatal("%s is missing, and CI installs every host program", program);
    return true;
}

QString PrivateDesktop::missing(std::initializer_list<const char *> programs)
{
    for (const char *program : desktopPrograms) {
        if (programMissing(program))
            return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
    }
    for (const char *program : programs) {
        if (programMissing(program))
            return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
    }
    return {};
}

QString PrivateDesktop::start()
{
    // Orphans of the programs (browser helpers, detached hosts) come back to us, so nothing is
    // left unreaped.
    if (!ChildReaper::adopt())
        return QStringLiteral("cannot become a subreaper");
    // Made here rather than in the constructor, so the isolated home exists only between start and
    // shutDown.
    m_home.emplace();
    if (!m_runtime.isValid())
        return QStringLiteral("no runtime folder");
    // Some programs need a private runtime folder for their sockets, instead of the user's.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("XDG_SESSION_TYPE", "x11");
    // Without these, programs could reach the user's Wayland session or real session bus instead
    // of this desktop.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("SWAYSOCK");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The session's terminal is xterm, whichever terminal Debian's alternative names on this
    // machine: the tests drive xterm (tests of other terminals name theirs).
    if (const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm")); !xterm.isEmpty()) {
        const QString bin = m_runtime.filePath(QStringLiteral("bin"));
        // Putting a private bin that holds an x-terminal-emulator link first on PATH makes that
        // name resolve to xterm. If mkpath or link fails, PATH stays as it was.
        if (QDir().mkpath(bin) && QFile::link(xterm, bin + QStringLiteral("/x-terminal-emulator")))
            qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    }

    // Xvfb chooses a free display itself and writes its number to descriptor 3.
    const QByteArray display = startServer(QStringLiteral("1280x800x24"), &m_server);
    if (display.isEmpty())
        return QStringLiteral("Xvfb did not report its display");
    qputenv("DISPLAY", display);

    // openbox has to start after DISPLAY is set above, or it would not find the private server.
    m_windowManager = spawn({"openbox"});
    if (!eventually(&windowManagerRunning, 10000))
        return QStringLiteral("openbox did not start");
    return {};
}

QByteArray PrivateDesktop::startServer(const QString &screen, pid_t *pid)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    *pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"}, pipeFds[1]);
    // Closing our copy of the write end lets readLine see end of file once Xvfb exits, instead of
    // waiting out the timeout.
    close(pipeFds[1]);
    const QByteArray number = readLine(pipeFds[0]);
    // A reported "1" becomes ":1".
    return number.isEmpty() ? QByteArray() : ":" + number;
}

QByteArray PrivateDesktop::startBareServer()
{
    pid_t pid = 0;
    // The pid is discarded, but spawn has recorded it and isOwn does not match it, so stopPrograms
    // ends this server.
    return startServer(QStringLiteral("640x480x24"), &pid);
}

QString PrivateDesktop::startSessionBus()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return QStringLiteral("no pipe for dbus-daemon");
    // --print-address=3 makes dbus-daemon write its address to the pipe.
    m_bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, pipeFds[1]);
    close(pipeFds[1]);
    const QByteArray address = readLine(pipeFds[0]);
    if (address.isEmpty())
        return QStringLiteral("dbus-daemon did not report its address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return {};
}

void PrivateDesktop::stopPrograms()
{
    // A program that ends may leave helpers behind, which only then become our children.
    for (int round = 0; round < 4; ++round) {
        QList<pid_t> programs;
        for (const ProcessStat &child : ChildReaper::children()) {
            if (!isOwn(pid_t(child.pid)))
                programs.append(pid_t(child.pid));
        }
        if (programs.isEmpty())
            break;
        for (pid_t pid : std::as_const(programs))
            stop(pid, round < 3 ? SIGTERM : SIGKILL);
    }
    // Afterwards m_started holds only the desktop's own processes.
    m_started.removeIf([this](pid_t pid) { return !isOwn(pid); });
}

void PrivateDesktop::shutDown()
{
    stopPrograms();
    // The bus and window manager end before the X server, whose clients they are. Zeroing each one
    // keeps a second shutDown from signalling a stale pid.
    for (pid_t *own : {&m_bus, &m_windowManager, &m_server}) {
        if (*own)
            stop(*own);
        *own = 0;
    }
    // Anything that became a child while those were stopping is killed outright.
    for (const ProcessStat &child : ChildReaper::children())
        stop(pid_t(child.pid), SIGKILL);
    // Reaps any child that ended after the scan above.
    ChildReaper::collectEnded();
    m_started.clear();
    // Resetting runs IsolatedHome's destructor, which restores HOME and the XDG variables.
    m_home.reset();
}

pid_t PrivateDesktop::spawn(const QStringList &arguments, int fdThree)
{
    // storage keeps the encoded bytes alive, so the argv pointers stay valid until posix_spawnp
    // returns.
    QList<QByteArray> storage;
    for (const QString &argument : arguments)
        storage.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fdThree >= 0)
        posix_spawn_file_actions_adddup2(&actions, fdThree, 3);
    // Keep the test log readable: the programs talk a lot on stderr.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH, including the private bin, and returns an error number instead
    // of setting errno.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw PosixError(error, arguments.first());
    m_started.append(pid);
    return pid;
}

void PrivateDesktop::stop(pid_t pid, int signal)
{
    // ESRCH means the process no longer exists, so there is nothing to wait for.
    if (::kill(pid, signal) != 0 && errno == ESRCH)
        return;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        // A nonzero result means the child was reaped or cannot be waited for; either way the wait
        // ends.
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return;
        QThread::msleep(50);
    }
    ::kill(pid, SIGKILL);
    // After 5 seconds without an exit, SIGKILL follows and the wait blocks until the process is
    // collected.
    waitpid(pid, nullptr, 0);
}
