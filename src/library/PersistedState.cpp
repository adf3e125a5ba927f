/*
 * Converts a PersistedState to a snapshot of shared projects and back, and hashes the state over
 * its three fields.
 */
#include "library/PersistedState.h"

size_t qHash(const PersistedState &value, size_t seed)
{
    return qHashMulti(seed, value.projects, value.selectedProjectID, value.settings);
}

LibrarySnapshot LibrarySnapshot::of(const PersistedState &state)
{
    LibrarySnapshot snapshot{{}, state.selectedProjectID, state.settings};
    snapshot.projects.reserve(state.projects.size());
    // A fresh object per project, so two snapshots built here never share projects and sharesAll()
    // between them is false.
    for (const Project &project : state.projects)
        snapshot.projects.push_back(std::make_shared<const Project>(project));
    return snapshot;
}

PersistedState LibrarySnapshot::state() const
{
    PersistedState state{{}, selectedProjectID, settings};
    state.projects.reserve(projects.size());
    for (const auto &project : projects)
        state.projects.push_back(*project);
    return state;
}

bool LibrarySnapshot::sharesAll(const LibrarySnapshot &other) const
{
    // Vector equality compares the shared_ptrs, meaning the same objects in the same order.
    return projects == other.projects && selectedProjectID == other.selectedProjectID && settings == other.settings;
}
