/*
 * Works out, per project, what a resume would do, without opening anything.
 * ContextRestoreService::actions lists the items the settings reopen, and make adds commands whose
 * windows were parked. make then drops items that a listed job already covers, checks folders and
 * documents on disk, and lets a recorded window turn an open into a restore or a reuse. Finally it
 * sorts the project's jobs by name. The static summary and label turn operations into display
 * text, and summary() counts a plan's operations in order of first appearance. workItems and
 * interruptedProject are plain lookups used by the break flow.
 */
#include "session/RestorePlan.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <map>

namespace {

QString plural(int count)
{
    // Only exactly one is singular: 0 gives "Open 0 folders", 1 gives "Open 1 folder", 2 gives
    // "Open 2 folders".
    return count == 1 ? QString() : QStringLiteral("s");
}

bool isFolder(const QString &path)
{
    // An empty path counts as missing without asking the disk.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// There are no bundle directories here: a document is present when it exists and is no folder.
bool isDocument(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // exists() follows symbolic links, so a link whose target is gone counts as a missing
    // document.
    return info.exists() && !info.isDir();
}

// The pointer points into the vector and is valid only while the vector is unchanged. With several
// windows for one resource, the first in list order is returned.
const ManagedWindow *firstWindowFor(const std::vector<ManagedWindow> &windows, const QUuid &resource)
{
    const auto it = std::find_if(windows.begin(), windows.end(),
                                 [&](const ManagedWindow &window) { return window.resource == resource; });
    return it == windows.end() ? nullptr : &*it;
}

} // namespace

QString RestorePlan::summary(Operation operation, int count)
{
    const QString n = QString::number(count);
    const QString s = plural(count);
    switch (operation) {
    case Operation::openFolder:
        return QStringLiteral("Open %1 folder%2").arg(n, s);
    case Operation::openTab:
        return QStringLiteral("Open %1 tab%2").arg(n, s);
    case Operation::openDocument:
        return QStringLiteral("Open %1 document%2").arg(n, s);
    case Operation::startCommand:
        return QStringLiteral("Start %1 command%2").arg(n, s);
    case Operation::askBeforeRunning:
        return QStringLiteral("Ask before running %1 command%2").arg(n, s);
    case Operation::missingFolder:
        return QStringLiteral("Skip %1 missing folder%2").arg(n, s);
    case Operation::missingDocument:
        return QStringLiteral("Skip %1 missing document%2").arg(n, s);
    case Operation::restoreWindow:
        return QStringLiteral("Restore %1 saved window%2").arg(n, s);
    case Operation::reuseWindow:
        return QStringLiteral("Reuse %1 saved window%2").arg(n, s);
    case Operation::resumeJob:
        return QStringLiteral("Continue %1 paused job%2").arg(n, s);
    case Operation::keepJob:
        return QStringLiteral("Keep %1 job%2 running").arg(n, s);
    }
    // Reached only for a value outside the enumerators listed in the switch.
    return {};
}

QString RestorePlan::label(Operation operation)
{
    switch (operation) {
    case Operation::openFolder:
        return QStringLiteral("Open folder");
    case Operation::openTab:
        return QStringLiteral("Open tab");
    case Operation::openDocument:
        return QStringLiteral("Open document");
    case Operation::startCommand:
        return QStringLiteral("Start command");
    case Operation::askBeforeRunning:
        return QStringLiteral("Ask before running");
    case Operation::missingFolder:
        return QStringLiteral("Skip missing folder");
    case Operation::missingDocument:
        return QStringLiteral("Skip missing document");
    case Operation::restoreWindow:
        return QStringLiteral("Restore saved window");
    case Operation::reuseWindow:
        return QStringLiteral("Reuse saved window");
    case Operation::resumeJob:
        return QStringLiteral("Continue paused job");
    case Operation::keepJob:
        return QStringLiteral("Keep job running");
    }
    return {};
}

QString RestorePlan::Entry::label() const
{
    // A missing item keeps its "Skip" label even with a pinned spot, since that spot cannot be
    // reached.
    const bool missing = operation == Operation::missingFolder || operation == Operation::missingDocument;
    // asDocument gives null for folders, links and commands, so those take the operation's label.
    if (const DocumentItem *document = action.asDocument(); document && document->spot && !missing)
        return QStringLiteral("Open at %1").arg(document->spot->position.label());
    return RestorePlan::label(operation);
}

QString RestorePlan::summary() const
{
    // Entries go in first and jobs after, so a job operation never appears before an entry
    // operation.
    std::vector<Operation> ops;
    ops.reserve(entries.size() + jobs.size());
    for (const Entry &entry : entries)
        ops.push_back(entry.operation);
    for (const Job &job : jobs)
        ops.push_back(job.paused ? Operation::resumeJob : Operation::keepJob);

    // The map only counts; its own key order is never used for output.
    std::map<Operation, int> counts;
    for (Operation op : ops)
        ++counts[op];

    // Example: ops openFolder, openDocument, openFolder, keepJob give "Open 2 folders · Open 1
    // document · Keep 1 job running".
    QStringList parts;
    for (Operation op : ops) {
        auto it = counts.find(op);
        if (it == counts.end())
            continue; // already emitted at its first appearance
        parts << summary(op, it->second);
        // Erasing the key once it is emitted makes later occurrences of the same operation skip.
        counts.erase(it);
    }
    // Reached when the settings reopen nothing and the project has no jobs.
    if (parts.isEmpty())
        return QStringLiteral("Nothing is set to reopen.");
    return parts.join(QStringLiteral(" \u00B7 "));
}

RestorePlan RestorePlan::make(const Project &project, const AppSettings &settings, std::vector<Job> jobs)
{
    // The static empty vector gives the reference a target when the project has no continuity
    // record.
    static const std::vector<ManagedWindow> noWindows;
    const std::vector<ManagedWindow> &windows = project.continuity ? project.continuity->windows : noWindows;

    // jobs is taken by value, so filtering out other projects' jobs leaves the caller's vector
    // untouched.
    std::erase_if(jobs, [&](const Job &job) { return job.key.project != project.id; });

    std::vector<RestoreAction> actions = ContextRestoreService::actions(project, settings);
    // A command not marked to run still comes back when its window was parked at the last pause.
    if (!windows.empty()) {
        // Commands with runOnRestore are already in actions; skipping them avoids listing one
        // twice.
        for (const CommandItem &command : project.commands) {
            if (command.runOnRestore)
                continue;
            const bool parked = std::any_of(windows.begin(), windows.end(), [&](const ManagedWindow &window) {
                return window.resource == command.id && window.parked;
            });
            if (parked)
                actions.push_back(RestoreAction::command(command));
        }
    }

    RestorePlan plan;
    // Each action is moved into its entry, and actions is not read again afterwards.
    for (RestoreAction &action : actions) {
        // The ID is taken here, before the move at the end of the loop body.
        const QUuid id = action.id();
        // A running or paused job speaks for its command.
        if (std::any_of(jobs.begin(), jobs.end(), [&](const Job &job) { return job.key.command == id; }))
            continue;

        // The switch sets the operation for each kind it names; this initial value stands only for
        // a kind it does not name.
        Operation operation = Operation::openFolder;
        bool missing = false;
        switch (action.kind()) {
        case RestoreAction::Kind::folder:
            missing = !isFolder(action.asFolder()->path);
            operation = missing ? Operation::missingFolder : Operation::openFolder;
            break;
        case RestoreAction::Kind::link:
            operation = Operation::openTab;
            break;
        case RestoreAction::Kind::document:
            missing = !isDocument(action.asDocument()->path);
            operation = missing ? Operation::missingDocument : Operation::openDocument;
            break;
        case RestoreAction::Kind::command:
            // The setting is read at planning time. startBringBack reads it again when the command
            // actually comes back.
            operation = settings.confirmBeforeRunningCommands ? Operation::askBeforeRunning : Operation::startCommand;
            break;
        }
        // The first window recorded for the item decides; a missing item stays missing.
        if (!missing) {
            // Example: a present document whose first recorded window is parked becomes
            // restoreWindow, an unparked one becomes reuseWindow, and one with no window stays
            // openDocument. Commands follow the same rule.
            if (const ManagedWindow *window = firstWindowFor(windows, id))
                operation = window->parked ? Operation::restoreWindow : Operation::reuseWindow;
        }
        plan.entries.push_back(Entry{std::move(action), operation});
    }

    // A single job needs no sorting.
    if (jobs.size() > 1) {
        // Qt's collator compares plain code points in the C locale, numbers included, so a
        // process started without a locale sorts as an English one would.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator collator(locale);
        // Numeric mode puts "build 2" before "build 10"; case is ignored, so "api" and "API"
        // compare equal.
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // stable_sort keeps the table's order for names that compare equal.
        std::stable_sort(jobs.begin(), jobs.end(),
                         [&](const Job &a, const Job &b) { return collator.compare(a.name, b.name) < 0; });
    }
    // The jobs vector holds only this project's jobs here, sorted by name when there are two or
    // more.
    plan.jobs = std::move(jobs);
    return plan;
}

std::vector<RestorePlan::Job> RestorePlan::jobsOf(const ManagedJobs &table)
{
    std::vector<Job> jobs;
    jobs.reserve(table.jobs().size());
    // The job's name and paused flag are copied, so the plan does not follow later changes to the
    // table.
    for (const auto &[key, job] : table.jobs())
        jobs.push_back(Job{key, job.name, job.paused});
    return jobs;
}

// Order is folders, links, documents, then commands. The first three are gated by their settings;
// commands are gated only by each command's runOnRestore.
std::vector<RestoreAction> ContextRestoreService::actions(const Project &project, const AppSettings &settings)
{
    std::vector<RestoreAction> actions;
    if (settings.restoreFolders) {
        for (const FolderItem &folder : project.folders)
            actions.push_back(RestoreAction::folder(folder));
    }
    if (settings.restoreLinks) {
        for (const LinkItem &link : project.links) {
            // Only links that report opensOnResume are reopened; the rest are left for an explicit
            // open.
            if (link.opensOnResume())
                actions.push_back(RestoreAction::link(link));
        }
    }
    if (settings.restoreDocuments) {
        for (const DocumentItem &document : project.documents)
            actions.push_back(RestoreAction::document(document));
    }
    for (const CommandItem &command : project.commands) {
        if (command.runOnRestore)
            actions.push_back(RestoreAction::command(command));
    }
    return actions;
}

// Commands are left out, settings do not apply, and the order differs from actions(): documents,
// links, then folders.
std::vector<RestoreAction> workItems(const Project &project)
{
    std::vector<RestoreAction> items;
    items.reserve(project.documents.size() + project.links.size() + project.folders.size());
    for (const DocumentItem &document : project.documents)
        items.push_back(RestoreAction::document(document));
    for (const LinkItem &link : project.links)
        items.push_back(RestoreAction::link(link));
    for (const FolderItem &folder : project.folders)
        items.push_back(RestoreAction::folder(folder));
    return items;
}

// Returns a copy, so a later store edit does not change the project held by the caller.
std::optional<Project> interruptedProject(const std::vector<Project> &projects)
{
    for (const Project &project : projects) {
        if (project.continuity && project.continuity->returnMarker && project.continuity->returnMarker->pending)
            return project;
    }
    return std::nullopt;
}
