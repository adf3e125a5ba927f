/*
 * Defines the store's logging category; by default only warnings and above are shown.
 */
#include "store/StoreLogging.h"

Q_LOGGING_CATEGORY(lcStore, "corvane.store", QtWarningMsg)
