// The break key through the desktop portal's global shortcuts, against a stand-in portal on a bus
// of the test's own: what is asked for, the answers that do and do not claim the key (refusals,
// silence, a shortcut the user left unbound, a forged answer) and which activations are presses.
#include "platform/linux/PortalBreakKey.h"

#include "support/PrivateDesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

const QString forgedSession = QStringLiteral("/org/freedesktop/portal/desktop/session/forged/s");

// How the stand-in answers; read on the portal's thread, set between runs.
struct Behaviour {
    std::optional<uint> createAnswer = 0u; // nothing: silent
    std::optional<uint> bindAnswer = 0u;
    bool keepShortcut = true;   // the bound list holds ours (the user may leave it out)
    bool intruderFirst = false; // another connection answers the request first, with success
};

struct Record {
    QList<QString> sessions; // created
    QList<PortalBreakKey::Shortcut> bound;
    QString boundSession;
    QString parentWindow;
    QList<QString> closed;
};

class FakePortal;

// A session object, as the portal makes one per CreateSession.
class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    FakeSession(FakePortal *portal, QString path) : QObject(nullptr), m_portal(portal), m_path(std::move(path)) {}
public Q_SLOTS:
    Q_SCRIPTABLE void Close();

private:
    FakePortal *m_portal;
    QString m_path;
};

// org.freedesktop.portal.GlobalShortcuts as the key uses it, on a thread of its own so that the
// key, waiting on the main thread, still gets its answers.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    FakePortal(QDBusConnection portal, QDBusConnection intruder) : m_portal(portal), m_intruder(intruder) {}

    uint version() const { return 1; }

    void set(const Behaviour &behaviour)
    {
        QMutexLocker lock(&m_mutex);
        m_behaviour = behaviour;
        m_record = {};
    }
    Record record() const
    {
        QMutexLocker lock(&m_mutex);
        return m_record;
    }
    void closed(const QString &path)
    {
        QMutexLocker lock(&m_mutex);
        m_record.closed.append(path);
    }

public Q_SLOTS:
    Q_SCRIPTABLE QDBusObjectPath CreateSession(const QVariantMap &options)
    {
        const QString sender = message().service();
        const QString session =
            PortalBreakKey::sessionPath(sender, options.value(QStringLiteral("session_handle_token")).toString());
        QMutexLocker lock(&m_mutex);
        // A refusal makes no session; silence may still make one.
        if (m_behaviour.createAnswer.value_or(0) == 0) {
            auto *object = new FakeSession(this, session);
            object->setParent(this);
            m_portal.registerObject(session, object, QDBusConnection::ExportScriptableSlots);
            m_record.sessions.append(session);
        }
        return answer(sender, options, m_behaviour.createAnswer, {{QStringLiteral("session_handle"), session}});
    }

    Q_SCRIPTABLE QDBusObjectPath BindShortcuts(const QDBusObjectPath &session,
                                               const QList<PortalBreakKey::Shortcut> &shortcuts,
                                               const QString &parentWindow, const QVariantMap &options)
    {
        QMutexLocker lock(&m_mutex);
        m_record.bound = shortcuts;
        m_record.boundSession = session.path();
        m_record.parentWindow = parentWindow;
        // What the session held before stays bound; ours is left out when the user said so.
        QList<PortalBreakKey::Shortcut> given{
            {QStringLiteral("earlier"), {{QStringLiteral("trigger_description"), QStringLiteral("Meta+E")}}}};
        for (const PortalBreakKey::Shortcut &shortcut : shortcuts) {
            // The portal answers with the trigger it gave, which the user may have changed.
            if (m_behaviour.keepShortcut)
                given.append({shortcut.id,
                              {{QStringLiteral("description"), shortcut.properties.value("description")},
                               {QStringLiteral("trigger_description"), QStringLiteral("Meta+Shift+B")}}});
        }
        return answer(message().service(), options, m_behaviour.bindAnswer,
                      {{QStringLiteral("shortcuts"), QVariant::fromValue(given)}});
    }

private:
    // The request's path, and its Response a moment after the reply (as the portal sends it).
    QDBusObjectPath answer(const QString &sender, const QVariantMap &options, std::optional<uint> response,
                           const QVariantMap &results)
    {
        const QString request =
            PortalBreakKey::requestPath(sender, options.value(QStringLiteral("handle_token")).toString());
        const auto send = [request](QDBusConnection &from, uint code, const QVariantMap &values) {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << code << values;
            from.send(signal);
        };
        int delay = 10;
        if (m_behaviour.intruderFirst) {
            send(m_intruder, 0, {{QStringLiteral("session_handle"), forgedSession}});
            delay = 150;
        }
        if (response)
            QTimer::singleShot(delay, this, [this, send, code = *response, results] { send(m_portal, code, results); });
        return QDBusObjectPath(request);
    }

    QDBusConnection m_portal;
    QDBusConnection m_intruder;
    mutable QMutex m_mutex;
    Behaviour m_behaviour;
    Record m_record;
};

