/*
 * Shows a long project list while keeping only about a screenful of row widgets. setProjects
 * stores the project pointers and the selection, measures one fixed row height, sizes the scroll
 * bar and binds rows. Each project sits at index × pitch (row height plus spacing), so the visible
 * indices follow from the scroll value by division alone. layoutRows keeps a pool of Slot entries,
 * each a row plus an optional index: rows stay on their projects where possible, freed rows take
 * the remaining indices, new rows are made only when the pool runs dry, and leftovers are hidden.
 * Scrolling and resizing re-run the layout without refresh, and keyboard moves go through
 * focusStep, focusIndex and ensureVisible.
 */
#include "ui/main/ProjectListView.h"

#include "ui/main/ProjectSidebarRow.h"

#include <QApplication>
#include <QHash>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

ProjectListView::ProjectListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The rows sit on the sidebar's own colour.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
}

void ProjectListView::setProjects(std::vector<const Project *> projects, std::optional<QUuid> selected)
{
    m_projects = std::move(projects);
    m_selected = selected;
    // The height is measured once, from the first non-empty list, and kept for all later calls;
    // every row is laid out at that height.
    if (m_rowHeight == 0 && !m_projects.empty()) {
        // Every row has the height of one with a name and a status line under it.
        Project sample;
        sample.name = QStringLiteral("Project");
        sample.subtitle = QStringLiteral("Paused");
        // The sample row has no parent and is destroyed at the end of this statement, once its
        // size hint is read.
        m_rowHeight = ProjectSidebarRow(sample, false).sizeHint().height();
    }
    updateScrollRange();
    layoutRows(true);
}

std::vector<ProjectSidebarRow *> ProjectListView::rows() const
{
    std::vector<const Slot *> shown;
    const QRect area = viewport()->rect();
    for (const Slot &slot : m_slots) {
        // Slots without an index are free and hidden. The focused row parked out of view has
        // geometry outside the viewport, so the intersection test leaves it out.
        if (slot.index && slot.row->geometry().intersects(area))
            shown.push_back(&slot);
    }
    std::sort(shown.begin(), shown.end(), [](const Slot *a, const Slot *b) { return *a->index < *b->index; });
    std::vector<ProjectSidebarRow *> rows;
    rows.reserve(shown.size());
    for (const Slot *slot : shown)
        rows.push_back(slot->row);
    return rows;
}

ProjectSidebarRow *ProjectListView::row(const QUuid &projectID) const
{
    for (const Slot &slot : m_slots) {
        // This also finds the parked focused row, because it keeps its index while out of view.
        if (slot.index && slot.row->projectID() == projectID)
            return slot.row;
    }
    return nullptr;
}

void ProjectListView::focusIndex(size_t index)
{
    if (index >= m_projects.size())
        return;
    ensureVisible(index);
    if (ProjectSidebarRow *target = row(m_projects[index]->id))
        target->setFocus(Qt::TabFocusReason);
}

void ProjectListView::focusStep(const QUuid &from, int step)
{
    const std::optional<size_t> index = indexOf(from);
    if (!index)
        return;
    // The clamp holds the target inside the list: from index 0 a step of -1 stays at 0, and from
    // the last index a step of +1 stays there, so focus stays on the same row.
    focusIndex(
        size_t(std::clamp<std::ptrdiff_t>(std::ptrdiff_t(*index) + step, 0, std::ptrdiff_t(m_projects.size()) - 1)));
}

void ProjectListView::resizeEvent(QResizeEvent *event)
{
    // Also called for the viewport's resizes, e.g. when the scroll bar comes or goes.
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows(false);
}

void ProjectListView::scrollContentsBy(int, int)
{
    layoutRows(false);
}

void ProjectListView::updateScrollRange()
{
    // n rows have n - 1 gaps: 3 rows of height 60 give pitch 64 and content 3 × 64 - 4 = 188.
    const int content = m_projects.empty() ? 0 : int(m_projects.size()) * pitch() - spacing;
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(height);
    // A range change that moves the value scrolls, which lays the rows out again; harmless.
    bar->setRange(0, std::max(0, content - height));
}

