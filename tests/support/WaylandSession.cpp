/*
 * Brings up a headless Wayland desktop, KWin or sway, with XWayland and its own D-Bus session bus,
 * for tests that need real windows, and points this process at it. start() runs prepare(),
 * launch(), waitUntilUp() and pointHere() in that order: prepare writes the bus configuration, the
 * XWayland hand-over script and the compositor's files under m_root, launch spawns the whole chain
 * with its output in compositor.log, waitUntilUp polls each sign of life against one shared
 * deadline, and pointHere saves and rewrites the session environment variables. The launcher's
 * pid, the named bus connection and the saved environment are the state that shutDown() undoes, so
 * it is safe to call twice. Processes are told apart by the XDG_RUNTIME_DIR in their environment,
 * and windows are listed through swaymsg or a KWin script that answers over the bus.
 */
#include "support/WaylandSession.h"

#include "base/Errors.h"
#include "support/ChildReaper.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Both posix_spawnp calls hand over this process's current environment, so anything spawn() starts
// after pointHere() already sees the session's variables.
extern char **environ;

namespace {

// Generous: two cores shared with a build start KWin in a few seconds, not thirty.
constexpr int startLimitMs = 30000;

// The variables start() sets or clears, restored by shutDown.
const char *const sessionVariables[] = {"WAYLAND_DISPLAY",
                                        "WAYLAND_SOCKET",
                                        "DBUS_SESSION_BUS_ADDRESS",
                                        "SWAYSOCK",
                                        "I3SOCK",
                                        "DISPLAY",
                                        "XAUTHORITY",
                                        "XDG_SESSION_TYPE",
                                        "XDG_CURRENT_DESKTOP",
                                        "XDG_SESSION_DESKTOP",
                                        "DESKTOP_SESSION",
                                        "QT_QPA_PLATFORM",
                                        "WINDOWID",
                                        "GDK_BACKEND"};

// Runs the compositor (its command line comes as the arguments); once it has ended, waits on
// while the keep-bus mark exists, so the session's bus outlives it.
const char keepBusScript[] = R"("$@"
[ -e "$XDG_RUNTIME_DIR/keep-bus" ] && exec sleep infinity
exit 0
)";

// ScriptAnswers is registered at this path, and busInterface must stay equal to the interface in
// its Q_CLASSINFO, or KWin's callDBus reaches no slot.
const char busObjectPath[] = "/WaylandSession";
const char busInterface[] = "app.corvane.tests.WaylandSession";

// Runs inside the session once XWayland is up (KWin starts its command-line applications then;
// sway runs its config's exec lines). It lets the test's user onto XWayland, which otherwise
// admits only the session's user, and hands the display over.
const char readyScript[] = R"(#!/bin/sh
if xhost "+si:localuser:$1" >/dev/null 2>&1; then
    printf '%s\n' "$DISPLAY"
else
    printf 'xhost could not admit %s to XWayland on %s\n' "$1" "$DISPLAY"
fi > "$XDG_RUNTIME_DIR/xdisplay.new" && mv "$XDG_RUNTIME_DIR/xdisplay.new" "$XDG_RUNTIME_DIR/xdisplay"
)";

// Asks KWin for its windows and answers on our connection to the bus; values come in as JSON
// literals. workspace.windowList/activeWindow are Plasma 6's names for clientList/activeClient.
const char kwinListScript[] = R"((function () {
    const list = typeof workspace.windowList === "function" ? workspace.windowList() : workspace.clientList();
    const windows = [];
    for (let i = 0; i < list.length; ++i) {
        const w = list[i];
        windows.push({id: String(w.internalId), pid: w.pid, appId: String(w.resourceClass), title: String(w.caption),
                      xwayland: typeof w.windowId === "number" && w.windowId !== 0});
    }
    callDBus(%1, %2, %3, "windows", %4, JSON.stringify(windows));
})();
)";

