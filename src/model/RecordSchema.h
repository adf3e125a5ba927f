#pragma once
// Every record's JSON form, written once: the record's name for messages and one line per field
// with its key, its member and whether the key may be left out. The writer (JsonWriter), the
// strict reader (JsonCoding) and the fast reader (FastDecoder) all walk these tables, so a new
// field is one line here.
//
// Fields are listed in member order: the strict reader checks them in that order, so its message
// names the first problem in it. The writer puts the keys in QJsonObject's sorted order itself.
//
// A value is coded by its member's type: QString, bool, double (Timestamp), QUuid, an enum with
// Names, a record with a Table, a std::vector of those, std::set<QString>, or a std::map from
// QString to one of those. An optional key's member is a std::optional: absent and null both
// read as not set, and not set is left out when written. A value with rules of its own (a whole
// number, a page) names its codec after the key.
#include "model/ProjectRecords.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Schema {

// Codecs beside the member's type.
struct Plain {};
// A whole number of at least `least` that a double holds exactly (up to 2^53), such as a count
// the kernel gave.
struct WholeNumber {
    double least;
};
// A page: a whole number within int.
struct PageNumber {};

template <typename T> struct OptionalOf {
    static constexpr bool isOptional = false;
    using Value = T;
};
template <typename T> struct OptionalOf<std::optional<T>> {
    static constexpr bool isOptional = true;
    using Value = T;
};

template <typename Pointer> struct MemberOf;
template <typename R, typename T> struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};

template <auto Member, typename Codec> struct Field {
    using Record = typename MemberOf<decltype(Member)>::Record;
    using Type = typename MemberOf<decltype(Member)>::Type;
    static constexpr bool isOptional = OptionalOf<Type>::isOptional;
    // What is coded: the member's type, or what its std::optional holds.
    using Value = typename OptionalOf<Type>::Value;
    static constexpr auto member = Member;

    std::string_view key;
    Codec codec;

    constexpr QLatin1StringView latin1Key() const { return QLatin1StringView(key.data(), qsizetype(key.size())); }
};

// A key the record always has.
template <auto Member, typename Codec = Plain, size_t N>
constexpr Field<Member, Codec> required(const char (&key)[N], Codec codec = {})
{
    static_assert(!Field<Member, Codec>::isOptional, "a std::optional member is an optional key");
    return {std::string_view(key, N - 1), codec};
}

// A key that may be absent or null.
template <auto Member, typename Codec = Plain, size_t N>
constexpr Field<Member, Codec> optional(const char (&key)[N], Codec codec = {})
{
    static_assert(Field<Member, Codec>::isOptional, "an optional key's member is a std::optional");
    return {std::string_view(key, N - 1), codec};
}

// One table per record: `name` for messages, `fields` in member order.
template <typename R> struct Table;

// The stored names of an enumeration's cases; `word` names it in messages ("unknown kind 'x'").
template <typename E> struct Names;

template <typename R>
concept Record = requires
{
    Table<R>::fields;
};
// A value held under exactly one of its case keys, each case's value a record of its own:
// {"page": {"_0": 12}}. `cases` gives the keys in the order of the variant's alternatives.
template <typename R>
concept Tagged = requires
{
    Table<R>::cases;
};
template <typename E>
concept Named = requires
{
    Names<E>::word;
};

template <typename R>
inline constexpr size_t fieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(Table<R>::fields)>>;

template <typename R, size_t I> inline constexpr const auto &field = std::get<I>(Table<R>::fields);

// Calls f(std::integral_constant<size_t, I>) for every field I, in member order.
template <typename R, typename F> constexpr void forEachField(F &&f)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (f(std::integral_constant<size_t, I>{}), ...);
    }
    (std::make_index_sequence<fieldCount<R>>{});
}

// The record's keys in the order QJsonObject keeps them: for ASCII keys, byte order.
template <typename R>
inline constexpr std::array<std::string_view, fieldCount<R>> sortedKeys = [] {
    std::array<std::string_view, fieldCount<R>> keys{};
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        ((keys[I] = field<R, I>.key), ...);
    }
    (std::make_index_sequence<fieldCount<R>>{});
    std::sort(keys.begin(), keys.end());
    return keys;
}();

