#include "platform/linux/ProgramLauncher.h"

#include "base/Errors.h"

#include <QProcess>

ProgramLauncher detachedLauncher()
{
    return [](const QString &program, const QStringList &arguments) -> qint64 {
        qint64 pid = 0;
        if (!QProcess::startDetached(program, arguments, QString(), &pid))
            throw FileError(QStringLiteral("Could not start %1.").arg(program));
        return pid;
    };
}
