/*
 * Defines the categories the header declares, each named under "corvane." so one filter rule
 * covers them all.
 */
#include "base/Logging.h"

// QtWarningMsg makes warnings and worse the default output; debug and info messages show only when
// a logging rule enables them.
Q_LOGGING_CATEGORY(lcCapture, "corvane.capture", QtWarningMsg)
Q_LOGGING_CATEGORY(lcContinuity, "corvane.continuity", QtWarningMsg)
Q_LOGGING_CATEGORY(lcJobs, "corvane.jobs", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLearning, "corvane.learning", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLibrary, "corvane.library", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlatform, "corvane.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSession, "corvane.session", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStore, "corvane.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "corvane.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUpdates, "corvane.updates", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWindows, "corvane.windows", QtWarningMsg)
