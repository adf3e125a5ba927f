#pragma once
// The one central object of the application: the projects, the selection, the settings and the
// transient interface state. Loads them from the library at start, saves every change shortly
// afterwards and offers the operations the screens, menus and the quick panel call.
// Main thread only.
//
// Records are values: a project is copied out, changed and written back (setProjects or
// updateProject), and every change of projects, selection or settings schedules a save.
// Operations of other subsystems are defined in their own folders; declarations below are grouped
// by the subsystem that owns them.
#include "library/LibraryFile.h"
#include "model/ProjectRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class HostAdapter;
class ManagedJobs;
class OpenFoldersSource;
class OpenTabsSource;
class Pasteboard;
class QuickPanelPresenter;
class UpdateService;
class SessionWindowDriving;
class SpotReaderHost;
class SpotReaders;
class UserPrompts;
class Workspace;
struct RestoreAction;
struct RestorePlan;

// A short status message at the bottom of the main window.
struct ToastMessage {
    QString text;
    QString symbol; // an icon name

    friend bool operator==(const ToastMessage &, const ToastMessage &) = default;
};

class AppStore : public QObject {
    Q_OBJECT

public:
    // What the store talks to outside itself. Any pointer may be null (tests, early start);
    // the store then behaves as if that service had nothing to offer.
    struct Services {
        Pasteboard *pasteboard = nullptr;
        Workspace *workspace = nullptr;
        UserPrompts *prompts = nullptr;
        OpenTabsSource *tabs = nullptr;
        OpenFoldersSource *folders = nullptr;
        SessionWindowDriving *windowDriver = nullptr;
        UpdateService *updater = nullptr;
    };

    // The document visit being extended by the observation passes.
    struct RecentDocumentSession {
        QUuid project;
        Timestamp date = 0;
        QUuid visit;
        std::vector<DocumentReference> documents;
    };

    // libraryPath: the library file; none means the default location in the user's data folder.
    AppStore(std::optional<QString> libraryPath, Services services, QObject *parent = nullptr);
    ~AppStore() override;

    // ---------------------------------------------------------------- core state (observable)

    const std::vector<Project> &projects() const { return m_projects; }
    void setProjects(std::vector<Project> projects);
    std::optional<QUuid> selectedProjectID() const { return m_selectedProjectID; }
    void setSelectedProjectID(std::optional<QUuid> id);
    ProjectSection selectedSection() const { return m_selectedSection; }
    void setSelectedSection(ProjectSection section);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    const AppSettings &settings() const { return m_settings; }
    void setSettings(const AppSettings &settings);
    bool isRestoring() const { return m_isRestoring; }
    void setIsRestoring(bool restoring);
    double restoreProgress() const { return m_restoreProgress; }
    void setRestoreProgress(double progress);
    std::optional<ToastMessage> toast() const { return m_toast; }
    void setToast(std::optional<ToastMessage> toast);
    std::optional<QString> libraryMessage() const { return m_libraryMessage; }
    void setLibraryMessage(std::optional<QString> message);
    bool libraryUnavailable() const { return m_libraryUnavailable; }
    void setLibraryUnavailable(bool unavailable);
    std::optional<QUuid> scanningProject() const { return m_scanningProject; }
    void setScanningProject(std::optional<QUuid> project);
    const std::map<QUuid, QString> &scanFeedback() const { return m_scanFeedback; }
    void setScanFeedback(std::map<QUuid, QString> feedback);
    const std::map<QUuid, QString> &sessionFeedback() const { return m_sessionFeedback; }
    void setSessionFeedback(std::map<QUuid, QString> feedback);
    bool shortcutAvailable() const { return m_shortcutAvailable; }
    void setShortcutAvailable(bool available);

    // ---------------------------------------------------------------- core state (not observable)

    // Raised by every operation that makes running background results stale.
    int scanGeneration() const { return m_scanGeneration; }
    void setScanGeneration(int generation) { m_scanGeneration = generation; }
    ManagedJobs &jobs() { return *m_jobs; }
    const Services &services() const { return m_services; }
    SessionWindowDriving *windowDriver() const { return m_services.windowDriver; }
    UpdateService *updater() const { return m_services.updater; }
    QString libraryPath() const { return m_persistence.path(); }

