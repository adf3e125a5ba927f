#include "model/JsonCoding.h"

#include "base/Errors.h"
#include "model/JsonKeys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void fail(const QString &record, const QString &problem)
{
    throw DecodingError(record + QStringLiteral(": ") + problem);
}

QString keyText(QLatin1StringView key)
{
    return QStringLiteral("'%1'").arg(key);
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

    QJsonValue required(QLatin1StringView key) const
    {
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd())
            fail(m_record, QStringLiteral("missing key ") + keyText(key));
        return it.value();
    }

    // Absent and null both read as not set.
    std::optional<QJsonValue> optional(QLatin1StringView key) const
    {
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd() || it.value().isNull())
            return std::nullopt;
        return it.value();
    }

    QString string(QLatin1StringView key) const { return asString(required(key), key); }
    bool boolean(QLatin1StringView key) const { return asBool(required(key), key); }
    double number(QLatin1StringView key) const { return asNumber(required(key), key); }
    QUuid uuid(QLatin1StringView key) const { return asUuid(required(key), key); }

    std::optional<QString> optionalString(QLatin1StringView key) const
    {
        const auto value = optional(key);
        return value ? std::optional(asString(*value, key)) : std::nullopt;
    }
    std::optional<bool> optionalBool(QLatin1StringView key) const
    {
        const auto value = optional(key);
        return value ? std::optional(asBool(*value, key)) : std::nullopt;
    }
    std::optional<QUuid> optionalUuid(QLatin1StringView key) const
    {
        const auto value = optional(key);
        return value ? std::optional(asUuid(*value, key)) : std::nullopt;
    }

    QString asString(const QJsonValue &value, QLatin1StringView key) const
    {
        if (!value.isString())
            fail(m_record, QStringLiteral("key %1 must be a string").arg(keyText(key)));
        return value.toString();
    }
    bool asBool(const QJsonValue &value, QLatin1StringView key) const
    {
        if (!value.isBool())
            fail(m_record, QStringLiteral("key %1 must be true or false").arg(keyText(key)));
        return value.toBool();
    }
    double asNumber(const QJsonValue &value, QLatin1StringView key) const
    {
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            fail(m_record, QStringLiteral("key %1 must be a number").arg(keyText(key)));
        return value.toDouble();
    }
    QUuid asUuid(const QJsonValue &value, QLatin1StringView key) const
    {
        const auto id = Uuid::parse(asString(value, key));
        if (!id)
            fail(m_record, QStringLiteral("key %1 is not a valid UUID").arg(keyText(key)));
        return *id;
    }
    QJsonArray array(QLatin1StringView key) const
    {
        const QJsonValue value = required(key);
        if (!value.isArray())
            fail(m_record, QStringLiteral("key %1 must be a list").arg(keyText(key)));
        return value.toArray();
    }
    QJsonObject object(QLatin1StringView key) const
    {
        const QJsonValue value = required(key);
        if (!value.isObject())
            fail(m_record, QStringLiteral("key %1 must be an object").arg(keyText(key)));
        return value.toObject();
    }

    template <typename T> std::vector<T> list(QLatin1StringView key) const { return listFrom<T>(array(key)); }

    template <typename T> static std::vector<T> listFrom(const QJsonArray &array)
    {
        std::vector<T> result;
        result.reserve(size_t(array.size()));
        for (const QJsonValue &element : array)
            result.push_back(Json::decode<T>(element));
        return result;
    }

    std::set<QString> stringSet(QLatin1StringView key) const
    {
        std::set<QString> result;
        for (const QJsonValue &element : array(key))
            result.insert(asString(element, key));
        return result;
    }
    std::vector<QUuid> uuidList(QLatin1StringView key) const
    {
        std::vector<QUuid> result;
        for (const QJsonValue &element : array(key))
            result.push_back(asUuid(element, key));
        return result;
    }
    std::map<QString, double> numberMap(QLatin1StringView key) const
    {
        std::map<QString, double> result;
        const QJsonObject map = object(key);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            result.emplace(it.key(), asNumber(it.value(), key));
        return result;
    }
    std::map<QString, QString> stringMap(QLatin1StringView key) const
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
    namespace K = Keys::Suggestion;
    const Reader r(value, QStringLiteral("suggestion"));
    Suggestion s;
    const QString kind = r.string(K::kind);
    const auto parsed = Suggestion::kindFromName(kind);
    if (!parsed)
        fail(r.record(), QStringLiteral("unknown kind '%1'").arg(kind));
    s.kind = *parsed;
    s.value = r.string(K::value);
    s.title = r.string(K::title);
    s.browser = r.optionalString(K::browser);
    s.reason = r.string(K::reason);
    return s;
}

template <> Checkpoint decode<Checkpoint>(const QJsonValue &value)
{
    namespace K = Keys::Checkpoint;
    const Reader r(value, QStringLiteral("checkpoint"));
    Checkpoint c;
    c.date = r.number(K::date);
    c.focus = r.string(K::focus);
    c.lastAction = r.optionalString(K::lastAction);
    c.tabs = r.stringSet(K::tabs);
    c.folders = r.stringSet(K::folders);
    c.documents = r.numberMap(K::documents);
    c.repositories = r.stringMap(K::repositories);
    return c;
}

