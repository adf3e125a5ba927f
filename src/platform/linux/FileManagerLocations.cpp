/*
 * Reads the file manager's OpenWindowsWithLocations property over D-Bus and turns it into a map
 * from window object path to local folders. read first asks the bus whether the service name has
 * an owner, then gets the property, both calls sharing one deadline and neither starting the
 * service. fromValue checks the a{sas} signature and walks the map within maxWindows and
 * maxLocations, passing each URI through localPath, which keeps only local file URIs and
 * percent-decodes them as UTF-8. everyFolder and frontFolder then work on that map.
 */
#include "platform/linux/FileManagerLocations.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

namespace FileManagerLocations {

namespace {
const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString property = QStringLiteral("OpenWindowsWithLocations");
// An object path is short; this only keeps a hostile key from costing memory.
constexpr int maxKeyLength = 1024;

// The value of one hex digit in either case, -1 for any other character: 'b' gives 11, 'G' gives
// -1.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Blocks for at most what is left of the shared deadline, so both calls in read together stay
// within one timeout; none once it has run out or for any reply that is not a method return.
std::optional<QDBusMessage> callWithin(const QDBusConnection &bus, QDBusMessage message, const QDeadlineTimer &deadline)
{
    const qint64 left = deadline.remainingTime();
    if (left <= 0)
        return std::nullopt;
    // Never start a file manager just to ask it what it shows.
    message.setAutoStartService(false);
    const QDBusMessage reply = bus.call(message, QDBus::Block, int(left));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply;
}
} // namespace

std::optional<QString> localPath(const QString &uri)
{
    // Every byte of the longest path escaped, plus "file://localhost".
    if (uri.size() > 3 * maxPathBytes + 16 || !uri.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = uri.mid(7);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    const QString host = rest.left(slash);
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString encoded = rest.mid(slash);
    // A query or fragment makes the URI rejected rather than cut off.
    if (encoded.contains(QLatin1Char('?')) || encoded.contains(QLatin1Char('#')))
        return std::nullopt;

    QByteArray bytes;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded.at(i);
        if (c != QLatin1Char('%')) {
            if (c.unicode() < 0x80)
                bytes.append(char(c.unicode()));
            else
                bytes.append(QString(c).toUtf8()); // an unescaped non-ASCII character, as in an IRI
            continue;
        }
        // A '%' needs two characters after it: "/a%4" ends too soon and fails.
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int high = hexValue(encoded.at(i + 1));
        const int low = hexValue(encoded.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, a '/'.
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Checked on the decoded bytes, since escapes such as "%00" or "%0A" are what produce these
    // bytes.
    if (bytes.size() > maxPathBytes || bytes.contains('\0') || bytes.contains('\n') || bytes.contains('\r'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decoder.decode(bytes);
    // A lone surrogate half from an unpaired escape also counts as an error here.
    if (decoder.hasError() || !path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path;
}

std::optional<Windows> fromValue(const QVariant &value)
{
    // The a{sas} value arrives still marshalled as a QDBusArgument, not as a decoded map.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Reading a mistyped argument only warns and yields defaults; the signature rules that out.
    if (argument.currentSignature() != QLatin1String("a{sas}"))
        return std::nullopt;
    Windows windows;
    argument.beginMap();
    // Stops once maxWindows windows have been kept; skipped keys do not count towards it.
    while (!argument.atEnd() && windows.size() < maxWindows) {
        QString window;
        QStringList folders;
        argument.beginMapEntry();
        argument >> window;
        argument.beginArray();
        int seen = 0;
        while (!argument.atEnd()) {
            QString uri;
            argument >> uri;
            // The first maxLocations URIs are the ones looked at, non-local ones included.
            if (seen++ >= maxLocations)
                continue; // read on to the end of the array; only the first ones count
            if (const auto path = localPath(uri))
                folders.append(*path);
        }
        argument.endArray();
        argument.endMapEntry();
        // An empty, overlong or repeated key is dropped, the first entry with a key winning; a
        // window with no local folders is still kept.
        if (!window.isEmpty() && window.size() <= maxKeyLength && !windows.contains(window))
            windows.insert(window, folders);
    }
    // Entries past maxWindows are left unread: the argument is a copy and goes away with us.
    return windows;
}

std::optional<Windows> read(const QDBusConnection &bus, std::chrono::milliseconds timeout)
{
    if (!bus.isConnected())
        return std::nullopt;
    const QDeadlineTimer deadline(timeout);
    // The reply must be exactly one boolean that is true; anything else means no file manager
    // answers.
    QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << service;
    const auto owned = callWithin(bus, hasOwner, deadline);
    if (!owned || owned->arguments().size() != 1 || owned->arguments().first().userType() != QMetaType::Bool ||
        !owned->arguments().first().toBool())
        return std::nullopt;

    QDBusMessage get = QDBusMessage::createMethodCall(
        service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << service << property;
    const auto reply = callWithin(bus, get, deadline);
    if (!reply || reply->arguments().size() != 1)
        return std::nullopt;
    const QVariant outer = reply->arguments().first();
    // Properties.Get answers a variant; its content is what fromValue reads.
    if (outer.userType() != qMetaTypeId<QDBusVariant>())
        return std::nullopt;
    return fromValue(outer.value<QDBusVariant>().variant());
}

// QMap iterates by key, so window order is object-path order; a folder open in several windows or
// tabs is kept at its first place only.
QStringList everyFolder(const Windows &windows)
{
    QStringList folders;
    QSet<QString> seen;
    for (const QStringList &tabs : windows) {
        for (const QString &folder : tabs) {
            if (!seen.contains(folder)) {
                seen.insert(folder);
                folders.append(folder);
            }
        }
    }
    return folders;
}

// The first window in frontOrder that the map lists decides, even when it has no local folder.
// Tabs "/home/a/docs" and "/home/a/src" under the title "src" give "/home/a/src"; when no tab or
// several tabs match the title, the first tab is taken.
QString frontFolder(const Windows &windows, const QList<std::pair<QString, QString>> &frontOrder)
{
    for (const auto &[window, title] : frontOrder) {
        const auto found = windows.constFind(window);
        if (found == windows.constEnd())
            continue;
        const QStringList &folders = *found;
        if (folders.isEmpty())
            return {};
        QStringList named;
        for (const QString &folder : folders) {
            if (!title.isEmpty() && QFileInfo(folder).fileName() == title)
                named.append(folder);
        }
        return named.size() == 1 ? named.first() : folders.first();
    }
    return {};
}

} // namespace FileManagerLocations
