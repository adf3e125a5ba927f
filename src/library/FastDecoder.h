#pragma once
// Reads a library with simdjson straight into the records, for loading large libraries fast.
// It accepts only what the strict Qt-based decoder accepts and gives the same state; on
// anything else it answers nothing, and LibraryFile::decode runs the strict decoder for its
// exact message.
#include "library/PersistedState.h"

#include <QByteArray>
#include <optional>

namespace FastDecoder {
std::optional<PersistedState> decode(const QByteArray &bytes);
} // namespace FastDecoder
