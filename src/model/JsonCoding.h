#pragma once
// Strict JSON coding of every record. Reading is all-or-nothing per record and throws
// DecodingError naming the record and key; writing leaves unset optionals out.
#include "model/ProjectRecords.h"

#include <QJsonObject>
#include <QJsonValue>

namespace Json {
QJsonObject encode(const Suggestion &value);
QJsonObject encode(const Checkpoint &value);
QJsonObject encode(const ReturnMarker &value);
QJsonObject encode(const ManagedWindow &value);
QJsonObject encode(const Continuity &value);
QJsonObject encode(const DocumentReference &value);
QJsonObject encode(const DocumentVisit &value);
QJsonObject encode(const DocumentSpot &value);
QJsonObject encode(const FolderItem &value);
QJsonObject encode(const LinkItem &value);
QJsonObject encode(const CommandItem &value);
QJsonObject encode(const ClipboardClip &value);
QJsonObject encode(const DocumentItem &value);
QJsonObject encode(const ProjectSnapshot &value);
QJsonObject encode(const Project &value);
QJsonObject encode(const AppSettings &value);

// decode<T>(value) throws DecodingError.
template <typename T> T decode(const QJsonValue &value);
} // namespace Json
