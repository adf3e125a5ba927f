/*
 * Builds the Linux services the application runs on, and drives its start-up and its ending.
 * linuxEnvironment fills an Environment whose resources member keeps one shared LinuxDesktop
 * alive, and whose lambdas and raw pointers point into that desktop. The CorvaneApp constructor
 * uses the Environment in a fixed order: the updater, then the store with its session, learning,
 * quick panel, readers, history and quit record, then the break shortcut, the commands, the quit
 * and signal handling, and the main window; the tray companion follows on the next loop turn. A
 * closed last window, a tray quit, QEvent::Quit, the session manager and SIGTERM/SIGINT all end in
 * terminate or the event filter, and the flags m_terminating, m_sessionEndApproved and
 * m_sessionEndsUnasked decide whether the quit guard is asked.
 */
#include "ui/main/CorvaneApp.h"
#include "BundleInfo.h"
#include "session/SessionController.h"

#include "capture/BrowserCaptureService.h"
#include "capture/CaptureContext.h"
#include "capture/FolderCaptureService.h"
#include "jobs/ManagedJobs.h"
#include "library/LibraryFile.h"
#include "platform/linux/DesktopNotifications.h"
#include "platform/linux/LinuxHosts.h"
#include "platform/linux/LinuxPasteboard.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/OpenDocumentObserver.h"
#include "platform/linux/WindowBackends.h"
#include "platform/linux/X11HotKey.h"
#include "session/QuickPanel.h"
#include "store/QuitRecord.h"
#include "ui/main/AppIcon.h"
#include "ui/main/CorvaneCommands.h"
#include "ui/main/LazySpotReaders.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/main/WorkspaceWindow.h"
#include "ui/quickpanel/QuickPanelWindows.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/tray/TrayCompanion.h"
#include "windows/LinuxSessionWindows.h"
#include "windows/WindowAutomation.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QSessionManager>
#include <QSettings>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end is used from the signal handler; nothing else may touch it there.
int signalPipe[2] = {-1, -1};

// A signal handler may only do async-signal-safe work, so it just writes the signal number as one
// byte to the pipe, and the notifier handles it on the event loop. errno is restored so the
// interrupted code sees its own value. The write's result is ignored: the pipe is non-blocking, so
// a full pipe drops the byte, but bytes already waiting still wake the notifier.
void onTerminationSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// The objects behind the Linux environment's services. Declared so that the driver goes first,
// then the runner (which waits for a host operation still in progress), then the host adapters.
struct LinuxDesktop {
    // Only hosts needs the session; the unique_ptr members stay empty until linuxEnvironment fills
    // them, because they are built from hosts' adapters.
    explicit LinuxDesktop(const DesktopSession &session) : hosts(session) {}

    LinuxPasteboard pasteboard;
    LinuxWorkspace workspace;
    QtUserPrompts prompts;
    LinuxHosts hosts;
    std::unique_ptr<WindowAutomation> automation;
    std::unique_ptr<LinuxSessionWindows> windows;
    std::unique_ptr<BrowserCaptureService> tabs;
    std::unique_ptr<FolderCaptureService> folders;
    // Last, so it is gone first: its destructor waits for a focus request still asking.
    QThreadPool focusRequests;
};

// Modal: exec blocks until OK is pressed, and the box is destroyed when the function returns.
void showUpdateAlert(const QString &message, const QString &informativeText)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(message);
    box.setInformativeText(informativeText);
    box.addButton(QMessageBox::Ok);
    PromptWindows::attach(&box);
    box.exec();
}

// A pause waits for this; the history may be gone by then.
QCoro::Task<> observeWith(QPointer<DocumentHistory> history)
{
    // A QPointer becomes null once the history is destroyed, so a task started after that finishes
    // at once without waiting on anything.
    if (history)
        co_await history->observeDocuments();
}

} // namespace

