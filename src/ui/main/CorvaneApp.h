#pragma once
// The application shell. Starts the update service, then the store with the library and the
// window driver, then builds the surfaces: main windows with their menus, the settings window and
// the tray companion. With a system tray, closing the last main window leaves the application
// running there. Every way the application can end (the last window closing without a tray, the
// menu, the companion's quit, the session ending, SIGTERM and SIGINT) goes through one decision,
// the QuitGuard (running jobs, then the store's canQuit()), or, where nobody can be asked, through
// a save that leaves the library untouched when it fails. The jobs a quit stops are recorded for
// the next run to mention.
#include "history/DocumentHistory.h"
#include "learning/ShelfLearning.h"
#include "ports/GlobalHotKey.h"
#include "store/AppStore.h"
#include "ui/main/LazySpotReaders.h"
#include "ui/main/QuitGuard.h"
#include "updates/UpdateService.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <signal.h>

class CorvaneCommands;
class TrayCompanion;
class QuickPanel;
class QuickPanelWindows;
class QuitRecord;
class QWidget;
class QSessionManager;
class QSocketNotifier;
class SessionController;
class SessionWindowDriving;
class SettingsWindow;
class WorkspaceWindow;

class CorvaneApp : public QObject {
    Q_OBJECT
public:
    // What the shell wires together. main() passes the Linux desktop's; tests pass fakes.
    struct Environment {
        QString libraryPath;                          // the library file
        AppStore::Services services;                  // the update service is the shell's own
        SessionWindowDriving *windowDriver = nullptr; // none: items open unmanaged
        // Reads the front windows for shelf scans; none: scans find nothing.
        ShelfLearning::ContextReader openContext;
        // Reads every open folder and the front pages for a capture; none: openContext.
        ShelfLearning::ContextReader captureContext;
        // Claims Ctrl+Alt+B for the break-or-return action; none: the key is unavailable.
        std::shared_ptr<GlobalHotKey> hotKey;
        // Tells the user something while no window shows it (summary, body); none: nothing is shown.
        std::function<void(const QString &summary, const QString &body)> notify;
        // Whether a system tray shows the companion's icon, so that closing the last main window
        // leaves the application running there; none: the companion's own icon answers.
        std::function<bool()> trayShown;
        // A short message from the tray (title, text); none: a balloon from the companion's icon.
        std::function<void(const QString &title, const QString &text)> trayMessage;
        // Brings a quick panel to the front with the keyboard focus; none: Qt's activation.
        std::function<void(QWidget *window)> activatePanel;
        UpdateService::Configuration updateConfiguration;
        std::unique_ptr<UpdateFramework> updateFramework;
        UpdateService::AlertPresenter updateAlert;
        // Ends the event loop with an exit status; QCoreApplication::exit when not given.
        std::function<void(int status)> exit;
        // What other programs have open, for the document history; none: nothing is observed.
        std::shared_ptr<OpenDocumentObserver> documentObserver;
        // Makes the reader windows' host at first use; none: the reader module.
        LazySpotReaders::Factory readers;
        // The library already read (see AppStore::preload); none: the store reads libraryPath.
        std::optional<AppStore::Preloaded> library;
        // A window already on screen (empty) to show the shelves in; none: one is opened.
        QPointer<WorkspaceWindow> window;
        // Owns the objects behind services; released after the store.
        std::shared_ptr<void> resources;
    };

    // The library at its default place, the desktop's clipboard, opener and dialogs, the host
    // programs found on this system behind the window driver, and no update framework.
    static Environment linuxEnvironment();

    explicit CorvaneApp(Environment environment, QObject *parent = nullptr);
    ~CorvaneApp() override;

