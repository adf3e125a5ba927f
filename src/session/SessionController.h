#pragma once
// Resuming and pausing projects: the resume button, single item opens, True Pause and breaks.
// Every step runs on the main thread; the coroutines suspend while a host program works, a
// checkpoint is captured or the user answers a confirmation, and they re-read the store after
// each suspension because anything may have changed meanwhile.
//
// One transition (resume, single open, pause or break) runs at a time; each ends with progress 1,
// isRestoring false and a save. Created with the store as its parent: it never outlives it.
#include "model/ProjectRecords.h"
#include "model/RestoreAction.h"
#include "session/RestorePlan.h"
#include "windows/SessionWindowDriving.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AppStore;
class ManagedJobs;
class OpenDocumentObserver;
class QuickPanelPresenter;
class SpotReaderHost;

class SessionController : public QObject {
    Q_OBJECT

public:
    // Subsystems a resume and a pause call into that are connected after the controller is made.
    // Any of them may stay empty: no reader windows, no visit records, no observation, no scans.
    struct Hooks {
        SpotReaderHost *spotReaders = nullptr;
        QuickPanelPresenter *quickPanel = nullptr;
        // A saved document was opened through the shelf.
        std::function<void(const DocumentItem &document, QUuid projectID, Timestamp now)> recordShelfOpen;
        // One pass over the documents open in other programs, run before the active project pauses.
        std::function<QCoro::Task<>()> observeDocuments;
        // A shelf scan of the project; started after a resume when learning is on.
        std::function<void(QUuid projectID)> scanShelf;
        // What other programs hold open: a resume does not open a second copy of such a document.
        std::shared_ptr<OpenDocumentObserver> openDocuments;
    };

    // Whether the return view shows once a resume has finished.
    enum class ReturnPanel { hidden, shown };
    // Whether a document opens in its reader to edit its spot even when it has none yet.
    enum class SpotEditing { asSaved, edit };
    // Why an item is brought back: as one item of a resume, or because the user asked for it.
    enum class Request { resume, explicitOpen };
    // Whether preparing continues the project's suspended jobs.
    enum class PausedJobs { leave, resume };

    // windowDriver may be null: items then open through the desktop, unmanaged.
    SessionController(AppStore *store, SessionWindowDriving *windowDriver);

    const Hooks &hooks() const { return m_hooks; }
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    SessionWindowDriving *windowDriver() const { return m_windowDriver; }

    // What a resume of the project would do now, with the current settings and jobs.
    RestorePlan restorePlan(const Project &project) const;
    // The first project in list order with a pending return marker.
    std::optional<Project> interruptedProject() const;

    void restoreSelectedProject(ReturnPanel panel);
    // Opens one item of the selected project and makes that project active. An item that cannot be
    // opened at all (see openRefusal) is refused before anything is paused or continued, and the
    // project's feedback says why. True when the open started.
    bool openResource(RestoreAction action, SpotEditing spot);
    // Why the item cannot be opened as it is saved now, naming it: a folder or document that is
    // missing or of the other kind, or an address no browser is given. None when it may open.
    static std::optional<QString> openRefusal(const RestoreAction &action);
    // True Pause of the selected project, when it is the active one.
    void pauseSelectedProject();
    // A pause that leaves a return marker. completion runs exactly once, with true only when the
    // pause succeeded and the library was saved.
    void takeBreak(QUuid projectID, QString note, std::optional<QUuid> target, std::function<void(bool)> completion);
    // Selects the interrupted project and resumes it.
    void returnFromBreak(ReturnPanel panel);

    // Starts a transition; false (changing nothing) while one runs or the library is unavailable.
    bool beginTransition();
    // Pauses another active project first, marks this one active and, when asked, continues its
    // suspended jobs. False when the project must not be resumed; the reason is in its feedback.
    QCoro::Task<bool> prepare(QUuid projectID, PausedJobs jobs);
    // Shows one item again: a reader window, a saved window restored or reused, a job continued or
    // started, or a newly opened window. True when it is shown in a way a pause can put away,
    // false when it was opened externally. Throws a UserFacingError when it cannot be shown.
    QCoro::Task<bool> bringBack(RestoreAction action, QUuid projectID, Request request, SpotEditing spot);
    // Puts the project away: checkpoint saved, windows parked, jobs suspended, readers parked,
    // marked inactive. False at the first failing step (the reason is in its feedback).
    QCoro::Task<bool> park(QUuid projectID);
    // The whole message as the project's feedback, its beginning as a toast.
    void report(const QString &message, QUuid projectID, bool success);

private:
    // The one way a transition runs: it begins (or, while another runs or the library is
    // unavailable, nothing happens and the answer is false), body runs, a failure it throws is
    // reported for the project (after failurePrefix) and anything else is logged, and the
    // transition always ends. finished, if set, runs exactly once with whether the transition ran
    // and its final save worked, even when the controller is gone by then.
    bool runTransition(QUuid projectID, QString failurePrefix, std::function<QCoro::Task<>()> body,
                       std::function<void(bool saved)> finished = {});
    QCoro::Task<> transition(QUuid projectID, QString failurePrefix, std::function<QCoro::Task<>()> body,
                             std::function<void(bool saved)> finished);
    // Progress 1, isRestoring false, then a save; answers whether the save worked.
    bool endTransition();

    // An item on its way back, in two steps so that the programs of one resume start together:
    // startBringBack() does everything up to starting the open of a new window (reader, saved
    // window, job, confirmation); finishBringBack() waits for that open and records the window.
    struct BringingBack {
        bool managed = false; // the answer when nothing is being opened
        std::optional<QCoro::Task<std::optional<ManagedWindow>>> opening;
    };
    QCoro::Task<BringingBack> startBringBack(RestoreAction action, QUuid projectID, Request request, SpotEditing spot);
    QCoro::Task<bool> finishBringBack(RestoreAction action, QUuid projectID, BringingBack started);

    QCoro::Task<> resume(Project project, ReturnPanel panel);
    QCoro::Task<> openOne(RestoreAction action, QUuid projectID, SpotEditing spot);
    QCoro::Task<> pause(QUuid projectID);
    // Parks the project and leaves the return marker; paused tells whether the pause succeeded.
    QCoro::Task<> pauseForBreak(Project project, QString note, std::optional<QUuid> target,
                                std::shared_ptr<bool> paused);

    // The first saved window for the same item gets parked set.
    void setWindowParked(bool parked, const ManagedWindow &window, QUuid projectID);
    // Drops every saved window for the same item.
    void forgetWindow(const ManagedWindow &window, QUuid projectID);
    void setFeedbackFor(QUuid projectID, const QString &message);
    void recordDocumentOpen(const DocumentItem &document, QUuid projectID);
    // Whether a running program other than this one holds the document open; asked off the main
    // thread. False without an observer or when it cannot tell.
    QCoro::Task<bool> heldOpenElsewhere(QString path);
    void startShelfScanSoon(QUuid projectID);

    AppStore *m_store;
    ManagedJobs &m_jobs;
    SessionWindowDriving *m_windowDriver;
    Hooks m_hooks;
};
