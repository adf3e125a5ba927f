#include "model/JsonCoding.h"

#include "base/Errors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void fail(const QString &record, const QString &problem)
{
    throw DecodingError(record + QStringLiteral(": ") + problem);
}

QString keyText(const QString &key)
{
    return u'\'' + key + u'\'';
}

// Reads one JSON object strictly; every failure names the record and the key.
class Reader {
public:
    Reader(const QJsonValue &value, QString record) : m_record(std::move(record))
    {
        if (!value.isObject())
            fail(m_record, QStringLiteral("expected an object"));
        m_object = value.toObject();
    }

    const QString &record() const { return m_record; }

    QJsonValue required(const QString &key) const
    {
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd())
            fail(m_record, QStringLiteral("missing key ") + keyText(key));
        return it.value();
    }

    // Absent and null both read as not set.
    std::optional<QJsonValue> optional(const QString &key) const
    {
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd() || it.value().isNull())
            return std::nullopt;
        return it.value();
    }

    QString string(const QString &key) const { return asString(required(key), key); }
    bool boolean(const QString &key) const { return asBool(required(key), key); }
    double number(const QString &key) const { return asNumber(required(key), key); }
    QUuid uuid(const QString &key) const { return asUuid(required(key), key); }

    std::optional<QString> optionalString(const QString &key) const
    {
        const auto value = optional(key);
        return value ? std::optional(asString(*value, key)) : std::nullopt;
    }
    std::optional<bool> optionalBool(const QString &key) const
    {
        const auto value = optional(key);
        return value ? std::optional(asBool(*value, key)) : std::nullopt;
    }
    std::optional<QUuid> optionalUuid(const QString &key) const
    {
        const auto value = optional(key);
        return value ? std::optional(asUuid(*value, key)) : std::nullopt;
    }

    QString asString(const QJsonValue &value, const QString &key) const
    {
        if (!value.isString())
            fail(m_record, QStringLiteral("key %1 must be a string").arg(keyText(key)));
        return value.toString();
    }
    bool asBool(const QJsonValue &value, const QString &key) const
    {
        if (!value.isBool())
            fail(m_record, QStringLiteral("key %1 must be true or false").arg(keyText(key)));
        return value.toBool();
    }
    double asNumber(const QJsonValue &value, const QString &key) const
    {
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            fail(m_record, QStringLiteral("key %1 must be a number").arg(keyText(key)));
        return value.toDouble();
    }
    QUuid asUuid(const QJsonValue &value, const QString &key) const
    {
        const auto id = Uuid::parse(asString(value, key));
        if (!id)
            fail(m_record, QStringLiteral("key %1 is not a valid UUID").arg(keyText(key)));
        return *id;
    }
    QJsonArray array(const QString &key) const
    {
        const QJsonValue value = required(key);
        if (!value.isArray())
            fail(m_record, QStringLiteral("key %1 must be a list").arg(keyText(key)));
        return value.toArray();
    }
    QJsonObject object(const QString &key) const
    {
        const QJsonValue value = required(key);
        if (!value.isObject())
            fail(m_record, QStringLiteral("key %1 must be an object").arg(keyText(key)));
        return value.toObject();
    }

    template <typename T> std::vector<T> list(const QString &key) const { return listFrom<T>(array(key)); }

    template <typename T> static std::vector<T> listFrom(const QJsonArray &array)
    {
        std::vector<T> result;
        result.reserve(size_t(array.size()));
        for (const QJsonValue &element : array)
            result.push_back(Json::decode<T>(element));
        return result;
    }

    std::set<QString> stringSet(const QString &key) const
    {
        std::set<QString> result;
        for (const QJsonValue &element : array(key))
            result.insert(asString(element, key));
        return result;
    }
    std::vector<QUuid> uuidList(const QString &key) const
    {
        std::vector<QUuid> result;
        for (const QJsonValue &element : array(key))
            result.push_back(asUuid(element, key));
        return result;
    }
    std::map<QString, double> numberMap(const QString &key) const
    {
        std::map<QString, double> result;
        const QJsonObject map = object(key);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            result.emplace(it.key(), asNumber(it.value(), key));
        return result;
    }
    std::map<QString, QString> stringMap(const QString &key) const
    {
        std::map<QString, QString> result;
        const QJsonObject map = object(key);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            result.emplace(it.key(), asString(it.value(), key));
        return result;
    }

private:
    QString m_record;
    QJsonObject m_object;
};

} // namespace

namespace Json {

template <> Suggestion decode<Suggestion>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("suggestion"));
    Suggestion s;
    const QString kind = r.string(QStringLiteral("kind"));
    const auto parsed = Suggestion::kindFromName(kind);
    if (!parsed)
        fail(r.record(), QStringLiteral("unknown kind '%1'").arg(kind));
    s.kind = *parsed;
    s.value = r.string(QStringLiteral("value"));
    s.title = r.string(QStringLiteral("title"));
    s.browser = r.optionalString(QStringLiteral("browser"));
    s.reason = r.string(QStringLiteral("reason"));
    return s;
}