// automation is created before windows because windows receives its raw pointer. The lambdas
// capture the raw desktop pointer, not the shared_ptr. They stay valid only because
// environment.resources takes over that shared_ptr at the end, so the desktop lives as long as the
// Environment that holds them.
CorvaneApp::Environment CorvaneApp::linuxEnvironment()
{
    const DesktopSession session = DesktopSession::live();
    auto desktop = std::make_shared<LinuxDesktop>(session);
    desktop->automation = std::make_unique<WindowAutomation>();
    desktop->windows = std::make_unique<LinuxSessionWindows>(
        desktop->hosts.adapters(), &desktop->workspace, desktop->hosts.defaultBrowser(), desktop->automation.get());

    desktop->tabs = std::make_unique<BrowserCaptureService>(desktop->hosts.adapters());
    desktop->folders = std::make_unique<FolderCaptureService>(desktop->hosts.adapters());

    Environment environment;
    environment.libraryPath = LibraryFile::defaultLocation();
    environment.services = AppStore::Services{.pasteboard = &desktop->pasteboard,
                                              .workspace = &desktop->workspace,
                                              .prompts = &desktop->prompts,
                                              .tabs = desktop->tabs.get(),
                                              .folders = desktop->folders.get()};
    environment.windowDriver = desktop->windows.get();
    environment.openContext = [desktop = desktop.get()] {
        return CaptureContext(desktop->hosts.adapters(), desktop->automation.get()).openContext();
    };
    // Unlike openContext, this asks for every folder (Reach::everyFolder), for the quick panel's
    // capture.
    environment.captureContext = [desktop = desktop.get()] {
        return CaptureContext(desktop->hosts.adapters(), desktop->automation.get(), CaptureContext::Reach::everyFolder)
            .openContext();
    };
    // The kind of hot key decides how the panel is activated. With neither X11 nor a Wayland
    // window host available, activatePanel stays empty.
    std::shared_ptr<GlobalHotKey> hotKey = WindowBackends::breakKeyFor(session);
    if (auto *x11Key = dynamic_cast<X11HotKey *>(hotKey.get())) {
        // X11: the window manager takes a focus request that answers the key press.
        environment.activatePanel = [x11Key](QWidget *window) { x11Key->activate(window); };
    } else if (session.type == DesktopSession::Type::wayland && desktop->hosts.windows().isAvailable()) {
        // Wayland: a client cannot take the focus itself; the compositor gives it.
        environment.activatePanel = [desktop = desktop.get()](QWidget *window) {
            (void)QtConcurrent::run(&desktop->focusRequests,
                                    [windows = &desktop->hosts.windows(), title = window->windowTitle()] {
                                        // This runs on the desktop's own pool, not the GUI thread.
                                        // The window title is copied when the request is made, so
                                        // the task never touches the widget. The pool's destructor
                                        // waits for the task, which is why focusRequests is
                                        // destroyed first.
                                        WindowBackends::activateOwnWindow(*windows, title);
                                    });
        };
    }
    environment.hotKey = std::move(hotKey);
    environment.notify = &DesktopNotifications::send;
    environment.updateConfiguration = UpdateService::Configuration::fromBundle();
    environment.updateFramework = std::make_unique<NoUpdateFramework>();
    environment.updateAlert = showUpdateAlert;
    environment.documentObserver = std::make_shared<LinuxOpenDocumentObserver>();
    // Moved last, after every lambda above has taken its raw pointer into the desktop.
    environment.resources = std::move(desktop);
    return environment;
}

// The helpers run in the numbered order because each one uses members set by the ones before it.
CorvaneApp::CorvaneApp(Environment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // When no exit function is given, exit ends the Qt event loop with the status.
    if (!m_environment.exit)
        m_environment.exit = [](int status) { QCoreApplication::exit(status); };

    // 1. The quit guard exists from the start (m_quitGuard), without a store.
    // 2. The update service decides once whether this build can update.
    startUpdater();
    // 3. The store, which loads the library (or the starter projects) and starts its timers.
    openStore();
    // 4. The break shortcut.
    claimBreakShortcut();
    // 5. The surfaces.
    buildSurfaces();
    connectStore();
    refreshAvailability();

    takeOverQuitting();
    watchTerminationSignals();

    openMainWindow();
    // Deferred to the next loop turn so the window appears first. companion() and
    // showCompanionPanel build it sooner when asked, and buildCompanion ignores a second call.
    QTimer::singleShot(0, this, &CorvaneApp::buildCompanion);
}