void ProjectListView::layoutRows(bool refresh)
{
    const int top = verticalScrollBar()->value();
    size_t first = 0;
    size_t end = 0;
    if (!m_projects.empty()) {
        // Example: pitch 64, top 100, viewport 200. first = 100 / 64 = 1, and end = (100 + 200 -
        // 1) / 64 + 1 = 5. That binds indices 1 to 4, and row 4 (256 to 316) covers the bottom
        // pixel 299. The max with 1 keeps a zero-height viewport from binding nothing.
        first = std::min(size_t(top / pitch()), m_projects.size());
        end = std::min(size_t((top + std::max(viewport()->height(), 1) - 1) / pitch()) + 1, m_projects.size());
    }

    QHash<QUuid, size_t> wanted;
    for (size_t i = first; i < end; ++i)
        wanted.insert(m_projects[i]->id, i);
    // covered marks indices a slot has already claimed, so no two slots bind the same index.
    std::vector<bool> covered(end - first, false);

    // Rows keep the project they show while it stays in view, so focus and hover stay on it. The
    // focused row also keeps its project while that is scrolled out of view, parked outside the
    // viewport: the keyboard stays where it was.
    const QWidget *focused = QApplication::focusWidget();
    std::vector<size_t> free;
    for (size_t s = 0; s < m_slots.size(); ++s) {
        Slot &slot = m_slots[s];
        if (slot.index) {
            const QUuid id = slot.row->projectID();
            const auto found = wanted.constFind(id);
            // The row keeps its project if that project is still in view and no earlier slot took
            // it. Its index is rewritten because the project may have moved in the list.
            if (found != wanted.constEnd() && !covered[*found - first]) {
                slot.index = *found;
                covered[*found - first] = true;
            } else if (slot.row == focused) {
                // The focused row follows its project to wherever it now is, out of view. If the
                // project is gone, indexOf gives nullopt and the row is freed.
                slot.index = indexOf(id);
            } else {
                slot.index.reset();
            }
            // On refresh the project pointers may be new, so even rows that keep their project
            // read it again.
            if (slot.index && refresh)
                slot.row->setProject(*m_projects[*slot.index], m_selected == id);
        }
        if (!slot.index)
            free.push_back(s);
    }

    // Indices no kept row covers take free slots, the last freed slot first. Only when the pool is
    // empty is a new row made.
    for (size_t i = first; i < end; ++i) {
        if (covered[i - first])
            continue;
        const Project &project = *m_projects[i];
        const bool isSelected = m_selected == project.id;
        if (free.empty()) {
            m_slots.push_back({makeRow(project, isSelected), i});
            continue;
        }
        Slot &slot = m_slots[free.back()];
        free.pop_back();
        slot.row->setProject(project, isSelected);
        slot.index = i;
    }
    // Rows left over are hidden rather than deleted, so a later scroll can reuse them.
    for (size_t s : free)
        m_slots[s].row->hide();

    const int width = viewport()->width();
    std::vector<std::pair<size_t, ProjectSidebarRow *>> ordered;
    for (Slot &slot : m_slots) {
        if (!slot.index)
            continue;
        // A parked focused row gets a position outside the viewport from the same formula.
        slot.row->setGeometry(0, int(*slot.index) * pitch() - top, width, m_rowHeight);
        slot.row->show();
        ordered.emplace_back(*slot.index, slot.row);
    }
    // Sorting by index makes Tab follow list order rather than slot order.
    std::sort(ordered.begin(), ordered.end());
    for (size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1].second, ordered[i].second);
}

ProjectSidebarRow *ProjectListView::makeRow(const Project &project, bool isSelected)
{
    auto *row = new ProjectSidebarRow(project, isSelected, viewport());
    // Row signals are forwarded with their project id. focusStep is instead handled here, in this
    // view.
    connect(row, &ProjectSidebarRow::activated, this, &ProjectListView::activated);
    connect(row, &ProjectSidebarRow::contextMenuRequested, this, &ProjectListView::contextMenuRequested);
    connect(row, &ProjectSidebarRow::deleteRequested, this, &ProjectListView::deleteRequested);
    connect(row, &ProjectSidebarRow::focusStep, this, &ProjectListView::focusStep);
    return row;
}

std::optional<size_t> ProjectListView::indexOf(const QUuid &projectID) const
{
    const auto found = std::find_if(m_projects.begin(), m_projects.end(),
                                    [&](const Project *project) { return project->id == projectID; });
    if (found == m_projects.end())
        return std::nullopt;
    return size_t(found - m_projects.begin());
}

void ProjectListView::ensureVisible(size_t index)
{
    // A little room above or below, as a scroll area leaves around a widget it brings into view.
    constexpr int margin = spacing;
    QScrollBar *bar = verticalScrollBar();
    const int top = int(index) * pitch();
    const int bottom = top + m_rowHeight;
    // Example with pitch 64: index 5 has top 320 and bottom 380. At value 400 the bar moves to
    // 316. At value 0 with a viewport of 200, 384 > 200, so the bar moves to 184.
    if (top - margin < bar->value())
        bar->setValue(top - margin);
    else if (bottom + margin > bar->value() + viewport()->height())
        bar->setValue(bottom + margin - viewport()->height());
}
