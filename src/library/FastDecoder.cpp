#include "library/FastDecoder.h"

#include "model/JsonKeys.h"

#include <simdjson.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Anything the fast path does not accept; the strict decoder then says why.
struct Refused {};

QString text(element value)
{
    std::string_view view;
    if (value.get_string().get(view) != simdjson::SUCCESS)
        throw Refused{};
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

bool flag(element value)
{
    bool result = false;
    if (value.get_bool().get(result) != simdjson::SUCCESS)
        throw Refused{};
    return result;
}

double number(element value)
{
    switch (value.type()) {
    case element_type::INT64:
        return double(value.get_int64().value_unsafe());
    case element_type::UINT64:
        return double(value.get_uint64().value_unsafe());
    case element_type::DOUBLE:
        return value.get_double().value_unsafe();
    default:
        throw Refused{};
    }
}

QUuid uuid(element value)
{
    const auto id = Uuid::parse(text(value));
    if (!id)
        throw Refused{};
    return *id;
}

// One pass over an object's members, keeping the last value of each known key (as Qt does
// with a repeated key).
template <size_t N> class Fields {
public:
    Fields(element value, const std::array<QLatin1StringView, N> &keys)
    {
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            throw Refused{};
        for (const auto member : object) {
            for (size_t i = 0; i < N; ++i) {
                if (member.key == std::string_view(keys[i].data(), size_t(keys[i].size()))) {
                    m_values[i] = member.value;
                    m_present[i] = true;
                    break;
                }
            }
        }
    }
    element required(size_t index) const
    {
        if (!m_present[index])
            throw Refused{};
        return m_values[index];
    }
    // Absent and null both read as not set.
    std::optional<element> optional(size_t index) const
    {
        if (!m_present[index] || m_values[index].is_null())
            return std::nullopt;
        return m_values[index];
    }
    std::optional<QString> optionalText(size_t index) const
    {
        const auto value = optional(index);
        return value ? std::optional(text(*value)) : std::nullopt;
    }
    std::optional<bool> optionalFlag(size_t index) const
    {
        const auto value = optional(index);
        return value ? std::optional(flag(*value)) : std::nullopt;
    }
    std::optional<QUuid> optionalUuid(size_t index) const
    {
        const auto value = optional(index);
        return value ? std::optional(uuid(*value)) : std::nullopt;
    }

private:
    std::array<element, N> m_values{};
    std::array<bool, N> m_present{};
};

simdjson::dom::array arrayOf(element value)
{
    simdjson::dom::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS)
        throw Refused{};
    return array;
}

template <typename T, typename Read> std::vector<T> listOf(element value, Read read)
{
    const simdjson::dom::array array = arrayOf(value);
    std::vector<T> result;
    result.reserve(array.size());
    for (const element item : array)
        result.push_back(read(item));
    return result;
}

std::set<QString> textSet(element value)
{
    std::set<QString> result;
    for (const element item : arrayOf(value))
        result.insert(text(item));
    return result;
}

template <typename V, typename Read> std::map<QString, V> mapOf(element value, Read read)
{
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        throw Refused{};
    std::map<QString, V> result;
    for (const auto member : object)
        result.insert_or_assign(QString::fromUtf8(member.key.data(), qsizetype(member.key.size())), read(member.value));
    return result;
}

Suggestion suggestion(element value)
{
    namespace K = Keys::Suggestion;
    const Fields<5> f(value, {K::browser, K::kind, K::reason, K::title, K::value});
    Suggestion s;
    const auto kind = Suggestion::kindFromName(text(f.required(1)));
    if (!kind)
        throw Refused{};
    s.kind = *kind;
    s.value = text(f.required(4));
    s.title = text(f.required(3));
    s.browser = f.optionalText(0);
    s.reason = text(f.required(2));
    return s;
}

Checkpoint checkpoint(element value)
{
    namespace K = Keys::Checkpoint;
    const Fields<7> f(value, {K::date, K::documents, K::focus, K::folders, K::lastAction, K::repositories, K::tabs});
    Checkpoint c;
    c.date = number(f.required(0));
    c.focus = text(f.required(2));
    c.lastAction = f.optionalText(4);
    c.tabs = textSet(f.required(6));
    c.folders = textSet(f.required(3));
    c.documents = mapOf<double>(f.required(1), number);
    c.repositories = mapOf<QString>(f.required(5), text);
    return c;
}

ReturnMarker returnMarker(element value)
{
    namespace K = Keys::ReturnMarker;
    const Fields<3> f(value, {K::note, K::pending, K::target});
    ReturnMarker m;
    m.note = text(f.required(0));
    m.target = f.optionalUuid(2);
    m.pending = flag(f.required(1));
    return m;
}

double wholeNumber(element value, double least)
{
    const double number = ::number(value);
    if (number != std::trunc(number) || number < least || number > 9007199254740992.0)
        throw Refused{};
    return number;
}

