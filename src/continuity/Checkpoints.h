#pragma once
// Taking a checkpoint of a shelf and telling what changed since an earlier one.
#include "model/ProjectRecords.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace Checkpoints {

// The program that reads a folder's current reference.
inline constexpr const char *gitExecutable = "/usr/bin/git";

// Captures `project` now: document modification times and the Git reference of every saved
// folder that is a working tree. Never fails; blocks on the file system and on git, so the
// main thread goes through captureInBackground instead.
Checkpoint capture(const Project &project);

// capture() on a worker thread; resumes on the caller's thread with the result.
QCoro::Task<Checkpoint> captureInBackground(Project project);

// The change lines of `current` against the stored `since`, in display order. Empty: no change.
QStringList changes(const Checkpoint &current, const Checkpoint &since);

// Runs `executable` with the probe arguments: its trimmed output on exit status 0 (possibly
// empty), nothing when it cannot start or exits otherwise.
std::optional<QString> referenceProbe(const QString &folder,
                                      const QString &executable = QString::fromLatin1(gitExecutable));

} // namespace Checkpoints
