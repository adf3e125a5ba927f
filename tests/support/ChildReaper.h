#pragma once
// This test process as the reaper of everything it starts. Orphans of the jobs and programs a test
// ends come back here instead of going to init, so a test can end with nothing of its own left.
#include "base/ProcessStat.h"

#include <QList>

#include <chrono>
#include <sys/types.h>

namespace ChildReaper {

// Makes this process the subreaper of its descendants. False when the kernel refuses.
bool adopt();

// Whether a child, running or ended, is still to be collected.
bool hasChildren();

// This process's children as /proc shows them, ended ones (state 'Z') included.
QList<ProcessStat> children();

// Collects every child that has ended, without waiting for the others.
void collectEnded();

// What reapAll does with a child that still runs.
enum class Running { awaited, killed };

// Collects children until none is left. With Running::killed, kills each one still running, and
// its process group, first. False when some remain after limit.
bool reapAll(std::chrono::milliseconds limit, Running running = Running::awaited);

} // namespace ChildReaper
