#pragma once
// A main window ("workspace"). Several may be open; all share the one store.
#include <QMainWindow>
#include <QPointer>

class AppStore;
class CorvaneApp;
class RootView;

class WorkspaceWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 820;
    static constexpr int minimumWidth = 1040;
    static constexpr int minimumHeight = 680;

    // An empty window that shows no store yet: the first window is mapped before the
    // application behind it is built, so start-up never shows nothing at all.
    WorkspaceWindow();
    WorkspaceWindow(CorvaneApp *app, AppStore *store);

    // Fills an empty window with the shelves of store.
    void attach(CorvaneApp *app, AppStore *store);
    // A line the empty window shows until it is filled ("Opening your library…").
    void setStartingText(const QString &text);

    RootView *rootView() const { return m_root; }
    // Closed and waiting to be deleted: no longer one of the application's open windows.
    bool isClosed() const { return m_closed; }

signals:
    // The empty window was drawn once: what comes next may keep the event loop busy.
    void startingPainted();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<CorvaneApp> m_app;
    RootView *m_root = nullptr;
    bool m_closed = false;
};
