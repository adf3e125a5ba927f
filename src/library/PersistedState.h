#pragma once
// The root object of the library file.
#include "model/ProjectRecords.h"

struct PersistedState {
    std::vector<Project> projects;
    std::optional<QUuid> selectedProjectID;
    AppSettings settings;

    friend bool operator==(const PersistedState &, const PersistedState &) = default;
};
size_t qHash(const PersistedState &value, size_t seed = 0);
