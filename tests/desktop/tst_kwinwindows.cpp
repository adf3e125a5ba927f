// Window control and the break key on a real KWin: a headless kwin_wayland with two native
// Wayland windows, Konsole, and an X11 window (through XWayland) as a bystander, listed, minimised,
// restored and activated through the scripts; Ctrl+Alt+B through kglobalaccel inside that KWin.
// This process talks to the session as it is (root on CI), as the application would.
#include "platform/linux/KGlobalAccelKey.h"
#include "platform/linux/KWinWindows.h"

#include "support/WaylandSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSet>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>

namespace {

using namespace std::chrono_literals;

const DesktopWindows::Window *findWindow(const DesktopWindows::Snapshot &snapshot,
                                         const DesktopWindows::WindowTest &test)
{
    for (const DesktopWindows::Window &window : snapshot.windows) {
        if (test(window))
            return &window;
    }
    return nullptr;
}

} // namespace

class TestKWinWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void listsNativeAndX11Windows();
    void actions_data();
    void actions();
    void callersOnSeveralThreads();

    void breakKey_data();
    void breakKey();
    // Last: it ends the session's KWin.
    void compositorGone();

private:
    WaylandSession m_session{WaylandSession::Compositor::kwin};
    std::unique_ptr<KWinWindows> m_windows;
    qint64 m_firstPid = 0;
    qint64 m_secondPid = 0;
    qint64 m_xtermPid = 0;
    qint64 m_konsolePid = 0;
    QThreadPool m_pool;
};

void TestKWinWindows::initTestCase()
{
    m_pool.setMaxThreadCount(6);
    WAYLAND_SESSION_START(m_session, "xterm", "konsole");
    m_windows = std::make_unique<KWinWindows>(m_session.bus());
    m_firstPid = m_session.spawn(
        {QStringLiteral(TEST_WINDOW), QStringLiteral("app.corvane.TestFirst"), QStringLiteral("First window")});
    m_secondPid = m_session.spawn(
        {QStringLiteral(TEST_WINDOW), QStringLiteral("app.corvane.TestSecond"), QStringLiteral("Second window")});
    m_xtermPid = m_session.spawn({QStringLiteral("xterm"), QStringLiteral("-T"), QStringLiteral("Bystander")});
    // A terminal people use, native on Wayland.
    m_konsolePid = m_session.spawn({QStringLiteral("konsole"), QStringLiteral("--separate")});
    QVERIFY2(eventually([&] { return m_windows->snapshot().windows.size() == 4; }, 30000),
             "the four windows did not show");
}

void TestKWinWindows::cleanupTestCase()
{
    m_windows.reset();
    m_session.shutDown();
}

void TestKWinWindows::listsNativeAndX11Windows()
{
    const DesktopWindows::Snapshot listing = m_windows->snapshot();
    const auto *first = findWindow(listing, [&](auto &w) { return w.pid == m_firstPid; });
    const auto *second = findWindow(listing, [&](auto &w) { return w.pid == m_secondPid; });
    const auto *xterm = findWindow(listing, [&](auto &w) { return w.pid == m_xtermPid; });
    const auto *konsole = findWindow(listing, [&](auto &w) { return w.pid == m_konsolePid; });
    QVERIFY(first && second && xterm && konsole);
    // A Wayland app id is both halves of the class.
    const DesktopWindows::WindowClass firstClass{QStringLiteral("app.corvane.TestFirst"),
                                                 QStringLiteral("app.corvane.TestFirst")};
    QCOMPARE(first->windowClass, firstClass);
    QCOMPARE(first->title, QStringLiteral("First window"));
    QVERIFY(!first->minimised && !first->xwayland);
    QCOMPARE(second->windowClass.className, QStringLiteral("app.corvane.TestSecond"));
    QVERIFY(!second->xwayland);
    // KWin gives both halves of an X11 class in lower case.
    const DesktopWindows::WindowClass xtermClass{QStringLiteral("xterm"), QStringLiteral("xterm")};
    QCOMPARE(xterm->windowClass, xtermClass);
    QCOMPARE(xterm->title, QStringLiteral("Bystander"));
    QVERIFY(xterm->xwayland);
    const DesktopWindows::WindowClass konsoleClass{QStringLiteral("org.kde.konsole"),
                                                   QStringLiteral("org.kde.konsole")};
    QCOMPARE(konsole->windowClass, konsoleClass);
    QVERIFY(!konsole->xwayland);
    const QSet<QString> ids{first->id, second->id, xterm->id, konsole->id};
    QCOMPARE(ids.size(), 4);
    QVERIFY(listing.active && ids.contains(*listing.active));
}

