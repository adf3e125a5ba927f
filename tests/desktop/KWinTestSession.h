#pragma once
// A headless KWin of a test's (or benchmark's) own: a session bus, kwin_wayland --virtual with
// XWayland, and the programs shown in it, all ended with it. KWin refuses to run as root, so a
// process started as root first becomes an unprivileged user. This stays local to the KWin tests;
// the shared Wayland session harness of the host tests can replace it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kwintest {

inline const QString sessionBusName = QStringLiteral("kwin-session");
inline const char *const unprivilegedUser = "corvane-wl";

// Root may not run KWin: become an unprivileged user (made when missing) with a runtime folder and
// home of its own under a fresh folder. Answers what went wrong, or nothing.
inline QString becomeUnprivileged(QByteArray *root)
{
    const QByteArray make =
        QByteArray("id -u ") + unprivilegedUser + " >/dev/null 2>&1 || useradd --create-home " + unprivilegedUser;
    if (std::system(make.constData()) != 0)
        return QStringLiteral("cannot create the user %1").arg(QLatin1String(unprivilegedUser));
    const passwd *user = getpwnam(unprivilegedUser);
    if (!user)
        return QStringLiteral("no user %1").arg(QLatin1String(unprivilegedUser));
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    char folder[] = "/tmp/corvane-kwin-XXXXXX";
    if (!mkdtemp(folder))
        return QStringLiteral("cannot make a folder for the session");
    *root = folder;
    for (const QByteArray &path : {*root, *root + "/runtime", *root + "/home"}) {
        if ((path != *root && mkdir(path.constData(), 0700) != 0) || chown(path.constData(), uid, gid) != 0)
            return QStringLiteral("cannot prepare %1").arg(QString::fromLocal8Bit(path));
    }
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || getuid() != uid)
        return QStringLiteral("cannot become %1").arg(QLatin1String(unprivilegedUser));
    return {};
}

// The local harness of this test: a session bus and a headless KWin (with XWayland) of its own,
// and the programs shown in it, all ended with it. The shared Wayland session harness of the host
// tests can replace it.
class KWinTestSession {
public:
    ~KWinTestSession() { stop(); }

    QString start(const QByteArray &root)
    {
        m_root = QString::fromLocal8Bit(root);
        QDir().mkpath(m_root + QStringLiteral("/runtime"));
        QDir().mkpath(m_root + QStringLiteral("/home"));
        QFile::setPermissions(m_root + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root + QStringLiteral("/runtime")));
        qputenv("HOME", QFile::encodeName(m_root + QStringLiteral("/home")));

        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000) || !QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 10000))
            return QStringLiteral("dbus-daemon did not start");
        address = QString::fromUtf8(m_bus.readLine()).trimmed();
        bus = QDBusConnection::connectToBus(address, sessionBusName);
        if (!bus.isConnected())
            return QStringLiteral("cannot reach the session bus");

        // The installed binary carries a file capability some containers refuse; a plain copy
        // (still named kwin_wayland: KWin looks at its own name) runs anywhere.
        const QString kwin = m_root + QStringLiteral("/bin/kwin_wayland");
        QDir().mkpath(m_root + QStringLiteral("/bin"));
        if (!QFile::copy(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")), kwin) ||
            !QFile::setPermissions(kwin, QFile::ReadOwner | QFile::ExeOwner))
            return QStringLiteral("cannot copy kwin_wayland");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY", "WAYLAND_SOCKET"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_clientEnvironment = environment;
        m_kwin.setProcessEnvironment(environment);
        m_kwin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_kwin.setStandardOutputFile(QProcess::nullDevice());
        m_kwin.start(kwin, {QStringLiteral("--virtual"), QStringLiteral("--width"), QStringLiteral("1280"),
                            QStringLiteral("--height"), QStringLiteral("800"), QStringLiteral("--socket"), socket,
                            QStringLiteral("--xwayland")});
        if (!m_kwin.waitForStarted(10000))
            return QStringLiteral("kwin_wayland did not start");
        if (!QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")); },
                             30000))
            return QStringLiteral("KWin did not come onto the bus");
        if (!QTest::qWaitFor([&] { return !(xDisplay = xwaylandDisplay()).isEmpty(); }, 30000))
            return QStringLiteral("KWin started no XWayland");
        m_clientEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        m_clientEnvironment.insert(QStringLiteral("DISPLAY"), xDisplay);
        return {};
    }

    // Starts a program in the session: a Wayland client, or an X11 one when x11 is set.
    qint64 launch(const QString &program, const QStringList &arguments, bool x11 = false)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = m_clientEnvironment;
        if (x11)
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        else
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        if (!process->waitForStarted(10000))
            return 0;
        const qint64 pid = process->processId();
        m_clients.push_back(std::move(process));
        return pid;
    }

    // Ends KWin alone, as a crash would; the bus and the programs stay.
    void stopCompositor()
    {
        m_kwin.kill();
        m_kwin.waitForFinished(10000);
    }

    void stop()
    {
        for (auto &client : m_clients) {
            client->terminate();
            if (!client->waitForFinished(5000)) {
                client->kill();
                client->waitForFinished(5000);
            }
        }
        m_clients.clear();
        for (QProcess *process : {&m_kwin, &m_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        QDBusConnection::disconnectFromBus(sessionBusName);
        if (!m_root.isEmpty())
            QDir(m_root).removeRecursively();
        m_root.clear();
    }

    const QString socket = QStringLiteral("corvane-kwin-test");
    QString address;
    QDBusConnection bus{QString()};
    QString xDisplay;

private:
    // The display KWin's XWayland serves: ":N" from the command line of KWin's Xwayland child.
    QString xwaylandDisplay() const
    {
        const QString kwinPid = QString::number(m_kwin.processId());
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 2 || fields[1] != kwinPid.toLatin1() || !line.contains("(Xwayland)"))
                continue;
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (!commandLine.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &argument : commandLine.readAll().split('\0')) {
                if (argument.startsWith(':'))
                    return QString::fromLatin1(argument);
            }
        }
        return {};
    }

    QString m_root;
    QProcess m_bus;
    QProcess m_kwin;
    QProcessEnvironment m_clientEnvironment;
    std::vector<std::unique_ptr<QProcess>> m_clients;
};

// Makes a fresh folder for the session and, when running as root (which KWin refuses), becomes an
// unprivileged user (made when missing) that owns it. Call before the application object exists.
// Answers what went wrong, or nothing.
inline QString prepareSessionFolder(QByteArray *root)
{
    if (geteuid() == 0)
        return becomeUnprivileged(root);
    char folder[] = "/tmp/corvane-kwin-XXXXXX";
    if (!mkdtemp(folder))
        return QStringLiteral("cannot make a folder for the session");
    *root = folder;
    return {};
}

} // namespace kwintest
