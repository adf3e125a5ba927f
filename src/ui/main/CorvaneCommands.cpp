/*
 * Builds one set of menu actions, owned through this object by the shell, and shares it across
 * every main window. The constructor makes the actions, gives them shortcuts, connects each one to
 * the app or the store, and adds the companion action hidden. install() puts these same action
 * objects into each window's menu bar, so a shortcut or a visibility change shows in every window
 * at once. setCompanionOffered may be called later, once the tray is known.
 */
#include "ui/main/CorvaneCommands.h"

#include "BundleInfo.h"
#include "session/QuickPanel.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/WorkspaceActions.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

// Every action is a child of this object, which is a child of the app, so the actions last as long
// as the shell. m_workspace gets the session and quick panel that the app holds at this moment.
CorvaneCommands::CorvaneCommands(CorvaneApp *app, AppStore *store)
    : QObject(app), m_newWindow(new QAction(QStringLiteral("New Window"), this)),
      m_newBlankProject(new QAction(QStringLiteral("New Blank Project"), this)),
      m_makeShelf(new QAction(QStringLiteral("Make a Shelf from What’s Open…"), this)),
      m_saveSnapshot(new QAction(QStringLiteral("Save Workspace Snapshot"), this)),
      m_settings(new QAction(QStringLiteral("Settings…"), this)),
      m_closeWindow(new QAction(QStringLiteral("Close Window"), this)),
      m_quit(new QAction(QStringLiteral("Quit %1").arg(BundleInfo::productName()), this)),
      m_workspace(new WorkspaceActions(store, app->session(), app->quickPanel(), this))
{
    assignShortcuts();
    connectActions(app, store);
    addCompanionAction(app);
}

void CorvaneCommands::assignShortcuts()
{
    m_newWindow->setShortcut(QKeySequence::New);
    m_makeShelf->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    m_saveSnapshot->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // With these roles Qt can move Settings and Quit to the platform's standard menu places where
    // the platform has them. Elsewhere they stay where install() puts them.
    m_settings->setMenuRole(QAction::PreferencesRole);
    m_closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);
}

void CorvaneCommands::connectActions(CorvaneApp *app, AppStore *store)
{
    // The lambdas hold guarded pointers, so a trigger that arrives after the app or the store is
    // gone does nothing instead of touching a deleted object.
    QPointer<AppStore> weakStore(store);
    QPointer<CorvaneApp> weakApp(app);
    connect(m_newWindow, &QAction::triggered, this, [weakApp] {
        if (weakApp)
            weakApp->openMainWindow();
    });
    connect(m_newBlankProject, &QAction::triggered, this, [weakStore] {
        if (weakStore)
            weakStore->addProject();
    });
    // The panel pointer is taken once, here, so this action never reaches a quick panel made
    // later.
    connect(m_makeShelf, &QAction::triggered, this, [panel = QPointer<QuickPanel>(app->quickPanel())] {
        if (panel)
            panel->capture();
    });
    connect(m_saveSnapshot, &QAction::triggered, this, [weakStore] {
        if (weakStore)
            weakStore->actions().createSnapshot();
    });
    connect(m_settings, &QAction::triggered, this, [weakApp] {
        if (weakApp)
            weakApp->openSettings();
    });
    // Closes whichever top-level window has the focus, which can be the settings window or a panel
    // and not only a main window. With no active window the shortcut does nothing.
    connect(m_closeWindow, &QAction::triggered, this, [] {
        if (QWidget *window = QApplication::activeWindow())
            window->close();
    });
    connect(m_quit, &QAction::triggered, this, [weakApp] {
        if (weakApp)
            weakApp->requestQuit();
    });
}

void CorvaneCommands::addCompanionAction(CorvaneApp *app)
{
    m_showCompanion = new QAction(QStringLiteral("Show Companion Panel"), this);
    connect(m_showCompanion, &QAction::triggered, this, [weakApp = QPointer<CorvaneApp>(app)] {
        if (weakApp)
            weakApp->showCompanionPanel();
    });
    m_companionSeparator = new QAction(this);
    m_companionSeparator->setSeparator(true);
    // Starts hidden. The separator is shown and hidden together with the action, so the menu never
    // shows a lone separator.
    setCompanionOffered(false);
}

void CorvaneCommands::setCompanionOffered(bool offered)
{
    m_showCompanion->setVisible(offered);
    m_companionSeparator->setVisible(offered);
}

// Each call adds new File and Project menus to bar, so calling it twice on one bar gives duplicate
// menus. The actions themselves are shared, not copied.
void CorvaneCommands::install(QMenuBar *bar) const
{
    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->addAction(m_newWindow);
    file->addAction(m_makeShelf);
    file->addAction(m_newBlankProject);
    file->addAction(m_saveSnapshot);
    file->addSeparator();
    file->addAction(m_settings);
    file->addSeparator();
    file->addAction(m_closeWindow);
    file->addAction(m_quit);

    QMenu *project = bar->addMenu(QStringLiteral("Project"));
    m_workspace->addTo(project);

    // Without a tray the companion panel has no icon to open it from, so the project menu offers it.
    project->addAction(m_companionSeparator);
    project->addAction(m_showCompanion);
}