void FakeSession::Close()
{
    m_portal->closed(m_path);
}

enum class Distractor { none, otherSession, otherShortcut, fromIntruder, portalClosedSession, released };

} // namespace

Q_DECLARE_METATYPE(Behaviour)
Q_DECLARE_METATYPE(Distractor)

class TestPortalBreakKey : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void requestPath_data();
    void requestPath();
    void claim_data();
    void claim();
    void presses_data();
    void presses();
    void offeredVersion();

private:
    // Sends an Activated signal as if from connection.
    static void activate(QDBusConnection &connection, const QString &session, const QString &shortcut)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(PortalBreakKey::path, PortalBreakKey::interface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcut << qulonglong(1234) << QVariantMap();
        connection.send(signal);
    }
    // Once this returns, everything connection sent before has reached the client's connection's
    // queue and been handed out on this thread.
    void settle(QDBusConnection &connection)
    {
        connection.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
        client().interface()->serviceOwner(QStringLiteral("org.freedesktop.portal.Desktop"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QDBusConnection client() const { return QDBusConnection(QStringLiteral("client")); }

    QTemporaryDir m_config;
    QProcess m_bus;
    QString m_address;
    std::unique_ptr<QThread> m_portalThread;
    FakePortal *m_portal = nullptr;
};

void TestPortalBreakKey::initTestCase()
{
    if (programMissing("dbus-daemon"))
        QSKIP("dbus-daemon is not installed");
    PortalBreakKey::registerTypes();
    // A bus that starts nothing on demand: a real portal installed here must not stand in for ours.
    QVERIFY(m_config.isValid());
    QFile config(m_config.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(R"(<busconfig><type>session</type><listen>unix:dir=%1</listen>
<policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy>
</busconfig>)")
                     .arg(m_config.path())
                     .toUtf8());
    config.close();
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted(5000));
    QVERIFY(QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 10000));
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();

    QDBusConnection portal = QDBusConnection::connectToBus(m_address, QStringLiteral("portal"));
    QDBusConnection intruder = QDBusConnection::connectToBus(m_address, QStringLiteral("intruder"));
    QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    QVERIFY(portal.isConnected() && intruder.isConnected() && client.isConnected());
    m_portalThread = std::make_unique<QThread>();
    m_portal = new FakePortal(portal, intruder);
    m_portal->moveToThread(m_portalThread.get());
    m_portalThread->start();
    QVERIFY(portal.registerObject(PortalBreakKey::path, m_portal,
                                  QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties));
    QVERIFY(portal.registerService(PortalBreakKey::service));
}

void TestPortalBreakKey::cleanupTestCase()
{
    if (m_portalThread) {
        QMetaObject::invokeMethod(m_portal, &QObject::deleteLater);
        m_portalThread->quit();
        m_portalThread->wait();
    }
    for (const char *name : {"portal", "intruder", "client"})
        QDBusConnection::disconnectFromBus(QLatin1String(name));
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }
}

void TestPortalBreakKey::requestPath_data()
{
    QTest::addColumn<QString>("uniqueName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("usual") << ":1.42"
                           << "/org/freedesktop/portal/desktop/request/1_42/t1";
    QTest::newRow("several dots") << ":1.4.2"
                                  << "/org/freedesktop/portal/desktop/request/1_4_2/t1";
}

void TestPortalBreakKey::requestPath()
{
    QFETCH(QString, uniqueName);
    QTEST(PortalBreakKey::requestPath(uniqueName, QStringLiteral("t1")), "expected");
}

void TestPortalBreakKey::claim_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<bool>("claimed");
    // Whether the key's portal session, if one was made, is closed after the claim.
    QTest::addColumn<bool>("sessionClosed");

    QTest::newRow("bound, with the trigger the user chose") << Behaviour{} << true << false;
    QTest::newRow("no session") << Behaviour{2u} << false << false;
    QTest::newRow("binding refused") << Behaviour{0u, 1u} << false << true;
    QTest::newRow("user left the shortcut unbound") << Behaviour{0u, 0u, false} << false << true;
    QTest::newRow("silent on the session") << Behaviour{std::nullopt} << false << true;
    QTest::newRow("silent on the binding") << Behaviour{0u, std::nullopt} << false << true;
    // Were the forged success taken, the key would bind in the forged session and be claimed.
    QTest::newRow("a forged answer before the portal's refusal") << Behaviour{2u, 0u, true, true} << false << false;
}