// Wraps the value in a one-element array, writes it compactly and strips the brackets, which
// leaves a quoted, escaped literal that JavaScript can read: ab"c becomes ["ab\"c"], then "ab\"c".
QString jsonLiteral(const QString &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Falls back to the numeric uid when the passwd database has no entry, so the name is never empty.
QString userName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

// The unprivileged user the session runs as under root, made once per machine.
QString ensureSessionUser(uid_t *uid, gid_t *gid)
{
    // The lookup runs before each useradd, so a user that another test created in the meantime is
    // found on the next pass; success is an empty string with *uid and *gid filled in.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const passwd *entry = ::getpwnam(WaylandSession::sessionUser)) {
            *uid = entry->pw_uid;
            *gid = entry->pw_gid;
            return {};
        }
        // Another test may be making it at the same moment: its failure is fine if the user exists.
        QProcess::execute(QStringLiteral("useradd"),
                          {"--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                           "/usr/sbin/nologin", QString::fromLatin1(WaylandSession::sessionUser)});
    }
    return QStringLiteral("cannot create the user %1 to run the compositor as").arg(WaylandSession::sessionUser);
}

// Any failed step (open, a short write, setting permissions) makes the whole call fail; unlike the
// header's writeFile, it does not create the parent folder.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.setPermissions(permissions);
}

// A folder for the session's user: only they (and root) get in.
bool makeOwnedFolder(const QString &path, uid_t uid, gid_t gid)
{
    const QByteArray name = QFile::encodeName(path);
    // mkdir fails on a folder that already exists, so a second prepare() over the same root fails.
    // The chown is needed only as root, where the session runs as another user; otherwise the
    // creator already owns it.
    return ::mkdir(name.constData(), 0700) == 0 && (::geteuid() != 0 || ::chown(name.constData(), uid, gid) == 0);
}

// Returns a connected descriptor the caller must close, or -1. A path as long as sun_path is
// refused because the zeroed address needs room for its terminating NUL. SOCK_CLOEXEC keeps the
// descriptor out of anything spawned later.
int connectUnix(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a Wayland server answers on the socket: wl_display.sync, then its callback's done
// event. Speaks the wire format itself, so the harness needs no client library.
bool waylandAnswers(const QString &path)
{
    const int fd = connectUnix(path);
    if (fd < 0)
        return false;
    // Object 1 is wl_display; sync is its request 0 and creates the callback object 2.
    const quint32 sync[3] = {1, (12u << 16) | 0u, 2};
    bool done = false;
    if (::write(fd, sync, sizeof sync) == qsizetype(sizeof sync)) {
        QByteArray received;
        // One two-second budget covers every poll and read, so a server that trickles bytes still
        // ends the wait on time.
        QDeadlineTimer deadline(2000);
        pollfd ready{fd, POLLIN, 0};
        while (!done && !deadline.hasExpired() && ::poll(&ready, 1, int(deadline.remainingTime())) > 0) {
            char buffer[4096];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0)
                break;
            received.append(buffer, count);
            // Events: object id, then size << 16 | opcode; done is the callback's event 0.
            while (received.size() >= 8) {
                quint32 header[2];
                std::memcpy(header, received.constData(), sizeof header);
                const quint32 size = header[1] >> 16;
                if (size < 8 || quint32(received.size()) < size)
                    break;
                // Other events, such as ones the display sends, are skipped by their size.
                if (header[0] == 2 && (header[1] & 0xffff) == 0)
                    done = true;
                received.remove(0, size);
            }
        }
    }
    ::close(fd);
    return done;
}

// Only a connect, with nothing sent: enough to know sway's IPC socket is listening.
bool socketAnswers(const QString &path)
{
    const int fd = connectUnix(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Returns the NUL-separated entries, or nothing when the file cannot be read, as for another
// user's process when we are not root or for a process that has already gone.
QByteArray environmentOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A snapshot: processes may end before the caller reads them, which the callers treat as a
// non-match.
QList<pid_t> allProcesses()
{
    QList<pid_t> found;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool number = false;
        const int pid = name.toInt(&number);
        if (number)
            found.append(pid_t(pid));
    }
    return found;
}

// The receiving end of the scripts' callDBus: KWin answers a listing by calling us.
class ScriptAnswers final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.corvane.tests.WaylandSession")

public:
    // Set per listing; a late answer from an earlier script carries another token and is ignored.
    QString token;
    // Stays empty until a call with the matching token arrives, which is how kwinWindows() knows
    // to stop waiting.
    std::optional<QString> answer;

public Q_SLOTS:
    // Q_SCRIPTABLE plus the ExportScriptableSlots flag in kwinWindows() is what puts this slot on
    // the bus; its name must match the "windows" method in kwinListScript.
    Q_SCRIPTABLE void windows(const QString &from, const QString &json)
    {
        if (from == token)
            answer = json;
    }
};

} // namespace