void TestKWinWindows::actions_data()
{
    QTest::addColumn<QStringList>("setUp"); // "minimise first", "activate second", …
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("activeAfter"); // "" when the test leaves it to KWin

    QTest::newRow("minimise a native window") << QStringList{"activate first"} << "minimise"
                                              << "first" << true << "";
    QTest::newRow("restore quietly leaves the focus where it is")
        << QStringList{"minimise first", "activate second"} << "restore"
        << "first" << true << "second";
    QTest::newRow("activate a minimised window") << QStringList{"minimise first", "activate second"} << "activate"
                                                 << "first" << true << "first";
    QTest::newRow("activate the X11 window") << QStringList{"activate first"} << "activate"
                                             << "xterm" << true << "xterm";
    QTest::newRow("minimise the X11 window") << QStringList{"activate xterm"} << "minimise"
                                             << "xterm" << true << "";
    QTest::newRow("restore the X11 window quietly") << QStringList{"minimise xterm", "activate second"} << "restore"
                                                    << "xterm" << true << "second";
    QTest::newRow("a window that is gone") << QStringList{} << "minimise"
                                           << "gone" << false << "";
    QTest::newRow("activating a window that is gone") << QStringList{} << "activate"
                                                      << "gone" << false << "";
}

void TestKWinWindows::actions()
{
    QFETCH(QStringList, setUp);
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(bool, done);
    QFETCH(QString, activeAfter);

    const DesktopWindows::Snapshot start = m_windows->snapshot();
    QMap<QString, QString> ids{{"gone", "{00000000-0000-4000-8000-000000000000}"}};
    for (const auto &[name, pid] : {std::pair{"first", m_firstPid}, {"second", m_secondPid}, {"xterm", m_xtermPid}}) {
        const auto *window = findWindow(start, [pid = pid](auto &w) { return w.pid == pid; });
        QVERIFY(window);
        ids[name] = window->id;
    }
    const auto perform = [&](const QString &what, const QString &who) {
        if (what == "minimise")
            return m_windows->minimise(ids[who]);
        if (what == "restore")
            return m_windows->restoreQuietly(ids[who]);
        return m_windows->activate(ids[who]);
    };
    // Every window shown and the first one active, then the case's own start.
    for (const char *name : {"xterm", "second", "first"})
        QVERIFY2(m_windows->activate(ids[name]), name);
    for (const QString &step : setUp)
        QVERIFY2(perform(step.section(' ', 0, 0), step.section(' ', 1)), qPrintable(step));

    const DesktopWindows::Snapshot before = m_windows->snapshot();
    QCOMPARE(perform(action, target), done);
    const DesktopWindows::Snapshot after = m_windows->snapshot();

    if (done) {
        const auto *window = findWindow(after, [&](auto &w) { return w.id == ids[target]; });
        QVERIFY(window);
        QCOMPARE(window->minimised, action == "minimise");
    }
    if (!activeAfter.isEmpty())
        QCOMPARE(after.active.value_or(QString()), ids[activeAfter]);
    // The bystanders are as they were.
    for (const DesktopWindows::Window &window : before.windows) {
        if (window.id == ids[target])
            continue;
        const auto *now = findWindow(after, [&](auto &w) { return w.id == window.id; });
        QVERIFY(now);
        QCOMPARE(now->minimised, window.minimised);
        QVERIFY(*now == window);
    }
}