void TestPortalBreakKey::claim()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(bool, claimed);
    QFETCH(bool, sessionClosed);
    m_portal->set(behaviour);

    // Events keep flowing while the key waits.
    bool turned = false;
    QTimer::singleShot(0, this, [&] { turned = true; });

    auto key = std::make_unique<PortalBreakKey>(client(), 500ms);
    const bool answer = key->claim([] {});
    QCOMPARE(answer, claimed);
    QCOMPARE(key->isClaimed(), claimed);
    QVERIFY2(turned, "the event loop stood still while the key waited");

    // A session that is not used is closed, even one the portal made without telling.
    QTRY_COMPARE(m_portal->record().closed.isEmpty(), !sessionClosed);
    Record record = m_portal->record();
    if (sessionClosed)
        QCOMPARE(record.closed, record.sessions);
    if (claimed) {
        QCOMPARE(record.boundSession, record.sessions.value(0));
        QCOMPARE(record.parentWindow, QString());
        const QList<PortalBreakKey::Shortcut> wanted{
            {QStringLiteral("break"),
             {{QStringLiteral("description"), QStringLiteral("I’ll be right back")},
              {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+b")}}}};
        QCOMPARE(record.bound, wanted);
    }
    QVERIFY(record.boundSession != forgedSession);
    // Whatever was made is closed when the key goes.
    key.reset();
    QTRY_COMPARE(m_portal->record().closed, m_portal->record().sessions);
}

void TestPortalBreakKey::presses_data()
{
    QTest::addColumn<Distractor>("distractor");
    QTest::addColumn<int>("presses");
    QTest::newRow("our shortcut") << Distractor::none << 1;
    QTest::newRow("another session's") << Distractor::otherSession << 1;
    QTest::newRow("another shortcut") << Distractor::otherShortcut << 1;
    QTest::newRow("not from the portal") << Distractor::fromIntruder << 1;
    QTest::newRow("session closed by the portal") << Distractor::portalClosedSession << 0;
    QTest::newRow("released") << Distractor::released << 0;
}

void TestPortalBreakKey::presses()
{
    QFETCH(Distractor, distractor);
    QFETCH(int, presses);
    m_portal->set({});
    QDBusConnection portal(QStringLiteral("portal"));
    QDBusConnection intruder(QStringLiteral("intruder"));

    PortalBreakKey key(client(), 2s);
    int pressed = 0;
    QVERIFY(key.claim([&] { ++pressed; }));
    const QString session = m_portal->record().sessions.value(0);
    QVERIFY(!session.isEmpty());

    switch (distractor) {
    case Distractor::none:
        break;
    case Distractor::otherSession:
        activate(portal, QStringLiteral("/org/freedesktop/portal/desktop/session/1_99/other"), QStringLiteral("break"));
        break;
    case Distractor::otherShortcut:
        activate(portal, session, QStringLiteral("something-else"));
        break;
    case Distractor::fromIntruder:
        activate(intruder, session, QStringLiteral("break"));
        settle(intruder);
        break;
    case Distractor::portalClosedSession:
        portal.send(QDBusMessage::createSignal(session, QStringLiteral("org.freedesktop.portal.Session"),
                                               QStringLiteral("Closed")));
        settle(portal);
        QVERIFY(!key.isClaimed());
        break;
    case Distractor::released:
        key.release();
        QVERIFY(!key.isClaimed());
        QCOMPARE(m_portal->record().closed, QList<QString>{session});
        break;
    }
    activate(portal, session, QStringLiteral("break"));
    settle(portal);
    QCOMPARE(pressed, presses);
}

// Last: the portal leaves the bus.
void TestPortalBreakKey::offeredVersion()
{
    QCOMPARE(PortalBreakKey::offeredVersion(client(), 2s), std::optional<uint>(1));
    QVERIFY(QDBusConnection(QStringLiteral("portal")).unregisterService(PortalBreakKey::service));
    QCOMPARE(PortalBreakKey::offeredVersion(client(), 2s), std::nullopt);
}

QTEST_GUILESS_MAIN(TestPortalBreakKey)
#include "tst_portalbreakkey.moc"
