// The Wayland harness itself, with the real compositors: a headless KWin or sway comes up, this
// process (root on CI) reaches its socket, bus and XWayland, programs started here show windows
// there natively or through XWayland as the compositor itself lists them, and stopping the session
// leaves nothing behind.
#include "support/ChildReaper.h"
#include "support/WaylandSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <optional>

using Compositor = WaylandSession::Compositor;
Q_DECLARE_METATYPE(WaylandSession::Compositor)

namespace {

QString describe(const std::optional<QList<WaylandSession::Window>> &windows)
{
    if (!windows)
        return QStringLiteral("the compositor did not list its windows");
    QStringList lines;
    for (const WaylandSession::Window &window : *windows)
        lines.append(QStringLiteral("%1 pid %2 %3 \"%4\"%5")
                         .arg(window.id)
                         .arg(window.pid)
                         .arg(window.appId, window.title, window.xwayland ? QStringLiteral(" (XWayland)") : QString()));
    return lines.isEmpty() ? QStringLiteral("no windows") : lines.join(QLatin1String("; "));
}

std::optional<WaylandSession::Window> windowOf(const std::optional<QList<WaylandSession::Window>> &windows, qint64 pid)
{
    if (windows) {
        for (const WaylandSession::Window &window : *windows) {
            if (window.pid == pid)
                return window;
        }
    }
    return std::nullopt;
}

bool alive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

bool socketAnswers(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    return socket.waitForConnected(1000);
}

} // namespace

class TestWaylandSession : public QObject {
    Q_OBJECT

    // One session per compositor, kept across the rows that use it; cleanup() empties it.
    std::optional<WaylandSession> m_session;
    QTemporaryDir m_scratch;
    // Why a compositor's session did not come up: its other rows fail at once instead of waiting again.
    QMap<Compositor, QString> m_failed;

    // Starts the compositor's session unless it is the one already running.
    QString ensureSession(Compositor compositor)
    {
        if (m_failed.contains(compositor))
            return m_failed.value(compositor);
        if (m_session && m_session->compositor() == compositor && m_session->running())
            return {};
        m_session.reset();
        m_session.emplace(compositor);
        const QString failure = m_session->start();
        if (!failure.isEmpty())
            m_failed.insert(compositor, failure);
        return failure;
    }

private Q_SLOTS:
    void cleanup()
    {
        if (m_session)
            m_session->stopPrograms();
    }

    void cleanupTestCase() { m_session.reset(); }

    void reachesTheSession_data()
    {
        QTest::addColumn<Compositor>("compositor");
        QTest::addColumn<QByteArray>("desktop");
        QTest::newRow("kwin") << Compositor::kwin << QByteArray("KDE");
        QTest::newRow("sway") << Compositor::sway << QByteArray("sway");
    }

