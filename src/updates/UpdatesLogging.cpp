/*
 * Defines lcUpdates, with messages below warning level off by default.
 */
#include "updates/UpdatesLogging.h"

Q_LOGGING_CATEGORY(lcUpdates, "corvane.updates", QtWarningMsg)
