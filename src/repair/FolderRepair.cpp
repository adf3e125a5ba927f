/*
 * Builds and applies a plan that rewrites saved paths after a project's folder moved. plan
 * requires the folder to be unchanged in the project and missing on disk, and the destination to
 * be a readable directory outside the old place; it then collects every folder, document and
 * command working directory under the old root, with its new path and whether something is there.
 * reconnect rebuilds the plan from the store and refuses unless it equals the given one, closes
 * the affected readers, then rewrites paths, drops continuity windows of changed resources, remaps
 * history paths and flushes.
 */
#include "repair/FolderRepair.h"

#include "capture/CaptureContext.h"
#include "ports/SpotReaderHost.h"
#include "store/AppStore.h"
#include "windows/SessionError.h"

#include <QDir>
#include <QFileInfo>

QString FolderRepair::changedMessage()
{
    return QStringLiteral("The shelf or destination changed. Choose the folder again to review the current matches.");
}

QString FolderRepair::unusableMessage()
{
    return QStringLiteral("Check that the original folder is missing and choose a reachable project directory.");
}

QString FolderRepair::standardized(const QString &path)
{
    // Paths compare the way capture records them.
    return CaptureContext::standardizedPath(path);
}

// An empty path is never present; directory true requires a directory, false requires something
// that exists and is not one.
bool FolderRepair::exists(const QString &path, bool directory)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isDir() == directory;
}

