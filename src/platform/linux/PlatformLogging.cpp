#include "platform/linux/PlatformLogging.h"

Q_LOGGING_CATEGORY(lcPlatform, "corvane.platform", QtWarningMsg)
