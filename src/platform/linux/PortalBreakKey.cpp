#include "platform/linux/PortalBreakKey.h"

#include "platform/linux/PlatformLogging.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
} // namespace

const QString PortalBreakKey::service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalBreakKey::path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalBreakKey::interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString PortalBreakKey::shortcutId = QStringLiteral("break");
const QString PortalBreakKey::description = QStringLiteral("I’ll be right back");
const QString PortalBreakKey::preferredTrigger = QStringLiteral("CTRL+ALT+b");

QDBusArgument &operator<<(QDBusArgument &argument, const PortalBreakKey::Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalBreakKey::Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void PortalBreakKey::registerTypes()
{
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
}

PortalBreakKey::PortalBreakKey(QDBusConnection bus, std::chrono::milliseconds answerBound, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_answerBound(answerBound)
{
    registerTypes();
}

PortalBreakKey::~PortalBreakKey()
{
    release();
}

QString PortalBreakKey::requestPath(const QString &uniqueName, const QString &token)
{
    QString sender = uniqueName.startsWith(u':') ? uniqueName.mid(1) : uniqueName;
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QString PortalBreakKey::sessionPath(const QString &uniqueName, const QString &token)
{
    return requestPath(uniqueName, token)
        .replace(QLatin1String("/desktop/request/"), QLatin1String("/desktop/session/"));
}

std::optional<uint> PortalBreakKey::offeredVersion(const QDBusConnection &bus, std::chrono::milliseconds bound)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    // The portal is usually started on demand; a missing interface answers with an error.
    const QDBusMessage reply = bus.call(get, QDBus::Block, int(bound.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const uint version = qdbus_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toUInt(&isNumber);
    return isNumber && version > 0 ? std::optional(version) : std::nullopt;
}

QString PortalBreakKey::newToken()
{
    static uint counter = 0;
    return QStringLiteral("corvane%1_%2")
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

std::optional<PortalBreakKey::Answer> PortalBreakKey::request(const QString &method, const QVariantList &arguments,
                                                              const QString &token)
{
    const auto subscribe = [this](const QString &requestPath, bool on) {
        return on ? m_bus.connect(service, requestPath, requestInterface, QStringLiteral("Response"), this,
                                  SLOT(answered(QDBusMessage)))
                  : m_bus.disconnect(service, requestPath, requestInterface, QStringLiteral("Response"), this,
                                     SLOT(answered(QDBusMessage)));
    };
    // Subscribed before the call: the portal may answer before its reply reaches us.
    const QString predicted = requestPath(m_bus.baseService(), token);
    if (!subscribe(predicted, true))
        return std::nullopt;
    m_pendingRequest = predicted;
    m_answer.reset();

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool failed = false;
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, int(m_answerBound.count())));
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        const QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError()) {
            qCInfo(lcPlatform) << "The portal refused" << method << reply.error().message();
            failed = true;
            loop.quit();
            return;
        }
        // A portal older than the predictable paths names another one.
        const QString handle = reply.value().path();
        if (handle != m_pendingRequest && !m_answer) {
            subscribe(m_pendingRequest, false);
            subscribe(handle, true);
            m_pendingRequest = handle;
        }
    });
    m_waiting = &loop;
    bound.start(m_answerBound);
    if (!m_answer)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_waiting = nullptr;
    subscribe(m_pendingRequest, false);
    const QString requested = std::exchange(m_pendingRequest, QString());
    if (failed)
        return std::nullopt;
    if (!m_answer) {
        qCInfo(lcPlatform) << "The portal did not answer" << method << "in time";
        // Withdraws the request, so no dialog stays up for a key nobody waits for any more.
        m_bus.send(QDBusMessage::createMethodCall(service, requested, requestInterface, QStringLiteral("Close")));
        return std::nullopt;
    }
    return std::exchange(m_answer, std::nullopt);
}

void PortalBreakKey::answered(const QDBusMessage &response)
{
    // Only the portal's own connection reaches this slot; a stale request's answer is dropped.
    if (m_pendingRequest.isEmpty() || response.path() != m_pendingRequest || response.arguments().size() < 2)
        return;
    m_answer = Answer{response.arguments().at(0).toUInt(), qdbus_cast<QVariantMap>(response.arguments().at(1))};
    if (m_waiting)
        m_waiting->quit();
}

