/*
 * Turns the snapshot screen into a RowListSection over the selected project's snapshots. takeItems
 * copies the list into m_snapshots and returns their ids in order, and bindRow finds each row's
 * snapshot by its index in that copy. erase drops a snapshot by id when the base's remove edits
 * the project. Save goes to the store's actions, and Restore on any row resumes the whole selected
 * project through the session controller.
 */
#include "ui/collections/SnapshotsView.h"

#include "session/SessionController.h"
#include "ui/collections/ShelfRows.h"

SnapshotsView::SnapshotsView(AppStore *store, SessionController *session, QWidget *parent)
    : RowListSection(store, AppStore::Part::snapshots,
                     Texts{.title = QStringLiteral("Workspace Snapshots"),
                           .subtitle = QStringLiteral("Named checkpoints for the different modes of a project"),
                           .action = QStringLiteral("Save Snapshot"),
                           .emptySymbol = QStringLiteral("clock.arrow.trianglehead.counterclockwise.rotate.90"),
                           .emptyTitle = QStringLiteral("No checkpoints yet"),
                           .emptyMessage = QStringLiteral("Snapshots let you keep alternate setups—research, design, "
                                                          "review—inside one project."),
                           .emptyAction = QStringLiteral("Save First Snapshot")},
                     SnapshotRow::standardHeight(), parent),
      m_session(session)
{
}

SnapshotRow *SnapshotsView::rowFor(const QUuid &snapshot) const
{
    // The cast holds because createRow only ever makes SnapshotRows.
    return static_cast<SnapshotRow *>(rowWidget(snapshot));
}

void SnapshotsView::act()
{
    // m_store is a QPointer, so this does nothing once the store is gone.
    if (m_store)
        m_store->actions().createSnapshot();
}

QWidget *SnapshotsView::createRow()
{
    auto *row = new SnapshotRow;
    connect(row, &SnapshotRow::restoreRequested, this, [this] {
        // The whole project resumes, as from the header; the snapshot's own lists play no part.
        if (m_session)
            m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    });
    // The id is read at click time, so a row rebound to another snapshot removes the snapshot it
    // shows now.
    connect(row, &SnapshotRow::removeRequested, this, [this, row] { remove(row->snapshotId()); });
    return row;
}

void SnapshotsView::bindRow(QWidget *row, int index, const QColor &accent)
{
    // The index is a position among the keys the last takeItems returned, and those keys follow
    // m_snapshots in the same order.
    static_cast<SnapshotRow *>(row)->setSnapshot(m_snapshots[size_t(index)], accent);
}

std::vector<QUuid> SnapshotsView::takeItems(const Project *project)
{
    // A copy, so binding reads the list as it was at refresh even if the store's project changes
    // afterwards.
    m_snapshots = project ? project->snapshots : std::vector<ProjectSnapshot>();
    std::vector<QUuid> keys;
    keys.reserve(m_snapshots.size());
    for (const ProjectSnapshot &snapshot : m_snapshots)
        keys.push_back(snapshot.id);
    return keys;
}

void SnapshotsView::erase(Project &project, const QUuid &snapshot)
{
    // Removes every snapshot with that id. If none matches, the list is unchanged.
    std::erase_if(project.snapshots, [&](const ProjectSnapshot &candidate) { return candidate.id == snapshot; });
}
