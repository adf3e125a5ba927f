#pragma once
// A project's accent as a colour. Kept beside the screens rather than in the widgets library, which
// knows nothing of the records.
#include "model/ProjectRecords.h"

#include <QColor>

QColor accentColor(AccentColor accent);
