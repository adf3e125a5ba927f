/*
 * Walks the loaded projects in order and gives a fresh id to any project whose id an earlier
 * project already used. Inside each project, it does the same for each of six item lists
 * separately, and writes one log line per id it replaces.
 */
#include "store/UniqueIds.h"

#include "model/Uuid.h"

#include <QSet>

namespace {

// Gives every item of one list whose id was seen before (in that list) a fresh id.
template <typename Item>
void renumber(std::vector<Item> &items, const QString &what, const Project &owner, QStringList &changes)
{
    // Local to one list, so the same id in two different lists or in two projects is left alone.
    // Fresh ids join the set as well.
    QSet<QUuid> seen;
    for (Item &item : items) {
        if (!seen.contains(item.id)) {
            seen.insert(item.id);
            continue;
        }
        const QUuid fresh = Uuid::fresh();
        changes.append(QStringLiteral("%1 %2 of project %3 repeated an id; now %4")
                           .arg(what, Uuid::text(item.id), Uuid::text(owner.id), Uuid::text(fresh)));
        item.id = fresh;
        seen.insert(fresh);
    }
}

} // namespace

UniqueIds::Result UniqueIds::repaired(std::vector<Project> projects)
{
    Result result;
    QSet<QUuid> seen;
    for (Project &project : projects) {
        if (seen.contains(project.id)) {
            const QUuid fresh = Uuid::fresh();
            result.changes.append(
                QStringLiteral("project %1 repeated an id; now %2").arg(Uuid::text(project.id), Uuid::text(fresh)));
            project.id = fresh;
        }
        // Inserted after any replacement, so the set holds the id now in use. For example,
        // projects with ids A, A, B keep A, get a fresh id, and keep B.
        seen.insert(project.id);
        renumber(project.folders, QStringLiteral("folder"), project, result.changes);
        renumber(project.links, QStringLiteral("link"), project, result.changes);
        renumber(project.commands, QStringLiteral("command"), project, result.changes);
        renumber(project.clips, QStringLiteral("clip"), project, result.changes);
        renumber(project.documents, QStringLiteral("document"), project, result.changes);
        renumber(project.snapshots, QStringLiteral("snapshot"), project, result.changes);
    }
    result.projects = std::move(projects);
    return result;
}
