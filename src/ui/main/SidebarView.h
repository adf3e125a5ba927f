#pragma once
// The project list on the left of the main window: brand header, search, quick actions, the
// projects in sidebar order and a footer. Rows are kept per project and updated in place.
#include "model/ProjectRecords.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <map>
#include <vector>

class AppStore;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SymbolTile;

// A one-line label that ends in "…" instead of widening its column.
template <class Base> class Eliding : public Base {
public:
    using Base::Base;
    QSize minimumSizeHint() const override { return {0, Base::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(this->font());
        painter.setPen(this->palette().color(QPalette::WindowText));
        const QRect area = this->contentsRect();
        painter.drawText(area, int(this->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                         this->fontMetrics().elidedText(this->text(), Qt::ElideRight, area.width()));
    }
};

// One project in the list. Clicks, keys and the context menu are reported to the sidebar, which
// applies the rules.
class ProjectSidebarRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 11;
    static constexpr int tileSize = 35;

    ProjectSidebarRow(const Project &project, bool isSelected, QWidget *parent = nullptr);

    void setProject(const Project &project, bool isSelected);
    QUuid projectID() const { return m_project.id; }
    bool isSelected() const { return m_isSelected; }
    QColor accent() const;

    SymbolTile *tile() const { return m_tile; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *starLabel() const { return m_star; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *countLabel() const { return m_count; }

    // "Active · …" while the project is resumed, "Paused · …" once it has a checkpoint, else the
    // subtitle alone.
    static QString statusLine(const Project &project);
    // Folders, links, commands and documents; clips and snapshots are not shelf items here.
    static int itemCount(const Project &project);

signals:
    void activated(QUuid projectID);
    void contextMenuRequested(QUuid projectID, QPoint globalPosition);
    void deleteRequested(QUuid projectID);
    // Up (-1) or down (+1) from this row.
    void focusStep(QUuid projectID, int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Project m_project;
    bool m_isSelected = false;
    bool m_hovered = false;
    bool m_pressed = false;
    SymbolTile *m_tile;
    QLabel *m_name;
    QLabel *m_star;
    QLabel *m_status;
    QLabel *m_count;
};

class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(AppStore *store, QWidget *parent = nullptr);

    QToolButton *newProjectButton() const { return m_newProject; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearSearchButton() const { return m_clearSearch; }
    QPushButton *returnButton() const { return m_return; }
    QLabel *sectionCountLabel() const { return m_count; }
    QToolButton *settingsButton() const { return m_settings; }
    // The rows, top to bottom.
    std::vector<ProjectSidebarRow *> rows() const;
    ProjectSidebarRow *row(const QUuid &projectID) const;
    // The context menu while it is open.
    QMenu *contextMenu() const { return m_menu; }

    // A click (or Return) on a project's row: nothing while a resume runs or when it is already
    // selected; selects it, and resumes it when some project is active.
    void activate(const QUuid &projectID);

signals:
    void settingsRequested();
    // Delete was pressed on the selected project's row.
    void deleteRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshRows();
    void refreshSearch();
    void refreshReturn();
    void showContextMenu(const QUuid &projectID, const QPoint &globalPosition);
    void moveFocus(const QUuid &from, int step);

    QPointer<AppStore> m_store;
    QToolButton *m_newProject;
    QLineEdit *m_search;
    QToolButton *m_clearSearch;
    QPushButton *m_return;
    QLabel *m_count;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QToolButton *m_settings;
    std::vector<ProjectSidebarRow *> m_rows;
    QPointer<QMenu> m_menu;
};