// Only records the compositor; nothing is started or changed until start().
WaylandSession::WaylandSession(Compositor compositor) : m_compositor(compositor) {}

// shutDown() returns at once when nothing was started, so destroying an unused session does
// nothing.
WaylandSession::~WaylandSession()
{
    shutDown();
}

// Any value other than kwin is named sway.
QString WaylandSession::name(Compositor compositor)
{
    return compositor == Compositor::kwin ? QStringLiteral("kwin") : QStringLiteral("sway");
}

// Returns a message for the first program not found, or an empty string when all are there. Under
// root runuser and useradd join the list because launch() and ensureSessionUser() call them; the
// caller's extra programs are checked last.
QString WaylandSession::missing(Compositor compositor, std::initializer_list<const char *> programs)
{
    std::vector<const char *> needed{"dbus-run-session", "Xwayland", "xhost"};
    if (compositor == Compositor::kwin) {
        needed.push_back("kwin_wayland");
    } else {
        needed.push_back("sway");
        needed.push_back("swaymsg");
    }
    if (::geteuid() == 0) {
        needed.push_back("runuser");
        needed.push_back("useradd");
    }
    needed.insert(needed.end(), programs.begin(), programs.end());
    for (const char *program : needed) {
        if (programMissing(program))
            return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
    }
    return {};
}

// An empty result means the session is up and the environment points at it. Failures before
// waitUntilUp() return without shutDown(), since launch() leaves m_launcher at zero when spawning
// fails; a session that started but did not come up is shut down first. pointHere() runs only on
// success, so a failed start leaves the environment untouched.
QString WaylandSession::start()
{
    QElapsedTimer clock;
    clock.start();
    // Orphans (sway's exec lines, services the bus started, browser helpers) come back to us, so
    // nothing is left unreaped.
    if (!ChildReaper::adopt())
        return QStringLiteral("cannot become a subreaper");
    if (QString failed = prepare(); !failed.isEmpty())
        return failed;
    if (QString failed = launch(); !failed.isEmpty())
        return failed;
    if (QString failed = waitUntilUp(); !failed.isEmpty()) {
        shutDown();
        return failed;
    }
    pointHere();
    qInfo("%s session up in %lld ms", qPrintable(name(m_compositor)), qlonglong(clock.elapsed()));
    return {};
}

