/*
 * Defines the history log category; by default only warnings and worse are shown.
 */
#include "history/HistoryLogging.h"

Q_LOGGING_CATEGORY(lcHistory, "corvane.history", QtWarningMsg)