void TestKWinWindows::callersOnSeveralThreads()
{
    // The window port is asked from worker threads at once; each caller gets a whole answer.
    // Several rounds: two loads racing in KWin do not collide every time.
    QList<QFuture<qsizetype>> callers;
    for (int i = 0; i < 24; ++i)
        callers.append(QtConcurrent::run(&m_pool, [this] { return m_windows->snapshot().windows.size(); }));
    // Every caller is done before this returns, a failing one included: they use the backend.
    m_pool.waitForDone();
    for (QFuture<qsizetype> &caller : callers)
        QCOMPARE(caller.result(), qsizetype(4));
}

void TestKWinWindows::breakKey_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("free") << false;
    QTest::newRow("held by another program") << true;
}

void TestKWinWindows::breakKey()
{
    QFETCH(bool, taken);

    const auto accel = [&](const QString &method, const QVariantList &arguments) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
                                           QStringLiteral("org.kde.KGlobalAccel"), method);
        call.setArguments(arguments);
        return m_session.bus().call(call);
    };
    const QStringList other{QStringLiteral("org.example.Other"), QStringLiteral("grab"), QStringLiteral("Other"),
                            QStringLiteral("Grab")};
    if (taken) {
        QCOMPARE(accel(QStringLiteral("doRegister"), {other}).type(), QDBusMessage::ReplyMessage);
        const QDBusMessage set = accel(QStringLiteral("setShortcut"),
                                       {other, QVariant::fromValue(QList<int>{KGlobalAccelKey::keyCode()}), 2u});
        QCOMPARE(qdbus_cast<QList<int>>(set.arguments().value(0)), QList<int>{KGlobalAccelKey::keyCode()});
    }
    const auto cleanup = qScopeGuard([&] {
        if (taken)
            accel(QStringLiteral("unRegister"), {other});
    });

    int presses = 0;
    KGlobalAccelKey key(m_session.bus());
    QCOMPARE(key.claim([&] { ++presses; }), !taken);
    QCOMPARE(key.isClaimed(), !taken);
    if (taken)
        return;

    const QDBusMessage found = accel(QStringLiteral("getComponent"), {KGlobalAccelKey::component});
    const QString component = qdbus_cast<QDBusObjectPath>(found.arguments().value(0)).path();
    QVERIFY2(!component.isEmpty(), qPrintable(found.errorMessage()));
    const auto invoke = [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), component,
                                                           QStringLiteral("org.kde.kglobalaccel.Component"),
                                                           QStringLiteral("invokeShortcut"));
        call << KGlobalAccelKey::action;
        return m_session.bus().call(call);
    };
    QCOMPARE(invoke().type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(presses, 1);

    // Given back, the key is free for another program and no longer reaches us.
    key.release();
    QVERIFY(!key.isClaimed());
    invoke();
    QTest::qWait(300);
    QCOMPARE(presses, 1);
    accel(QStringLiteral("doRegister"), {other});
    const QDBusMessage again =
        accel(QStringLiteral("setShortcut"), {other, QVariant::fromValue(QList<int>{KGlobalAccelKey::keyCode()}), 2u});
    QCOMPARE(qdbus_cast<QList<int>>(again.arguments().value(0)), QList<int>{KGlobalAccelKey::keyCode()});
    accel(QStringLiteral("unRegister"), {other});
}

void TestKWinWindows::compositorGone()
{
    const QString window = m_windows->snapshot().windows.value(0).id;
    QVERIFY(!window.isEmpty());
    QVERIFY(m_session.crashCompositor());
    // The bus outlives KWin, so what follows is KWin's absence, not a lost connection.
    QVERIFY(m_session.bus().isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(!m_session.bus().interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value(),
                             10000);
    // Every question fails at once (KWin's name has no owner), and nothing waits for an answer.
    QVERIFY(QTest::qWaitFor([&] { return !m_windows->isAvailable(); }, 10000));
    QVERIFY(m_windows->snapshot().windows.isEmpty());
    QVERIFY(!m_windows->minimise(window));
    QVERIFY(!m_windows->activate(window));
    KGlobalAccelKey key(m_session.bus());
    QVERIFY(!key.claim([] {}));
}

// No display of its own: a client of the session's KWin would go down with it in compositorGone.
QTEST_GUILESS_MAIN(TestKWinWindows)

#include "tst_kwinwindows.moc"