// Under root the compositor runs as the dedicated session user; otherwise as whoever runs the
// test, in which case no ownership changes are needed.
QString WaylandSession::prepare()
{
    if (!m_root.isValid())
        return QStringLiteral("no folder for the session");
    if (::geteuid() == 0) {
        if (QString failed = ensureSessionUser(&m_uid, &m_gid); !failed.isEmpty())
            return failed;
    } else {
        m_uid = ::geteuid();
        m_gid = ::getegid();
    }
    // The session's user passes through to its own folders and reads the files here.
    QFile::setPermissions(m_root.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const QString runtime = runtimeDirectory();
    if (!makeOwnedFolder(runtime, m_uid, m_gid) ||
        !makeOwnedFolder(m_root.filePath(QStringLiteral("home")), m_uid, m_gid))
        return QStringLiteral("cannot make the session's folders in %1").arg(m_root.path());

    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions runnable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // The same path the configuration's listen line uses, so the test can connect before anything
    // announces the address.
    m_busAddress = "unix:path=" + QFile::encodeName(runtime) + "/bus";
    // A session bus like the standard one, listening where we know, that also admits this test's
    // user: by default a bus admits only the user who runs it, and root is another user.
    const QString busConfig =
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <keep_umask/>\n"
                       "  <listen>unix:path=%1/bus</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <standard_session_servicedirs/>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow user=\"%2\"/>\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
            .arg(runtime.toHtmlEscaped(), userName(::geteuid()).toHtmlEscaped());
    // Both files must be readable by the session user, who may not be their owner, and ready.sh
    // must also be executable.
    if (!writeFile(m_root.filePath(QStringLiteral("bus.conf")), busConfig.toUtf8(), readable) ||
        !writeFile(m_root.filePath(QStringLiteral("ready.sh")), readyScript, runnable))
        return QStringLiteral("cannot write the session's files in %1").arg(m_root.path());

    // ready.sh gets the test's user name as its first argument, which it passes to xhost.
    if (m_compositor == Compositor::sway) {
        // Nothing but the windows the tests open: no bar, no wallpaper. XWayland from the start,
        // so the display exists (and admits us) before a test needs it.
        const QString config = QStringLiteral("xwayland force\nexec %1 %2\n")
                                   .arg(m_root.filePath(QStringLiteral("ready.sh")), userName(::geteuid()));
        if (!writeFile(m_root.filePath(QStringLiteral("sway.conf")), config.toUtf8(), readable))
            return QStringLiteral("cannot write sway's configuration");
    } else {
        // The installed binary carries a file capability that a container may refuse to honour;
        // a plain copy runs. It keeps its name, which KWin uses to find its own files.
        const QString copy = m_root.filePath(QStringLiteral("kwin/kwin_wayland"));
        // An empty path when kwin_wayland is not on PATH; the copy then fails and the message
        // names what was looked for.
        const QString installed = QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"));
        if (!QDir().mkpath(m_root.filePath(QStringLiteral("kwin"))) || !QFile::copy(installed, copy) ||
            !QFile::setPermissions(copy, runnable) ||
            !QFile::setPermissions(m_root.filePath(QStringLiteral("kwin")), runnable))
            return QStringLiteral("cannot copy %1").arg(installed);
    }
    return {};
}

// The chain is: runuser to the session user (root only), env -i with a fresh minimal environment,
// dbus-run-session with our bus configuration, sh running keepBusScript with "sh" as $0, then the
// compositor's own command line as "$@". For sway that ends in sway -c <root>/sway.conf.
QString WaylandSession::launch()
{
    const QString runtime = runtimeDirectory();
    QStringList command;
    if (::geteuid() == 0)
        command << "runuser"
                << "-u" << QString::fromLatin1(sessionUser) << "--";
    // A clean environment: nothing of the test's own desktop reaches the compositor.
    command << "env"
            << "-i"
            << "PATH=/usr/local/bin:/usr/bin:/bin"
            << "LANG=C.UTF-8"
            << "HOME=" + m_root.filePath(QStringLiteral("home")) << "XDG_RUNTIME_DIR=" + runtime;
    if (m_compositor == Compositor::sway) {
        // A fixed IPC path, known in advance, so socketAnswers() and swaymsg can find it without
        // asking the compositor.
        m_swaySocket = runtime + QStringLiteral("/sway-ipc.sock");
        command << "WLR_BACKENDS=headless"
                << "WLR_RENDERER=pixman"
                << "WLR_LIBINPUT_NO_DEVICES=1"
                << "SWAYSOCK=" + m_swaySocket;
    }
    // The compositor runs under a shell that, after a crash made by crashCompositor(), keeps the
    // bus: dbus-run-session ends its bus as soon as its command ends.
    command << "dbus-run-session"
            << "--config-file=" + m_root.filePath(QStringLiteral("bus.conf")) << "--"
            << "sh"
            << "-c" << QString::fromLatin1(keepBusScript) << "sh";
    if (m_compositor == Compositor::sway) {
        command << "sway"
                << "-c" << m_root.filePath(QStringLiteral("sway.conf"));
    } else {
        // KWin is told the socket name, so its path is known now; sway's is found later in
        // waitUntilUp().
        m_waylandSocket = runtime + QStringLiteral("/wayland-0");
        command << m_root.filePath(QStringLiteral("kwin/kwin_wayland")) << "--virtual"
                << "--width"
                << "1280"
                << "--height"
                << "800"
                << "--socket"
                << "wayland-0"
                << "--xwayland"
                << "--no-lockscreen"
                << "--no-kactivities" << m_root.filePath(QStringLiteral("ready.sh")) + " " + userName(::geteuid());
    }

    // The byte arrays own the strings argv points into, so they must outlive posix_spawnp.
    QList<QByteArray> storage;
    for (const QString &argument : std::as_const(command))
        storage.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray logPath = QFile::encodeName(m_root.filePath(QStringLiteral("compositor.log")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // No input; stdout appends to compositor.log and stderr is a copy of it, which is what log()
    // and failure() read back.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // argv[0] is runuser or env, found through PATH; m_launcher becomes the pid of that outermost
    // process, which waitUntilUp() and shutDown() watch.
    const int error = posix_spawnp(&m_launcher, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        m_launcher = 0;
        return QStringLiteral("cannot start %1: %2").arg(command.first(), QString::fromLocal8Bit(std::strerror(error)));
    }
    return {};
}

// Steps run in order: our bus connection, sway's socket file, a Wayland round trip, KWin's bus
// name or sway's IPC socket, then the display file from ready.sh. All share one 30-second
// deadline, so a slow early step leaves less time for later ones.
QString WaylandSession::waitUntilUp()
{
    const QString runtime = runtimeDirectory();
    QDeadlineTimer deadline(startLimitMs);
    // Each step waits for the next sign of life; a session that ends meanwhile says why at once.
    const auto waitFor = [&](auto test) {
        while (!deadline.hasExpired()) {
            if (test())
                return true;
            if (::waitpid(m_launcher, nullptr, WNOHANG) == m_launcher) {
                m_launcher = 0;
                return false;
            }
            QThread::msleep(50);
        }
        return test();
    };
    // The reason says whether the session ended or time ran out, and failure() adds the tail of
    // the compositor's log.
    const auto failed = [&](const QString &what) {
        return failure(m_launcher == 0 ? what + QStringLiteral(" (the session ended)")
                                       : what + QStringLiteral(" within %1 s").arg(startLimitMs / 1000));
    };

    // A name unique to this session, so its named connection never collides with another; bus()
    // and shutDown() find the connection by it.
    m_busName = QStringLiteral("wayland-session-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    if (!waitFor([&] {
            QDBusConnection connection = QDBusConnection::connectToBus(QString::fromUtf8(m_busAddress), m_busName);
            if (connection.isConnected())
                return true;
            // A named connection stays registered under its name even when it failed, so it must
            // be dropped or the next try would get the same dead connection back.
            QDBusConnection::disconnectFromBus(m_busName);
            return false;
        }))
        return failed(QStringLiteral("the session bus did not let this test in"));

    if (m_compositor == Compositor::sway) {
        // sway picks the first free wayland-N in its runtime folder.
        if (!waitFor([&] {
                // Socket files are listed only with QDir::System; lock files are skipped and the
                // last remaining match is kept.
                const QStringList sockets = QDir(runtime).entryList({QStringLiteral("wayland-*")}, QDir::System);
                for (const QString &socket : sockets) {
                    if (!socket.endsWith(QLatin1String(".lock")))
                        m_waylandSocket = runtime + QLatin1Char('/') + socket;
                }
                return !m_waylandSocket.isEmpty();
            }))
            return failed(QStringLiteral("sway made no Wayland socket"));
    }
    // A socket file can exist before the compositor serves it, so a full round trip is required.
    if (!waitFor([&] { return waylandAnswers(m_waylandSocket); }))
        return failed(QStringLiteral("%1 did not answer on %2").arg(name(m_compositor), m_waylandSocket));

    if (m_compositor == Compositor::kwin) {
        // The named connection made in the first step, now used to ask whether KWin has taken its
        // name.
        QDBusConnection connection = bus();
        if (!waitFor(
                [&] { return connection.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value(); }))
            return failed(QStringLiteral("org.kde.KWin did not appear on the session bus"));
    } else if (!waitFor([&] { return socketAnswers(m_swaySocket); })) {
        return failed(QStringLiteral("sway's IPC socket %1 did not answer").arg(m_swaySocket));
    }

    // ready.sh writes the file under another name and renames it, so once it exists it is
    // complete.
    const QString displayFile = runtime + QStringLiteral("/xdisplay");
    if (!waitFor([&] { return QFileInfo::exists(displayFile); }))
        return failed(QStringLiteral("XWayland did not come up"));
    QFile file(displayFile);
    const QByteArray display = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    // The file holds either a display such as :0 or ready.sh's error text; anything not starting
    // with a colon is reported as it stands.
    if (!display.startsWith(':'))
        return failure(QString::fromLocal8Bit(display));
    m_xDisplay = display;
    return {};
}

// Each variable's previous value is saved, or nullopt when it was unset, so shutDown() can unset
// it again instead of leaving it empty; every listed variable is then cleared before the session's
// own are set.
void WaylandSession::pointHere()
{
    for (const char *variable : sessionVariables)
        m_savedEnvironment[variable] =
            qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt;
    m_home.emplace();
    for (const char *variable : sessionVariables)
        qunsetenv(variable);
    // An absolute WAYLAND_DISPLAY reaches the socket without borrowing the session's runtime
    // folder, which belongs to another user when we are root.
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(m_waylandSocket));
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
    qputenv("DISPLAY", m_xDisplay);
    qputenv("XDG_SESSION_TYPE", "wayland");
    // Qt programs (the ctest environment says offscreen) show their windows natively.
    qputenv("QT_QPA_PLATFORM", "wayland");
    if (m_compositor == Compositor::sway) {
        qputenv("SWAYSOCK", QFile::encodeName(m_swaySocket));
        qputenv("XDG_CURRENT_DESKTOP", "sway");
        qputenv("XDG_SESSION_DESKTOP", "sway");
    } else {
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("XDG_SESSION_DESKTOP", "KDE");
    }
}

