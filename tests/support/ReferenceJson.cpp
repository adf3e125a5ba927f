/*
 * Builds the reference JSON tree for each record type, one overload of ReferenceJson::encode per
 * record, with nested records encoded by calling the matching overload. Private helpers turn
 * containers into arrays or objects and write optional fields only when they hold a value, so an
 * absent field has no key rather than a null. Each overload starts from the fields every record
 * carries, then adds the optional ones. The result is a plain QJsonObject that a test serialises
 * with QJsonDocument and compares byte for byte against the library's own writer.
 */
#include "support/ReferenceJson.h"

#include <QJsonArray>

namespace {

// Keeps the vector's order and encodes each element with the ReferenceJson::encode overload for T,
// so T must have one declared in the header; an empty vector gives an empty array rather than a
// missing key.
template <typename T> QJsonArray encodeList(const std::vector<T> &values)
{
    QJsonArray array;
    for (const T &value : values)
        array.append(ReferenceJson::encode(value));
    return array;
}

// std::set iterates in ascending order, so a set is always written sorted.
QJsonArray encodeStrings(const std::set<QString> &values)
{
    QJsonArray array;
    for (const QString &value : values)
        array.append(value);
    return array;
}

// Unlike encodeStrings, the vector's order and any duplicates are kept as they are, each id
// written through Uuid::text.
QJsonArray encodeUuids(const std::vector<QUuid> &values)
{
    QJsonArray array;
    for (const QUuid &value : values)
        array.append(Uuid::text(value));
    return array;
}

// Each value goes straight into QJsonObject::insert, so V must convert to a QJsonValue.
// QJsonObject keeps its keys sorted whatever the insertion order, so the map's order adds nothing
// to the output.
template <typename V> QJsonObject encodeMap(const std::map<QString, V> &values)
{
    QJsonObject object;
    for (const auto &[key, value] : values)
        object.insert(key, value);
    return object;
}

// A set optional is written as its value and an empty one writes no key at all; the value type
// must convert to a QJsonValue.
template <typename T> void insertIfSet(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, *value);
}

// A plain function beats the template for an exact std::optional<QUuid> argument, so optional ids
// always go through Uuid::text instead of being inserted raw.
void insertIfSet(QJsonObject &object, const QString &key, const std::optional<QUuid> &value)
{
    if (value)
        object.insert(key, Uuid::text(*value));
}

} // namespace

