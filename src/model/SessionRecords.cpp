/*
 * Maps the session records' enums to and from their stored names, derives a suggestion's identity,
 * formats a spot's position and hashes each record from every one of its fields. Every parser
 * returns nullopt for a name it does not know. Name and parse are inverses for all hosts except
 * the viewer, which is stored as the file manager and reads back as it.
 */
#include "model/SessionRecords.h"

#include <QCryptographicHash>
#include <cmath>

QString Suggestion::kindName(Kind kind)
{
    // Any kind other than tab is named folder; the enum has just these two cases.
    return kind == Kind::tab ? QStringLiteral("tab") : QStringLiteral("folder");
}

std::optional<Suggestion::Kind> Suggestion::kindFromName(const QString &name)
{
    if (name == u"folder")
        return Kind::folder;
    if (name == u"tab")
        return Kind::tab;
    return std::nullopt;
}

QString Suggestion::id() const
{
    // The bar between kind and value gives a folder and a tab with the same value different ids.
    const QByteArray text = (kindName(kind) + u'|' + value).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

size_t qHash(const Suggestion &v, size_t seed)
{
    // Covers every member that the defaulted operator== compares, so equal suggestions hash alike.
    return qHashMulti(seed, int(v.kind), v.value, v.title, v.browser, v.reason);
}

size_t qHash(const Checkpoint &v, size_t seed)
{
    return qHashMulti(seed, v.date, v.focus, v.lastAction, v.tabs, v.folders, v.documents, v.repositories);
}

size_t qHash(const ReturnMarker &v, size_t seed)
{
    return qHashMulti(seed, v.note, v.target, v.pending);
}

QList<WindowHost> WindowHosts::allCases()
{
    return {WindowHost::fileManager, WindowHost::chromium, WindowHost::firefox, WindowHost::terminal,
            WindowHost::viewer};
}

QString WindowHosts::rawValue(WindowHost host)
{
    // Stored raw values, as every library keeps them; never shown.
    switch (host) {
    case WindowHost::fileManager:
        return QStringLiteral("com.apple.finder");
    case WindowHost::chromium:
        return QStringLiteral("com.google.Chrome");
    case WindowHost::firefox:
        return QStringLiteral("com.apple.Safari");
    case WindowHost::terminal:
        return QStringLiteral("com.apple.Terminal");
    case WindowHost::viewer:
        // Stored as the file manager, so a library stays readable where only four hosts are
        // known; reading tells a document's window apart by its item (markDocumentWindows).
        return QStringLiteral("com.apple.finder");
    }
    // Every case returns above; this line marks the end of the switch as never reached.
    Q_UNREACHABLE();
    return QString();
}

std::optional<WindowHost> WindowHosts::fromRawValue(const QString &raw)
{
    // Cases are tried in allCases order and the first match wins. The viewer shares the file
    // manager's raw value but comes after it, so it is never returned here.
    for (WindowHost host : allCases()) {
        if (rawValue(host) == raw)
            return host;
    }
    return std::nullopt;
}

QString WindowHosts::displayName(WindowHost host)
{
    switch (host) {
    case WindowHost::fileManager:
        return QStringLiteral("The file manager");
    case WindowHost::chromium:
        return QStringLiteral("The browser");
    case WindowHost::firefox:
        return QStringLiteral("Firefox");
    case WindowHost::terminal:
        return QStringLiteral("The terminal");
    case WindowHost::viewer:
        return QStringLiteral("The document viewer");
    }
    Q_UNREACHABLE();
    return QString();
}

size_t qHash(const WindowOwner &v, size_t seed)
{
    return qHashMulti(seed, v.pid, v.started);
}

size_t qHash(const ManagedWindow &v, size_t seed)
{
    return qHashMulti(seed, v.resource, int(v.host), v.identifier, v.launch, v.parked, v.folderPath, v.owner);
}

size_t qHash(const Continuity &v, size_t seed)
{
    return qHashMulti(seed, v.checkpoint, v.lastAction, v.returnMarker, v.lastWorkID, v.active, v.learning, v.windows,
                      v.suggestions, v.dismissed, v.sightings);
}

size_t qHash(const DocumentReference &v, size_t seed)
{
    return qHashMulti(seed, v.name, v.path);
}

QString DocumentVisit::sourceName(Source source)
{
    // Any source other than windows is named shelf.
    return source == Source::windows ? QStringLiteral("windows") : QStringLiteral("shelf");
}

std::optional<DocumentVisit::Source> DocumentVisit::sourceFromName(const QString &name)
{
    if (name == u"shelf")
        return Source::shelf;
    if (name == u"windows")
        return Source::windows;
    return std::nullopt;
}

size_t qHash(const DocumentVisit &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.date, int(v.source), v.documents);
}

QString DocumentSpot::Position::label() const
{
    // A page is shown with its number as given, such as Page 12.
    if (const auto *page = std::get_if<Page>(&value))
        return QStringLiteral("Page %1").arg(page->number);
    const double seconds = std::get<Seconds>(value).value;
    // A NaN or infinite offset cannot be rounded, so it shows as zero.
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    // Minutes are not wrapped into hours: a 75-minute mark reads 75:00, as a player shows it.
    const long long total = std::llround(std::fabs(seconds));
    // The minus is kept only when something is left after rounding: -0.3 rounds to 0 and reads
    // 0:00, not -0:00.
    const QString sign = seconds < 0 && total > 0 ? QStringLiteral("-") : QString();
    // Only the seconds are padded to two digits: 65 gives 1:05 and 605 gives 10:05.
    return sign + QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

size_t qHash(const DocumentSpot::Position &v, size_t seed)
{
    // The leading 0 or 1 puts the variant's alternative into the hash, so a page and an offset
    // holding the same number hash apart.
    if (const auto *page = std::get_if<DocumentSpot::Page>(&v.value))
        return qHashMulti(seed, 0, page->number);
    return qHashMulti(seed, 1, std::get<DocumentSpot::Seconds>(v.value).value);
}

size_t qHash(const DocumentSpot &v, size_t seed)
{
    return qHashMulti(seed, v.position, v.note);
}