template <> ReturnMarker decode<ReturnMarker>(const QJsonValue &value)
{
    namespace K = Keys::ReturnMarker;
    const Reader r(value, QStringLiteral("returnMarker"));
    ReturnMarker m;
    m.note = r.string(K::note);
    m.target = r.optionalUuid(K::target);
    m.pending = r.boolean(K::pending);
    return m;
}

template <> WindowOwner decode<WindowOwner>(const QJsonValue &value)
{
    namespace K = Keys::WindowOwner;
    const Reader r(value, QStringLiteral("window owner"));
    // Both are counts the kernel gave; a double holds them exactly up to 2^53.
    const auto whole = [&r](QLatin1StringView key, double least) {
        const double number = r.number(key);
        if (number != std::trunc(number) || number < least || number > 9007199254740992.0)
            fail(r.record(),
                 QStringLiteral("key %1 must be a whole number of at least %2").arg(keyText(key)).arg(least));
        return number;
    };
    WindowOwner owner;
    owner.pid = qint64(whole(K::pid, 1));
    owner.started = quint64(whole(K::started, 0));
    return owner;
}

template <> ManagedWindow decode<ManagedWindow>(const QJsonValue &value)
{
    namespace K = Keys::ManagedWindow;
    const Reader r(value, QStringLiteral("window"));
    ManagedWindow w;
    w.resource = r.uuid(K::resource);
    const QString host = r.string(K::host);
    const auto parsed = WindowHosts::fromRawValue(host);
    if (!parsed)
        fail(r.record(), QStringLiteral("unknown host '%1'").arg(host));
    w.host = *parsed;
    w.identifier = r.string(K::identifier);
    w.launch = r.number(K::launch);
    w.parked = r.boolean(K::parked);
    w.folderPath = r.optionalString(K::folderPath);
    if (const auto owner = r.optional(K::owner))
        w.owner = decode<WindowOwner>(*owner);
    return w;
}

template <> Continuity decode<Continuity>(const QJsonValue &value)
{
    namespace K = Keys::Continuity;
    const Reader r(value, QStringLiteral("continuity"));
    Continuity c;
    if (const auto checkpoint = r.optional(K::checkpoint))
        c.checkpoint = decode<Checkpoint>(*checkpoint);
    c.lastAction = r.optionalString(K::lastAction);
    if (const auto marker = r.optional(K::returnMarker))
        c.returnMarker = decode<ReturnMarker>(*marker);
    c.lastWorkID = r.optionalUuid(K::lastWorkID);
    c.active = r.boolean(K::active);
    c.learning = r.boolean(K::learning);
    c.windows = r.list<ManagedWindow>(K::windows);
    c.suggestions = r.list<Suggestion>(K::suggestions);
    c.dismissed = r.stringSet(K::dismissed);
    c.sightings = r.numberMap(K::sightings);
    return c;
}

template <> DocumentReference decode<DocumentReference>(const QJsonValue &value)
{
    namespace K = Keys::DocumentReference;
    const Reader r(value, QStringLiteral("document reference"));
    return DocumentReference{r.string(K::name), r.string(K::path)};
}

template <> DocumentVisit decode<DocumentVisit>(const QJsonValue &value)
{
    namespace K = Keys::DocumentVisit;
    const Reader r(value, QStringLiteral("document visit"));
    DocumentVisit visit;
    visit.id = r.uuid(K::id);
    visit.date = r.number(K::date);
    const QString source = r.string(K::source);
    const auto parsed = DocumentVisit::sourceFromName(source);
    if (!parsed)
        fail(r.record(), QStringLiteral("unknown source '%1'").arg(source));
    visit.source = *parsed;
    visit.documents = r.list<DocumentReference>(K::documents);
    return visit;
}

template <> DocumentSpot decode<DocumentSpot>(const QJsonValue &value)
{
    namespace K = Keys::DocumentSpot;
    const Reader r(value, QStringLiteral("spot"));
    const Reader position(r.required(K::position), QStringLiteral("spot position"));
    const auto page = position.optional(K::page);
    const auto seconds = position.optional(K::seconds);
    if (bool(page) == bool(seconds))
        throw DecodingError(QStringLiteral("Invalid number of keys found, expected one."));
    DocumentSpot spot;
    if (page) {
        const Reader payload(*page, QStringLiteral("spot position"));
        const double number = payload.number(K::payload);
        if (number != std::trunc(number) || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max())
            fail(payload.record(), QStringLiteral("key %1 must be a whole page number").arg(keyText(K::payload)));
        spot.position = DocumentSpot::Position::page(int(number));
    } else {
        const Reader payload(*seconds, QStringLiteral("spot position"));
        spot.position = DocumentSpot::Position::seconds(payload.number(K::payload));
    }
    spot.note = r.string(K::note);
    return spot;
}

template <> FolderItem decode<FolderItem>(const QJsonValue &value)
{
    namespace K = Keys::FolderItem;
    const Reader r(value, QStringLiteral("folder"));
    FolderItem f;
    f.id = r.uuid(K::id);
    f.name = r.string(K::name);
    f.path = r.string(K::path);
    f.symbol = r.string(K::symbol);
    return f;
}

