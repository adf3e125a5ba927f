#pragma once
// Hashing helpers so every record can hash over all of its fields.
#include <QHash>
#include <QHashFunctions>
#include <QUuid>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

template <typename T> size_t qHash(const std::optional<T> &value, size_t seed = 0)
{
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

// std::optional<bool> has no associated namespace that Qt's lookup would search.
inline int optionalTag(const std::optional<bool> &value)
{
    return value ? int(*value) + 1 : 0;
}

template <typename T> size_t qHash(const std::vector<T> &values, size_t seed = 0)
{
    return qHashRange(values.begin(), values.end(), seed);
}

template <typename T> size_t qHash(const std::set<T> &values, size_t seed = 0)
{
    return qHashRange(values.begin(), values.end(), seed);
}

template <typename K, typename V> size_t qHash(const std::map<K, V> &values, size_t seed = 0)
{
    for (const auto &[key, value] : values)
        seed = qHashMulti(seed, key, value);
    return seed;
}