namespace ReferenceJson {

// The browser key appears only when the suggestion names one.
QJsonObject encode(const Suggestion &v)
{
    QJsonObject o{{QStringLiteral("kind"), Suggestion::kindName(v.kind)},
                  {QStringLiteral("value"), v.value},
                  {QStringLiteral("title"), v.title},
                  {QStringLiteral("reason"), v.reason}};
    insertIfSet(o, QStringLiteral("browser"), v.browser);
    return o;
}

// Tabs and folders are sets, so they come out sorted; documents and repositories become nested
// objects keyed by the map's keys.
QJsonObject encode(const Checkpoint &v)
{
    QJsonObject o{{QStringLiteral("date"), v.date},
                  {QStringLiteral("focus"), v.focus},
                  {QStringLiteral("tabs"), encodeStrings(v.tabs)},
                  {QStringLiteral("folders"), encodeStrings(v.folders)},
                  {QStringLiteral("documents"), encodeMap(v.documents)},
                  {QStringLiteral("repositories"), encodeMap(v.repositories)}};
    insertIfSet(o, QStringLiteral("lastAction"), v.lastAction);
    return o;
}

QJsonObject encode(const ReturnMarker &v)
{
    // Only the target is optional here; note and pending are always written.
    QJsonObject o{{QStringLiteral("note"), v.note}, {QStringLiteral("pending"), v.pending}};
    insertIfSet(o, QStringLiteral("target"), v.target);
    return o;
}

// The host enum goes in as its raw value, not as an ordinal, so reordering the enum does not
// change the output.
QJsonObject encode(const ManagedWindow &v)
{
    QJsonObject o{{QStringLiteral("resource"), Uuid::text(v.resource)},
                  {QStringLiteral("host"), WindowHosts::rawValue(v.host)},
                  {QStringLiteral("identifier"), v.identifier},
                  {QStringLiteral("launch"), v.launch},
                  {QStringLiteral("parked"), v.parked}};
    insertIfSet(o, QStringLiteral("folderPath"), v.folderPath);
    // The explicit double casts choose QJsonValue's double constructor for pid and started,
    // whatever integer types those fields have.
    if (v.owner) {
        o.insert(QStringLiteral("owner"), QJsonObject{{QStringLiteral("pid"), double(v.owner->pid)},
                                                      {QStringLiteral("started"), double(v.owner->started)}});
    }
    return o;
}

QJsonObject encode(const Continuity &v)
{
    QJsonObject o{{QStringLiteral("active"), v.active},
                  {QStringLiteral("learning"), v.learning},
                  {QStringLiteral("windows"), encodeList(v.windows)},
                  {QStringLiteral("suggestions"), encodeList(v.suggestions)},
                  {QStringLiteral("dismissed"), encodeStrings(v.dismissed)},
                  {QStringLiteral("sightings"), encodeMap(v.sightings)}};
    // Checkpoint and returnMarker are nested objects encoded through their own overloads, and each
    // appears only when present.
    if (v.checkpoint)
        o.insert(QStringLiteral("checkpoint"), encode(*v.checkpoint));
    insertIfSet(o, QStringLiteral("lastAction"), v.lastAction);
    if (v.returnMarker)
        o.insert(QStringLiteral("returnMarker"), encode(*v.returnMarker));
    insertIfSet(o, QStringLiteral("lastWorkID"), v.lastWorkID);
    return o;
}

QJsonObject encode(const DocumentReference &v)
{
    return QJsonObject{{QStringLiteral("name"), v.name}, {QStringLiteral("path"), v.path}};
}

QJsonObject encode(const DocumentVisit &v)
{
    return QJsonObject{{QStringLiteral("id"), Uuid::text(v.id)},
                       {QStringLiteral("date"), v.date},
                       {QStringLiteral("source"), DocumentVisit::sourceName(v.source)},
                       {QStringLiteral("documents"), encodeList(v.documents)}};
}

QJsonObject encode(const DocumentSpot &v)
{
    QJsonObject position;
    // Only the page alternative is tested; anything else goes to std::get for Seconds, which
    // throws std::bad_variant_access if the variant holds some other alternative. Either way the
    // position is an object with a single key naming the alternative, whose own single "_0" key
    // holds the value, for example {"page":{"_0":3}}.
    if (const auto *page = std::get_if<DocumentSpot::Page>(&v.position.value))
        position.insert(QStringLiteral("page"), QJsonObject{{QStringLiteral("_0"), page->number}});
    else
        position.insert(QStringLiteral("seconds"),
                        QJsonObject{{QStringLiteral("_0"), std::get<DocumentSpot::Seconds>(v.position.value).value}});
    // The position object is always written; only its inner key differs between the two cases.
    return QJsonObject{{QStringLiteral("position"), position}, {QStringLiteral("note"), v.note}};
}

QJsonObject encode(const FolderItem &v)
{
    return QJsonObject{{QStringLiteral("id"), Uuid::text(v.id)},
                       {QStringLiteral("name"), v.name},
                       {QStringLiteral("path"), v.path},
                       {QStringLiteral("symbol"), v.symbol}};
}

QJsonObject encode(const LinkItem &v)
{
    QJsonObject o{{QStringLiteral("id"), Uuid::text(v.id)},
                  {QStringLiteral("title"), v.title},
                  {QStringLiteral("url"), v.url},
                  {QStringLiteral("symbol"), v.symbol}};
    // Browser and openOnResume are each left out when unset, so a link with neither has exactly
    // four keys.
    insertIfSet(o, QStringLiteral("browser"), v.browser);
    insertIfSet(o, QStringLiteral("openOnResume"), v.openOnResume);
    return o;
}

QJsonObject encode(const CommandItem &v)
{
    QJsonObject o{{QStringLiteral("id"), Uuid::text(v.id)},
                  {QStringLiteral("title"), v.title},
                  {QStringLiteral("command"), v.command},
                  {QStringLiteral("runOnRestore"), v.runOnRestore}};
    // The three optional command fields are independent: any mix of them can appear.
    insertIfSet(o, QStringLiteral("workingDirectory"), v.workingDirectory);
    insertIfSet(o, QStringLiteral("managedJob"), v.managedJob);
    insertIfSet(o, QStringLiteral("suspendOnPause"), v.suspendOnPause);
    return o;
}

QJsonObject encode(const ClipboardClip &v)
{
    return QJsonObject{{QStringLiteral("id"), Uuid::text(v.id)},
                       {QStringLiteral("text"), v.text},
                       {QStringLiteral("capturedAt"), v.capturedAt}};
}

QJsonObject encode(const DocumentItem &v)
{
    QJsonObject o{{QStringLiteral("id"), Uuid::text(v.id)},
                  {QStringLiteral("name"), v.name},
                  {QStringLiteral("path"), v.path},
                  {QStringLiteral("lastOpened"), v.lastOpened}};
    // A document without a spot has no spot key, not an empty object.
    if (v.spot)
        o.insert(QStringLiteral("spot"), encode(*v.spot));
    return o;
}

QJsonObject encode(const ProjectSnapshot &v)
{
    return QJsonObject{{QStringLiteral("id"), Uuid::text(v.id)},
                       {QStringLiteral("name"), v.name},
                       {QStringLiteral("createdAt"), v.createdAt},
                       {QStringLiteral("note"), v.note},
                       {QStringLiteral("linkIDs"), encodeUuids(v.linkIDs)},
                       {QStringLiteral("folderIDs"), encodeUuids(v.folderIDs)}};
}

QJsonObject encode(const Project &v)
{
    // Every list is written even when empty, while continuity and documentHistory below appear
    // only when set.
    QJsonObject o{{QStringLiteral("id"), Uuid::text(v.id)},
                  {QStringLiteral("name"), v.name},
                  {QStringLiteral("subtitle"), v.subtitle},
                  {QStringLiteral("symbol"), v.symbol},
                  {QStringLiteral("accent"), AccentColors::rawValue(v.accent)},
                  {QStringLiteral("folders"), encodeList(v.folders)},
                  {QStringLiteral("links"), encodeList(v.links)},
                  {QStringLiteral("commands"), encodeList(v.commands)},
                  {QStringLiteral("clips"), encodeList(v.clips)},
                  {QStringLiteral("documents"), encodeList(v.documents)},
                  {QStringLiteral("snapshots"), encodeList(v.snapshots)},
                  {QStringLiteral("lastOpened"), v.lastOpened},
                  {QStringLiteral("focusNote"), v.focusNote},
                  {QStringLiteral("isFavorite"), v.isFavorite}};
    if (v.continuity)
        o.insert(QStringLiteral("continuity"), encode(*v.continuity));
    // documentHistory is an optional vector, so an empty but present history still writes an empty
    // array.
    if (v.documentHistory)
        o.insert(QStringLiteral("documentHistory"), encodeList(*v.documentHistory));
    return o;
}

QJsonObject encode(const AppSettings &v)
{
    // The written key is showMenuBar while the field read is showInTray; the key is what the
    // direct writer must produce.
    QJsonObject o{{QStringLiteral("launchAtLogin"), v.launchAtLogin},
                  {QStringLiteral("showMenuBar"), v.showInTray},
                  {QStringLiteral("confirmBeforeRunningCommands"), v.confirmBeforeRunningCommands},
                  {QStringLiteral("restoreDocuments"), v.restoreDocuments},
                  {QStringLiteral("restoreLinks"), v.restoreLinks},
                  {QStringLiteral("restoreFolders"), v.restoreFolders}};
    // These three settings are optional and, when unset, leave no key behind.
    insertIfSet(o, QStringLiteral("clipboardCaptureOptIn"), v.clipboardCaptureOptIn);
    insertIfSet(o, QStringLiteral("documentHistoryEnabled"), v.documentHistoryEnabled);
    insertIfSet(o, QStringLiteral("observeDocumentWindows"), v.observeDocumentWindows);
    return o;
}

} // namespace ReferenceJson
