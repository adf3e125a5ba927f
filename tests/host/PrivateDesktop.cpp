/*
 * Runs a throwaway X desktop for the host tests. start makes this process a child subreaper and
 * points XDG_RUNTIME_DIR at m_runtime's folder. It then launches Xvfb on a display Xvfb picks
 * itself, starts openbox, and waits until the window manager answers. Every program is launched
 * through spawn, which records its pid in m_started and sends its stderr to /dev/null.
 * stopPrograms ends everything except the server and the window manager, repeating because orphans
 * arrive late. shutDown then stops those two as well, kills and reaps any remaining children, and
 * resets the recorded pids. DISPLAY is only set in start, so start must run before any test
 * program is spawned.
 */
#include "PrivateDesktop.h"

#include <QStandardPaths>

#include "base/Errors.h"
#include "platform/linux/ProcessTable.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawnp is given this environment, so children inherit the DISPLAY and XDG_RUNTIME_DIR set
// by qputenv in start.
extern char **environ;

namespace {

// Processes whose parent is this test: what we started and, as the subreaper, what they left behind.
QList<qint64> ourChildren()
{
    QList<qint64> children;
    for (qint64 pid : ProcessTable::pids()) {
        const auto stat = ProcessTable::stat(pid);
        // Pids whose stat cannot be read, for example because the process has already exited, are
        // skipped.
        if (stat && stat->parent == getpid())
            children.append(pid);
    }
    return children;
}

// openbox counts as running once xprop prints a window id for _NET_SUPPORTING_WM_CHECK on the root
// window. A missing property, or xprop taking longer than 3 seconds, means not yet.
bool windowManagerRunning()
{
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    return xprop.waitForFinished(3000) && xprop.readAllStandardOutput().contains("window id");
}

} // namespace

// Returns true so a test can skip when the program is not on PATH; when CI is "true", a missing
// program aborts the run instead.
bool programMissing(const char *program)
{
    if (!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
        return false;
    if (qgetenv("CI") == "true")
        qFatal("%s is missing, and CI installs every host program", program);
    return true;
}

QString PrivateDesktop::start()
{
    // Orphans of the programs (browser helpers, detached hosts) come back to us, so nothing is
    // left unreaped.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        return QStringLiteral("cannot become a subreaper");
    m_home.emplace();
    if (!m_runtime.isValid())
        return QStringLiteral("no runtime folder");
    // Children get this runtime folder. Unsetting the Wayland display and the session bus address
    // keeps them off the surrounding session's display and bus.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return QStringLiteral("no pipe for Xvfb");
    // With -displayfd 3, Xvfb picks a free display and writes its number to fd 3, which spawn maps
    // to the write end of the pipe.
    m_server = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, pipeFds[1]);
    // Closing our copy of the write end lets read see end of file if Xvfb exits without writing
    // anything.
    close(pipeFds[1]);
    QByteArray number;
    pollfd ready{pipeFds[0], POLLIN, 0};
    // Reads one byte at a time until a newline, with each wait bounded at 10 seconds; for example,
    // the bytes "99\n" give DISPLAY ":99".
    while (!number.endsWith('\n') && poll(&ready, 1, 10000) > 0) {
        char c;
        if (read(pipeFds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    close(pipeFds[0]);
    if (number.trimmed().isEmpty())
        return QStringLiteral("Xvfb did not report its display");
    qputenv("DISPLAY", ":" + number.trimmed());

    m_windowManager = spawn({"openbox"});
    // eventually is given 10 seconds to see the window manager's property appear.
    if (!eventually(&windowManagerRunning, 10000))
        return QStringLiteral("openbox did not start");
    // An empty string means the desktop started.
    return {};
}

void PrivateDesktop::stopPrograms()
{
    // A program that ends may leave helpers behind, which only then become our children.
    for (int round = 0; round < 4; ++round) {
        QList<qint64> programs;
        for (qint64 pid : ourChildren()) {
            if (pid != m_server && pid != m_windowManager)
                programs.append(pid);
        }
        if (programs.isEmpty())
            break;
        for (qint64 pid : std::as_const(programs))
            stop(pid_t(pid), round < 3 ? SIGTERM : SIGKILL);
    }
    // The stopped pids are forgotten, while the server and window manager entries are kept for
    // shutDown.
    m_started.removeIf([this](pid_t pid) { return pid != m_server && pid != m_windowManager; });
}

void PrivateDesktop::shutDown()
{
    // Test programs stop first, then the window manager before the server it uses. Any children
    // left get SIGKILL, and the final loop reaps leftover zombies without blocking.
    stopPrograms();
    if (m_windowManager)
        stop(m_windowManager);
    if (m_server)
        stop(m_server);
    for (qint64 pid : ourChildren())
        stop(pid_t(pid), SIGKILL);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    m_started.clear();
    m_server = 0;
    m_windowManager = 0;
    m_home.reset();
}

pid_t PrivateDesktop::spawn(const QStringList &arguments, int fdThree)
{
    // storage owns the encoded bytes while argv points into them, so it must outlive the
    // posix_spawnp call.
    QList<QByteArray> storage;
    for (const QString &argument : arguments)
        storage.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A caller-given descriptor appears as fd 3 in the child, as Xvfb's -displayfd expects.
    if (fdThree >= 0)
        posix_spawn_file_actions_adddup2(&actions, fdThree, 3);
    // Keep the test log readable: the programs talk a lot on stderr.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn throws with the posix_spawnp error code and the program name, and nothing is
    // recorded in m_started.
    if (error != 0)
        throw PosixError(error, arguments.first());
    m_started.append(pid);
    return pid;
}

void PrivateDesktop::stop(pid_t pid, int signal)
{
    // ESRCH means the process is already gone. Otherwise the loop polls every 50 ms for up to 5
    // seconds, then falls back to SIGKILL and a blocking wait.
    if (::kill(pid, signal) != 0 && errno == ESRCH)
        return;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (waitpid(pid, nullptr, WNOHANG) != 0)
            return;
        QThread::msleep(50);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
