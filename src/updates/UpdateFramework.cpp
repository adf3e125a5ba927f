#include "updates/UpdateFramework.h"

#include "base/Errors.h"

QString NoUpdateFramework::unavailableText()
{
    return QStringLiteral("Automatic updates aren’t available on Linux. Install new versions through your "
                          "package manager.");
}

void NoUpdateFramework::start()
{
    throw UserFacingError(unavailableText());
}

void NoUpdateFramework::checkForUpdates()
{
    // Never reached: the service only keeps a framework that started.
}
