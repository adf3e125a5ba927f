#pragma once
// Pinning a reader's place in a document into the shelf that holds it.
#include "model/ProjectRecords.h"

#include <QUuid>

#include <optional>

class AppStore;

// Pins spot on the project's document (none removes the pin) and saves at once. Throws a
// UserFacingError when the document is no longer on the shelf as it was (same id and path),
// or when the save fails; the pin then stays in memory for a later save.
void saveSpot(AppStore &store, std::optional<DocumentSpot> spot, const DocumentItem &document, QUuid projectID);