    // ---------------------------------------------------------------- core derived values

    // The first project in list order whose continuity is marked active.
    std::optional<QUuid> activeID() const;
    std::optional<Project> selectedProject() const;
    // Sidebar order (favourites first, then most recently opened; stable), filtered by searchText.
    std::vector<Project> filteredProjects() const;

    // The running build: short version ("0.1.0" when absent) and build number (9 when absent or
    // not a decimal integer).
    static QString currentVersion();
    static int currentBuild();
    static int buildNumber(const QString &text);

    // ---------------------------------------------------------------- core operations

    // (Re)loads everything from the library file.
    void loadLibrary();
    // Writes now; true on success.
    bool flush();
    // Whether the application may quit now; asks the user only when saving fails.
    bool canQuit();
    void select(const QUuid &id);
    // Reveals the folder holding the library in the file manager.
    void showLibraryLocation();
    // Copies the project with that id out, applies change and writes it back; false when no project
    // has the id. The way screens edit a project's items.
    bool updateProject(const QUuid &id, const std::function<void(Project &)> &change);

    // ---------------------------------------------------------------- project operations

    void addProject();
    void deleteSelectedProject();
    void duplicateSelectedProject();
    void toggleFavorite();
    // Into forProject, else into the selected project. Silent: no toast (used when switching).
    void captureClipboard(std::optional<QUuid> forProject, bool silently);
    void copyToClipboard(const QString &text);
    void captureOpenBrowserTabs();
    void captureOpenFinderFolders();
    void createSnapshot();
    // Writes a recovery copy of the current state where the user chooses.
    void exportLibrary();

    // ---------------------------------------------------------------- starter projects

    // Built once per run; the same values (and ids) every time.
    static const std::vector<Project> &sampleProjects();
    // Marks links that came from a starter project as not opening on resume.
    static Project migrateStarterTabs(Project project);

    // ---------------------------------------------------------------- sessions

    // The single way session code changes a project's continuity; creates a fresh record when the
    // project has none. Nothing happens when no project has the id.
    void editSession(QUuid projectID, std::function<void(Continuity &)> change);

    // Resume and pause (session/SessionController.cpp). One transition (resume, single open,
    // pause or break) runs at a time; each ends with progress 1, isRestoring false and a save.

    // What a resume of the project would do now, with the current settings and jobs.
    RestorePlan restorePlan(const Project &project) const;
    // The first project in list order with a pending return marker.
    std::optional<Project> interruptedProject() const;

    void restoreSelectedProject(bool showReturnPanel);
    // Opens one item of the selected project and makes that project active.
    void openResource(RestoreAction action, bool editSpot);
    // True Pause of the selected project, when it is the active one.
    void pauseSelectedProject();
    // A pause that leaves a return marker. completion runs exactly once, with true only when the
    // pause succeeded and the library was saved.
    void takeBreak(QUuid projectID, QString note, std::optional<QUuid> target, std::function<void(bool)> completion);
    // Selects the interrupted project and resumes it.
    void returnFromBreak(bool showPanel);

    // Starts a transition; false (changing nothing) while one runs or the library is unavailable.
    bool beginTransition();
    // Pauses another active project first, marks this one active and, when asked, continues its
    // suspended jobs. False when the project must not be resumed; the reason is in its feedback.
    QCoro::Task<bool> prepare(QUuid projectID, bool resumeJobs);
    // Shows one item again: a reader window, a saved window restored or reused, a job continued or
    // started, or a newly opened window. True when it is shown in a way a pause can put away,
    // false when it was opened externally. Throws a UserFacingError when it cannot be shown.
    QCoro::Task<bool> bringBack(RestoreAction action, QUuid projectID, bool explicitOpen, bool editSpot);
    // Puts the project away: checkpoint saved, windows parked, jobs suspended, readers parked,
    // marked inactive. False at the first failing step (the reason is in its feedback).
    QCoro::Task<bool> park(QUuid projectID);
    // The first saved window for the same item gets parked set.
    void setWindowParked(bool parked, const ManagedWindow &window, QUuid projectID);
    // Drops every saved window for the same item.
    void forgetWindow(const ManagedWindow &window, QUuid projectID);
    // The whole message as the project's feedback, its beginning as a toast.
    void report(const QString &message, QUuid projectID, bool success);

