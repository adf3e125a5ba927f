#pragma once
// The folders open in the file manager, as it publishes them over D-Bus
// (org.freedesktop.FileManager1, property OpenWindowsWithLocations: window object path -> URIs,
// GNOME Files and its relatives). File managers without that property (PCManFM, Thunar) publish
// nothing, which callers tell apart from a file manager with no windows open.
#include <QDBusConnection>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <optional>

namespace FileManagerLocations {

// Bounds on what a file manager may hand us.
constexpr int maxWindows = 64;
constexpr int maxLocations = 64;
constexpr int maxPathBytes = 4096;

// Window object path -> its local folders in the order the file manager lists them. A window
// that shows only non-local places stays, with no folders, so it still counts as in front.
using Windows = QMap<QString, QStringList>;

// The local path a file URI names: "file:///…" or "file://localhost/…", percent-decoded. None for
// other schemes and hosts, a query or fragment, bad escapes, non-UTF-8 bytes, a NUL or line
// break, a relative path or one longer than maxPathBytes.
std::optional<QString> localPath(const QString &uri);

// The windows in a property value of type a{sas} (as it arrives: a QDBusArgument); none for any
// other type.
std::optional<Windows> fromValue(const QVariant &value);

// Asks the file manager on bus, within timeout for the whole exchange. None when nothing is
// published: a bus that is not connected, a name nobody owns (no file manager is started to
// answer), an error (no such property), a late or ill-typed reply.
std::optional<Windows> read(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

// The folders of every window, each once, in window order and then tab order.
QStringList everyFolder(const Windows &windows);

// The folder of the first window in frontOrder (object paths, front first) that the file
// manager lists. With several tabs the one named like the window's title is taken (the title is
// the current tab's folder name), else the first; "" when the front window shows no local folder.
QString frontFolder(const Windows &windows, const QList<std::pair<QString, QString>> &frontOrder);

} // namespace FileManagerLocations
