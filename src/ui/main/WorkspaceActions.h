#pragma once
// The workspace block of the "Project" menu. Enabled states follow the store, so the shortcuts
// work (or not) without the menu ever being opened.
#include <QObject>
#include <QPointer>

class AppStore;
class SessionController;
class QAction;
class QMenu;

class WorkspaceActions : public QObject {
    Q_OBJECT
public:
    WorkspaceActions(AppStore *store, SessionController *session, QObject *parent = nullptr);

    QAction *restore() const { return m_restore; }
    QAction *pause() const { return m_pause; }
    QAction *captureClipboard() const { return m_capture; }
    QAction *checkForUpdates() const { return m_checkForUpdates; }

    void addTo(QMenu *menu) const;
    void refresh();

private:
    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    QAction *m_restore;
    QAction *m_pause;
    QAction *m_capture;
    QAction *m_checkForUpdates;
};
