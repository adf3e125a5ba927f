#pragma once
// The workspace block of the "Project" menu. Enabled states follow the store, so the shortcuts
// work (or not) without the menu ever being opened.
#include <QObject>
#include <QPointer>

class AppStore;
class QuickPanel;
class SessionController;
class QAction;
class QMenu;

class WorkspaceActions : public QObject {
    Q_OBJECT
public:
    // quickPanel: the break item's action; without one the item stays disabled.
    WorkspaceActions(AppStore *store, SessionController *session, QuickPanel *quickPanel = nullptr,
                     QObject *parent = nullptr);

    // "I’ll be right back…", or "Return to {name}" while a project is interrupted.
    QAction *breakOrReturn() const { return m_breakOrReturn; }
    QAction *restore() const { return m_restore; }
    QAction *pause() const { return m_pause; }
    QAction *captureClipboard() const { return m_capture; }
    QAction *checkForUpdates() const { return m_checkForUpdates; }

    void addTo(QMenu *menu) const;
    void refresh();

private:
    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    QPointer<QuickPanel> m_quickPanel;
    QAction *m_breakOrReturn;
    QAction *m_restore;
    QAction *m_pause;
    QAction *m_capture;
    QAction *m_checkForUpdates;
};