template <> Checkpoint decode<Checkpoint>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("checkpoint"));
    Checkpoint c;
    c.date = r.number(QStringLiteral("date"));
    c.focus = r.string(QStringLiteral("focus"));
    c.lastAction = r.optionalString(QStringLiteral("lastAction"));
    c.tabs = r.stringSet(QStringLiteral("tabs"));
    c.folders = r.stringSet(QStringLiteral("folders"));
    c.documents = r.numberMap(QStringLiteral("documents"));
    c.repositories = r.stringMap(QStringLiteral("repositories"));
    return c;
}

template <> ReturnMarker decode<ReturnMarker>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("returnMarker"));
    ReturnMarker m;
    m.note = r.string(QStringLiteral("note"));
    m.target = r.optionalUuid(QStringLiteral("target"));
    m.pending = r.boolean(QStringLiteral("pending"));
    return m;
}

template <> ManagedWindow decode<ManagedWindow>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("window"));
    ManagedWindow w;
    w.resource = r.uuid(QStringLiteral("resource"));
    const QString host = r.string(QStringLiteral("host"));
    const auto parsed = WindowHosts::fromRawValue(host);
    if (!parsed)
        fail(r.record(), QStringLiteral("unknown host '%1'").arg(host));
    w.host = *parsed;
    w.identifier = r.string(QStringLiteral("identifier"));
    w.launch = r.number(QStringLiteral("launch"));
    w.parked = r.boolean(QStringLiteral("parked"));
    w.folderPath = r.optionalString(QStringLiteral("folderPath"));
    return w;
}

template <> Continuity decode<Continuity>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("continuity"));
    Continuity c;
    if (const auto checkpoint = r.optional(QStringLiteral("checkpoint")))
        c.checkpoint = decode<Checkpoint>(*checkpoint);
    c.lastAction = r.optionalString(QStringLiteral("lastAction"));
    if (const auto marker = r.optional(QStringLiteral("returnMarker")))
        c.returnMarker = decode<ReturnMarker>(*marker);
    c.lastWorkID = r.optionalUuid(QStringLiteral("lastWorkID"));
    c.active = r.boolean(QStringLiteral("active"));
    c.learning = r.boolean(QStringLiteral("learning"));
    c.windows = r.list<ManagedWindow>(QStringLiteral("windows"));
    c.suggestions = r.list<Suggestion>(QStringLiteral("suggestions"));
    c.dismissed = r.stringSet(QStringLiteral("dismissed"));
    c.sightings = r.numberMap(QStringLiteral("sightings"));
    return c;
}

template <> DocumentReference decode<DocumentReference>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("document reference"));
    return DocumentReference{r.string(QStringLiteral("name")), r.string(QStringLiteral("path"))};
}

template <> DocumentVisit decode<DocumentVisit>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("document visit"));
    DocumentVisit visit;
    visit.id = r.uuid(QStringLiteral("id"));
    visit.date = r.number(QStringLiteral("date"));
    const QString source = r.string(QStringLiteral("source"));
    const auto parsed = DocumentVisit::sourceFromName(source);
    if (!parsed)
        fail(r.record(), QStringLiteral("unknown source '%1'").arg(source));
    visit.source = *parsed;
    visit.documents = r.list<DocumentReference>(QStringLiteral("documents"));
    return visit;
}

template <> DocumentSpot decode<DocumentSpot>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("spot"));
    const Reader position(r.required(QStringLiteral("position")), QStringLiteral("spot position"));
    const auto page = position.optional(QStringLiteral("page"));
    const auto seconds = position.optional(QStringLiteral("seconds"));
    if (bool(page) == bool(seconds))
        throw DecodingError(QStringLiteral("Invalid number of keys found, expected one."));
    DocumentSpot spot;
    if (page) {
        const Reader payload(*page, QStringLiteral("spot position"));
        const double number = payload.number(QStringLiteral("_0"));
        if (number != std::trunc(number) || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max())
            fail(payload.record(), QStringLiteral("key '_0' must be a whole page number"));
        spot.position = DocumentSpot::Position::page(int(number));
    } else {
        const Reader payload(*seconds, QStringLiteral("spot position"));
        spot.position = DocumentSpot::Position::seconds(payload.number(QStringLiteral("_0")));
    }
    spot.note = r.string(QStringLiteral("note"));
    return spot;
}

template <> FolderItem decode<FolderItem>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("folder"));
    FolderItem f;
    f.id = r.uuid(QStringLiteral("id"));
    f.name = r.string(QStringLiteral("name"));
    f.path = r.string(QStringLiteral("path"));
    f.symbol = r.string(QStringLiteral("symbol"));
    return f;
}

