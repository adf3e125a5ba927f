#include "ui/main/QtUserPrompts.h"

#include "ui/main/WorkspaceWindow.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

constexpr Qt::WindowFlags dialogFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
// How long after a new window first takes the focus a prompt still takes it back, in the server's
// milliseconds.
constexpr xcb_timestamp_t startingMoments = 3000;

// The desktop as the window manager describes it on the root window, over Qt's own X connection.
class WindowManagerState {
public:
    // None off X11.
    static std::optional<WindowManagerState> open()
    {
        const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return std::nullopt;
        WindowManagerState state;
        state.m_connection = connection;
        state.m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        state.m_clientList = state.atom("_NET_CLIENT_LIST");
        state.m_activeWindow = state.atom("_NET_ACTIVE_WINDOW");
        if (state.m_clientList == XCB_ATOM_NONE || state.m_activeWindow == XCB_ATOM_NONE)
            return std::nullopt;
        return state;
    }

    // A change to the windows listed or to the one with the focus.
    bool isChange(const xcb_property_notify_event_t *event) const
    {
        return event->window == m_root && (event->atom == m_clientList || event->atom == m_activeWindow);
    }
    QList<xcb_window_t> clients() const { return windows(m_clientList); }
    xcb_window_t activeWindow() const { return windows(m_activeWindow).value(0); }

    // Asked on the user's behalf: the question answers something the user started. As an
    // application's request, a window manager may refuse the focus to a dialog whose main window does
    // not have it (openbox does).
    void activate(xcb_window_t window, xcb_timestamp_t time) const
    {
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = m_activeWindow;
        request.data.data32[0] = 2;
        request.data.data32[1] = time;
        request.data.data32[2] = XCB_NONE;
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&request));
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const QByteArray &name) const
    {
        xcb_atom_t found = XCB_ATOM_NONE;
        if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, 1, name.size(), name.constData()), nullptr)) {
            found = reply->atom;
            std::free(reply);
        }
        return found;
    }

    QList<xcb_window_t> windows(xcb_atom_t property) const
    {
        QList<xcb_window_t> found;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, property, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (reply && reply->format == 32) {
            const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
            found = QList<xcb_window_t>(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
};

// Places its prompt each time it shows; a child of the prompt. A question the application asks on
// its own also keeps the keyboard while it waits: a window manager gives a window another program
// maps the focus (the browser a resume opens), so when a window that appeared meanwhile takes the
// focus in its first moments, the prompt takes it back; the user may still go to any window on purpose.
// Until it first has the focus, it asks for it whenever the desktop changes (its own window being
// listed is the first change).
class PromptPlacer : public QObject, public QAbstractNativeEventFilter {
public:
    PromptPlacer(QWidget *prompt, QWidget *owner)
        : QObject(prompt), m_prompt(prompt), m_owner(owner), m_keepsFocus(!prompt->parentWidget())
    {
        setObjectName(QStringLiteral("promptPlacer"));
        prompt->installEventFilter(this);
        m_check.setSingleShot(true);
        m_check.setInterval(0);
        connect(&m_check, &QTimer::timeout, this, &PromptPlacer::takeFocusBack);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_prompt || event->spontaneous())
            return false;
        if (event->type() == QEvent::Hide) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
            return false;
        }
        if (event->type() != QEvent::Show)
            return false;
        // A message box settles its size in its own show handler, so that runs first; the window is
        // mapped only after this event, so moving it here never shows a jump.
        m_prompt->removeEventFilter(this);
        QCoreApplication::sendEvent(m_prompt, event);
        m_prompt->installEventFilter(this);
        PromptWindows::centreOver(m_prompt,
                                  m_prompt->parentWidget() ? m_prompt->parentWidget()->window() : m_owner.data());
        // Once mapped: in front, with the keyboard.
        QTimer::singleShot(0, this, [this] {
            if (m_prompt->isVisible()) {
                m_prompt->raise();
                m_prompt->activateWindow();
            }
        });
        if (m_keepsFocus && !m_desktop)
            m_desktop = WindowManagerState::open();
        if (m_desktop) {
            const QList<xcb_window_t> clients = m_desktop->clients();
            m_listedAtShow = QSet<xcb_window_t>(clients.begin(), clients.end());
            m_firstFocus.clear();
            m_hadFocus = false;
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        return true;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (m_desktop->isChange(change)) {
            m_time = change->time;
            m_check.start();
        }
        return false;
    }

private:
    void takeFocusBack()
    {
        if (!m_desktop || !m_prompt->isVisible())
            return;
        const auto prompt = xcb_window_t(m_prompt->winId());
        const xcb_window_t active = m_desktop->activeWindow();
        if (active == prompt) {
            m_hadFocus = true;
            return;
        }
        if (m_hadFocus) {
            if (active == XCB_NONE || m_listedAtShow.contains(active))
                return;
            // A starting program may ask for the focus more than once; after its first moments, a
            // window the user goes to keeps the focus.
            auto first = m_firstFocus.constFind(active);
            if (first == m_firstFocus.cend())
                first = m_firstFocus.insert(active, m_time);
            if (m_time - *first > startingMoments)
                return;
        }
        m_prompt->raise();
        m_desktop->activate(prompt, m_time);
    }

    QWidget *m_prompt;
    QPointer<QWidget> m_owner;
    const bool m_keepsFocus;
    std::optional<WindowManagerState> m_desktop;
    // Windows listed when the prompt showed; when each window that appeared since first had the focus.
    QSet<xcb_window_t> m_listedAtShow;
    QHash<xcb_window_t, xcb_timestamp_t> m_firstFocus;
    // Until the prompt first has the focus, it asks for it at every change.
    bool m_hadFocus = false;
    xcb_timestamp_t m_time = XCB_CURRENT_TIME;
    QTimer m_check;
};

bool onScreen(const QWidget *window)
{
    return window->isVisible() && !window->isMinimized();
}

} // namespace

