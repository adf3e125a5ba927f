/*
 * Sends a desktop notification over the session bus through the freedesktop Notifications
 * interface, and returns silently when there is no bus connection.
 */
#include "platform/linux/DesktopNotifications.h"

#include "BundleInfo.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

void DesktopNotifications::send(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), BundleInfo::identifier()}};
    // The arguments follow the Notify signature: application name, replaces-id 0 for a new
    // notification, icon, summary, body, no actions, hints, and timeout -1 for the server's
    // default.
    notify.setArguments(
        {BundleInfo::productName(), uint(0), BundleInfo::identifier(), summary, body, QStringList(), hints, int(-1)});
    // No reply is awaited: a busy or missing server must not hold anything up.
    notify.setAutoStartService(true);
    bus.asyncCall(notify);
}
