#pragma once
// The project list on the left of the main window: brand header, search, quick actions, the
// projects in sidebar order and a footer. Only the rows on screen exist; each is updated in place.
#include <QMenu>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <vector>

class AppStore;
class SessionController;
class ProjectListView;
class ProjectSidebarRow;
class QHBoxLayout;
class QLabel;
class QuickPanel;
class QLineEdit;
class QPushButton;
class QToolButton;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    SidebarView(AppStore *store, SessionController *session, QWidget *parent = nullptr);

    // "Make a shelf from what’s open" opens its capture review.
    void setQuickPanel(QuickPanel *panel);

    QToolButton *newProjectButton() const { return m_newProject; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearSearchButton() const { return m_clearSearch; }
    QPushButton *makeShelfButton() const { return m_makeShelf; }
    QPushButton *findAgainButton() const { return m_findAgain; }
    QPushButton *returnButton() const { return m_return; }
    QLabel *sectionCountLabel() const { return m_count; }
    QToolButton *settingsButton() const { return m_settings; }
    // The rows on screen, top to bottom.
    std::vector<ProjectSidebarRow *> rows() const;
    // The row of a project on screen, else nullptr.
    ProjectSidebarRow *row(const QUuid &projectID) const;
    // The context menu while it is open.
    QMenu *contextMenu() const { return m_menu; }

    // A click (or Return) on a project's row: nothing while a resume runs or when it is already
    // selected; selects it, and resumes it when some project is active.
    void activate(const QUuid &projectID);

signals:
    void settingsRequested();
    // "Find It Again" or Ctrl+Shift+F.
    void findAgainRequested();
    // Delete was pressed on the selected project's row.
    void deleteRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Top to bottom: brand and new-project button, search, return from a break, the list's heading,
    // the rows, and the privacy footer with the settings button.
    QHBoxLayout *makeBrandHeader();
    QWidget *makeSearchBox();
    void setUpReturnButton();
    QHBoxLayout *makeSectionHeader();
    QHBoxLayout *makeFooter();
    void connectControls();
    void connectStore();
    void refreshRows();
    void refreshSearch();
    void refreshReturn();
    void showContextMenu(const QUuid &projectID, const QPoint &globalPosition);

    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    QPointer<QuickPanel> m_quickPanel;
    QToolButton *m_newProject;
    QLineEdit *m_search;
    QToolButton *m_clearSearch;
    QPushButton *m_makeShelf;
    QPushButton *m_findAgain;
    QPushButton *m_return;
    QLabel *m_count;
    ProjectListView *m_projectList;
    QToolButton *m_settings;
    QPointer<QMenu> m_menu;
};