    AppStore *store() const { return m_store.get(); }
    SessionController *session() const { return m_session; }
    ShelfLearning *learning() const { return m_learning; }
    DocumentHistory *history() const { return m_history; }
    QuickPanel *quickPanel() const { return m_quickPanel; }
    // Reads what is open on the desktop for a capture; empty where nothing can be read.
    ShelfLearning::ContextReader contextReader() const
    {
        return m_environment.captureContext ? m_environment.captureContext : m_environment.openContext;
    }
    QuickPanelWindows *quickPanelWindows() const { return m_panelWindows.get(); }
    UpdateService *updater() const { return m_updater.get(); }
    QuitGuard &quitGuard() { return m_quitGuard; }
    // The jobs stopped by the last quit, shown on their projects' feedback lines.
    QuitRecord *quitRecord() const { return m_quitRecord; }
    CorvaneCommands *commands() const { return m_commands; }
    // Built just after the first window is on screen, or now when asked for earlier.
    TrayCompanion *companion();
    // Null until first opened.
    SettingsWindow *settingsWindow() const;
    // The open main windows, oldest first; one closed a moment ago is not among them.
    QList<WorkspaceWindow *> windows() const;

    WorkspaceWindow *openMainWindow();
    // Brings the newest main window to the front, or opens one when none is open (all were closed
    // into the tray).
    WorkspaceWindow *showMainWindow();
    void openSettings();
    void showCompanionPanel();

    // The quit command of the menu and the companion: ends the application when the quit guard agrees.
    void requestQuit();
    // SIGTERM or SIGINT: nobody can be asked, so the changes are saved and the application ends,
    // with status 1 when the save failed (the library on disk is then left as it was).
    void terminateOnSignal();
    // The desktop session is ending. With interaction the user is asked as for quitting; without,
    // the changes are saved quietly. Answers whether the session may go on ending.
    bool sessionEnding(bool interactionAllowed);
    bool isTerminating() const { return m_terminating; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class WorkspaceWindow;

    void startUpdater();
    void openStore();
    // Claims Ctrl+Alt+B and tells the store whether the key is there.
    void claimBreakShortcut();
    // The menu commands every main window shares.
    void buildSurfaces();
    // The tray companion; it waits on the tray and the session bus, so it comes after the window.
    void buildCompanion();
    void connectStore();
    // Every request to end the application (the last window, the session, QCoreApplication::quit)
    // comes to the shell.
    void takeOverQuitting();

    // Whether window may close; closing the last main window ends the application unless the
    // tray keeps it.
    bool mayClose(WorkspaceWindow *window);
    bool keepsRunningInTray();
    // The first time the last window closes into the tray, says where the application went and how
    // to quit it; never again after that, in this run or a later one.
    void tellKeptInTray();
    // Small facts about the shell itself, beside the library.
    QString shellSettingsPath() const;
    // Notes the jobs the ending is about to stop, for the next run.
    void recordStoppedJobs();
    void windowShown();
    void terminate(int status);
    // Saves now; false (with the reason on stderr) when the changes could not be written.
    bool saveWithoutAsking();
    void refreshAvailability();
    void jobEnded(QUuid projectID, const QString &message);
    void commitData(QSessionManager &manager);
    void watchTerminationSignals();
    void restoreSignalHandlers();

    Environment m_environment;
    QuitGuard m_quitGuard;
    std::unique_ptr<UpdateService> m_updater;
    std::unique_ptr<AppStore> m_store;
    SessionController *m_session = nullptr; // a child of the store
    ShelfLearning *m_learning = nullptr;    // a child of the store
    DocumentHistory *m_history = nullptr;   // a child of the store
    std::unique_ptr<QuickPanelWindows> m_panelWindows;
    QuickPanel *m_quickPanel = nullptr; // a child of the store
    CorvaneCommands *m_commands = nullptr;
    TrayCompanion *m_companion = nullptr;
    QPointer<SettingsWindow> m_settingsWindow;
    QList<QPointer<WorkspaceWindow>> m_windows;

    QuitRecord *m_quitRecord = nullptr; // a child of the store

    bool m_terminating = false;
    // The user agreed to end with the session; holds until anything changes.
    bool m_sessionEndApproved = false;
    // The session ends without anyone to ask; whatever follows ends the application unasked.
    bool m_sessionEndsUnasked = false;

    QSocketNotifier *m_signalNotifier = nullptr;
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
};