bool PortalBreakKey::claim(std::function<void()> onPress)
{
    m_onPress = std::move(onPress);
    if (m_claimed)
        return true;
    if (!m_bus.isConnected())
        return false;

    const QString createToken = newToken();
    const QString sessionToken = newToken();
    const std::optional<Answer> created = request(QStringLiteral("CreateSession"),
                                                  {QVariantMap{{QStringLiteral("handle_token"), createToken},
                                                               {QStringLiteral("session_handle_token"), sessionToken}}},
                                                  createToken);
    if (!created) {
        // A portal that answers late may still make the session: it would carry this name.
        m_bus.send(QDBusMessage::createMethodCall(service, sessionPath(m_bus.baseService(), sessionToken),
                                                  sessionInterface, QStringLiteral("Close")));
        return false;
    }
    if (created->response != 0) {
        qCInfo(lcPlatform) << "The portal gave no global shortcut session:" << created->response;
        return false;
    }
    const QVariant handle = created->results.value(QStringLiteral("session_handle"));
    m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    if (m_session.isEmpty())
        return false;
    m_bus.connect(service, m_session, sessionInterface, QStringLiteral("Closed"), this, SLOT(sessionClosed()));

    const QList<Shortcut> wanted{
        {shortcutId,
         {{QStringLiteral("description"), description}, {QStringLiteral("preferred_trigger"), preferredTrigger}}}};
    // Subscribed before binding, so a press right after the dialog is not lost.
    m_bus.connect(service, path, interface, QStringLiteral("Activated"), this,
                  SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    const QString bindToken = newToken();
    const std::optional<Answer> bound =
        request(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(wanted), QString(),
                 QVariantMap{{QStringLiteral("handle_token"), bindToken}}},
                bindToken);
    const QList<Shortcut> given = bound && bound->response == 0
                                      ? qdbus_cast<QList<Shortcut>>(bound->results.value(QStringLiteral("shortcuts")))
                                      : QList<Shortcut>();
    const bool ours = std::any_of(given.cbegin(), given.cend(), [](const Shortcut &s) { return s.id == shortcutId; });
    if (!ours) {
        if (!bound)
            qCWarning(lcPlatform) << "The portal did not bind the break key";
        else
            qCWarning(lcPlatform) << "The portal did not bind the break key:" << bound->response;
        closeSession();
        return false;
    }
    m_claimed = true;
    return true;
}

void PortalBreakKey::release()
{
    if (m_session.isEmpty())
        return;
    m_claimed = false;
    closeSession();
}

void PortalBreakKey::closeSession()
{
    m_bus.disconnect(service, path, interface, QStringLiteral("Activated"), this,
                     SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.disconnect(service, m_session, sessionInterface, QStringLiteral("Closed"), this, SLOT(sessionClosed()));
    QDBusMessage close = QDBusMessage::createMethodCall(service, m_session, sessionInterface, QStringLiteral("Close"));
    close.setAutoStartService(false);
    // Waited for, so the session is gone before the process is (a quit right after).
    m_bus.call(close, QDBus::Block, int(m_answerBound.count()));
    m_session.clear();
}

void PortalBreakKey::activated(const QDBusObjectPath &session, const QString &shortcut, qulonglong timestamp,
                               const QVariantMap &options)
{
    Q_UNUSED(timestamp)
    Q_UNUSED(options)
    // The portal tells every session's activations to every listener.
    if (m_claimed && session.path() == m_session && shortcut == shortcutId && m_onPress)
        m_onPress();
}

void PortalBreakKey::sessionClosed()
{
    qCWarning(lcPlatform) << "The portal closed the break key's session";
    m_bus.disconnect(service, path, interface, QStringLiteral("Activated"), this,
                     SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.disconnect(service, m_session, sessionInterface, QStringLiteral("Closed"), this, SLOT(sessionClosed()));
    m_session.clear();
    m_claimed = false;
}
