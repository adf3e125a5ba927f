#include "ui/main/AppIcon.h"

#include "BundleInfo.h"

QIcon AppIcon::icon()
{
    QIcon builtIn;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/app.corvane.Corvane-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(BundleInfo::identifier(), builtIn);
}