    // Subsystems the resume and pause call into that are connected after the store is made.
    // Any of them may stay empty: no reader windows, no visit records, no observation, no scans.
    struct SessionHooks {
        SpotReaderHost *spotReaders = nullptr;
        QuickPanelPresenter *quickPanel = nullptr;
        // A saved document was opened through the shelf.
        std::function<void(const DocumentItem &document, QUuid projectID, Timestamp now)> recordShelfOpen;
        // One pass over the documents open in other programs, run before the active project pauses.
        std::function<QCoro::Task<>()> observeDocuments;
        // A shelf scan of the project; started after a resume when learning is on.
        std::function<void(QUuid projectID)> scanShelf;
    };
    const SessionHooks &sessionHooks() const { return m_sessionHooks; }
    void setSessionHooks(SessionHooks hooks) { m_sessionHooks = std::move(hooks); }

    // ---------------------------------------------------------------- capture

    // The hosts whose open windows can be read; set by the application shell.
    void setCaptureHosts(std::map<WindowHost, HostAdapter *> hosts) { m_captureHosts = std::move(hosts); }
    // The front-window operation for a host (kept as its script text for the record).
    static QString scanBody(WindowHost host);
    // Candidates from the front window of each running host, and the error texts of hosts that failed.
    QCoro::Task<std::pair<std::vector<Suggestion>, QStringList>> openContext();

signals:
    void projectsChanged();
    void selectedProjectIDChanged();
    void selectedSectionChanged();
    void searchTextChanged();
    void settingsChanged();
    void isRestoringChanged();
    void restoreProgressChanged();
    void toastChanged();
    void libraryMessageChanged();
    void libraryUnavailableChanged();
    void scanningProjectChanged();
    void scanFeedbackChanged();
    void sessionFeedbackChanged();
    void shortcutAvailableChanged();

private:
    void scheduleSave();
    PersistedState persistedState() const;
    void showToast(const QString &text, const QString &symbol);

    // Periodic work. A tick checks whether there is anything to do; the work itself is started
    // through the hooks below, which the scanning and document-history code fill in.
    void learningScanTick();
    void documentObservationTick();
    void startScheduledShelfScan(const QUuid &projectID);
    void startDocumentObservation();
    // Reader windows belong to the spot-reader registry; deleting a project closes its windows.
    void closeSpotReaders(const QUuid &projectID);

    Services m_services;

    std::vector<Project> m_projects;
    std::optional<QUuid> m_selectedProjectID;
    ProjectSection m_selectedSection = ProjectSection::overview;
    QString m_searchText;
    AppSettings m_settings;
    bool m_isRestoring = false;
    double m_restoreProgress = 0;
    std::optional<ToastMessage> m_toast;
    std::optional<QString> m_libraryMessage;
    bool m_libraryUnavailable = false;
    bool m_hasUnsavedChanges = false;
    std::optional<QUuid> m_scanningProject;
    std::map<QUuid, QString> m_scanFeedback;
    std::map<QUuid, QString> m_sessionFeedback;
    bool m_shortcutAvailable = true;
    int m_scanGeneration = 0;

    std::optional<RecentDocumentSession> m_recentDocumentSession;
    bool m_observingDocuments = false;

    // Resume and pause internals (session/SessionController.cpp).
    QCoro::Task<> runResume(Project project, bool showReturnPanel);
    QCoro::Task<> runOpenResource(RestoreAction action, QUuid projectID, bool editSpot);
    QCoro::Task<> runPause(QUuid projectID);
    QCoro::Task<> runBreak(Project project, QString note, std::optional<QUuid> target,
                           std::function<void(bool)> completion);
    // Progress 1, isRestoring false, then a save; answers whether the save worked.
    bool endTransition();
    void setFeedbackFor(QUuid projectID, const QString &message);
    void recordDocumentOpen(const DocumentItem &document, QUuid projectID);
    SessionHooks m_sessionHooks;
    std::map<WindowHost, HostAdapter *> m_captureHosts;

    ManagedJobs *m_jobs = nullptr; // a child of the store
    LibraryFile m_persistence;
    QTimer m_saveTimer;
    QTimer m_scanTimer;
    QTimer m_observationTimer;
};
