#pragma once
// The library library's log: warnings and worse are shown by default;
// QT_LOGGING_RULES="corvane.library.debug=true" shows the rest.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLibrary)
