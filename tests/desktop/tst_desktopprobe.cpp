// What a real X display says about its window manager, as `corvane doctor` reads it: openbox on a
// private Xvfb, a bare server with no window manager, and a display nobody serves.
#include "platform/linux/DesktopSession.h"
#include "support/PrivateDesktop.h"

#include <QTest>

#include <xcb/xcb.h>

class TestDesktopProbe : public QObject {
    Q_OBJECT

private:
    PrivateDesktop m_desktop;
    bool m_started = false;

private slots:
    void initTestCase()
    {
        PRIVATE_DESKTOP_START(m_desktop);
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
            display = m_desktop.startBareServer();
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
