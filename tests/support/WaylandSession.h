#pragma once
// A private Wayland session for the host tests: a real headless compositor (KWin or sway) with its
// own session bus and XWayland, run as an unprivileged user when the test runs as root (both
// compositors refuse root), and this process pointed at it. Everything it started, and whatever
// that left behind, is stopped and reaped at the end.
#include "support/IsolatedHome.h"
#include "support/PrivateDesktop.h"

#include <QApplication>
#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <sys/types.h>

class WaylandSession {
public:
    enum class Compositor { kwin, sway };

    // A window as the compositor itself lists it (swaymsg's tree, a KWin script), independent of
    // the product's own window code.
    struct Window {
        QString id;     // sway's con_id, KWin's internalId
        qint64 pid = 0; // 0 when the compositor does not know it
        QString appId;  // app_id, or the X11 class for XWayland windows
        QString title;
        bool xwayland = false;
    };

    // The user the session runs as when the test runs as root.
    static constexpr const char *sessionUser = "corvane-wl";

    explicit WaylandSession(Compositor compositor);
    ~WaylandSession();
    WaylandSession(const WaylandSession &) = delete;
    WaylandSession &operator=(const WaylandSession &) = delete;

    static QString name(Compositor compositor);
    // Why a test needing this compositor and the programs cannot run here ("sway is not installed"),
    // or nothing. The session's own programs are always checked; on CI a missing one ends the run.
    static QString missing(Compositor compositor, std::initializer_list<const char *> programs = {});

    // Starts the compositor and waits (bounded) until its Wayland socket answers, its bus is up,
    // KWin is on that bus or sway's IPC socket answers, and XWayland has a display. Then points
    // this process at it: WAYLAND_DISPLAY (an absolute path, so our own XDG_RUNTIME_DIR stays ours),
    // DBUS_SESSION_BUS_ADDRESS, SWAYSOCK, DISPLAY, XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP,
    // QT_QPA_PLATFORM=wayland, and a throwaway HOME. Answers what went wrong, or nothing.
    QString start();
    // Ends every program the test started (and what they left behind), keeping the session.
    void stopPrograms();
    // Programs first, then the compositor, its bus and XWayland; the environment is restored.
    void shutDown();

    // Ends the compositor alone, as a crash would: its bus stays, so a client's questions find no
    // one there. Answers whether it is gone.
    bool crashCompositor();
    // Types on a virtual keyboard of the session (wtype's arguments: "-M ctrl b"); whether wtype
    // ran. Needs wtype (name it in missing()) and a compositor that offers virtual keyboards.
    bool typeKeys(const QStringList &arguments);

    // Starts a program as our own child in this session; its output goes to the session's log.
    // A program that cannot start throws PosixError.
    pid_t spawn(const QStringList &arguments);

    // The compositor's windows now; nothing when it did not answer.
    std::optional<QList<Window>> windows();

    Compositor compositor() const { return m_compositor; }
    bool running() const { return m_launcher != 0; }
    // The absolute path of the compositor's Wayland socket.
    QString waylandSocket() const { return m_waylandSocket; }
    QByteArray busAddress() const { return m_busAddress; }
    // This process's own connection to the session's bus (QDBusConnection::sessionBus() is made
    // once per process, so it cannot follow a second session).
    QDBusConnection bus() const;
    // XWayland's display (":N").
    QByteArray xDisplay() const { return m_xDisplay; }
    // sway's IPC socket; empty for KWin.
    QString swaySocket() const { return m_swaySocket; }
    // The session's runtime folder (its user's XDG_RUNTIME_DIR).
    QString runtimeDirectory() const;
    // Every process of the session (the compositor, its bus, XWayland, services the bus started),
    // the ended ones not yet collected included.
    QList<pid_t> sessionProcesses() const;
    // The compositor's output so far, for failure messages.
    QString log() const;

private:
    QString prepare();
    QString launch();
    QString waitUntilUp();
    void pointHere();
    bool isSessions(pid_t pid) const;
    std::optional<QList<Window>> swayWindows();
    std::optional<QList<Window>> kwinWindows();
    QString failure(const QString &what) const;

    Compositor m_compositor;
    QTemporaryDir m_root;
    std::optional<IsolatedHome> m_home;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    pid_t m_launcher = 0;
    QString m_waylandSocket;
    QByteArray m_busAddress;
    QByteArray m_xDisplay;
    QString m_swaySocket;
    QString m_busName;
    QMap<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
    int m_scripts = 0;
};

// Starts session from a test function: skips the test when the compositor or one of the programs
// is not installed (on CI that ends the run: see programMissing), and fails it when the session
// does not come up.
#define WAYLAND_SESSION_START(session, ...)                                                                            \
    do {                                                                                                               \
        if (const QString missing = WaylandSession::missing((session).compositor(), {__VA_ARGS__});                    \
            !missing.isEmpty())                                                                                        \
            QSKIP(qPrintable(missing));                                                                                \
        const QString failure = (session).start();                                                                     \
        QVERIFY2(failure.isEmpty(), qPrintable(failure));                                                              \
    } while (false)

// Runs the QtTest object Test, made with a pointer to the session, with its QApplication a native
// client of a private session of that compositor: Qt picks its display when the application object
// is made, so the session comes first. A missing program skips the whole test (and fails it on CI).
template <typename Test>
int execOnWaylandSession(int argc, char *argv[], WaylandSession::Compositor compositor,
                         std::initializer_list<const char *> programs)
{
    if (const QString missing = WaylandSession::missing(compositor, programs); !missing.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(missing));
        return 0;
    }
    WaylandSession session(compositor);
    if (const QString failure = session.start(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    int status = 0;
    {
        QApplication application(argc, argv);
        Test test(&session);
        status = QTest::qExec(&test, argc, argv);
    }
    session.shutDown();
    return status;
}
