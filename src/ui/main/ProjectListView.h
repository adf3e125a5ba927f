#pragma once
// The sidebar's scrolling list of projects. Row widgets exist only for the rows on screen and are
// reused as the list scrolls or the search changes, so a keystroke costs what is visible, not what
// matches: a search over thousands of projects binds a screenful of rows.
#include "model/ProjectRecords.h"

#include <QAbstractScrollArea>
#include <QUuid>

#include <optional>
#include <vector>

class ProjectSidebarRow;

class ProjectListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int spacing = 4;

    explicit ProjectListView(QWidget *parent = nullptr);

    // The projects in list order, as pointers into the store's projects: call again whenever those
    // change, before anything else reads them.
    void setProjects(std::vector<const Project *> projects, std::optional<QUuid> selected);
    size_t count() const { return m_projects.size(); }

    // The rows on screen, top to bottom.
    std::vector<ProjectSidebarRow *> rows() const;
    // The row of a project on screen (or the focused one), else nullptr.
    ProjectSidebarRow *row(const QUuid &projectID) const;
    // Scrolls the project at index into view and gives its row the keyboard focus.
    void focusIndex(size_t index);
    // Up (-1) or down (+1) from the project's row.
    void focusStep(const QUuid &from, int step);

signals:
    void activated(QUuid projectID);
    void contextMenuRequested(QUuid projectID, QPoint globalPosition);
    void deleteRequested(QUuid projectID);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Slot {
        ProjectSidebarRow *row = nullptr;
        // Where its project is in m_projects, if it shows one.
        std::optional<size_t> index;
    };

    void updateScrollRange();
    // Binds rows to the projects in view. refresh: the projects may have changed, so rows that
    // keep their project re-read it too.
    void layoutRows(bool refresh);
    ProjectSidebarRow *makeRow(const Project &project, bool isSelected);
    std::optional<size_t> indexOf(const QUuid &projectID) const;
    void ensureVisible(size_t index);
    int pitch() const { return m_rowHeight + spacing; }

    std::vector<const Project *> m_projects;
    std::optional<QUuid> m_selected;
    std::vector<Slot> m_slots;
    int m_rowHeight = 0;
};
