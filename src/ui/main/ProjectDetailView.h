#pragma once
// The selected project on the right of the main window: a header with its identity, the
// snapshot button, the project menu and the resume / pause button, the row of section chips and
// the selected section below them. The item editor opens from here as a sheet.
#include "model/ProjectRecords.h"
#include "store/ShelfItems.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <map>

class AddItemView;
class AppStore;
class SessionController;
class ShelfLearning;
class QuickPanel;
class QStackedWidget;
class MainActionButton;
class QAction;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QPushButton;
class SectionChipBar;
class SymbolTile;

class ProjectDetailView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
public:
    static constexpr int tileSize = 46;
    static constexpr int progressHeight = 2;

    ProjectDetailView(AppStore *store, SessionController *session, QWidget *parent = nullptr);

    SymbolTile *tile() const { return m_tile; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *starLabel() const { return m_star; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QPushButton *snapshotButton() const { return m_snapshot; }
    QPushButton *menuButton() const { return m_menuButton; }
    QMenu *projectMenu() const { return m_menu; }
    QAction *editAction() const { return m_edit; }
    QAction *favoriteAction() const { return m_favorite; }
    QAction *duplicateAction() const { return m_duplicate; }
    QAction *deleteAction() const { return m_delete; }
    MainActionButton *mainButton() const { return m_main; }
    // The bar along the header's bottom edge; shown only while a switch runs.
    QWidget *progressBar() const { return m_progressBar; }
    SectionChipBar *chipBar() const { return m_chips; }
    // "Add Folder…", "Add Browser Tab…", "Add Command…", "Add Document…", in that order.
    QList<QAction *> addActions() const { return m_addActions; }
    // The view of a section; made on first use, so selecting a project builds only what is shown.
    QWidget *sectionView(ProjectSection section);
    // The section view on screen.
    QWidget *currentSectionView() const;

    // Gives the overview its suggestion card; until then the card is absent.
    void setLearning(ShelfLearning *learning);
    // Where the overview's break-or-return button goes.
    void setQuickPanel(QuickPanel *panel);

    // The item editor sheet; one at a time. Editing needs an item of the selected project.
    void showAddItem(AddItemKind kind);
    void showEditItem(AddItemKind kind, QUuid item);
    AddItemView *itemEditor() const;

    // The fraction of the header the progress bar covers; follows restoreProgress with a spring.
    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);

signals:
    void editProjectRequested();
    // "Delete Project…" was chosen for the selected project.
    void deleteRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Identity on the left, the actions on the right, the progress bar along the bottom edge.
    void buildHeader();
    QWidget *makeChipStrip();
    void connectControls();
    void connectStore();
    void refresh();
    void refreshProgress();
    void pressMain();
    void placeProgressBar();
    void showSelectedSection();
    void presentItemEditor(AddItemView *sheet);

    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    QWidget *m_header;
    SymbolTile *m_tile;
    QLabel *m_name;
    QLabel *m_star;
    QLabel *m_subtitle;
    QPushButton *m_snapshot;
    QPushButton *m_menuButton;
    QMenu *m_menu;
    QAction *m_edit;
    QAction *m_favorite;
    QAction *m_duplicate;
    QAction *m_delete;
    MainActionButton *m_main;
    QWidget *m_progressBar;
    QPropertyAnimation *m_progressAnimation;
    qreal m_progress = 0;
    SectionChipBar *m_chips;
    QList<QAction *> m_addActions;
    QStackedWidget *m_content;
    std::map<ProjectSection, QWidget *> m_sections;
    QPointer<AddItemView> m_itemEditor;
    QPointer<ShelfLearning> m_learning;
    QPointer<QuickPanel> m_quickPanel;
};
