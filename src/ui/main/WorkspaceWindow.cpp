/*
 * A main window that starts with a placeholder central widget and later receives the real RootView
 * through attach, which takes effect once. The placeholder paints an optional line of text and
 * emits startingPainted after its first paint. attach installs the application's menus, wires the
 * settings request and hands the learning and quick panel objects to the root view; showing and
 * closing are relayed to the application, which can refuse a close.
 */
#include "ui/main/WorkspaceWindow.h"

#include "BundleInfo.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/CorvaneCommands.h"
#include "ui/main/RootView.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPainter>

namespace {

// What an empty window shows: the window's own background and, for a slow start, one line.
class StartingView final : public QWidget {
public:
    explicit StartingView(WorkspaceWindow *window) : m_window(window) {}

    void setText(const QString &text)
    {
        m_text = text;
        update();
    }

protected:
    // Runs even with empty text, so startingPainted is emitted for a blank first frame too.
    void paintEvent(QPaintEvent *) override
    {
        if (!m_text.isEmpty()) {
            // Text loads the fonts, which an empty first frame would not need.
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(rect(), Qt::AlignCenter, m_text);
        }
        // The signal is emitted only after the first paint.
        if (!m_painted) {
            m_painted = true;
            emit m_window->startingPainted();
        }
    }

private:
    WorkspaceWindow *m_window;
    QString m_text;
    bool m_painted = false;
};

} // namespace

WorkspaceWindow::WorkspaceWindow()
{
    setObjectName(QStringLiteral("workspace"));
    // Closing the window deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(BundleInfo::productName());
    setCentralWidget(new StartingView(this));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
}

WorkspaceWindow::WorkspaceWindow(CorvaneApp *app, AppStore *store) : WorkspaceWindow()
{
    attach(app, store);
}

void WorkspaceWindow::attach(CorvaneApp *app, AppStore *store)
{
    // A second attach is ignored.
    if (m_root)
        return;
    m_app = app;
    m_root = new RootView(store, app->session());
    // QMainWindow deletes the StartingView it replaces here.
    setCentralWidget(m_root);
    app->commands()->install(menuBar());
    connect(m_root, &RootView::settingsRequested, app, &CorvaneApp::openSettings);
    m_root->setLearning(app->learning());
    m_root->setQuickPanel(app->quickPanel());
    // Shown before there was an application to tell.
    if (isVisible())
        app->windowShown();
}

void WorkspaceWindow::setStartingText(const QString &text)
{
    // After attach the central widget is the root view, the cast yields null and the text is
    // dropped.
    if (auto *starting = dynamic_cast<StartingView *>(centralWidget()))
        starting->setText(text);
}

void WorkspaceWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_app)
        m_app->windowShown();
}

void WorkspaceWindow::closeEvent(QCloseEvent *event)
{
    // The application can veto the close; the event is then ignored and the window stays open.
    if (m_app && !m_app->mayClose(this)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // Records whether the close went through.
    m_closed = event->isAccepted();
}
