// What a real X display says about its window manager, as `corvane doctor` reads it: openbox on a
// private Xvfb, a bare server with no window manager, and a display nobody serves.
#include "host/PrivateDesktop.h"
#include "platform/linux/DesktopSession.h"

#include <QTest>

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

class TestDesktopProbe : public QObject {
    Q_OBJECT

private:
    PrivateDesktop m_desktop;
    bool m_started = false;

    // A second server with no window manager on it; its display name, or "" when it did not start.
    QByteArray startBareServer()
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return {};
        m_desktop.spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, pipeFds[1]);
        ::close(pipeFds[1]);
        QByteArray number;
        pollfd ready{pipeFds[0], POLLIN, 0};
        while (!number.endsWith('\n') && ::poll(&ready, 1, 10000) > 0) {
            char c;
            if (::read(pipeFds[0], &c, 1) != 1)
                break;
            number.append(c);
        }
        ::close(pipeFds[0]);
        return number.trimmed().isEmpty() ? QByteArray() : ":" + number.trimmed();
    }

private slots:
    void initTestCase()
    {
        if (programMissing("Xvfb") || programMissing("openbox"))
            QSKIP("needs Xvfb and openbox");
        const QString problem = m_desktop.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_started = true;
    }

    void cleanupTestCase()
    {
        if (m_started)
            m_desktop.shutDown();
    }

    void windowManager_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("ewmh");
        QTest::addColumn<QString>("name");
        QTest::newRow("openbox") << "openbox" << true << true << "Openbox";
        QTest::newRow("no window manager") << "bare" << true << false << "";
        QTest::newRow("nobody serves it") << "absent" << false << false << "";
    }

    void windowManager()
    {
        QFETCH(QString, server);
        QFETCH(bool, opened);
        QFETCH(bool, ewmh);
        QFETCH(QString, name);

        QByteArray display = qgetenv("DISPLAY");
        if (server == QLatin1String("bare")) {
            display = startBareServer();
            QVERIFY(!display.isEmpty());
        } else if (server == QLatin1String("absent")) {
            display = ":4095";
        }
        // Asked over a connection that is already open, as the running application asks over
        // its own, the display answers the same. (Held first: a server without clients resets.)
        int screen = 0;
        xcb_connection_t *connection = xcb_connect(display.constData(), &screen);
        const DesktopSession::WindowManager asked = DesktopSession::WindowManager::ask(connection, screen);
        const DesktopSession::WindowManager found = DesktopSession::WindowManager::probe(display);
        const bool stillUsable = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        for (const DesktopSession::WindowManager &answer : {found, asked}) {
            QCOMPARE(answer.displayOpened, opened);
            QCOMPARE(answer.ewmh, ewmh);
            QCOMPARE(answer.name, name);
        }
        QCOMPARE(stillUsable, opened);
    }

    // The whole session as the running copy sees it: the desktop named by its window manager.
    void liveSession()
    {
        qputenv("XDG_SESSION_TYPE", "x11");
        qunsetenv("XDG_CURRENT_DESKTOP");
        const DesktopSession session = DesktopSession::live();
        QCOMPARE(session.describe(), QStringLiteral("x11 (Openbox)"));
        QCOMPARE(session.route.describe(), QStringLiteral("x11 (list, park, restore, focus)"));
    }
};

QTEST_GUILESS_MAIN(TestDesktopProbe)
#include "tst_desktopprobe.moc"