WindowOwner windowOwner(element value)
{
    namespace K = Keys::WindowOwner;
    const Fields<2> f(value, {K::pid, K::started});
    WindowOwner owner;
    owner.pid = qint64(wholeNumber(f.required(0), 1));
    owner.started = quint64(wholeNumber(f.required(1), 0));
    return owner;
}

ManagedWindow managedWindow(element value)
{
    namespace K = Keys::ManagedWindow;
    const Fields<7> f(value, {K::folderPath, K::host, K::identifier, K::launch, K::owner, K::parked, K::resource});
    ManagedWindow w;
    w.resource = uuid(f.required(6));
    const auto host = WindowHosts::fromRawValue(text(f.required(1)));
    if (!host)
        throw Refused{};
    w.host = *host;
    w.identifier = text(f.required(2));
    w.launch = number(f.required(3));
    w.parked = flag(f.required(5));
    w.folderPath = f.optionalText(0);
    if (const auto owner = f.optional(4))
        w.owner = windowOwner(*owner);
    return w;
}

Continuity continuity(element value)
{
    namespace K = Keys::Continuity;
    const Fields<10> f(value, {K::active, K::checkpoint, K::dismissed, K::lastAction, K::lastWorkID, K::learning,
                               K::returnMarker, K::sightings, K::suggestions, K::windows});
    Continuity c;
    if (const auto found = f.optional(1))
        c.checkpoint = checkpoint(*found);
    c.lastAction = f.optionalText(3);
    if (const auto found = f.optional(6))
        c.returnMarker = returnMarker(*found);
    c.lastWorkID = f.optionalUuid(4);
    c.active = flag(f.required(0));
    c.learning = flag(f.required(5));
    c.windows = listOf<ManagedWindow>(f.required(9), managedWindow);
    c.suggestions = listOf<Suggestion>(f.required(8), suggestion);
    c.dismissed = textSet(f.required(2));
    c.sightings = mapOf<double>(f.required(7), number);
    return c;
}

DocumentReference documentReference(element value)
{
    namespace K = Keys::DocumentReference;
    const Fields<2> f(value, {K::name, K::path});
    DocumentReference reference;
    reference.name = text(f.required(0));
    reference.path = text(f.required(1));
    return reference;
}

DocumentVisit documentVisit(element value)
{
    namespace K = Keys::DocumentVisit;
    const Fields<4> f(value, {K::date, K::documents, K::id, K::source});
    DocumentVisit visit;
    visit.id = uuid(f.required(2));
    visit.date = number(f.required(0));
    const auto source = DocumentVisit::sourceFromName(text(f.required(3)));
    if (!source)
        throw Refused{};
    visit.source = *source;
    visit.documents = listOf<DocumentReference>(f.required(1), documentReference);
    return visit;
}

DocumentSpot documentSpot(element value)
{
    namespace K = Keys::DocumentSpot;
    const Fields<2> f(value, {K::note, K::position});
    const Fields<2> position(f.required(1), {K::page, K::seconds});
    const auto page = position.optional(0);
    const auto seconds = position.optional(1);
    if (bool(page) == bool(seconds))
        throw Refused{};
    DocumentSpot spot;
    if (page) {
        const double whole = number(Fields<1>(*page, {K::payload}).required(0));
        if (whole != std::trunc(whole) || whole < std::numeric_limits<int>::min() ||
            whole > std::numeric_limits<int>::max())
            throw Refused{};
        spot.position = DocumentSpot::Position::page(int(whole));
    } else {
        spot.position = DocumentSpot::Position::seconds(number(Fields<1>(*seconds, {K::payload}).required(0)));
    }
    spot.note = text(f.required(0));
    return spot;
}

FolderItem folderItem(element value)
{
    namespace K = Keys::FolderItem;
    const Fields<4> f(value, {K::id, K::name, K::path, K::symbol});
    FolderItem folder;
    folder.id = uuid(f.required(0));
    folder.name = text(f.required(1));
    folder.path = text(f.required(2));
    folder.symbol = text(f.required(3));
    return folder;
}

LinkItem linkItem(element value)
{
    namespace K = Keys::LinkItem;
    const Fields<6> f(value, {K::browser, K::id, K::openOnResume, K::symbol, K::title, K::url});
    LinkItem link;
    link.id = uuid(f.required(1));
    link.title = text(f.required(4));
    link.url = text(f.required(5));
    link.browser = f.optionalText(0);
    link.symbol = text(f.required(3));
    link.openOnResume = f.optionalFlag(2);
    return link;
}

CommandItem commandItem(element value)
{
    namespace K = Keys::CommandItem;
    const Fields<7> f(
        value, {K::command, K::id, K::managedJob, K::runOnRestore, K::suspendOnPause, K::title, K::workingDirectory});
    CommandItem command;
    command.id = uuid(f.required(1));
    command.title = text(f.required(5));
    command.command = text(f.required(0));
    command.workingDirectory = f.optionalText(6);
    command.runOnRestore = flag(f.required(3));
    command.managedJob = f.optionalFlag(2);
    command.suspendOnPause = f.optionalFlag(4);
    return command;
}

