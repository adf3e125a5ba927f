/*
 * Defines the jobs log category; by default only warnings and worse are shown.
 */
#include "jobs/JobsLogging.h"

Q_LOGGING_CATEGORY(lcJobs, "corvane.jobs", QtWarningMsg)
