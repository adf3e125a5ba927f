#pragma once
// Strict reading of every record from JSON: all-or-nothing per record, throwing DecodingError
// naming the record and key. JsonWriter.h writes them.
#include "model/ProjectRecords.h"

#include <QJsonValue>

namespace Json {
// decode<T>(value), for each record that has a table in RecordSchema.h; throws DecodingError.
template <typename T> T decode(const QJsonValue &value);
} // namespace Json
