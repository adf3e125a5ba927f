#pragma once
// Every record's JSON form as a QJsonObject tree, the way the records were first written. Tests
// only: QJsonDocument's bytes for these objects are what the library's direct writer must
// reproduce. Keys are spelt out here on purpose, apart from the shared key names, so a misspelt
// shared name shows up as a difference.
#include "model/ProjectRecords.h"

#include <QJsonObject>

namespace ReferenceJson {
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
} // namespace ReferenceJson
