/*
 * Defines the capture logging category, showing warnings and worse by default.
 */
#include "capture/CaptureLogging.h"

Q_LOGGING_CATEGORY(lcCapture, "corvane.capture", QtWarningMsg)