// Must run before openStore, which passes m_updater.get() to the store's services.
void CorvaneApp::startUpdater()
{
    m_updater = std::make_unique<UpdateService>(m_environment.updateConfiguration,
                                                std::move(m_environment.updateFramework), m_environment.updateAlert);
    m_updater->startUpdater();
}

void CorvaneApp::openStore()
{
    AppStore::Services services = m_environment.services;
    services.updater = m_updater.get();
    if (m_environment.library) {
        m_store = std::make_unique<AppStore>(std::move(*m_environment.library), services);
        // A library given in the Environment is used once; it is reset so that only the store
        // holds it.
        m_environment.library.reset();
    } else {
        m_store = std::make_unique<AppStore>(m_environment.libraryPath, services);
    }
    m_session = new SessionController(m_store.get(), m_environment.windowDriver);

    ShelfLearning::ContextReader reader = m_environment.openContext;
    if (!reader)
        reader = []() -> QCoro::Task<CaptureContext::Result> { co_return CaptureContext::Result{}; };
    m_learning = new ShelfLearning(m_store.get(), reader, m_store.get());
    // The panel's capture uses the every-folder reader when there is one, and the open-context
    // reader otherwise.
    m_panelWindows = std::make_unique<QuickPanelWindows>(
        m_store.get(), m_session, m_environment.captureContext ? m_environment.captureContext : reader,
        m_environment.activatePanel);
    m_quickPanel = new QuickPanel(m_store.get(), m_session, m_panelWindows.get(), m_store.get());
    m_session->setQuickPanel(m_panelWindows.get());
    // Only a map until a document is first opened in a reader; a child of the store, so its windows
    // close with it.
    auto *readers = new LazySpotReaders(
        m_store.get(), m_environment.readers ? m_environment.readers : LazySpotReaders::moduleFactory(), m_store.get());
    m_session->setSpotReaders(readers);
    QObject::connect(m_session, &SessionController::shelfScanWanted, m_learning, &ShelfLearning::startScan);
    m_history = new DocumentHistory(m_store.get(), m_environment.documentObserver, readers, m_store.get());
    QObject::connect(m_session, &SessionController::shelfDocumentOpened, m_history, &DocumentHistory::recordShelfOpen);
    // The QPointer lets an observation requested after the history is gone complete without doing
    // anything.
    m_session->setDocumentObservation(
        [history = QPointer<DocumentHistory>(m_history)] { return observeWith(history); });
    m_session->setOpenDocuments(m_environment.documentObserver);
    m_history->startTimer();
    // The quit record's file is derived from the library path, so each library has its own record.
    m_quitRecord = new QuitRecord(m_store.get(), QuitRecord::location(m_store->libraryPath()), m_store.get());
}

void CorvaneApp::claimBreakShortcut()
{
    // claimed is false when there is no hot key, without calling claim. The QPointer keeps a key
    // press that arrives after the panel is destroyed from calling into it.
    const bool claimed =
        m_environment.hotKey && m_environment.hotKey->claim([panel = QPointer<QuickPanel>(m_quickPanel)] {
            if (panel)
                panel->interruptOrReturn();
        });
    m_store->setShortcutAvailable(claimed);
}

void CorvaneApp::buildSurfaces()
{
    m_commands = new CorvaneCommands(this, m_store.get());
}

void CorvaneApp::buildCompanion()
{
    // m_terminating stops the deferred call from building a companion during or after the ending.
    if (m_companion || m_terminating)
        return;
    m_companion = new TrayCompanion(m_store.get(), m_session, this);
    m_companion->setQuickPanel(m_quickPanel);
    connect(m_companion, &TrayCompanion::quitRequested, this, &CorvaneApp::requestQuit);
    connect(m_companion, &TrayCompanion::windowRequested, this, &CorvaneApp::showMainWindow);
    connect(m_companion, &TrayCompanion::settingsRequested, this, &CorvaneApp::openSettings);
    // The commands offer the companion themselves only when it has no tray to appear in.
    m_commands->setCompanionOffered(!m_companion->trayAvailable());
    refreshAvailability();
}