template <typename R> constexpr bool keysAreDistinct()
{
    const auto &keys = sortedKeys<R>;
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// The writer copies keys as they are, and sorts them by byte: printable ASCII that needs no escape.
template <typename R> constexpr bool keysArePlain()
{
    return std::all_of(sortedKeys<R>.begin(), sortedKeys<R>.end(), [](std::string_view key) {
        return !key.empty() && std::all_of(key.begin(), key.end(),
                                           [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    });
}

// Where field I's key stands in sortedKeys.
template <typename R, size_t I>
inline constexpr size_t sortedSlot = [] {
    static_assert(keysAreDistinct<R>(), "a key is listed twice");
    static_assert(keysArePlain<R>(), "a key needs escaping");
    const auto &keys = sortedKeys<R>;
    return size_t(std::find(keys.begin(), keys.end(), field<R, I>.key) - keys.begin());
}();

// Field indices in written (sorted key) order.
template <typename R>
inline constexpr std::array<size_t, fieldCount<R>> writeOrder = [] {
    std::array<size_t, fieldCount<R>> order{};
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        ((order[sortedSlot<R, I>] = I), ...);
    }
    (std::make_index_sequence<fieldCount<R>>{});
    return order;
}();

// Calls f(std::integral_constant<size_t, I>) for every field I, in written (sorted key) order.
template <typename R, typename F> constexpr void forEachFieldAsWritten(F &&f)
{
    [&]<size_t... J>(std::index_sequence<J...>)
    {
        (f(std::integral_constant<size_t, writeOrder<R>[J]> {}), ...);
    }
    (std::make_index_sequence<fieldCount<R>>{});
}

template <typename T> struct VectorOf : std::false_type {
};
template <typename T> struct VectorOf<std::vector<T>> : std::true_type {
    using Element = T;
};
template <typename T> struct MapOf : std::false_type {
};
template <typename V> struct MapOf<std::map<QString, V>> : std::true_type {
    using Mapped = V;
};

// --- enumerations ---

template <> struct Names<Suggestion::Kind> {
    static constexpr QLatin1StringView word{"kind"};
    static QString name(Suggestion::Kind kind) { return Suggestion::kindName(kind); }
    static std::optional<Suggestion::Kind> parse(const QString &text) { return Suggestion::kindFromName(text); }
};

template <> struct Names<WindowHost> {
    static constexpr QLatin1StringView word{"host"};
    static QString name(WindowHost host) { return WindowHosts::rawValue(host); }
    static std::optional<WindowHost> parse(const QString &text) { return WindowHosts::fromRawValue(text); }
};

template <> struct Names<DocumentVisit::Source> {
    static constexpr QLatin1StringView word{"source"};
    static QString name(DocumentVisit::Source source) { return DocumentVisit::sourceName(source); }
    static std::optional<DocumentVisit::Source> parse(const QString &text)
    {
        return DocumentVisit::sourceFromName(text);
    }
};

template <> struct Names<AccentColor> {
    static constexpr QLatin1StringView word{"accent"};
    static QString name(AccentColor accent) { return AccentColors::rawValue(accent); }
    static std::optional<AccentColor> parse(const QString &text) { return AccentColors::fromRawValue(text); }
};

// --- records ---

template <> struct Table<Suggestion> {
    static constexpr QLatin1StringView name{"suggestion"};
    static constexpr auto fields = std::tuple{
        required<&Suggestion::kind>("kind"),     required<&Suggestion::value>("value"),
        required<&Suggestion::title>("title"),   optional<&Suggestion::browser>("browser"),
        required<&Suggestion::reason>("reason"),
    };
};

template <> struct Table<Checkpoint> {
    static constexpr QLatin1StringView name{"checkpoint"};
    static constexpr auto fields = std::tuple{
        required<&Checkpoint::date>("date"),
        required<&Checkpoint::focus>("focus"),
        optional<&Checkpoint::lastAction>("lastAction"),
        required<&Checkpoint::tabs>("tabs"),
        required<&Checkpoint::folders>("folders"),
        required<&Checkpoint::documents>("documents"),
        required<&Checkpoint::repositories>("repositories"),
    };
};

template <> struct Table<ReturnMarker> {
    static constexpr QLatin1StringView name{"returnMarker"};
    static constexpr auto fields = std::tuple{
        required<&ReturnMarker::note>("note"),
        optional<&ReturnMarker::target>("target"),
        required<&ReturnMarker::pending>("pending"),
    };
};

template <> struct Table<WindowOwner> {
    static constexpr QLatin1StringView name{"window owner"};
    static constexpr auto fields = std::tuple{
        required<&WindowOwner::pid>("pid", WholeNumber{1}),
        required<&WindowOwner::started>("started", WholeNumber{0}),
    };
};

template <> struct Table<ManagedWindow> {
    static constexpr QLatin1StringView name{"window"};
    static constexpr auto fields = std::tuple{
        required<&ManagedWindow::resource>("resource"),     required<&ManagedWindow::host>("host"),
        required<&ManagedWindow::identifier>("identifier"), required<&ManagedWindow::launch>("launch"),
        required<&ManagedWindow::parked>("parked"),         optional<&ManagedWindow::folderPath>("folderPath"),
        optional<&ManagedWindow::owner>("owner"),
    };
};

template <> struct Table<Continuity> {
    static constexpr QLatin1StringView name{"continuity"};
    static constexpr auto fields = std::tuple{
        optional<&Continuity::checkpoint>("checkpoint"),
        optional<&Continuity::lastAction>("lastAction"),
        optional<&Continuity::returnMarker>("returnMarker"),
        optional<&Continuity::lastWorkID>("lastWorkID"),
        required<&Continuity::active>("active"),
        required<&Continuity::learning>("learning"),
        required<&Continuity::windows>("windows"),
        required<&Continuity::suggestions>("suggestions"),
        required<&Continuity::dismissed>("dismissed"),
        required<&Continuity::sightings>("sightings"),
    };
};

template <> struct Table<DocumentReference> {
    static constexpr QLatin1StringView name{"document reference"};
    static constexpr auto fields = std::tuple{
        required<&DocumentReference::name>("name"),
        required<&DocumentReference::path>("path"),
    };
};

template <> struct Table<DocumentVisit> {
    static constexpr QLatin1StringView name{"document visit"};
    static constexpr auto fields = std::tuple{
        required<&DocumentVisit::id>("id"),
        required<&DocumentVisit::date>("date"),
        required<&DocumentVisit::source>("source"),
        required<&DocumentVisit::documents>("documents"),
    };
};

// A spot's position is tagged by its case, the case's value under "_0": {"page": {"_0": 12}}.
template <> struct Table<DocumentSpot::Page> {
    static constexpr QLatin1StringView name{"spot position"};
    static constexpr auto fields = std::tuple{required<&DocumentSpot::Page::number>("_0", PageNumber{})};
};

template <> struct Table<DocumentSpot::Seconds> {
    static constexpr QLatin1StringView name{"spot position"};
    static constexpr auto fields = std::tuple{required<&DocumentSpot::Seconds::value>("_0")};
};

template <> struct Table<DocumentSpot::Position> {
    static constexpr QLatin1StringView name{"spot position"};
    static constexpr auto variant = &DocumentSpot::Position::value;
    static constexpr std::array<std::string_view, 2> cases{"page", "seconds"};
};

template <> struct Table<DocumentSpot> {
    static constexpr QLatin1StringView name{"spot"};
    static constexpr auto fields = std::tuple{
        required<&DocumentSpot::position>("position"),
        required<&DocumentSpot::note>("note"),
    };
};

template <> struct Table<FolderItem> {
    static constexpr QLatin1StringView name{"folder"};
    static constexpr auto fields = std::tuple{
        required<&FolderItem::id>("id"),
        required<&FolderItem::name>("name"),
        required<&FolderItem::path>("path"),
        required<&FolderItem::symbol>("symbol"),
    };
};

template <> struct Table<LinkItem> {
    static constexpr QLatin1StringView name{"link"};
    static constexpr auto fields = std::tuple{
        required<&LinkItem::id>("id"),         required<&LinkItem::title>("title"),
        required<&LinkItem::url>("url"),       optional<&LinkItem::browser>("browser"),
        required<&LinkItem::symbol>("symbol"), optional<&LinkItem::openOnResume>("openOnResume"),
    };
};

template <> struct Table<CommandItem> {
    static constexpr QLatin1StringView name{"command"};
    static constexpr auto fields = std::tuple{
        required<&CommandItem::id>("id"),
        required<&CommandItem::title>("title"),
        required<&CommandItem::command>("command"),
        optional<&CommandItem::workingDirectory>("workingDirectory"),
        required<&CommandItem::runOnRestore>("runOnRestore"),
        optional<&CommandItem::managedJob>("managedJob"),
        optional<&CommandItem::suspendOnPause>("suspendOnPause"),
    };
};

template <> struct Table<ClipboardClip> {
    static constexpr QLatin1StringView name{"clip"};
    static constexpr auto fields = std::tuple{
        required<&ClipboardClip::id>("id"),
        required<&ClipboardClip::text>("text"),
        required<&ClipboardClip::capturedAt>("capturedAt"),
    };
};

template <> struct Table<DocumentItem> {
    static constexpr QLatin1StringView name{"document"};
    static constexpr auto fields = std::tuple{
        required<&DocumentItem::id>("id"),     required<&DocumentItem::name>("name"),
        required<&DocumentItem::path>("path"), required<&DocumentItem::lastOpened>("lastOpened"),
        optional<&DocumentItem::spot>("spot"),
    };
};

template <> struct Table<ProjectSnapshot> {
    static constexpr QLatin1StringView name{"snapshot"};
    static constexpr auto fields = std::tuple{
        required<&ProjectSnapshot::id>("id"),
        required<&ProjectSnapshot::name>("name"),
        required<&ProjectSnapshot::createdAt>("createdAt"),
        required<&ProjectSnapshot::note>("note"),
        required<&ProjectSnapshot::linkIDs>("linkIDs"),
        required<&ProjectSnapshot::folderIDs>("folderIDs"),
    };
};

template <> struct Table<Project> {
    static constexpr QLatin1StringView name{"project"};
    static constexpr auto fields = std::tuple{
        required<&Project::id>("id"),
        required<&Project::name>("name"),
        required<&Project::subtitle>("subtitle"),
        required<&Project::symbol>("symbol"),
        required<&Project::accent>("accent"),
        required<&Project::folders>("folders"),
        required<&Project::links>("links"),
        required<&Project::commands>("commands"),
        required<&Project::clips>("clips"),
        required<&Project::documents>("documents"),
        required<&Project::snapshots>("snapshots"),
        required<&Project::lastOpened>("lastOpened"),
        required<&Project::focusNote>("focusNote"),
        required<&Project::isFavorite>("isFavorite"),
        optional<&Project::continuity>("continuity"),
        optional<&Project::documentHistory>("documentHistory"),
    };
};

template <> struct Table<AppSettings> {
    static constexpr QLatin1StringView name{"settings"};
    static constexpr auto fields = std::tuple{
        required<&AppSettings::launchAtLogin>("launchAtLogin"),
        required<&AppSettings::showInTray>("showMenuBar"),
        optional<&AppSettings::clipboardCaptureOptIn>("clipboardCaptureOptIn"),
        required<&AppSettings::confirmBeforeRunningCommands>("confirmBeforeRunningCommands"),
        optional<&AppSettings::documentHistoryEnabled>("documentHistoryEnabled"),
        optional<&AppSettings::observeDocumentWindows>("observeDocumentWindows"),
        required<&AppSettings::restoreDocuments>("restoreDocuments"),
        required<&AppSettings::restoreLinks>("restoreLinks"),
        required<&AppSettings::restoreFolders>("restoreFolders"),
    };
};

} // namespace Schema
