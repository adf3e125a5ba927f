#pragma once
// The three projects a first start shows, and the one-way fix for links that came from them.
#include "model/ProjectRecords.h"

#include <vector>

namespace StarterProjects {
// Built once per run; the same values (and ids) every time.
const std::vector<Project> &samples();
// Marks links that came from a starter project as not opening on resume.
Project migrateTabs(Project project);
} // namespace StarterProjects