TrayCompanion *CorvaneApp::companion()
{
    buildCompanion();
    return m_companion;
}

void CorvaneApp::connectStore()
{
    connect(m_store.get(), &AppStore::jobEnded, this, &CorvaneApp::jobEnded);
    connect(m_store.get(), &AppStore::libraryUnavailableChanged, this, &CorvaneApp::refreshAvailability);
    // An approval to end with the session covers only what existed when it was given.
    for (auto changed : {&AppStore::projectsChanged, &AppStore::selectedProjectIDChanged, &AppStore::settingsChanged})
        connect(m_store.get(), changed, this, [this] { m_sessionEndApproved = false; });
}

void CorvaneApp::jobEnded(QUuid projectID, const QString &message)
{
    // Someone looking at the window sees the job's badge change; anyone else is told.
    for (WorkspaceWindow *window : windows()) {
        // A single visible window that is not minimized is enough to skip the notification.
        if (window->isVisible() && !window->isMinimized())
            return;
    }
    const Project *project = m_store->project(projectID);
    const QString name = project ? project->name : QString();
    if (m_environment.notify)
        m_environment.notify(name.isEmpty() ? BundleInfo::productName() : name, message);
}

void CorvaneApp::takeOverQuitting()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // A plain QCoreApplication has no windows and no session manager, so there is nothing to take
    // over.
    if (!application)
        return;
    // The shell decides when the application ends, not the count of open windows.
    application->setQuitOnLastWindowClosed(false);
    // DirectConnection: the session manager expects an answer during the signal, and the
    // QSessionManager reference is valid only then.
    connect(application, &QGuiApplication::commitDataRequest, this, &CorvaneApp::commitData, Qt::DirectConnection);
    application->installEventFilter(this);
}

// The signal handlers are restored first, so a signal during teardown does not reach a
// half-destroyed object. m_terminating is set before the windows are deleted so mayClose lets each
// one go without asking, and so buildCompanion does not build a companion again.
CorvaneApp::~CorvaneApp()
{
    restoreSignalHandlers();
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // Windows go first, then the store they show, then what the store talks to.
    m_terminating = true;
    for (const QPointer<WorkspaceWindow> &window : std::as_const(m_windows))
        delete window.data();
    delete m_settingsWindow.data();
    delete m_companion;
    m_companion = nullptr;
    delete m_commands;
    m_commands = nullptr;
    // The key goes back before the connection it was grabbed on closes.
    if (m_environment.hotKey)
        m_environment.hotKey->release();
    m_panelWindows.reset();
    m_store.reset();
    m_updater.reset();
}

SettingsWindow *CorvaneApp::settingsWindow() const
{
    return m_settingsWindow.data();
}

// Destroyed windows (null QPointers) and closed ones are skipped.
QList<WorkspaceWindow *> CorvaneApp::windows() const
{
    QList<WorkspaceWindow *> open;
    for (const QPointer<WorkspaceWindow> &window : m_windows) {
        if (window && !window->isClosed())
            open.append(window.data());
    }
    return open;
}

WorkspaceWindow *CorvaneApp::openMainWindow()
{
    // Removes the null entries left by destroyed windows, so the list does not keep growing.
    m_windows.removeAll(nullptr);
    // A window made in advance and given in the Environment is used once and then cleared; after
    // that, each call makes a new window.
    WorkspaceWindow *window = m_environment.window.data();
    m_environment.window = nullptr;
    if (window)
        window->attach(this, m_store.get());
    else
        window = new WorkspaceWindow(this, m_store.get());
    m_windows.append(window);
    window->show();
    return window;
}