    // What the session tells this process leads to that session and nowhere else.
    void reachesTheSession()
    {
        QFETCH(Compositor, compositor);
        QFETCH(QByteArray, desktop);
        if (const QString missing = WaylandSession::missing(compositor); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QString failure = ensureSession(compositor);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        WaylandSession &session = *m_session;

        QCOMPARE(qgetenv("XDG_SESSION_TYPE"), QByteArray("wayland"));
        QCOMPARE(qgetenv("XDG_CURRENT_DESKTOP"), desktop);
        QCOMPARE(qgetenv("WAYLAND_DISPLAY"), QFile::encodeName(session.waylandSocket()));
        QVERIFY2(socketAnswers(session.waylandSocket()), qPrintable(session.waylandSocket()));
        QCOMPARE(qgetenv("DISPLAY"), session.xDisplay());
        QVERIFY(!qEnvironmentVariableIsSet("XAUTHORITY"));

        // The bus in DBUS_SESSION_BUS_ADDRESS is the one the harness and the compositor are on.
        QDBusConnection viaEnvironment =
            QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("probe"));
        QVERIFY2(viaEnvironment.isConnected(), qPrintable(viaEnvironment.lastError().message()));
        QVERIFY(viaEnvironment.interface()->isServiceRegistered(session.bus().baseService()).value());
        QCOMPARE(viaEnvironment.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value(),
                 compositor == Compositor::kwin);
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));

        // sway's own client finds it through SWAYSOCK alone; KWin has no such socket.
        if (compositor == Compositor::sway) {
            QCOMPARE(qgetenv("SWAYSOCK"), QFile::encodeName(session.swaySocket()));
            QProcess swaymsg;
            swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_version")});
            QVERIFY(swaymsg.waitForFinished(10000));
            QVERIFY2(swaymsg.exitCode() == 0, swaymsg.readAllStandardError().constData());
        } else {
            QVERIFY(!qEnvironmentVariableIsSet("SWAYSOCK"));
        }
    }

    void programShowsWindow_data()
    {
        QTest::addColumn<Compositor>("compositor");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<bool>("xwayland");

        const QString folder = m_scratch.path();
        const QString corvane = QStringLiteral(CORVANE_EXECUTABLE);
        // Running as root needs --no-sandbox; the rest keeps the browser quiet and offline.
        const QStringList chromium{"chromium",
                                   "--ozone-platform=wayland",
                                   "--no-sandbox",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-gpu",
                                   "--password-store=basic",
                                   "--user-data-dir=" + m_scratch.filePath(QStringLiteral("chromium")),
                                   "about:blank"};
        // Rows grouped by compositor, so each session starts once.
        QTest::newRow("kwin: thunar") << Compositor::kwin << QStringList{"thunar", folder} << "thunar" << false;
        QTest::newRow("kwin: konsole") << Compositor::kwin << QStringList{"konsole", "--separate"} << "org.kde.konsole"
                                       << false;
        QTest::newRow("kwin: corvane") << Compositor::kwin << QStringList{corvane} << "app.corvane.Corvane" << false;
        QTest::newRow("kwin: xterm") << Compositor::kwin << QStringList{"xterm"} << "xterm" << true;
        QTest::newRow("sway: foot") << Compositor::sway << QStringList{"foot"} << "foot" << false;
        QTest::newRow("sway: thunar") << Compositor::sway << QStringList{"thunar", folder} << "thunar" << false;
        QTest::newRow("sway: konsole") << Compositor::sway << QStringList{"konsole", "--separate"} << "org.kde.konsole"
                                       << false;
        QTest::newRow("sway: corvane") << Compositor::sway << QStringList{corvane} << "app.corvane.Corvane" << false;
        QTest::newRow("sway: chromium") << Compositor::sway << chromium << "chromium" << false;
        QTest::newRow("sway: xterm") << Compositor::sway << QStringList{"xterm"} << "xterm" << true;
    }

    // A program started here, as this process's user, shows its window in the session, natively
    // or through XWayland as the row says, and the window goes when the program does.
    void programShowsWindow()
    {
        QFETCH(Compositor, compositor);
        QFETCH(QStringList, command);
        QFETCH(QString, appId);
        QFETCH(bool, xwayland);
        const QByteArray program = command.constFirst().toLocal8Bit();
        if (const QString missing = WaylandSession::missing(compositor, {program.constData()}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        const QString failure = ensureSession(compositor);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        WaylandSession &session = *m_session;

        const pid_t pid = session.spawn(command);
        std::optional<QList<WaylandSession::Window>> windows;
        const bool shown = eventually(
            [&] {
                windows = session.windows();
                return windowOf(windows, pid).has_value();
            },
            60000);
        QVERIFY2(shown, qPrintable(QStringLiteral("no window of pid %1: %2\n%3")
                                       .arg(pid)
                                       .arg(describe(windows), session.log().right(2000))));
        const WaylandSession::Window window = *windowOf(windows, pid);
        QVERIFY2(window.appId.compare(appId, Qt::CaseInsensitive) == 0, qPrintable(describe(windows)));
        QCOMPARE(window.xwayland, xwayland);
        QVERIFY(!window.id.isEmpty());

        PrivateDesktop::stop(pid);
        QVERIFY2(eventually(
                     [&] {
                         windows = session.windows();
                         return windows && !windowOf(windows, pid);
                     },
                     20000),
                 qPrintable(describe(windows)));
    }

    void stopLeavesNothing_data()
    {
        QTest::addColumn<Compositor>("compositor");
        QTest::addColumn<QStringList>("native");
        // foot stands in for sway's terminal; on KWin's virtual output (no physical size) it
        // divides by zero and ends, so Konsole stands in there.
        QTest::newRow("kwin") << Compositor::kwin << QStringList{"konsole", "--separate"};
        QTest::newRow("sway") << Compositor::sway << QStringList{"foot"};
    }

    // After a stop no process of the session is left (compositor, bus, XWayland, services the bus
    // started), nothing is left for us to reap, its sockets are dead and our environment is back.
    void stopLeavesNothing()
    {
        QFETCH(Compositor, compositor);
        QFETCH(QStringList, native);
        const QByteArray program = native.constFirst().toLocal8Bit();
        if (const QString missing = WaylandSession::missing(compositor, {"xterm", "thunar", program.constData()});
            !missing.isEmpty())
            QSKIP(qPrintable(missing));
        m_session.reset();
        const std::optional<QByteArray> waylandBefore =
            qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ? std::optional(qgetenv("WAYLAND_DISPLAY")) : std::nullopt;
        const QByteArray qpaBefore = qgetenv("QT_QPA_PLATFORM");
        const QByteArray homeBefore = qgetenv("HOME");

        WaylandSession session(compositor);
        WAYLAND_SESSION_START(session, "xterm", "thunar", program.constData());
        // A native program, an XWayland one, and one that makes the bus start services (xfconfd).
        const QList<pid_t> programs{session.spawn(native), session.spawn({"xterm"}),
                                    session.spawn({"thunar", m_scratch.path()})};
        std::optional<QList<WaylandSession::Window>> windows;
        QVERIFY2(eventually(
                     [&] {
                         windows = session.windows();
                         for (pid_t pid : programs) {
                             if (!windowOf(windows, pid))
                                 return false;
                         }
                         return true;
                     },
                     60000),
                 qPrintable(describe(windows)));
        // The session's processes as the harness finds them hold the compositor and XWayland,
        // so the check after the stop looks at the right ones.
        const QList<pid_t> sessionOwn = session.sessionProcesses();
        QStringList commands;
        for (pid_t pid : sessionOwn)
            commands.append(QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName());
        QVERIFY2(commands.contains(compositor == Compositor::kwin ? "kwin_wayland" : "sway"),
                 qPrintable(commands.join(' ')));
        QVERIFY2(commands.contains("Xwayland"), qPrintable(commands.join(' ')));
        const QString wayland = session.waylandSocket();
        const QString sway = session.swaySocket();
        const QString xSocket = QStringLiteral("/tmp/.X11-unix/X") + QString::fromLatin1(session.xDisplay().mid(1));
        QVERIFY(socketAnswers(xSocket));

        session.shutDown();
        QVERIFY(!session.running());
        QVERIFY2(session.sessionProcesses().isEmpty(), "session processes are left");
        for (pid_t pid : sessionOwn + programs)
            QVERIFY2(!alive(pid), qPrintable(QStringLiteral("pid %1 is left").arg(pid)));
        QVERIFY(ChildReaper::children().isEmpty());
        QVERIFY(!socketAnswers(wayland));
        if (!sway.isEmpty())
            QVERIFY(!socketAnswers(sway));

        QCOMPARE(qEnvironmentVariableIsSet("WAYLAND_DISPLAY"), waylandBefore.has_value());
        if (waylandBefore)
            QCOMPARE(qgetenv("WAYLAND_DISPLAY"), *waylandBefore);
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), qpaBefore);
        QCOMPARE(qgetenv("HOME"), homeBefore);
    }
};

QTEST_GUILESS_MAIN(TestWaylandSession)
#include "tst_waylandsession.moc"