QWidget *PromptWindows::frontMainWindow()
{
    auto *active = qobject_cast<WorkspaceWindow *>(QApplication::activeWindow());
    if (active && onScreen(active))
        return active;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<WorkspaceWindow *>(window) && onScreen(window))
            return window;
    }
    return nullptr;
}

QWidget *PromptWindows::owner()
{
    WorkspaceWindow *hidden = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("quickPanel") && window->isVisible())
            return window;
        // One closed into the tray is on its way out, not waiting to be shown again.
        if (auto *main = qobject_cast<WorkspaceWindow *>(window); main && !main->isClosed())
            hidden = main;
    }
    if (QWidget *front = frontMainWindow())
        return front;
    if (!hidden)
        return nullptr;
    hidden->setWindowState(hidden->windowState() & ~Qt::WindowMinimized);
    hidden->show();
    hidden->raise();
    return hidden;
}

void PromptWindows::attach(QWidget *prompt)
{
    // A question the application asks on its own often comes while other programs are still opening
    // windows (a resume): it stays above them until answered. A sheet of a view is where the user is
    // working and stays with its window.
    const Qt::WindowFlags flags = prompt->parentWidget() ? dialogFlags : dialogFlags | Qt::WindowStaysOnTopHint;
    if (prompt->windowFlags() != flags)
        prompt->setWindowFlags(flags);
    QWidget *window = prompt->parentWidget() ? nullptr : owner();
    if (window) {
        window->winId();
        prompt->winId();
        prompt->windowHandle()->setTransientParent(window->windowHandle());
    }
    if (!prompt->findChild<QObject *>(QStringLiteral("promptPlacer"), Qt::FindDirectChildrenOnly))
        new PromptPlacer(prompt, window);
}

QRect PromptWindows::centred(const QRect &parentFrame, const QSize &frame, const QRect &available)
{
    QRect placed(QPoint(), frame);
    placed.moveCenter(parentFrame.center());
    if (available.isEmpty())
        return placed;
    // Inside the screen, the top-left corner (with the title bar) first when it does not fit.
    placed.moveLeft(std::max(available.left(), std::min(placed.left(), available.right() + 1 - placed.width())));
    placed.moveTop(std::max(available.top(), std::min(placed.top(), available.bottom() + 1 - placed.height())));
    return placed;
}

void PromptWindows::centreOver(QWidget *window, const QWidget *over)
{
    QScreen *screen = over ? over->screen() : window->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect parentFrame = over && onScreen(over) ? over->frameGeometry() : available;
    auto marginsOf = [](const QWidget *widget) {
        const QRect frame = widget->frameGeometry();
        const QRect inner = widget->geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    };
    // Until it is mapped a window has no frame of its own; the one over it has the same decoration.
    // The place is given for the window's inside, which is what an unmapped window's position means.
    QMargins margins = marginsOf(window);
    if (margins.isNull() && over)
        margins = marginsOf(over);
    const QRect frame = centred(parentFrame, window->size().grownBy(margins), available);
    window->setGeometry(frame.marginsRemoved(margins));
}

UserPrompts::QuitChoice QtUserPrompts::askQuitWithoutSaving(const QString &message, const QString &informativeText)
{
    return keepWorkingOr(message, informativeText, QStringLiteral("Quit Without Saving Changes"))
               ? QuitChoice::quitWithoutSaving
               : QuitChoice::keepWorking;
}

UserPrompts::JobsChoice QtUserPrompts::askStopJobsAndQuit(const QString &message, const QString &informativeText)
{
    return keepWorkingOr(message, informativeText, QStringLiteral("Stop Jobs and Quit")) ? JobsChoice::stopJobsAndQuit
                                                                                         : JobsChoice::keepWorking;
}

bool QtUserPrompts::keepWorkingOr(const QString &message, const QString &informativeText, const QString &destructive)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    // The texts may hold what the user typed (job titles, a path in a save failure): a "<" there
    // must show as itself.
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(informativeText);
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton *keep = box.addButton(QStringLiteral("Keep Working"), QMessageBox::RejectRole);
    QPushButton *chosen = box.addButton(destructive, QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    PromptWindows::attach(&box);
    box.exec();
    return box.clickedButton() == chosen;
}

std::optional<QString> QtUserPrompts::chooseSaveLocation(const QString &proposedName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(nullptr, QString(), folder + QLatin1Char('/') + proposedName, QStringLiteral("JSON (*.json)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    PromptWindows::attach(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void QtUserPrompts::showError(const QString &message)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.addButton(QMessageBox::Ok);
    PromptWindows::attach(&box);
    box.exec();
}

QCoro::Task<bool> QtUserPrompts::confirmCommand(QString title, QString commandLine)
{
    // Awaited rather than exec()'d, so the event loop (and the running resume) keeps going. No parent,
    // only a transient owner: a window closing meanwhile must not take the box with it, or the answer
    // would never come.
    QPointer<QMessageBox> box = new QMessageBox();
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Question);
    box->setText(QStringLiteral("Run %1?").arg(title));
    box->setInformativeText(commandLine);
    QPushButton *run = box->addButton(QStringLiteral("Run Command"), QMessageBox::AcceptRole);
    QPushButton *skip = box->addButton(QStringLiteral("Skip"), QMessageBox::RejectRole);
    box->setDefaultButton(run);
    box->setEscapeButton(skip);
    PromptWindows::attach(box);
    box->open();
    co_await qCoro(box.data(), &QMessageBox::finished);
    if (!box)
        co_return false;
    const bool confirmed = box->clickedButton() == run;
    box->deleteLater();
    co_return confirmed;
}
