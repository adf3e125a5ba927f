/*
 * Owns five actions for the workspace part of the menu and keeps their text and enabled states in
 * step with the store, calling refresh on its signals and once at construction. Triggers forward
 * to the quick panel, the session controller, the store's shelf actions or the updater, each held
 * as a guarded pointer and tested before use. The break and pause handlers refresh before checking
 * isEnabled, so a shortcut acts on the current state. addTo only adds the actions to a menu; their
 * shortcuts and states live on the actions themselves.
 */
#include "ui/main/WorkspaceActions.h"

#include "session/QuickPanel.h"
#include "session/RestorePlan.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "updates/UpdateService.h"

#include <QAction>
#include <QMenu>

WorkspaceActions::WorkspaceActions(AppStore *store, SessionController *session, QuickPanel *quickPanel, QObject *parent)
    : QObject(parent), m_store(store), m_session(session), m_quickPanel(quickPanel),
      m_breakOrReturn(new QAction(QStringLiteral("I’ll be right back…"), this)),
      m_restore(new QAction(QStringLiteral("Restore Current Project"), this)),
      m_pause(new QAction(QStringLiteral("True Pause"), this)),
      m_capture(new QAction(QStringLiteral("Capture Clipboard"), this)),
      m_checkForUpdates(new QAction(QStringLiteral("Check for Updates…"), this))
{
    m_restore->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    m_pause->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    m_capture->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));

    // Refreshes first so a stale enabled state cannot let the shortcut through.
    connect(m_breakOrReturn, &QAction::triggered, this, [this] {
        refresh();
        if (m_quickPanel && m_breakOrReturn->isEnabled())
            m_quickPanel->interruptOrReturn();
    });
    connect(m_restore, &QAction::triggered, this, [this] {
        if (m_session)
            m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    });
    connect(m_pause, &QAction::triggered, this, [this] {
        // A shortcut can fire in the moment between a change and the refresh it causes.
        refresh();
        if (m_session && m_pause->isEnabled())
            m_session->pauseSelectedProject();
    });
    connect(m_capture, &QAction::triggered, this, [this] {
        if (m_store)
            m_store->actions().captureClipboard(std::nullopt, ShelfActions::Announce::yes);
    });
    connect(m_checkForUpdates, &QAction::triggered, this, [this] {
        if (m_store && m_store->updater())
            m_store->updater()->checkForUpdates();
    });

    // Each store signal that can change an interruption, the restore state, the selection or the
    // active project leads to refresh.
    connect(store, &AppStore::isRestoringChanged, this, &WorkspaceActions::refresh);
    connect(store, &AppStore::projectsReplaced, this, &WorkspaceActions::refresh);
    // The actions follow the break and the active project, both kept in a project's continuity.
    connect(store, &AppStore::projectChanged, this, [this](QUuid, AppStore::Parts parts) {
        if (parts & (AppStore::Part::continuity | AppStore::Part::identity))
            refresh();
    });
    connect(store, &AppStore::selectedProjectIDChanged, this, &WorkspaceActions::refresh);
    refresh();
}

// The updates item is set apart from the workspace items by a separator.
void WorkspaceActions::addTo(QMenu *menu) const
{
    menu->addAction(m_breakOrReturn);
    menu->addAction(m_restore);
    menu->addAction(m_pause);
    menu->addAction(m_capture);
    menu->addSeparator();
    menu->addAction(m_checkForUpdates);
}

void WorkspaceActions::refresh()
{
    if (!m_store)
        return;
    const std::optional<Project> interrupted = interruptedProject(m_store->projects());
    m_breakOrReturn->setText(
        interrupted ? QStringLiteral("Return to %1").arg(QString(interrupted->name).replace(u'&', QStringLiteral("&&")))
                    : QStringLiteral("I’ll be right back…"));
    // The break item needs a quick panel, no restore running and a selected project.
    m_breakOrReturn->setEnabled(m_quickPanel && !m_store->isRestoring() && m_store->selectedProject() != nullptr);
    const std::optional<QUuid> active = m_store->activeID();
    // Pause is enabled only when the active project is the selected one: with A active and B
    // selected it is disabled.
    m_pause->setEnabled(!m_store->isRestoring() && active && active == m_store->selectedProjectID());
}