WorkspaceWindow *CorvaneApp::showMainWindow()
{
    const QList<WorkspaceWindow *> open = windows();
    if (open.isEmpty())
        return openMainWindow();
    WorkspaceWindow *window = open.back();
    // Clears only the minimized bit, so a maximized or full-screen window comes back as it was.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void CorvaneApp::windowShown()
{
    // Until a window has been shown, the quit guard has no store to consult.
    if (!m_quitGuard.store)
        m_quitGuard.store = m_store.get();
}

void CorvaneApp::openSettings()
{
    // Made on first use. refreshAvailability disables it right away if the library cannot be used.
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsWindow(m_store.get(), m_updater.get());
        refreshAvailability();
    }
    if (!m_settingsWindow->isVisible())
        PromptWindows::centreOver(m_settingsWindow, PromptWindows::frontMainWindow());
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void CorvaneApp::showCompanionPanel()
{
    buildCompanion();
    m_companion->showPanel();
}

void CorvaneApp::refreshAvailability()
{
    // Settings and the tray panel are disabled while the library is unavailable. The main windows
    // are not touched here.
    const bool available = !m_store->libraryUnavailable();
    if (m_settingsWindow)
        m_settingsWindow->setEnabled(available);
    if (QWidget *panel = m_companion ? m_companion->panel() : nullptr)
        panel->setEnabled(available);
}

// Checked in order: during the ending every window may close; with another visible window, closing
// this one ends nothing. For example, with two windows open, the first one closed just closes,
// without a question. Only the last visible window runs through the tray check and the quit guard.
bool CorvaneApp::mayClose(WorkspaceWindow *window)
{
    if (m_terminating)
        return true;
    for (WorkspaceWindow *other : windows()) {
        if (other != window && other->isVisible())
            return true;
    }
    // The tray holds the application: the jobs go on and the tray's menu brings a window back.
    if (keepsRunningInTray()) {
        tellKeptInTray();
        return true;
    }
    // The last main window: closing it ends the application, so ask first and stay open on "no".
    if (!m_sessionEndsUnasked && !m_quitGuard.mayQuit())
        return false;
    terminate(0);
    return true;
}

bool CorvaneApp::keepsRunningInTray()
{
    // A given trayShown function replaces the check. Otherwise the companion is built if needed,
    // and the tray counts only when its icon is visible and the system has a tray.
    if (m_environment.trayShown)
        return m_environment.trayShown();
    buildCompanion();
    return m_companion && m_companion->trayIcon() && m_companion->trayIcon()->isVisible() &&
           QSystemTrayIcon::isSystemTrayAvailable();
}

QString CorvaneApp::shellSettingsPath() const
{
    return QFileInfo(m_store->libraryPath()).absolutePath() + QStringLiteral("/shell.conf");
}

// The notice is shown once per shell.conf, which sits next to the library. The flag is saved
// before the message is shown, so the notice never repeats even if the message does not appear.
// The tray balloon stays for 15000 ms.
void CorvaneApp::tellKeptInTray()
{
    QSettings settings(shellSettingsPath(), QSettings::IniFormat);
    const QString shown = QStringLiteral("tray/keptRunningNoticeShown");
    if (settings.value(shown).toBool())
        return;
    settings.setValue(shown, true);
    settings.sync();

    const QString product = BundleInfo::productName();
    const QString title = QStringLiteral("%1 is still running").arg(product);
    const QString text = QStringLiteral("%1 keeps running in the system tray. To quit, choose Quit %1 from its tray "
                                        "icon’s menu, or press %2 in its window.")
                             .arg(product, QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText));
    if (m_environment.trayMessage)
        m_environment.trayMessage(title, text);
    else if (m_companion && m_companion->trayIcon())
        m_companion->trayIcon()->showMessage(title, text, AppIcon::icon(), 15000);
}

void CorvaneApp::requestQuit()
{
    if (m_terminating)
        return;
    // An approval from the ending session, or a session ending unasked, lets this quit skip the
    // question. If the guard refuses, nothing happens.
    if (m_sessionEndApproved || m_sessionEndsUnasked || m_quitGuard.mayQuit())
        terminate(0);
}

void CorvaneApp::terminateOnSignal()
{
    if (m_terminating)
        return;
    // The exit status is 1 when the library could not be saved, and 0 otherwise.
    terminate(saveWithoutAsking() ? 0 : 1);
}

