/*
 * Shows one quick panel screen at a time in a parentless tool window and remembers that window,
 * its screen and which kind of screen it holds. Each show call builds a new screen and passes it
 * to present, which dismisses any current window first, wraps the screen in a fixed-size window,
 * centres it on the display under the pointer and brings it forward. Dismissing clears the guarded
 * pointers before hiding the window and deferring its deletion, so visibleScreen reports nothing
 * from then on. Activation goes through a replaceable callback.
 */
#include "ui/quickpanel/QuickPanelWindows.h"

#include "session/SessionController.h"
#include "store/AppStore.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

QuickPanelWindows::QuickPanelWindows(AppStore *store, SessionController *session,
                                     CaptureReviewView::ContextReader reader, Activator activate, QObject *parent)
    : QObject(parent), m_store(store), m_session(session), m_reader(std::move(reader)), m_activate(std::move(activate))
{
    // An empty activator falls back to raising and activating the window through Qt.
    if (!m_activate) {
        m_activate = [](QWidget *window) {
            window->raise();
            window->activateWindow();
        };
    }
}

QuickPanelWindows::~QuickPanelWindows()
{
    // The window has no parent, so nothing else deletes it; if it is already gone the guarded
    // pointer is null and the delete does nothing.
    delete m_window.data();
}

void QuickPanelWindows::showReturn(QUuid projectID)
{
    present(new ReturnView(m_store, m_session, projectID), Screen::returnView);
}

void QuickPanelWindows::showBreakPrompt(const Project &project)
{
    present(new BreakPromptView(m_store, m_session, project), Screen::breakPrompt);
}

void QuickPanelWindows::showCaptureReview()
{
    present(new CaptureReviewView(m_store, m_reader), Screen::captureReview);
}

std::optional<QuickPanelPresenter::Screen> QuickPanelWindows::visibleScreen() const
{
    // A window closed with its title-bar button is hidden, not destroyed, so it counts as not
    // visible here, yet bringForward can still show it again.
    if (!m_window || !m_window->isVisible())
        return std::nullopt;
    return m_kind;
}

void QuickPanelWindows::bringForward()
{
    if (!m_window)
        return;
    m_window->show();
    m_activate(m_window);
    // Focus goes to the widget the screen picks, after activation, so keystrokes land there at
    // once.
    if (m_screen && m_screen->initialFocus())
        m_screen->initialFocus()->setFocus(Qt::ActiveWindowFocusReason);
}

void QuickPanelWindows::dismiss()
{
    if (!m_window)
        return;
    // The pointers are cleared before hiding so that anything reacting to the hide already sees no
    // current window.
    QWidget *window = m_window;
    m_window.clear();
    m_screen.clear();
    window->hide();
    // Deletion is deferred because dismiss can run inside the screen's own closeRequested signal,
    // and the screen is a child of this window.
    window->deleteLater();
}

void QuickPanelWindows::present(QuickPanelScreen *screen, Screen kind)
{
    // Any earlier window goes first, so at most one panel exists.
    dismiss();
    // A tool window with no parent: it floats above normal windows, has no taskbar entry, and
    // does not go away when another program takes the focus.
    auto *window = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("quickPanel"));
    window->setWindowTitle(screen->panelTitle());
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window takes the screen's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(screen);
    connect(screen, &QuickPanelScreen::closeRequested, this, [this, screen] {
        // A screen asking after it was replaced closes nothing.
        if (m_screen == screen)
            dismiss();
    });
    // These must be set before bringForward, which reads them.
    m_window = window;
    m_screen = screen;
    m_kind = kind;

    // The size is settled before centring, so the frame used below already has its final size.
    window->adjustSize();
    // The pointer may be off every screen; the primary screen is the fallback, and with neither
    // the window keeps the position Qt gives it.
    QScreen *where = QGuiApplication::screenAt(QCursor::pos());
    if (!where)
        where = QGuiApplication::primaryScreen();
    if (where) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        window->move(frame.topLeft());
    }
    bringForward();
}
