#pragma once
// On-device learning: turns what a scan saw open into suggestions for one project. Everything is
// decided from the project record and the candidates alone; nothing leaves this computer.
#include "model/ProjectRecords.h"
#include "model/SessionRecords.h"

#include <QString>
#include <set>
#include <vector>

namespace LocalLearning {

// Bounds that keep a review cheap and the library small.
inline constexpr size_t maxCandidates = 500;
inline constexpr size_t maxPending = 30;
inline constexpr size_t maxSightings = 1000;
// A sighting older than this is forgotten.
inline constexpr double sightingLifetime = 7 * 24 * 60 * 60;
// Two sightings at least this far apart make an unrelated item worth suggesting.
inline constexpr double separateScanGap = 90;
// Longer values are not taken from a reader: nothing legitimate is that long.
inline constexpr qsizetype maxValueLength = 8192;

// Rewrites the project's pending suggestions and sightings from the candidates of one scan,
// creating its continuity record when it has none. The candidates' reasons are ignored.
void review(const std::vector<Suggestion> &candidates, Project &project, Timestamp now);

// Whether a candidate from outside can be reviewed at all: its value is not empty, not longer
// than maxValueLength and holds no NUL or line break.
bool isReviewable(const Suggestion &candidate);

// The lowercased words of a text, split at every character that is not a letter or digit;
// empty pieces are kept.
std::set<QString> words(const QString &text);
// The words of a project name that can tie an item to it: longer than two characters and not
// one of the filler words every name has.
std::set<QString> nameWords(const QString &name);

} // namespace LocalLearning
