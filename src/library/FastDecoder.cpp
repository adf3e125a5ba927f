/*
 * Decodes a saved library straight from JSON with simdjson, following Schema's field tables to
 * fill a PersistedState. Any wrong type, missing required member, unknown name, ambiguous tagged
 * case or out-of-range number throws Refused. decode() turns that into no result, which leaves the
 * input to the strict decoder. record() and read() call each other down through nested records,
 * tagged variants, vectors, string sets and maps.
 */
#include "library/FastDecoder.h"

#include "model/JsonKeys.h"
#include "model/RecordSchema.h"

#include <simdjson.h>

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Anything the fast path does not accept; the strict decoder then says why.
struct Refused {};

QString text(element value)
{
    std::string_view view;
    // Takes the string's UTF-8 bytes as they are; any other JSON type is refused.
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

// Accepts all three simdjson number kinds and converts each to double; value_unsafe is used only
// after type() has picked the matching kind.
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
    // A string that Uuid::parse does not accept is refused, just like a wrong type.
    const auto id = Uuid::parse(text(value));
    if (!id)
        throw Refused{};
    return *id;
}

// One pass over an object's members, keeping the last value of each known key (as Qt does
// with a repeated key).
template <size_t N> class Fields {
public:
    // For each member the known keys are searched in order. A member with an unknown key is
    // ignored, and a repeated key overwrites the earlier value.
    Fields(element value, const std::array<std::string_view, N> &keys)
    {
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            throw Refused{};
        for (const auto member : object) {
            for (size_t i = 0; i < N; ++i) {
                if (member.key == keys[i]) {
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

double wholeNumber(element value, double least)
{
    const double number = ::number(value);
    if (number != std::trunc(number) || number < least || number > 9007199254740992.0)
        throw Refused{};
    return number;
}

// Declared ahead because read() and record() call each other for nested records.
template <typename R>
requires Schema::Record<R> R record(element value);
template <typename R>
requires Schema::Tagged<R> R record(element value);

template <typename V> V read(element value, Schema::Plain)
{
    if constexpr (std::is_same_v<V, QString>) {
        return text(value);
    } else if constexpr (std::is_same_v<V, bool>) {
        return flag(value);
    } else if constexpr (std::is_same_v<V, double>) {
        return number(value);
    } else if constexpr (std::is_same_v<V, QUuid>) {
        return uuid(value);
    } else if constexpr (Schema::Named<V>) {
        // Named types are stored as text; a name that Schema::Names does not know is refused.
        const auto parsed = Schema::Names<V>::parse(text(value));
        if (!parsed)
            throw Refused{};
        return *parsed;
    } else if constexpr (Schema::Record<V> || Schema::Tagged<V>) {
        return record<V>(value);
    } else if constexpr (Schema::VectorOf<V>::value) {
        const simdjson::dom::array array = arrayOf(value);
        V result;
        result.reserve(array.size());
        for (const element item : array)
            result.push_back(read<typename Schema::VectorOf<V>::Element>(item, Schema::Plain{}));
        return result;
    } else if constexpr (std::is_same_v<V, std::set<QString>>) {
        // A repeated string in the array collapses into one entry of the set.
        V result;
        for (const element item : arrayOf(value))
            result.insert(text(item));
        return result;
    } else {
        static_assert(Schema::MapOf<V>::value, "no coding for this member type");
        simdjson::dom::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            throw Refused{};
        V result;
        // insert_or_assign keeps the last value of a repeated key, as Fields does.
        for (const auto member : object)
            result.insert_or_assign(QString::fromUtf8(member.key.data(), qsizetype(member.key.size())),
                                    read<typename Schema::MapOf<V>::Mapped>(member.value, Schema::Plain{}));
        return result;
    }
}

template <typename V> V read(element value, Schema::WholeNumber codec)
{
    return V(wholeNumber(value, codec.least));
}

template <typename V> V read(element value, Schema::PageNumber)
{
    // The value must be whole and fit an int; unlike wholeNumber, there is no lower bound besides
    // the int range.
    const double whole = number(value);
    if (whole != std::trunc(whole) || whole < std::numeric_limits<int>::min() ||
        whole > std::numeric_limits<int>::max())
        throw Refused{};
    return V(whole);
}

template <typename R>
requires Schema::Record<R> R record(element value)
{
    // Keys are looked up through the record's sorted key table; sortedSlot gives the place where
    // each field index lands in it.
    const Fields<Schema::fieldCount<R>> f(value, Schema::sortedKeys<R>);
    R result;
    Schema::forEachField<R>([&](auto index) {
        constexpr const auto &field = Schema::field<R, index>;
        using Field = std::remove_cvref_t<decltype(field)>;
        constexpr size_t slot = Schema::sortedSlot<R, index>;
        // An optional field that is absent or null keeps the default the record was built with.
        if constexpr (Field::isOptional) {
            if (const auto found = f.optional(slot))
                result.*Field::member = read<typename Field::Value>(*found, field.codec);
        } else {
            result.*Field::member = read<typename Field::Value>(f.required(slot), field.codec);
        }
    });
    return result;
}

template <typename R>
requires Schema::Tagged<R> R record(element value)
{
    using Table = Schema::Table<R>;
    using Variant = std::remove_cvref_t<decltype(std::declval<R>().*Table::variant)>;
    constexpr size_t count = Table::cases.size();
    // The object must hold exactly one non-null case key; none, or two, are refused.
    const Fields<count> f(value, Table::cases);
    std::optional<element> found;
    size_t which = 0;
    for (size_t i = 0; i < count; ++i) {
        if (const auto present = f.optional(i)) {
            if (found)
                throw Refused{};
            found = present;
            which = i;
        }
    }
    if (!found)
        throw Refused{};
    R result;
    // Expands over every variant alternative and decodes the case's object as the alternative
    // whose index matches its key's position in cases.
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        ((which == I ? void(result.*Table::variant = record<std::variant_alternative_t<I, Variant>>(*found)) : void()),
         ...);
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});
    return result;
}

std::string_view view(QLatin1StringView key)
{
    // Points at the key's bytes without copying, for comparison with simdjson's member keys.
    return std::string_view(key.data(), size_t(key.size()));
}

} // namespace

std::optional<PersistedState> FastDecoder::decode(const QByteArray &bytes)
{
    // Deeper than any library; the strict decoder answers for such input.
    constexpr size_t maxDepth = 64;
    simdjson::dom::parser parser;
    // Sizes the parser for this input and nesting depth; a failed allocation gives no result
    // rather than an exception.
    if (parser.allocate(size_t(bytes.size()), maxDepth) != simdjson::SUCCESS)
        return std::nullopt;
    element root;
    // Uses the array's own spare room as padding when it has enough, else copies it.
    const bool padded = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    if (parser.parse(bytes.constData(), size_t(bytes.size()), !padded).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    try {
        namespace K = Keys::Library;
        // Only the three library-level keys are looked at: projects and settings are required, and
        // selectedProjectID may be absent or null.
        const Fields<3> f(root, {view(K::projects), view(K::selectedProjectID), view(K::settings)});
        PersistedState state;
        state.projects = read<std::vector<Project>>(f.required(0), Schema::Plain{});
        if (const auto selected = f.optional(1))
            state.selectedProjectID = uuid(*selected);
        state.settings = record<AppSettings>(f.required(2));
        // Each decoded project goes through markDocumentWindows before the state is returned.
        for (Project &project : state.projects)
            markDocumentWindows(project);
        return state;
    } catch (const Refused &) {
        return std::nullopt;
    }
}
