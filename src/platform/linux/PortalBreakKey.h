#pragma once
// Ctrl+Alt+B on a Wayland desktop that offers the desktop portal's global shortcuts: a portal
// session of ours with one shortcut, "break", bound in it. The portal (and the user, in its dialog)
// decides the actual trigger: the key counts as claimed when the portal answers with our shortcut
// bound, whatever the trigger became. Presses arrive on the thread this object lives in (make it
// on the main thread). The portal ends the session when this process leaves the bus.
#include "ports/GlobalHotKey.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

class QDBusArgument;
class QEventLoop;
class QDBusObjectPath;

class PortalBreakKey final : public QObject, public GlobalHotKey {
    Q_OBJECT
public:
    static const QString service;     // "org.freedesktop.portal.Desktop"
    static const QString path;        // "/org/freedesktop/portal/desktop"
    static const QString interface;   // "org.freedesktop.portal.GlobalShortcuts"
    static const QString shortcutId;  // "break"
    static const QString description; // what the portal's dialog calls it
    static const QString preferredTrigger;

    // One entry of the portal's a(sa{sv}) shortcut lists.
    struct Shortcut {
        QString id;
        QVariantMap properties;
        friend bool operator==(const Shortcut &, const Shortcut &) = default;
    };
    // Makes Shortcut and lists of it known to QtDBus; safe to call more than once.
    static void registerTypes();

    // The portal's answer to each request is awaited at most answerBound: claim() runs at the
    // start, on the main thread.
    explicit PortalBreakKey(QDBusConnection bus = QDBusConnection::sessionBus(),
                            std::chrono::milliseconds answerBound = std::chrono::seconds(2), QObject *parent = nullptr);
    ~PortalBreakKey() override;

    // False when the portal is missing, refuses, leaves our shortcut unbound or does not answer
    // in time.
    bool claim(std::function<void()> onPress) override;
    // Closes our portal session.
    void release() override;
    bool isClaimed() const override { return m_claimed; }

    // The version of the portal's global shortcuts, or nothing when the portal does not offer
    // them. Waits at most bound (the portal may be started for the question).
    static std::optional<uint> offeredVersion(const QDBusConnection &bus, std::chrono::milliseconds bound);

    // The object path the portal gives a request made with token by the connection whose unique
    // name is uniqueName (":1.42" → …/request/1_42/TOKEN).
    static QString requestPath(const QString &uniqueName, const QString &token);
    // The same for a session made with token (…/session/1_42/TOKEN).
    static QString sessionPath(const QString &uniqueName, const QString &token);

private Q_SLOTS:
    void answered(const QDBusMessage &response);
    void activated(const QDBusObjectPath &session, const QString &shortcut, qulonglong timestamp,
                   const QVariantMap &options);
    void sessionClosed();

private:
    struct Answer {
        uint response = 2;
        QVariantMap results;
    };
    // Calls method with arguments, then waits for the Response of the request named by token.
    std::optional<Answer> request(const QString &method, const QVariantList &arguments, const QString &token);
    QString newToken();
    void closeSession();

    QDBusConnection m_bus;
    std::chrono::milliseconds m_answerBound;
    QString m_session;
    QString m_pendingRequest;
    QEventLoop *m_waiting = nullptr;
    std::optional<Answer> m_answer;
    bool m_claimed = false;
    std::function<void()> m_onPress;
};

Q_DECLARE_METATYPE(PortalBreakKey::Shortcut)

QDBusArgument &operator<<(QDBusArgument &argument, const PortalBreakKey::Shortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalBreakKey::Shortcut &shortcut);
