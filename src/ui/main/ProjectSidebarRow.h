#pragma once
// One project in the sidebar's list. Clicks, keys and the context menu are reported to the sidebar,
// which applies the rules.
#include "model/ProjectRecords.h"

#include <QLabel>
#include <QUuid>
#include <QWidget>

class SymbolTile;

class ProjectSidebarRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 11;
    static constexpr int tileSize = 35;

    ProjectSidebarRow(const Project &project, bool isSelected, QWidget *parent = nullptr);

    void setProject(const Project &project, bool isSelected);
    QUuid projectID() const { return m_projectID; }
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
    // Only what the row needs of its project: a copy would copy its whole history on every change.
    QUuid m_projectID;
    decltype(Project::accent) m_accent{};
    bool m_isSelected = false;
    bool m_hovered = false;
    bool m_pressed = false;
    SymbolTile *m_tile;
    QLabel *m_name;
    QLabel *m_star;
    QLabel *m_status;
    QLabel *m_count;
};