template <> LinkItem decode<LinkItem>(const QJsonValue &value)
{
    namespace K = Keys::LinkItem;
    const Reader r(value, QStringLiteral("link"));
    LinkItem l;
    l.id = r.uuid(K::id);
    l.title = r.string(K::title);
    l.url = r.string(K::url);
    l.browser = r.optionalString(K::browser);
    l.symbol = r.string(K::symbol);
    l.openOnResume = r.optionalBool(K::openOnResume);
    return l;
}

template <> CommandItem decode<CommandItem>(const QJsonValue &value)
{
    namespace K = Keys::CommandItem;
    const Reader r(value, QStringLiteral("command"));
    CommandItem c;
    c.id = r.uuid(K::id);
    c.title = r.string(K::title);
    c.command = r.string(K::command);
    c.workingDirectory = r.optionalString(K::workingDirectory);
    c.runOnRestore = r.boolean(K::runOnRestore);
    c.managedJob = r.optionalBool(K::managedJob);
    c.suspendOnPause = r.optionalBool(K::suspendOnPause);
    return c;
}

template <> ClipboardClip decode<ClipboardClip>(const QJsonValue &value)
{
    namespace K = Keys::ClipboardClip;
    const Reader r(value, QStringLiteral("clip"));
    ClipboardClip c;
    c.id = r.uuid(K::id);
    c.text = r.string(K::text);
    c.capturedAt = r.number(K::capturedAt);
    return c;
}

template <> DocumentItem decode<DocumentItem>(const QJsonValue &value)
{
    namespace K = Keys::DocumentItem;
    const Reader r(value, QStringLiteral("document"));
    DocumentItem d;
    d.id = r.uuid(K::id);
    d.name = r.string(K::name);
    d.path = r.string(K::path);
    d.lastOpened = r.number(K::lastOpened);
    if (const auto spot = r.optional(K::spot))
        d.spot = decode<DocumentSpot>(*spot);
    return d;
}

template <> ProjectSnapshot decode<ProjectSnapshot>(const QJsonValue &value)
{
    namespace K = Keys::ProjectSnapshot;
    const Reader r(value, QStringLiteral("snapshot"));
    ProjectSnapshot s;
    s.id = r.uuid(K::id);
    s.name = r.string(K::name);
    s.createdAt = r.number(K::createdAt);
    s.note = r.string(K::note);
    s.linkIDs = r.uuidList(K::linkIDs);
    s.folderIDs = r.uuidList(K::folderIDs);
    return s;
}

template <> Project decode<Project>(const QJsonValue &value)
{
    namespace K = Keys::Project;
    const Reader r(value, QStringLiteral("project"));
    Project p;
    p.id = r.uuid(K::id);
    p.name = r.string(K::name);
    p.subtitle = r.string(K::subtitle);
    p.symbol = r.string(K::symbol);
    const QString accent = r.string(K::accent);
    const auto parsed = AccentColors::fromRawValue(accent);
    if (!parsed)
        fail(r.record(), QStringLiteral("unknown accent '%1'").arg(accent));
    p.accent = *parsed;
    p.folders = r.list<FolderItem>(K::folders);
    p.links = r.list<LinkItem>(K::links);
    p.commands = r.list<CommandItem>(K::commands);
    p.clips = r.list<ClipboardClip>(K::clips);
    p.documents = r.list<DocumentItem>(K::documents);
    p.snapshots = r.list<ProjectSnapshot>(K::snapshots);
    p.lastOpened = r.number(K::lastOpened);
    p.focusNote = r.string(K::focusNote);
    p.isFavorite = r.boolean(K::isFavorite);
    if (const auto continuity = r.optional(K::continuity))
        p.continuity = decode<Continuity>(*continuity);
    if (const auto history = r.optional(K::documentHistory)) {
        if (!history->isArray())
            fail(r.record(), QStringLiteral("key %1 must be a list").arg(keyText(K::documentHistory)));
        p.documentHistory = Reader::listFrom<DocumentVisit>(history->toArray());
    }
    return p;
}

template <> AppSettings decode<AppSettings>(const QJsonValue &value)
{
    namespace K = Keys::AppSettings;
    const Reader r(value, QStringLiteral("settings"));
    AppSettings s;
    s.launchAtLogin = r.boolean(K::launchAtLogin);
    s.showMenuBar = r.boolean(K::showMenuBar);
    s.clipboardCaptureOptIn = r.optionalBool(K::clipboardCaptureOptIn);
    s.confirmBeforeRunningCommands = r.boolean(K::confirmBeforeRunningCommands);
    s.documentHistoryEnabled = r.optionalBool(K::documentHistoryEnabled);
    s.observeDocumentWindows = r.optionalBool(K::observeDocumentWindows);
    s.restoreDocuments = r.boolean(K::restoreDocuments);
    s.restoreLinks = r.boolean(K::restoreLinks);
    s.restoreFolders = r.boolean(K::restoreFolders);
    return s;
}

} // namespace Json
