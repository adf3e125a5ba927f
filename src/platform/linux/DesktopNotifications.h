#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session bus. Fire and
// forget: without a notification server nothing is shown and nothing waits.
#include <QString>

namespace DesktopNotifications {

// Shows summary and body under the application's name and icon.
void send(const QString &summary, const QString &body);

} // namespace DesktopNotifications
