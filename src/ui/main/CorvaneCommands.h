#pragma once
// The application's menu commands; one set of actions shared by every main window.
#include <QObject>

class AppStore;
class CorvaneApp;
class QAction;
class QMenuBar;
class WorkspaceActions;

class CorvaneCommands : public QObject {
    Q_OBJECT
public:
    CorvaneCommands(CorvaneApp *app, AppStore *store);

    QAction *newWindow() const { return m_newWindow; }
    QAction *newBlankProject() const { return m_newBlankProject; }
    QAction *makeShelf() const { return m_makeShelf; }
    QAction *saveSnapshot() const { return m_saveSnapshot; }
    QAction *settings() const { return m_settings; }
    QAction *closeWindow() const { return m_closeWindow; }
    QAction *quit() const { return m_quit; }
    // Shown only when there is no system tray to hold the companion.
    QAction *showCompanion() const { return m_showCompanion; }
    // Whether the menu offers the companion panel; the tray is known only once the companion is built.
    void setCompanionOffered(bool offered);
    WorkspaceActions *workspace() const { return m_workspace; }

    // Fills a main window's menu bar: "File", "Project" and, without a tray, "Window".
    void install(QMenuBar *bar) const;

private:
    void assignShortcuts();
    void connectActions(CorvaneApp *app, AppStore *store);
    void addCompanionAction(CorvaneApp *app);

    QAction *m_newWindow;
    QAction *m_newBlankProject;
    QAction *m_makeShelf;
    QAction *m_saveSnapshot;
    QAction *m_settings;
    QAction *m_closeWindow;
    QAction *m_quit;
    QAction *m_showCompanion = nullptr;
    QAction *m_companionSeparator = nullptr;
    WorkspaceActions *m_workspace;
};
