#pragma once
// The keys of the library file's top level. Each record's keys are in its table in RecordSchema.h.
#include <QString>

namespace Keys {

namespace Library {
inline constexpr QLatin1StringView projects{"projects"};
inline constexpr QLatin1StringView selectedProjectID{"selectedProjectID"};
inline constexpr QLatin1StringView settings{"settings"};
} // namespace Library

} // namespace Keys
