/*
 * Defines the UI logging category; by default only warnings and above are shown.
 */
#include "ui/UiLogging.h"

Q_LOGGING_CATEGORY(lcUi, "corvane.ui", QtWarningMsg)
