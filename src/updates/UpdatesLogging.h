#pragma once
// The updates library's log: warnings and worse are shown by default;
// QT_LOGGING_RULES="corvane.updates.debug=true" shows the rest.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUpdates)
