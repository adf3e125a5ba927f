/*
 * Shows the selected project's clipboard clips as rows, using RowListSection with the clips part,
 * its fixed texts and the standard row height. takeItems keeps a copy of the project's clips and
 * returns their ids as the list's keys, so the index bindRow gets lines up with that copy.
 * createRow makes each row and wires its copy and remove requests, erase deletes a clip by id from
 * a project, and act captures the current clipboard through the store's actions.
 */
#include "ui/collections/ClipboardSectionView.h"

#include "ui/collections/ShelfRows.h"

ClipboardSectionView::ClipboardSectionView(AppStore *store, QWidget *parent)
    : RowListSection(store, AppStore::Part::clips,
                     Texts{.title = QStringLiteral("Project Clipboard"),
                           .subtitle = QStringLiteral("A private clipboard trail captured only for this project"),
                           .action = QStringLiteral("Capture Current"),
                           .emptySymbol = QStringLiteral("doc.on.clipboard"),
                           .emptyTitle = QStringLiteral("Your project clipboard is empty"),
                           .emptyMessage = QStringLiteral("Capture useful snippets without mixing them into a "
                                                          "global clipboard history."),
                           .emptyAction = QStringLiteral("Capture Current Clipboard")},
                     ClipRow::standardHeight(), parent)
{
}

ClipRow *ClipboardSectionView::rowFor(const QUuid &clip) const
{
    // The cast relies on createRow making every row a ClipRow.
    return static_cast<ClipRow *>(rowWidget(clip));
}

void ClipboardSectionView::act()
{
    // Does nothing once there is no store.
    if (m_store)
        m_store->actions().captureClipboard(std::nullopt, ShelfActions::Announce::yes);
}

QWidget *ClipboardSectionView::createRow()
{
    auto *row = new ClipRow;
    // The clip is read from the row at click time, so a row rebound to another clip copies the
    // clip it shows now.
    connect(row, &ClipRow::copyRequested, this, [this, row] {
        if (m_store)
            m_store->actions().copyToClipboard(row->clip().text);
    });
    connect(row, &ClipRow::removeRequested, this, [this, row] { remove(row->clipId()); });
    return row;
}

void ClipboardSectionView::bindRow(QWidget *row, int index, const QColor &accent)
{
    // Indexes the copy made in takeItems, which has the same order as the keys.
    static_cast<ClipRow *>(row)->setClip(m_clips[size_t(index)], accent);
}

std::vector<QUuid> ClipboardSectionView::takeItems(const Project *project)
{
    // A null project gives an empty list and therefore no keys.
    m_clips = project ? project->clips : std::vector<ClipboardClip>();
    std::vector<QUuid> keys;
    keys.reserve(m_clips.size());
    for (const ClipboardClip &clip : m_clips)
        keys.push_back(clip.id);
    return keys;
}

void ClipboardSectionView::erase(Project &project, const QUuid &clip)
{
    // Removes every clip with that id, not just the first one.
    std::erase_if(project.clips, [&](const ClipboardClip &candidate) { return candidate.id == clip; });
}
