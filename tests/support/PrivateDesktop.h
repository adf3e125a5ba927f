#pragma once
// A private X session for the host tests: its own Xvfb and openbox on a free display, a throwaway
// home, and everything started here (with whatever that leaves behind) stopped and reaped at the end.
#include "support/IsolatedHome.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <initializer_list>
#include <optional>
#include <sys/types.h>

// Polls test until it holds or the time is up. Events keep flowing meanwhile, so a server inside
// the test itself still answers the programs. Slower than QTRY_*, for tests that start programs.
template <typename Test> bool eventually(Test test, int milliseconds = 15000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        if (test())
            return true;
        QTest::qWait(100);
    }
    return test();
}

// Whether a program the host tests drive is installed. Locally a missing one skips its test; on
// CI everything is installed, so a missing one ends the run instead of hiding behind a skip.
bool programMissing(const char *program);

class PrivateDesktop {
public:
    // Why a test that needs the desktop and programs cannot run here ("xterm is not installed"),
    // or nothing. The desktop's own programs are always checked.
    static QString missing(std::initializer_list<const char *> programs = {});

    // Makes this process the reaper of everything below it, points HOME, XDG and DISPLAY at the
    // private session and waits for the window manager. Answers what went wrong, or nothing.
    QString start();
    // A session bus of the desktop's own (dbus-daemon), named in DBUS_SESSION_BUS_ADDRESS for
    // everything started afterwards. It outlives stopPrograms. Answers what went wrong, or nothing.
    QString startSessionBus();
    // Another X server beside the desktop's, with no window manager: its display (":N"), or nothing
    // when it did not start. It counts as one of the programs.
    QByteArray startBareServer();
    // Programs first, then the bus and the window manager, then the server; then the home goes away.
    void shutDown();
    // Ends every program started here or left behind by one, keeping the server, the window
    // manager and the bus: the desktop is empty again for the next round.
    void stopPrograms();

    // Starts a program as our own child (so we can reap it); fdThree becomes its descriptor 3.
    // A program that cannot start throws PosixError.
    pid_t spawn(const QStringList &arguments, int fdThree = -1);
    // Ends one process we started and collects it.
    static void stop(pid_t pid, int signal = SIGTERM);

private:
    // An Xvfb with one screen of that size; its display, or nothing when it did not say.
    QByteArray startServer(const QString &screen, pid_t *pid);
    // The desktop's own processes, which stopPrograms leaves running.
    bool isOwn(pid_t pid) const { return pid == m_server || pid == m_windowManager || pid == m_bus; }

    std::optional<IsolatedHome> m_home;
    QTemporaryDir m_runtime;
    QList<pid_t> m_started;
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
    pid_t m_bus = 0;
};

// Starts desktop from a test function (initTestCase): skips the test when the desktop or one of
// the programs is not installed (on CI that ends the run: see programMissing), and fails it when
// the desktop does not come up.
#define PRIVATE_DESKTOP_START(desktop, ...)                                                                            \
    do {                                                                                                               \
        if (const QString missing = PrivateDesktop::missing({__VA_ARGS__}); !missing.isEmpty())                        \
            QSKIP(qPrintable(missing));                                                                                \
        const QString failure = (desktop).start();                                                                     \
        QVERIFY2(failure.isEmpty(), qPrintable(failure));                                                              \
    } while (false)
