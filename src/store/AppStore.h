#pragma once
// The one central object of the application: the projects, the selection, the settings and the
// transient interface state. Loads them from the library at start, saves every change shortly
// afterwards and offers the operations the screens, menus and the quick panel call.
// Main thread only.
//
// Records are values: a project is copied out, changed and written back (setProjects or
// updateProject), and every change of projects, selection or settings schedules a save.
// Resuming and pausing belong to SessionController, which works on the store from outside;
// taking things into a shelf, snapshots and the recovery copy to ShelfActions (actions()).
#include "library/LibraryFile.h"
#include "library/LibrarySaver.h"
#include "model/ProjectRecords.h"
#include "store/ShelfActions.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct CaptureDraft;
class ManagedJobs;
class OpenFoldersSource;
class OpenTabsSource;
class Pasteboard;
class UpdateService;
class UserPrompts;
class Workspace;

// A short status message at the bottom of the main window.
struct ToastMessage {
    QString text;
    QString symbol; // an icon name

    friend bool operator==(const ToastMessage &, const ToastMessage &) = default;
};

class AppStore : public QObject {
    Q_OBJECT

public:
    // What an edit of one project touched, so a view redraws only when what it shows changed.
    enum class Part : unsigned {
        identity = 1u << 0, // name, subtitle, symbol, accent, favourite, last opened
        folders = 1u << 1,
        links = 1u << 2,
        commands = 1u << 3,
        clips = 1u << 4,
        documents = 1u << 5,
        snapshots = 1u << 6,
        focusNote = 1u << 7,
        continuity = 1u << 8,
        documentHistory = 1u << 9,
    };
    Q_DECLARE_FLAGS(Parts, Part)
    // The parts in which a and b differ.
    static Parts differences(const Project &a, const Project &b);

    // What the store talks to outside itself. Any pointer may be null (tests, early start);
    // the store then behaves as if that service had nothing to offer.
    struct Services {
        Pasteboard *pasteboard = nullptr;
        Workspace *workspace = nullptr;
        UserPrompts *prompts = nullptr;
        OpenTabsSource *tabs = nullptr;
        OpenFoldersSource *folders = nullptr;
        UpdateService *updater = nullptr;
    };

    // A library read before its store exists, on any thread: a heavy one is read while the
    // window already shows. The file holds the library's lock from then on.
    struct Preloaded {
        std::unique_ptr<LibraryFile> file;
        std::optional<LibraryFile::LoadResult> result; // none: it could not be read
        QString failure;                               // then, the message saying why
        std::optional<QString> logRoot;                // job logs, beside a library given by path
    };
    static Preloaded preload(std::optional<QString> libraryPath);

    // libraryPath: the library file; none means the default location in the user's data folder.
    AppStore(std::optional<QString> libraryPath, Services services, QObject *parent = nullptr);
    AppStore(Preloaded library, Services services, QObject *parent = nullptr);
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
    UpdateService *updater() const { return m_services.updater; }
    QString libraryPath() const { return m_persistence->path(); }
    QString libraryBackupPath() const { return m_persistence->backupPath(); }
    // After a load that came from the backup: why the library itself was not read (may be
    // empty); none when the library was read as it is.
    std::optional<QString> libraryRecovery() const { return m_libraryRecovery; }

    // ---------------------------------------------------------------- core derived values

    // The first project in list order whose continuity is marked active.
    std::optional<QUuid> activeID() const;
    // The project with that id, or null. Like every pointer into projects(), good until the
    // projects next change: copy what must outlive that.
    const Project *project(const QUuid &id) const;
    const Project *selectedProject() const;
    // Sidebar order (favourites first, then most recently opened; stable), filtered by searchText.
    std::vector<Project> filteredProjects() const;
    // The same, without copying: pointers into projects(), good until the projects next change.
    std::vector<const Project *> filteredProjectPointers() const;

    // The running build: short version ("0.1.0" when absent) and build number (9 when absent or
    // not a decimal integer).
    static QString currentVersion();
    static int currentBuild();
    static int buildNumber(const QString &text);

    // ---------------------------------------------------------------- core operations

