#pragma once
// The root object of the library file.
#include "model/ProjectRecords.h"

#include <memory>

struct PersistedState {
    std::vector<Project> projects;
    std::optional<QUuid> selectedProjectID;
    AppSettings settings;

    friend bool operator==(const PersistedState &, const PersistedState &) = default;
};
size_t qHash(const PersistedState &value, size_t seed = 0);

// A state to save, its projects shared rather than copied: taking one on the main thread costs
// a pointer per unchanged project, and the background writer reads it while the store goes on.
// A shared project is never changed again; a changed project is a new one.
struct LibrarySnapshot {
    std::vector<std::shared_ptr<const Project>> projects;
    std::optional<QUuid> selectedProjectID;
    AppSettings settings;

    // Copies every project.
    static LibrarySnapshot of(const PersistedState &state);
    PersistedState state() const;
    // The same projects (by identity, not by value), selection and settings: equal bytes without
    // comparing or encoding the projects.
    bool sharesAll(const LibrarySnapshot &other) const;
};
