#pragma once
// How a host adapter starts its program.
#include <QString>
#include <QStringList>
#include <functional>

// Starts program with arguments, not waiting for it; answers its process id. Throws when the
// program cannot be started.
using ProgramLauncher = std::function<qint64(const QString &program, const QStringList &arguments)>;
// The default: a detached process, so the host outlives us.
ProgramLauncher detachedLauncher();
