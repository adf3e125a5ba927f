#pragma once
// Libraries edited by hand or merged elsewhere can repeat an id. Two projects (or two items of one
// project) with one id make every edit, selection and deletion ambiguous, so a repeat gets a fresh
// id when the library is loaded; nothing else changes and nothing is dropped.
#include "model/ProjectRecords.h"

#include <QStringList>
#include <vector>

namespace UniqueIds {

struct Result {
    std::vector<Project> projects;
    // One line per id that was given anew, for the log.
    QStringList changes;
};

// The first project (or item) with an id keeps it; every later one gets a fresh id.
Result repaired(std::vector<Project> projects);

} // namespace UniqueIds
