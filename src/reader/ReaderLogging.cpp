/*
 * Defines the reader's logging category, showing warnings and above by default.
 */
#include "reader/ReaderLogging.h"

Q_LOGGING_CATEGORY(lcReader, "corvane.reader", QtWarningMsg)