ClipboardClip clipboardClip(element value)
{
    namespace K = Keys::ClipboardClip;
    const Fields<3> f(value, {K::capturedAt, K::id, K::text});
    ClipboardClip clip;
    clip.id = uuid(f.required(1));
    clip.text = text(f.required(2));
    clip.capturedAt = number(f.required(0));
    return clip;
}

DocumentItem documentItem(element value)
{
    namespace K = Keys::DocumentItem;
    const Fields<5> f(value, {K::id, K::lastOpened, K::name, K::path, K::spot});
    DocumentItem document;
    document.id = uuid(f.required(0));
    document.name = text(f.required(2));
    document.path = text(f.required(3));
    document.lastOpened = number(f.required(1));
    if (const auto spot = f.optional(4))
        document.spot = documentSpot(*spot);
    return document;
}

ProjectSnapshot projectSnapshot(element value)
{
    namespace K = Keys::ProjectSnapshot;
    const Fields<6> f(value, {K::createdAt, K::folderIDs, K::id, K::linkIDs, K::name, K::note});
    ProjectSnapshot snapshot;
    snapshot.id = uuid(f.required(2));
    snapshot.name = text(f.required(4));
    snapshot.createdAt = number(f.required(0));
    snapshot.note = text(f.required(5));
    snapshot.linkIDs = listOf<QUuid>(f.required(3), uuid);
    snapshot.folderIDs = listOf<QUuid>(f.required(1), uuid);
    return snapshot;
}

Project project(element value)
{
    namespace K = Keys::Project;
    const Fields<16> f(value, {K::accent, K::clips, K::commands, K::continuity, K::documentHistory, K::documents,
                               K::focusNote, K::folders, K::id, K::isFavorite, K::lastOpened, K::links, K::name,
                               K::snapshots, K::subtitle, K::symbol});
    Project p;
    p.id = uuid(f.required(8));
    p.name = text(f.required(12));
    p.subtitle = text(f.required(14));
    p.symbol = text(f.required(15));
    const auto accent = AccentColors::fromRawValue(text(f.required(0)));
    if (!accent)
        throw Refused{};
    p.accent = *accent;
    p.folders = listOf<FolderItem>(f.required(7), folderItem);
    p.links = listOf<LinkItem>(f.required(11), linkItem);
    p.commands = listOf<CommandItem>(f.required(2), commandItem);
    p.clips = listOf<ClipboardClip>(f.required(1), clipboardClip);
    p.documents = listOf<DocumentItem>(f.required(5), documentItem);
    p.snapshots = listOf<ProjectSnapshot>(f.required(13), projectSnapshot);
    p.lastOpened = number(f.required(10));
    p.focusNote = text(f.required(6));
    p.isFavorite = flag(f.required(9));
    if (const auto found = f.optional(3))
        p.continuity = continuity(*found);
    if (const auto found = f.optional(4))
        p.documentHistory = listOf<DocumentVisit>(*found, documentVisit);
    return p;
}

AppSettings appSettings(element value)
{
    namespace K = Keys::AppSettings;
    const Fields<9> f(value, {K::clipboardCaptureOptIn, K::confirmBeforeRunningCommands, K::documentHistoryEnabled,
                              K::launchAtLogin, K::observeDocumentWindows, K::restoreDocuments, K::restoreFolders,
                              K::restoreLinks, K::showMenuBar});
    AppSettings s;
    s.launchAtLogin = flag(f.required(3));
    s.showMenuBar = flag(f.required(8));
    s.clipboardCaptureOptIn = f.optionalFlag(0);
    s.confirmBeforeRunningCommands = flag(f.required(1));
    s.documentHistoryEnabled = f.optionalFlag(2);
    s.observeDocumentWindows = f.optionalFlag(4);
    s.restoreDocuments = flag(f.required(5));
    s.restoreLinks = flag(f.required(7));
    s.restoreFolders = flag(f.required(6));
    return s;
}

} // namespace

std::optional<PersistedState> FastDecoder::decode(const QByteArray &bytes)
{
    // Deeper than any library; the strict decoder answers for such input.
    constexpr size_t maxDepth = 64;
    simdjson::dom::parser parser;
    if (parser.allocate(size_t(bytes.size()), maxDepth) != simdjson::SUCCESS)
        return std::nullopt;
    element root;
    // Uses the array's own spare room as padding when it has enough, else copies it.
    const bool padded = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    if (parser.parse(bytes.constData(), size_t(bytes.size()), !padded).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    try {
        namespace K = Keys::Library;
        const Fields<3> f(root, {K::projects, K::selectedProjectID, K::settings});
        PersistedState state;
        state.projects = listOf<Project>(f.required(0), project);
        if (const auto selected = f.optional(1))
            state.selectedProjectID = uuid(*selected);
        state.settings = appSettings(f.required(2));
        return state;
    } catch (const Refused &) {
        return std::nullopt;
    }
}
