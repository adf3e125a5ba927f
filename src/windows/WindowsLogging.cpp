/*
 * Defines the logging category for window code, which by default shows only warnings and more
 * severe messages.
 */
#include "windows/WindowsLogging.h"

Q_LOGGING_CATEGORY(lcWindows, "corvane.windows", QtWarningMsg)
