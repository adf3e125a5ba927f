#pragma once
// What a resume would do with each saved item of a project, worked out before anything opens.
#include "jobs/ManagedJobs.h"
#include "model/ProjectRecords.h"
#include "model/RestoreAction.h"

#include <QString>
#include <QUuid>
#include <optional>
#include <variant>
#include <vector>

struct RestorePlan {
    // The order is the display order of nothing but the summary's grouping.
    enum class Operation {
        openFolder,
        openTab,
        openDocument,
        startCommand,
        askBeforeRunning,
        missingFolder,
        missingDocument,
        restoreWindow,
        reuseWindow,
        resumeJob, // jobs only
        keepJob,   // jobs only
    };
    // "Open 2 folders", "Keep 1 job running", …
    static QString summary(Operation operation, int count);
    // "Open folder", "Skip missing document", …
    static QString label(Operation operation);

    struct Entry {
        RestoreAction action;
        Operation operation = Operation::openFolder;

        QUuid id() const { return action.id(); }
        // "Open at Page 3" for a present document with a pinned spot, else the operation's label.
        QString label() const;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // A managed job of the project: continued when paused, left alone when running.
    struct Job {
        ManagedJobs::Key key;
        QString name;
        bool paused = false;

        friend bool operator==(const Job &, const Job &) = default;
    };

    std::vector<Entry> entries;
    std::vector<Job> jobs;

    // One line: the operations counted in order of first appearance, joined by " · ".
    QString summary() const;

    // Works the plan out from current data. `jobs` may hold other projects' jobs; only those
    // of `project` are listed. Checks each folder and document on disk.
    static RestorePlan make(const Project &project, const AppSettings &settings, std::vector<Job> jobs);
    // The table's jobs as plan triples, in the table's iteration order.
    static std::vector<Job> jobsOf(const ManagedJobs &table);

    friend bool operator==(const RestorePlan &, const RestorePlan &) = default;
};

namespace ContextRestoreService {
// The items a resume reopens by default.
std::vector<RestoreAction> actions(const Project &project, const AppSettings &settings);
} // namespace ContextRestoreService

// The project's documents, links and folders: the places a break can point back to.
std::vector<RestoreAction> workItems(const Project &project);

// The first project in list order whose return marker is pending.
std::optional<Project> interruptedProject(const std::vector<Project> &projects);