bool CorvaneApp::sessionEnding(bool interactionAllowed)
{
    if (m_terminating || m_sessionEndApproved)
        return true;
    if (!interactionAllowed) {
        // The session ends whatever we answer; keep what can be kept, and ask nothing on the way out.
        m_sessionEndsUnasked = true;
        saveWithoutAsking();
        return true;
    }
    // With interaction allowed, the guard's answer is kept, so the later QEvent::Quit and
    // requestQuit do not ask a second time.
    m_sessionEndApproved = m_quitGuard.mayQuit();
    return m_sessionEndApproved;
}

void CorvaneApp::commitData(QSessionManager &manager)
{
    const bool interaction = manager.allowsInteraction();
    const bool mayEnd = sessionEnding(interaction);
    // release() is called only when interaction was allowed, which hands interaction back to the
    // session manager once the question is answered.
    if (interaction)
        manager.release();
    if (!mayEnd)
        manager.cancel();
}

bool CorvaneApp::eventFilter(QObject *watched, QEvent *event)
{
    // Anything that asks the application to quit (the platform, a companion, QCoreApplication::quit)
    // arrives as this event; refusing it keeps the application running.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !m_terminating) {
        // Once the quit is allowed, m_terminating is set so later Quit events pass straight
        // through.
        if (!m_sessionEndApproved && !m_sessionEndsUnasked && !m_quitGuard.mayQuit()) {
            event->ignore();
            return true;
        }
        m_terminating = true;
        // The store stops what still runs once the loop has ended.
        recordStoppedJobs();
    }
    return QObject::eventFilter(watched, event);
}

void CorvaneApp::recordStoppedJobs()
{
    if (m_quitRecord)
        m_quitRecord->recordRunningJobs();
}

// With no store, the application exits at once. Otherwise the exit waits for the jobs to stop, and
// the single-shot connection makes sure it happens only once. The connection is made before stop()
// so that a stopped signal sent during stop() itself is not missed.
void CorvaneApp::terminate(int status)
{
    m_terminating = true;
    recordStoppedJobs();
    // Jobs get a grace period to end on their own, with the window still answering; the store's
    // aboutToQuit shutdown only finds what is left when the loop ends some other way.
    if (!m_store) {
        m_environment.exit(status);
        return;
    }
    connect(
        &m_store->jobs(), &ManagedJobs::stopped, this, [this, status] { m_environment.exit(status); },
        Qt::SingleShotConnection);
    m_store->jobs().stop();
}

bool CorvaneApp::saveWithoutAsking()
{
    // With no store there is nothing to lose. On failure, the library's message (an empty line if
    // there is none) goes to stderr, because no window may ask anything at this point.
    if (!m_store || m_store->flushBeforeExit())
        return true;
    const QString reason = m_store->libraryMessage().value_or(QString());
    std::fprintf(stderr, "%s\n", reason.toLocal8Bit().constData());
    std::fflush(stderr);
    return false;
}

void CorvaneApp::watchTerminationSignals()
{
    // The pipe is static and created only once per process, so a later CorvaneApp reuses it.
    // O_CLOEXEC keeps it out of child processes. O_NONBLOCK means the handler's write never blocks
    // and the drain loop stops once the pipe is empty.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("corvane: signal pipe");
        return;
    }
    m_signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        unsigned char bytes[16];
        // Reads until the pipe is empty, so a burst of signals gives one call; terminateOnSignal
        // ignores any later ones.
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        terminateOnSignal();
    });

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal restart instead of failing with
    // EINTR. The previous handlers are saved for restoreSignalHandlers.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &m_previousTerm);
    ::sigaction(SIGINT, &action, &m_previousInt);
}

void CorvaneApp::restoreSignalHandlers()
{
    // Nothing was installed if the pipe could not be created. The pipe itself stays open for
    // reuse.
    if (!m_signalNotifier)
        return;
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGINT, &m_previousInt, nullptr);
    delete m_signalNotifier;
    m_signalNotifier = nullptr;
}
