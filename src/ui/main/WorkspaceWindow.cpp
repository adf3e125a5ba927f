#include "ui/main/WorkspaceWindow.h"

#include "BundleInfo.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/CorvaneCommands.h"
#include "ui/main/RootView.h"

#include <QCloseEvent>
#include <QMenuBar>

WorkspaceWindow::WorkspaceWindow(CorvaneApp *app, AppStore *store)
    : m_app(app), m_root(new RootView(store, app->session()))
{
    setObjectName(QStringLiteral("workspace"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(BundleInfo::productName());
    setCentralWidget(m_root);
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
    app->commands()->install(menuBar());
    connect(m_root, &RootView::settingsRequested, app, &CorvaneApp::openSettings);
    m_root->setLearning(app->learning());
    m_root->setQuickPanel(app->quickPanel());
}

void WorkspaceWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_app)
        m_app->windowShown();
}

void WorkspaceWindow::closeEvent(QCloseEvent *event)
{
    if (m_app && !m_app->mayClose(this)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
