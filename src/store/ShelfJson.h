#pragma once
// A project's shelf as one JSON object for scripts: `corvane show --json`. The keys are part of
// the command line's promise to scripts; add keys, never rename or drop one.
#include "model/ProjectRecords.h"

#include <QByteArray>
#include <QUuid>

#include <map>

namespace ShelfJson {

// What the job table says of each command that runs: true when it is suspended.
using JobStates = std::map<QUuid, bool>;

// {id, name, subtitle, active, onBreak, focusNote, items: [{id, kind, title, value, …, job}]},
// compact, on one line. Safe on any thread: it reads only what it is given.
QByteArray write(const Project &project, bool onBreak, const JobStates &jobs);

} // namespace ShelfJson
