// Window control and the break key on a real KWin: a headless kwin_wayland of the test's own with two
// native Wayland windows and an X11 one (through XWayland) as a bystander, listed, minimised,
// restored and activated through the scripts; Ctrl+Alt+B through kglobalaccel inside that KWin.
// KWin refuses to run as root: started as root, the test first becomes an unprivileged user.
#include "platform/linux/KGlobalAccelKey.h"
#include "platform/linux/KWinWindows.h"

#include "support/PrivateDesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QString sessionBusName = QStringLiteral("kwin-session");
const char *const unprivilegedUser = "corvane-wl";

// Root may not run KWin: become an unprivileged user (made when missing) with a runtime folder and
// home of its own under a fresh folder. Answers what went wrong, or nothing.
QString becomeUnprivileged(QByteArray *root)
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

QByteArray sessionRoot;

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

    void breakKey_data();
    void breakKey();

private:
    KWinTestSession m_session;
    std::unique_ptr<KWinWindows> m_windows;
    qint64 m_firstPid = 0;
    qint64 m_secondPid = 0;
    qint64 m_xtermPid = 0;
};

void TestKWinWindows::initTestCase()
{
    const QString failure = m_session.start(sessionRoot);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_windows = std::make_unique<KWinWindows>(m_session.bus);
    m_firstPid = m_session.launch(QStringLiteral(TEST_WINDOW),
                                  {QStringLiteral("app.corvane.TestFirst"), QStringLiteral("First window")});
    m_secondPid = m_session.launch(QStringLiteral(TEST_WINDOW),
                                   {QStringLiteral("app.corvane.TestSecond"), QStringLiteral("Second window")});
    m_xtermPid = m_session.launch(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("Bystander")}, true);
    QVERIFY(m_firstPid > 0 && m_secondPid > 0 && m_xtermPid > 0);
    QVERIFY2(eventually([&] { return m_windows->snapshot().windows.size() == 3; }, 30000),
             "the three windows did not show");
}

void TestKWinWindows::cleanupTestCase()
{
    m_windows.reset();
    m_session.stop();
}

void TestKWinWindows::listsNativeAndX11Windows()
{
    const DesktopWindows::Snapshot listing = m_windows->snapshot();
    const auto *first = findWindow(listing, [&](auto &w) { return w.pid == m_firstPid; });
    const auto *second = findWindow(listing, [&](auto &w) { return w.pid == m_secondPid; });
    const auto *xterm = findWindow(listing, [&](auto &w) { return w.pid == m_xtermPid; });
    QVERIFY(first && second && xterm);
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
    const QSet<QString> ids{first->id, second->id, xterm->id};
    QCOMPARE(ids.size(), 3);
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
        return m_session.bus.call(call);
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
    KGlobalAccelKey key(m_session.bus);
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
        return m_session.bus.call(call);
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

int main(int argc, char *argv[])
{
    for (const char *program : {"kwin_wayland", "Xwayland", "xterm", "dbus-daemon"}) {
        if (programMissing(program)) {
            std::printf("SKIP: %s is not installed\n", program);
            return 0;
        }
    }
    if (geteuid() == 0) {
        if (const QString failure = becomeUnprivileged(&sessionRoot); !failure.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
            return 1;
        }
    } else {
        char folder[] = "/tmp/corvane-kwin-XXXXXX";
        if (!mkdtemp(folder))
            return 1;
        sessionRoot = folder;
    }
    QCoreApplication application(argc, argv);
    TestKWinWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kwinwindows.moc"
