/*
 * Defines the session log category; by default only warnings and above are shown.
 */
#include "session/SessionLogging.h"

Q_LOGGING_CATEGORY(lcSession, "corvane.session", QtWarningMsg)
