/*
 * Claims Ctrl+Alt+B from KDE's kglobalaccel service through plain D-Bus calls and passes each
 * press to a callback. claim takes four steps: it registers the action, asks for the key with
 * setShortcut, checks that the reply holds that key, then finds the component's object path and
 * connects to its globalShortcutPressed signal. If any step fails, the action is unregistered and
 * claim returns false. m_claimed, m_componentPath and m_onPress carry the state between calls.
 * release undoes the connection and the registration only while claimed, and the destructor calls
 * it.
 */
#include "platform/linux/KGlobalAccelKey.h"

#include "platform/linux/PlatformLogging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QKeyCombination>

namespace {
const QString service = QStringLiteral("org.kde.kglobalaccel");
const QString path = QStringLiteral("/kglobalaccel");
const QString interface = QStringLiteral("org.kde.KGlobalAccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
// The service is local and quick; this only keeps a hung one from holding up the start.
constexpr int callTimeout = 2000;
// setShortcut's flags: make the action present (active), keep a key the user set earlier.
constexpr uint setPresent = 2;
} // namespace

const QString KGlobalAccelKey::component = QStringLiteral("app.corvane.Corvane");
const QString KGlobalAccelKey::action = QStringLiteral("break");
const QString KGlobalAccelKey::friendlyComponent = QStringLiteral("Corvane");
const QString KGlobalAccelKey::friendlyAction = QStringLiteral("I’ll be right back");

KGlobalAccelKey::KGlobalAccelKey(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus)) {}

KGlobalAccelKey::~KGlobalAccelKey()
{
    release();
}

int KGlobalAccelKey::keyCode()
{
    // toCombined packs the modifiers and the key into one int. This is the value sent to
    // setShortcut, and claim looks for the same value in the reply.
    return QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_B).toCombined();
}

QStringList KGlobalAccelKey::actionId()
{
    // The same four-string list goes to doRegister, setShortcut and unRegister, so every call
    // names the action the same way.
    return {component, action, friendlyComponent, friendlyAction};
}

namespace {
QDBusMessage callService(const QDBusConnection &bus, const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // With auto-start off, a service that is not running fails at once with an error reply instead
    // of being started by the bus.
    message.setAutoStartService(false);
    // Blocks the calling thread for up to callTimeout ms. A timeout or a missing service comes
    // back as an ErrorMessage, which callers detect through type().
    return bus.call(message, QDBus::Block, callTimeout);
}
} // namespace

bool KGlobalAccelKey::claim(std::function<void()> onPress)
{
    // The handler is replaced even when the key is already claimed, so a second claim only swaps
    // the callback and returns true without any D-Bus traffic.
    m_onPress = std::move(onPress);
    if (m_claimed)
        return true;
    const QDBusMessage registered = callService(m_bus, QStringLiteral("doRegister"), {actionId()});
    if (registered.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPlatform) << "Global shortcut service unavailable:" << registered.errorMessage();
        return false;
    }
    const QDBusMessage set = callService(m_bus, QStringLiteral("setShortcut"),
                                         {actionId(), QVariant::fromValue(QList<int>{keyCode()}), setPresent});
    // Only a ReplyMessage carries the list of keys the service actually assigned. On an error the
    // list is empty, which the contains test below treats as the key being taken.
    const QList<int> given =
        set.type() == QDBusMessage::ReplyMessage ? qdbus_cast<QList<int>>(set.arguments().value(0)) : QList<int>();
    if (!given.contains(keyCode())) {
        qCWarning(lcPlatform) << "Ctrl+Alt+B is taken: the global shortcut service gave" << given << set.errorMessage();
        // Unregisters so that a failed claim leaves no half-registered action behind.
        callService(m_bus, QStringLiteral("unRegister"), {actionId()});
        return false;
    }
    const QDBusMessage found = callService(m_bus, QStringLiteral("getComponent"), {component});
    const QString componentPath = qdbus_cast<QDBusObjectPath>(found.arguments().value(0)).path();
    // An error reply, an empty path or a failed connect all count as failure and lead to
    // unregistering.
    if (found.type() != QDBusMessage::ReplyMessage || componentPath.isEmpty() ||
        !m_bus.connect(service, componentPath, componentInterface, QStringLiteral("globalShortcutPressed"), this,
                       SLOT(pressed(QString, QString, qlonglong)))) {
        qCWarning(lcPlatform) << "Global shortcut service gave no component to listen to:" << found.errorMessage();
        callService(m_bus, QStringLiteral("unRegister"), {actionId()});
        return false;
    }
    m_componentPath = componentPath;
    m_claimed = true;
    return true;
}

void KGlobalAccelKey::release()
{
    if (!m_claimed)
        return;
    // The arguments must match the connect in claim exactly, or Qt finds no connection to remove.
    m_bus.disconnect(service, m_componentPath, componentInterface, QStringLiteral("globalShortcutPressed"), this,
                     SLOT(pressed(QString, QString, qlonglong)));
    callService(m_bus, QStringLiteral("unRegister"), {actionId()});
    m_componentPath.clear();
    m_claimed = false;
}

void KGlobalAccelKey::pressed(const QString &componentUnique, const QString &actionUnique, qlonglong timestamp)
{
    // A press is passed on only while claimed, only for this component and action, and only when a
    // callback is set.
    Q_UNUSED(timestamp)
    if (m_claimed && componentUnique == component && actionUnique == action && m_onPress)
        m_onPress();
}
