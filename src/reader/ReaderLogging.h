#pragma once
// "corvane.reader": why a document could not be shown in its reader window.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcReader)