std::optional<QString> FolderRepair::relativePart(const QString &path, const QString &root)
{
    // Relative paths on either side never match.
    if (!path.startsWith(QLatin1Char('/')) || !root.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QStringList rootParts = standardized(root).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "/" alone has no component: it would contain every path.
    if (rootParts.isEmpty())
        return std::nullopt;
    const QStringList parts = standardized(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < rootParts.size())
        return std::nullopt;
    // Whole components are compared: /a/b/c under /a/b gives "c", while /a/bc under /a/b fails at
    // "bc", which a plain prefix test would accept; root itself gives "".
    for (qsizetype i = 0; i < rootParts.size(); ++i) {
        if (parts[i] != rootParts[i])
            return std::nullopt;
    }
    return parts.mid(rootParts.size()).join(QLatin1Char('/'));
}

QString FolderRepair::moved(const QString &destination, const QString &relative)
{
    // An empty relative part is the root itself; "/" avoids a doubled separator: "/" with "docs"
    // gives "/docs", "/new" with "docs" gives "/new/docs".
    if (relative.isEmpty())
        return destination;
    return destination == QLatin1String("/") ? destination + relative : destination + QLatin1Char('/') + relative;
}

std::variant<FolderRepair, QString> FolderRepair::plan(const Project &project, const FolderItem &folder,
                                                       const QString &destination)
{
    // The folder is compared by its whole value, so a name or path edited since the caller read it
    // counts as changed.
    if (std::find(project.folders.begin(), project.folders.end(), folder) == project.folders.end())
        return changedMessage();
    if (destination.isEmpty())
        return unusableMessage();
    // A folder still present at its old path is refused.
    if (exists(folder.path, true))
        return unusableMessage();
    const QString target = standardized(destination);
    // Standardised before the checks so "/" and existence are tested on the cleaned path.
    if (target == QLatin1String("/") || !exists(target, true))
        return unusableMessage();
    // The old place is missing, so a destination inside it could only be a new folder of the same
    // name: rewriting into it would leave the shelf pointing below where it used to be.
    if (relativePart(target, folder.path))
        return QStringLiteral(
            "The new location is inside the folder’s old location. Choose the folder where the project lives now.");
    const QFileInfo info(target);
    // On a directory the executable bit is what allows entering it.
    if (!info.isReadable() || !info.isExecutable())
        return QStringLiteral("Corvane can’t open the chosen folder. Choose a folder you are allowed to read.");

    FolderRepair repair;
    repair.project = project.id;
    repair.root = folder.id;
    repair.oldRoot = folder.path;
    repair.destination = target;
    // The folder itself matches with an empty relative part and maps to target.
    for (const FolderItem &item : project.folders) {
        if (const auto relative = relativePart(item.path, folder.path)) {
            const QString next = moved(target, *relative);
            repair.changes.push_back({item.id, Kind::folder, item.name, item.path, next, exists(next, true)});
        }
    }
    for (const DocumentItem &item : project.documents) {
        if (const auto relative = relativePart(item.path, folder.path)) {
            const QString next = moved(target, *relative);
            repair.changes.push_back({item.id, Kind::document, item.name, item.path, next, exists(next, false)});
        }
    }
    for (const CommandItem &item : project.commands) {
        if (!item.workingDirectory)
            continue;
        if (const auto relative = relativePart(*item.workingDirectory, folder.path)) {
            const QString next = moved(target, *relative);
            repair.changes.push_back(
                {item.id, Kind::workingDirectory, item.title, *item.workingDirectory, next, exists(next, true)});
        }
    }
    // The folder itself shows up only when its saved path is absolute and not "/", since
    // relativePart rejects those; otherwise there is no usable plan.
    const bool rootChanged = std::any_of(repair.changes.begin(), repair.changes.end(),
                                         [&](const Change &change) { return change.resource == folder.id; });
    if (!rootChanged)
        return unusableMessage();
    return repair;
}

std::vector<FolderItem> FolderRepair::missingFolders(const Project &project)
{
    std::vector<FolderItem> missing;
    for (const FolderItem &folder : project.folders) {
        if (!exists(folder.path, true))
            missing.push_back(folder);
    }
    return missing;
}

void FolderRepair::reconnect(AppStore &store, const FolderRepair &plan, SpotReaderHost *readers,
                             const std::function<void()> &forgetShelfSession)
{
    // Refused while the store restores or its library is unavailable.
    if (store.isRestoring() || store.libraryUnavailable())
        throw SessionError::message(changedMessage());
    const auto project = std::find_if(store.projects().begin(), store.projects().end(),
                                      [&](const Project &p) { return p.id == plan.project; });
    if (project == store.projects().end())
        throw SessionError::message(changedMessage());
    const auto folder = std::find_if(project->folders.begin(), project->folders.end(),
                                     [&](const FolderItem &f) { return f.id == plan.root; });
    if (folder == project->folders.end())
        throw SessionError::message(changedMessage());
    // Rebuilt from the current store and compared field by field, so any change since the preview,
    // such as something appearing at a new path, aborts.
    const auto fresh = FolderRepair::plan(*project, *folder, plan.destination);
    const FolderRepair *current = std::get_if<FolderRepair>(&fresh);
    if (!current || *current != plan)
        throw SessionError::message(changedMessage());

    QSet<QUuid> changed;
    for (const Change &change : plan.changes)
        changed.insert(change.resource);
    // Readers of changed resources close before their paths change.
    if (readers)
        readers->close(plan.project, changed);
    if (forgetShelfSession)
        forgetShelfSession();
    store.setScanGeneration(store.scanGeneration() + 1);

    store.updateProject(plan.project, [&](Project &p) {
        for (const Change &change : plan.changes) {
            switch (change.kind) {
            case Kind::folder:
                // Each change is matched by id within the list for its own kind.
                for (FolderItem &item : p.folders)
                    if (item.id == change.resource)
                        item.path = change.newPath;
                break;
            case Kind::document:
                for (DocumentItem &item : p.documents)
                    if (item.id == change.resource)
                        item.path = change.newPath;
                break;
            case Kind::workingDirectory:
                for (CommandItem &item : p.commands)
                    if (item.id == change.resource)
                        item.workingDirectory = change.newPath;
                break;
            }
        }
        // Continuity windows of changed resources are dropped, not rewritten.
        if (p.continuity) {
            auto &windows = p.continuity->windows;
            windows.erase(std::remove_if(windows.begin(), windows.end(),
                                         [&](const ManagedWindow &w) { return changed.contains(w.resource); }),
                          windows.end());
        }
        if (p.documentHistory) {
            for (DocumentVisit &visit : *p.documentHistory) {
                for (DocumentReference &reference : visit.documents) {
                    // History references are remapped by path against oldRoot, not by id, so any
                    // reference under the old root moves, on the shelf or not.
                    if (const auto relative = relativePart(reference.path, plan.oldRoot))
                        reference.path = moved(plan.destination, *relative);
                }
            }
        }
    });
    // Written at once rather than left for a later save.
    store.flush();
}
