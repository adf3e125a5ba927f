/*
 * Turns a QJsonValue into a record by walking the record's field table from RecordSchema.h.
 * decodeRecord reads each member through a read overload picked by the field's codec tag (Plain,
 * WholeNumber or PageNumber), and read recurses into nested records, lists, string sets and maps.
 * A tagged record is an object with exactly one non-null case key, and that key's value decodes as
 * the matching variant alternative. Any mismatch throws DecodingError at once, so no partly filled
 * record is ever returned. Json::decode is instantiated here for each record type, and other files
 * link against those instantiations.
 */
#include "model/JsonCoding.h"

#include "base/Errors.h"
#include "model/RecordSchema.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {

// Every decoding failure ends here, so messages read "<record>: <problem>".
[[noreturn]] void fail(QLatin1StringView record, const QString &problem)
{
    throw DecodingError(record + QStringLiteral(": ") + problem);
}

// Wraps the key in single quotes so it stands out inside a message, e.g. path becomes 'path'.
QString keyText(QLatin1StringView key)
{
    return QStringLiteral("'%1'").arg(key);
}

// The record and key a value was read from, for the message when it is wrong.
struct Where {
    QLatin1StringView record;
    QLatin1StringView key;

    // Produces messages such as "<record>: key 'path' must be a string".
    [[noreturn]] void fail(const QString &problem) const
    {
        ::fail(record, QStringLiteral("key %1 %2").arg(keyText(key), problem));
    }
};

// Declared ahead of read so that read can recurse into nested records defined below it.
template <typename R>
requires Schema::Record<R> R decodeRecord(const QJsonValue &value);
template <typename R>
requires Schema::Tagged<R> R decodeRecord(const QJsonValue &value);

// The branch is chosen at compile time from the member type V. A type that matches no branch stops
// the build at the static_assert.
template <typename V> V read(const QJsonValue &value, const Where &where, Schema::Plain)
{
    if constexpr (std::is_same_v<V, QString>) {
        if (!value.isString())
            where.fail(QStringLiteral("must be a string"));
        return value.toString();
    } else if constexpr (std::is_same_v<V, bool>) {
        if (!value.isBool())
            where.fail(QStringLiteral("must be true or false"));
        return value.toBool();
    } else if constexpr (std::is_same_v<V, double>) {
        // The finite check keeps NaN and infinities out even when the value is a double.
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            where.fail(QStringLiteral("must be a number"));
        return value.toDouble();
    } else if constexpr (std::is_same_v<V, QUuid>) {
        // A UUID arrives as a string. Uuid::parse gives an empty optional when the text is not a
        // UUID.
        const auto id = Uuid::parse(read<QString>(value, where, Schema::Plain{}));
        if (!id)
            where.fail(QStringLiteral("is not a valid UUID"));
        return *id;
    } else if constexpr (Schema::Named<V>) {
        // Named enums are stored by name. An unknown name reports the record and the name itself
        // rather than the key, e.g. "<record>: unknown <word> 'foo'".
        const QString name = read<QString>(value, where, Schema::Plain{});
        const auto parsed = Schema::Names<V>::parse(name);
        if (!parsed)
            fail(where.record,
                 QStringLiteral("unknown ") + Schema::Names<V>::word + QStringLiteral(" '") + name + QLatin1Char('\''));
        return *parsed;
    } else if constexpr (Schema::Record<V> || Schema::Tagged<V>) {
        // A nested record that fails reports its own table name, not the outer key.
        return decodeRecord<V>(value);
    } else if constexpr (Schema::VectorOf<V>::value) {
        using Element = typename Schema::VectorOf<V>::Element;
        if (!value.isArray())
            where.fail(QStringLiteral("must be a list"));
        // Every element is read with the same Where, so a bad element names the list's key, not
        // its position.
        const QJsonArray array = value.toArray();
        V result;
        result.reserve(size_t(array.size()));
        for (const QJsonValue &element : array)
            result.push_back(read<Element>(element, where, Schema::Plain{}));
        return result;
    } else if constexpr (std::is_same_v<V, std::set<QString>>) {
        // Duplicate strings in the list collapse into one set entry without any error.
        if (!value.isArray())
            where.fail(QStringLiteral("must be a list"));
        V result;
        for (const QJsonValue &element : value.toArray())
            result.insert(read<QString>(element, where, Schema::Plain{}));
        return result;
    } else {
        static_assert(Schema::MapOf<V>::value, "no coding for this member type");
        using Mapped = typename Schema::MapOf<V>::Mapped;
        if (!value.isObject())
            where.fail(QStringLiteral("must be an object"));
        V result;
        // Each JSON member becomes one map entry. Keys in a QJsonObject are unique, so emplace
        // never meets a duplicate.
        const QJsonObject map = value.toObject();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            result.emplace(it.key(), read<Mapped>(it.value(), where, Schema::Plain{}));
        return result;
    }
}

