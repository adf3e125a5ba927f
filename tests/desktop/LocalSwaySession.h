#pragma once
// A headless sway for the sway tests and benchmark, until the shared Wayland session harness
// takes its place: sway refuses root, so as root it runs as an unprivileged user of its own
// (made when missing), inside its own session bus, with a private runtime folder. Programs are
// started through sway's exec, so they run as that user with the session's WAYLAND_DISPLAY and
// DISPLAY (XWayland).
#include "platform/linux/SwayIpc.h"
#include "support/PrivateDesktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class LocalSwaySession {
public:
    static constexpr auto user = "corvane-wl";

    // Why the session cannot run here, or nothing (on CI a missing program ends the run).
    static QString missing()
    {
        for (const char *program : {"sway", "Xwayland", "foot", "xterm", "wtype", "dbus-run-session", "runuser"}) {
            if (programMissing(program))
                return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
        }
        return {};
    }

    ~LocalSwaySession() { stop(); }

    // Starts sway and waits for its IPC; what went wrong, or nothing.
    QString start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QDir().mkpath(runtime);
        QDir().mkpath(home);
        const QString config = m_dir.filePath(QStringLiteral("config"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write("xwayland enable\n") < 0)
            return QStringLiteral("cannot write the sway configuration");
        file.close();
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(runtime).constData(), 0700);

        QStringList command{QStringLiteral("env"),
                            QStringLiteral("-i"),
                            QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
                            QStringLiteral("HOME=") + home,
                            QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                            QStringLiteral("WLR_BACKENDS=headless"),
                            QStringLiteral("WLR_RENDERER=pixman"),
                            QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"),
                            QStringLiteral("dbus-run-session"),
                            QStringLiteral("--"),
                            QStringLiteral("sway"),
                            QStringLiteral("-c"),
                            config};
        if (::geteuid() == 0) {
            const passwd *account = ensureUser();
            if (!account)
                return QStringLiteral("cannot make the user %1 for sway").arg(QLatin1String(user));
            for (const QString &path : {runtime, home})
                ::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid);
            command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QLatin1String(user),
                                  QStringLiteral("--")} +
                      command;
        }
        m_sway.setProcessChannelMode(QProcess::MergedChannels);
        m_sway.setStandardOutputFile(m_dir.filePath(QStringLiteral("sway.log")));
        m_sway.start(command.takeFirst(), command);
        if (!m_sway.waitForStarted(5000))
            return QStringLiteral("sway did not start: %1").arg(m_sway.errorString());
        m_runtime = runtime;
        const bool up = eventually(
            [this] {
                const QStringList sockets =
                    QDir(m_runtime).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
                if (sockets.isEmpty() || m_sway.state() != QProcess::Running)
                    return false;
                try {
                    SwayIpc ipc(m_runtime + QLatin1Char('/') + sockets.first());
                    ipc.request(SwayIpc::Message::getVersion);
                    m_socket = m_runtime + QLatin1Char('/') + sockets.first();
                    return true;
                } catch (const SwayIpcError &) {
                    return false;
                }
            },
            15000);
        if (!up)
            return QStringLiteral("sway did not come up; its log: %1").arg(log());
        return {};
    }

    void stop()
    {
        if (m_sway.state() == QProcess::NotRunning)
            return;
        try {
            SwayIpc(m_socket).runCommand(QStringLiteral("exit"));
        } catch (const SwayIpcError &) {
        }
        if (!m_sway.waitForFinished(5000)) {
            m_sway.kill();
            m_sway.waitForFinished(2000);
        }
    }

    QString ipcSocket() const { return m_socket; }
    QString log() const
    {
        QFile file(m_dir.filePath(QStringLiteral("sway.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000)) : QString();
    }

    // Starts a program as sway's exec does (through sh -c).
    void exec(const QString &command) const { SwayIpc(m_socket).runCommand(QStringLiteral("exec ") + command); }

    // The session's Wayland socket, as an absolute path WAYLAND_DISPLAY may name.
    QString waylandSocket() const
    {
        const QStringList displays = QDir(m_runtime).entryList({QStringLiteral("wayland-*")}, QDir::System);
        for (const QString &name : displays) {
            if (!name.endsWith(QLatin1String(".lock")))
                return m_runtime + QLatin1Char('/') + name;
        }
        return {};
    }

    // Types with wtype as a virtual keyboard of the session; answers whether wtype ran.
    bool type(const QStringList &arguments) const
    {
        QProcess wtype;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandSocket());
        wtype.setProcessEnvironment(environment);
        wtype.start(QStringLiteral("wtype"), arguments);
        return wtype.waitForFinished(5000) && wtype.exitStatus() == QProcess::NormalExit && wtype.exitCode() == 0;
    }

private:
    static const passwd *ensureUser()
    {
        if (const passwd *account = ::getpwnam(user))
            return account;
        QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("--create-home"), QLatin1String(user)});
        return ::getpwnam(user);
    }

    QTemporaryDir m_dir;
    QProcess m_sway;
    QString m_runtime;
    QString m_socket;
};