    // (Re)loads everything from the library file.
    void loadLibrary();
    // Writes now, on this thread, after any save in the background has finished; true on success.
    bool flush();
    // Hands the current state to the background writer and returns at once; what the delayed
    // save does. A failure reaches libraryMessage once the writer is done.
    void saveInBackground();
    // The last save as the process ends, without asking; true on success. On failure the
    // library message says the changes were not saved and why.
    bool flushBeforeExit();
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
    // A project with that name and subtitle at the top of the list, selected; its id, or none
    // (nothing changes) while the library is unavailable or a resume runs.
    std::optional<QUuid> addProject(const QString &name, const QString &subtitle);
    void deleteSelectedProject();
    // Removes the project with that id, without asking; false (nothing changes) when there is
    // none or a resume runs. The selection moves to the first project only when it was this one.
    bool deleteProject(const QUuid &id);
    void duplicateSelectedProject();
    void toggleFavorite();
    // Adds the shelf a capture draft makes at the top of the list and selects it; false (and
    // nothing changes) during a resume or when the draft makes no shelf.
    bool saveCapture(const CaptureDraft &draft);

    // Taking the clipboard, open tabs and open folders in, snapshots and the recovery copy.
    ShelfActions &actions() { return m_actions; }

    // ---------------------------------------------------------------- sessions

    // The single way session code changes a project's continuity; creates a fresh record when the
    // project has none. Nothing happens when no project has the id.
    void editSession(QUuid projectID, std::function<void(Continuity &)> change);

signals:
    // Any change of the projects: the whole list or one project in it. The save and anything that
    // must see every change listen here; views that show parts of a project listen to the two
    // finer signals below, one of which always comes first.
    void projectsChanged();
    // One project edited in place by updateProject; parts says what differs (none: nothing did).
    void projectChanged(QUuid id, AppStore::Parts parts);
    // The list as a whole was set: projects may have come, gone, moved or changed anywhere.
    void projectsReplaced();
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
    // A managed job's shell ended; message says how ("Build exited with status 0").
    void jobEnded(QUuid project, QString message);

private:
    void scheduleSave();
    PersistedState persistedState() const;
    // The state as shared projects: only projects changed since the last snapshot are copied.
    LibrarySnapshot takeSnapshot();
    // Takes in what the background writer finished, in order.
    void applySaveResults();
    void reportSaveFailure(const QString &reason);
    void reportSaved(const std::optional<QString> &keptOutsideVersion);
    void clearSaveFailureNotice();
    void showToast(const QString &text, const QString &symbol);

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
    std::optional<QString> m_libraryRecovery;
    bool m_hasUnsavedChanges = false;
    QString m_lastSaveFailure;      // why the last save failed
    QString m_outsideVersionNotice; // the notice naming another program's version set aside
    // The state the library file holds as far as this store knows: loaded or last saved.
    std::optional<LibrarySnapshot> m_savedSnapshot;
    // Shared copies of m_projects for snapshots. While m_sharedInSync they match index for index,
    // except at m_staleShared (projects edited since); otherwise they are matched up by id.
    std::vector<std::shared_ptr<const Project>> m_sharedProjects;
    bool m_sharedInSync = false;
    std::set<size_t> m_staleShared;
    // Counts changes; each queued background save remembers the count its snapshot saw.
    quint64 m_changeSerial = 0;
    std::map<quint64, quint64> m_serialOfTicket;
    std::optional<QUuid> m_scanningProject;
    std::map<QUuid, QString> m_scanFeedback;
    std::map<QUuid, QString> m_sessionFeedback;
    bool m_shortcutAvailable = true;
    int m_scanGeneration = 0;

    ManagedJobs *m_jobs = nullptr; // a child of the store
    ShelfActions m_actions{*this};
    // Reads file into library; a failure becomes the message the store shows. Safe on any thread.
    static void read(LibraryFile &file, Preloaded &library);
    // Takes what a read gave: the projects, the selection and the settings, or the failure.
    void applyLoad(std::optional<LibraryFile::LoadResult> loaded, const QString &failure);

    std::unique_ptr<LibraryFile> m_persistence;
    QTimer m_saveTimer;
    // Last, so it is gone (its save in flight finished) before the library file it writes.
    LibrarySaver m_saver{*m_persistence};
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AppStore::Parts)