template <> LinkItem decode<LinkItem>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("link"));
    LinkItem l;
    l.id = r.uuid(QStringLiteral("id"));
    l.title = r.string(QStringLiteral("title"));
    l.url = r.string(QStringLiteral("url"));
    l.browser = r.optionalString(QStringLiteral("browser"));
    l.symbol = r.string(QStringLiteral("symbol"));
    l.openOnResume = r.optionalBool(QStringLiteral("openOnResume"));
    return l;
}

template <> CommandItem decode<CommandItem>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("command"));
    CommandItem c;
    c.id = r.uuid(QStringLiteral("id"));
    c.title = r.string(QStringLiteral("title"));
    c.command = r.string(QStringLiteral("command"));
    c.workingDirectory = r.optionalString(QStringLiteral("workingDirectory"));
    c.runOnRestore = r.boolean(QStringLiteral("runOnRestore"));
    c.managedJob = r.optionalBool(QStringLiteral("managedJob"));
    return c;
}

template <> ClipboardClip decode<ClipboardClip>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("clip"));
    ClipboardClip c;
    c.id = r.uuid(QStringLiteral("id"));
    c.text = r.string(QStringLiteral("text"));
    c.capturedAt = r.number(QStringLiteral("capturedAt"));
    return c;
}

template <> DocumentItem decode<DocumentItem>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("document"));
    DocumentItem d;
    d.id = r.uuid(QStringLiteral("id"));
    d.name = r.string(QStringLiteral("name"));
    d.path = r.string(QStringLiteral("path"));
    d.lastOpened = r.number(QStringLiteral("lastOpened"));
    if (const auto spot = r.optional(QStringLiteral("spot")))
        d.spot = decode<DocumentSpot>(*spot);
    return d;
}

template <> ProjectSnapshot decode<ProjectSnapshot>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("snapshot"));
    ProjectSnapshot s;
    s.id = r.uuid(QStringLiteral("id"));
    s.name = r.string(QStringLiteral("name"));
    s.createdAt = r.number(QStringLiteral("createdAt"));
    s.note = r.string(QStringLiteral("note"));
    s.linkIDs = r.uuidList(QStringLiteral("linkIDs"));
    s.folderIDs = r.uuidList(QStringLiteral("folderIDs"));
    return s;
}

template <> Project decode<Project>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("project"));
    Project p;
    p.id = r.uuid(QStringLiteral("id"));
    p.name = r.string(QStringLiteral("name"));
    p.subtitle = r.string(QStringLiteral("subtitle"));
    p.symbol = r.string(QStringLiteral("symbol"));
    const QString accent = r.string(QStringLiteral("accent"));
    const auto parsed = AccentColors::fromRawValue(accent);
    if (!parsed)
        fail(r.record(), QStringLiteral("unknown accent '%1'").arg(accent));
    p.accent = *parsed;
    p.folders = r.list<FolderItem>(QStringLiteral("folders"));
    p.links = r.list<LinkItem>(QStringLiteral("links"));
    p.commands = r.list<CommandItem>(QStringLiteral("commands"));
    p.clips = r.list<ClipboardClip>(QStringLiteral("clips"));
    p.documents = r.list<DocumentItem>(QStringLiteral("documents"));
    p.snapshots = r.list<ProjectSnapshot>(QStringLiteral("snapshots"));
    p.lastOpened = r.number(QStringLiteral("lastOpened"));
    p.focusNote = r.string(QStringLiteral("focusNote"));
    p.isFavorite = r.boolean(QStringLiteral("isFavorite"));
    if (const auto continuity = r.optional(QStringLiteral("continuity")))
        p.continuity = decode<Continuity>(*continuity);
    if (const auto history = r.optional(QStringLiteral("documentHistory"))) {
        if (!history->isArray())
            fail(r.record(), QStringLiteral("key 'documentHistory' must be a list"));
        p.documentHistory = Reader::listFrom<DocumentVisit>(history->toArray());
    }
    return p;
}

template <> AppSettings decode<AppSettings>(const QJsonValue &value)
{
    const Reader r(value, QStringLiteral("settings"));
    AppSettings s;
    s.launchAtLogin = r.boolean(QStringLiteral("launchAtLogin"));
    s.showMenuBar = r.boolean(QStringLiteral("showMenuBar"));
    s.clipboardCaptureOptIn = r.optionalBool(QStringLiteral("clipboardCaptureOptIn"));
    s.confirmBeforeRunningCommands = r.boolean(QStringLiteral("confirmBeforeRunningCommands"));
    s.documentHistoryEnabled = r.optionalBool(QStringLiteral("documentHistoryEnabled"));
    s.observeDocumentWindows = r.optionalBool(QStringLiteral("observeDocumentWindows"));
    s.restoreDocuments = r.boolean(QStringLiteral("restoreDocuments"));
    s.restoreLinks = r.boolean(QStringLiteral("restoreLinks"));
    s.restoreFolders = r.boolean(QStringLiteral("restoreFolders"));
    return s;
}

} // namespace Json
