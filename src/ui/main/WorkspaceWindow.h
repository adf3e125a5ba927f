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

    WorkspaceWindow(CorvaneApp *app, AppStore *store);

    RootView *rootView() const { return m_root; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<CorvaneApp> m_app;
    RootView *m_root;
};