template <typename V> V read(const QJsonValue &value, const Where &where, Schema::WholeNumber codec)
{
    const double number = read<double>(value, where, Schema::Plain{});
    // Only integral values from codec.least up to 9007199254740992 pass, the same bound JsonWriter
    // names largestExactInteger. With least 0, both 3.5 and -1 fail, while 4 becomes V(4).
    if (number != std::trunc(number) || number < codec.least || number > 9007199254740992.0)
        where.fail(QStringLiteral("must be a whole number of at least %1").arg(codec.least));
    return V(number);
}

template <typename V> V read(const QJsonValue &value, const Where &where, Schema::PageNumber)
{
    const double number = read<double>(value, where, Schema::Plain{});
    // Page numbers may be negative but must fit an int, so the conversion to V stays in range.
    if (number != std::trunc(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        where.fail(QStringLiteral("must be a whole page number"));
    return V(number);
}

// All or nothing: the first problem, in member order, names the record and the key.
template <typename R>
requires Schema::Record<R> R decodeRecord(const QJsonValue &value)
{
    using Table = Schema::Table<R>;
    // A non-object fails before any member is looked at.
    if (!value.isObject())
        fail(Table::name, QStringLiteral("expected an object"));
    const QJsonObject object = value.toObject();
    // R starts default-constructed, so an optional member whose key is absent or null keeps R's
    // default.
    R record;
    Schema::forEachField<R>([&](auto index) {
        constexpr const auto &field = Schema::field<R, index>;
        using Field = std::remove_cvref_t<decltype(field)>;
        const QLatin1StringView key = field.latin1Key();
        const auto it = object.constFind(key);
        // For an optional member, a missing key and an explicit null are treated alike. A required
        // member fails here only when its key is absent; a null reaches read and fails the type
        // check there.
        if constexpr (Field::isOptional) {
            if (it == object.constEnd() || it.value().isNull())
                return;
        } else {
            if (it == object.constEnd())
                fail(Table::name, QStringLiteral("missing key ") + keyText(key));
        }
        // Assigns through the table's member pointer. field.codec selects which read overload
        // runs.
        record.*Field::member = read<typename Field::Value>(it.value(), Where{Table::name, key}, field.codec);
    });
    return record;
}

// Exactly one case key, then that case's record.
template <typename R>
requires Schema::Tagged<R> R decodeRecord(const QJsonValue &value)
{
    using Table = Schema::Table<R>;
    using Variant = std::remove_cvref_t<decltype(std::declval<R>().*Table::variant)>;
    static_assert(Table::cases.size() == std::variant_size_v<Variant>, "one key per case");
    if (!value.isObject())
        fail(Table::name, QStringLiteral("expected an object"));
    const QJsonObject object = value.toObject();
    // found holds the JSON value for each case index. which ends as the index of the last match,
    // and it only matters once count is known to be 1.
    std::array<QJsonValue, Table::cases.size()> found;
    size_t count = 0;
    size_t which = 0;
    for (size_t i = 0; i < Table::cases.size(); ++i) {
        const QLatin1StringView key(Table::cases[i].data(), qsizetype(Table::cases[i].size()));
        const auto it = object.constFind(key);
        // A case key set to null counts as absent, so {"a": null, "b": {...}} decodes as case b.
        if (it != object.constEnd() && !it.value().isNull()) {
            found[i] = it.value();
            which = i;
            ++count;
        }
    }
    // Both zero keys and two or more non-null keys fail here.
    if (count != 1)
        throw DecodingError(QStringLiteral("Invalid number of keys found, expected one."));
    R result;
    // The index sequence expands to one comparison per alternative, so only the alternative at
    // index which is decoded and assigned. This turns the runtime index into the compile-time type
    // that decodeRecord needs.
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        ((which == I ? void(result.*Table::variant = decodeRecord<std::variant_alternative_t<I, Variant>>(found[I]))
                     : void()),
         ...);
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});
    return result;
}

} // namespace

namespace Json {

// Overload resolution picks the Record or Tagged decodeRecord by the concept T satisfies.
template <typename T> T decode(const QJsonValue &value)
{
    return decodeRecord<T>(value);
}

// decode is defined only in this file, so only the types instantiated here can be decoded from
// other files; any other type fails at link time.
template Suggestion decode(const QJsonValue &);
template Checkpoint decode(const QJsonValue &);
template ReturnMarker decode(const QJsonValue &);
template WindowOwner decode(const QJsonValue &);
template ManagedWindow decode(const QJsonValue &);
template Continuity decode(const QJsonValue &);
template DocumentReference decode(const QJsonValue &);
template DocumentVisit decode(const QJsonValue &);
template DocumentSpot decode(const QJsonValue &);
template FolderItem decode(const QJsonValue &);
template LinkItem decode(const QJsonValue &);
template CommandItem decode(const QJsonValue &);
template ClipboardClip decode(const QJsonValue &);
template DocumentItem decode(const QJsonValue &);
template ProjectSnapshot decode(const QJsonValue &);
template Project decode(const QJsonValue &);
template AppSettings decode(const QJsonValue &);

} // namespace Json