// The connection made in waitUntilUp(); once shutDown() has disconnected it, the returned object
// is not connected.
QDBusConnection WaylandSession::bus() const
{
    return QDBusConnection(m_busName);
}

QString WaylandSession::runtimeDirectory() const
{
    return m_root.filePath(QStringLiteral("runtime"));
}

// Whole entries are compared after splitting on NUL, so a runtime folder whose path only begins
// with ours is not matched; an unreadable environment counts as not the session's.
bool WaylandSession::isSessions(pid_t pid) const
{
    // Everything inside the session carries its runtime folder; what the test starts has its own.
    const QByteArray marker = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtimeDirectory());
    return environmentOf(pid).split('\0').contains(marker);
}

// Scans all of /proc on every call, which shutDown() does on each 50 ms poll.
QList<pid_t> WaylandSession::sessionProcesses() const
{
    QList<pid_t> found;
    for (pid_t pid : allProcesses()) {
        if (isSessions(pid))
            found.append(pid);
    }
    return found;
}

// Like launch(), but output goes to programs.log with owner-only permissions, the child inherits
// the environment pointHere() set, and a failure throws instead of returning text. The child is
// left to stopPrograms() to end.
pid_t WaylandSession::spawn(const QStringList &arguments)
{
    QList<QByteArray> storage;
    for (const QString &argument : arguments)
        storage.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray logPath = QFile::encodeName(m_root.filePath(QStringLiteral("programs.log")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw PosixError(error, arguments.first());
    return pid;
}

// Up to four rounds: each collects our children other than the launcher that are zombies or lack
// the session's runtime folder, signals them with SIGTERM in the first three rounds and SIGKILL in
// the last, and stops early once none are left.
void WaylandSession::stopPrograms()
{
    // A program that ends may leave helpers behind, which only then become our children. The
    // session's own processes that came back to us (sway's exec lines, XWayland) stay.
    for (int round = 0; round < 4; ++round) {
        QList<pid_t> programs;
        for (const ProcessStat &child : ChildReaper::children()) {
            if (pid_t(child.pid) != m_launcher && (child.state == 'Z' || !isSessions(pid_t(child.pid))))
                programs.append(pid_t(child.pid));
        }
        if (programs.isEmpty())
            break;
        for (pid_t pid : std::as_const(programs))
            PrivateDesktop::stop(pid, round < 3 ? SIGTERM : SIGKILL);
    }
}

// Returns at once when nothing was started or everything was already undone, so a second call,
// such as from the destructor, is harmless.
void WaylandSession::shutDown()
{
    if (m_launcher == 0 && m_savedEnvironment.isEmpty() && m_busName.isEmpty())
        return;
    stopPrograms();
    if (!m_busName.isEmpty())
        QDBusConnection::disconnectFromBus(m_busName);
    m_busName.clear();
    // The compositor first: dbus-run-session then ends the bus and itself. What stays (XWayland,
    // services the bus started) is ended by hand.
    for (int round = 0; round < 3 && (m_launcher != 0 || !sessionProcesses().isEmpty()); ++round) {
        for (pid_t pid : sessionProcesses()) {
            const QString command =
                QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName();
            if (round > 0 || command == QLatin1String("kwin_wayland") || command == QLatin1String("sway"))
                ::kill(pid, round < 2 ? SIGTERM : SIGKILL);
        }
        // Waits up to five seconds per round, reaping ended children; a failed kill(pid, 0) means
        // the launcher is gone.
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            ChildReaper::collectEnded();
            if (m_launcher != 0 && ::kill(m_launcher, 0) != 0)
                m_launcher = 0;
            if (m_launcher == 0 && sessionProcesses().isEmpty())
                break;
            QThread::msleep(50);
        }
    }
    // Whatever survived the rounds gets SIGKILL, and m_launcher is cleared either way.
    if (m_launcher != 0)
        PrivateDesktop::stop(m_launcher, SIGKILL);
    m_launcher = 0;
    ChildReaper::collectEnded();

    // For example a DISPLAY that was :1 before start() is set back to :1, and a WAYLAND_DISPLAY
    // that was unset is unset again.
    for (auto saved = m_savedEnvironment.cbegin(); saved != m_savedEnvironment.cend(); ++saved) {
        if (saved.value())
            qputenv(saved.key().constData(), *saved.value());
        else
            qunsetenv(saved.key().constData());
    }
    m_savedEnvironment.clear();
    m_home.reset();
}

// The keep-bus mark makes keepBusScript sleep once the compositor dies, so the bus and
// dbus-run-session outlive it and the launcher keeps running. Returns false when nothing was
// started, the mark cannot be written, no compositor process was found, or one is still alive
// after ten seconds.
bool WaylandSession::crashCompositor()
{
    if (m_launcher == 0)
        return false;
    const QString mark = runtimeDirectory() + QStringLiteral("/keep-bus");
    if (!writeFile(mark, {}, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
        return false;
    // For KWin the process runs from the copy named kwin_wayland; for sway the executable is named
    // sway, which name() gives.
    const QString compositorName =
        m_compositor == Compositor::kwin ? QStringLiteral("kwin_wayland") : name(m_compositor);
    QList<pid_t> compositors;
    for (pid_t pid : sessionProcesses()) {
        if (QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName() == compositorName)
            compositors.append(pid);
    }
    for (pid_t pid : std::as_const(compositors))
        ::kill(pid, SIGKILL);
    QDeadlineTimer deadline(10000);
    // A process counts as gone when its stat file cannot be read or its state, the field after the
    // parenthesised command name, is Z.
    const auto gone = [&] {
        return std::none_of(compositors.cbegin(), compositors.cend(), [](pid_t pid) {
            // A killed process that is not our child lingers as a zombie until its parent collects it.
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
        });
    };
    while (!gone() && !deadline.hasExpired())
        QThread::msleep(20);
    return !compositors.isEmpty() && gone();
}

// Succeeds only if wtype ends normally with status 0 within ten seconds; its output goes straight
// to the test's.
bool WaylandSession::typeKeys(const QStringList &arguments)
{
    // wtype is a Wayland client like any other: it finds the session through WAYLAND_DISPLAY.
    QProcess wtype;
    wtype.setProcessChannelMode(QProcess::ForwardedChannels);
    wtype.start(QStringLiteral("wtype"), arguments);
    return wtype.waitForFinished(10000) && wtype.exitStatus() == QProcess::NormalExit && wtype.exitCode() == 0;
}

// Empty when the log cannot be read.
QString WaylandSession::log() const
{
    QFile file(m_root.filePath(QStringLiteral("compositor.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString WaylandSession::failure(const QString &what) const
{
    // The last lines are where a compositor says why it gave up.
    const QStringList lines = log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QStringLiteral("%1 session: %2\n%3")
        .arg(name(m_compositor), what, lines.mid(qMax(0, lines.size() - 15)).join(QLatin1Char('\n')));
}

// No list when no session is running; otherwise the compositor-specific listing, which itself
// gives no list when it cannot ask.
std::optional<QList<WaylandSession::Window>> WaylandSession::windows()
{
    if (m_launcher == 0)
        return std::nullopt;
    return m_compositor == Compositor::sway ? swayWindows() : kwinWindows();
}

// The raw JSON tree from swaymsg; a timeout, a non-zero exit or output that is not an object gives
// no list.
std::optional<QList<WaylandSession::Window>> WaylandSession::swayWindows()
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {"-s", m_swaySocket, "-r", "-t", "get_tree"});
    if (!swaymsg.waitForFinished(10000) || swaymsg.exitCode() != 0)
        return std::nullopt;
    const QJsonDocument tree = QJsonDocument::fromJson(swaymsg.readAllStandardOutput());
    if (!tree.isObject())
        return std::nullopt;
    QList<Window> found;
    // Windows are the leaves with a program behind them, tiled, floating or in the scratchpad.
    const auto walk = [&found](const QJsonObject &node, const auto &self) -> void {
        if (node.contains(QLatin1String("pid")) && node.value(QLatin1String("pid")).toInteger() > 0) {
            Window window;
            window.id = QString::number(node.value(QLatin1String("id")).toInteger());
            window.pid = node.value(QLatin1String("pid")).toInteger();
            window.title = node.value(QLatin1String("name")).toString();
            window.xwayland = node.value(QLatin1String("shell")).toString() == QLatin1String("xwayland");
            window.appId =
                window.xwayland
                    ? node.value(QLatin1String("window_properties")).toObject().value(QLatin1String("class")).toString()
                    : node.value(QLatin1String("app_id")).toString();
            found.append(window);
        }
        for (const char *children : {"nodes", "floating_nodes"}) {
            const QJsonArray list = node.value(QLatin1String(children)).toArray();
            for (const QJsonValue &child : list)
                self(child.toObject(), self);
        }
    };
    walk(tree.object(), walk);
    return found;
}

// Registers ScriptAnswers on our connection, writes a KWin script carrying our unique bus name,
// path, interface and token, loads and runs it, then waits for its callback. Every path through
// unloads what it loaded, removes the file and unregisters the object before parsing.
std::optional<QList<WaylandSession::Window>> WaylandSession::kwinWindows()
{
    QDBusConnection connection = bus();
    ScriptAnswers answers;
    // A new token and plugin name for each listing on this session.
    answers.token = QString::number(++m_scripts);
    if (!connection.registerObject(QString::fromLatin1(busObjectPath), &answers,
                                   QDBusConnection::ExportScriptableSlots))
        return std::nullopt;
    const QString pluginName = QStringLiteral("corvane-tests-list-%1").arg(answers.token);
    const QString path = m_root.filePath(pluginName + QStringLiteral(".js"));
    const QString source = QString::fromLatin1(kwinListScript)
                               .arg(jsonLiteral(connection.baseService()), jsonLiteral(QLatin1String(busObjectPath)),
                                    jsonLiteral(QLatin1String(busInterface)), jsonLiteral(answers.token));
    std::optional<QList<Window>> found;
    const auto call = [&connection](const QString &path, const QString &interface, const QString &method,
                                    const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), path, interface, method);
        message.setArguments(arguments);
        return connection.call(message, QDBus::Block, 5000);
    };
    if (writeFile(path, source.toUtf8(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
        const QDBusMessage loaded = call(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                         QStringLiteral("loadScript"), {path, pluginName});
        // The reply's first argument is the script's id, used to find the object that runs it.
        if (loaded.type() == QDBusMessage::ReplyMessage && !loaded.arguments().isEmpty()) {
            const int id = loaded.arguments().constFirst().toInt();
            // Plasma 6 puts the script at /Scripting/Script<id>, Plasma 5 at /<id>.
            for (const QString &object :
                 {QStringLiteral("/Scripting/Script%1").arg(id), QStringLiteral("/%1").arg(id)}) {
                // The first path that accepts run ends the loop; if neither does, the wait below
                // simply times out.
                if (call(object, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {}).type() ==
                    QDBusMessage::ReplyMessage)
                    break;
            }
            QDeadlineTimer deadline(5000);
            // qWait runs the event loop, which is what delivers KWin's incoming call to the slot;
            // the blocking calls above do not.
            while (!answers.answer && !deadline.hasExpired())
                QTest::qWait(20);
            call(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"),
                 {pluginName});
        }
        QFile::remove(path);
    }
    connection.unregisterObject(QString::fromLatin1(busObjectPath));
    if (!answers.answer)
        return std::nullopt;
    const QJsonDocument list = QJsonDocument::fromJson(answers.answer->toUtf8());
    if (!list.isArray())
        return std::nullopt;
    // An empty list is set only after a valid array arrived, so an empty session is told apart
    // from a failed listing.
    found.emplace();
    const QJsonArray array = list.array();
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        // The braces fill Window's members in declaration order, so they must stay id, pid, appId,
        // title, xwayland.
        found->append({object.value(QLatin1String("id")).toString(), object.value(QLatin1String("pid")).toInteger(),
                       object.value(QLatin1String("appId")).toString(), object.value(QLatin1String("title")).toString(),
                       object.value(QLatin1String("xwayland")).toBool()});
    }
    return found;
}

#include "WaylandSession.moc"
