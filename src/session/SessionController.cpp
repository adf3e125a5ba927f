/*
 * Carries out resumes, pauses, single opens and breaks as transitions on the store. runTransition
 * claims the store's restoring flag and runs a coroutine body detached; transition() reports any
 * exception, then clears the flag and flushes. resume and openOne first call prepare, which parks
 * the outgoing active project and marks the new one active. They then bring items back through
 * startBringBack and finishBringBack, which choose between the spot reader, a recorded window, a
 * managed job, the window driver and plain desktop opening. park saves a checkpoint, minimises
 * windows and pauses jobs, and takeBreak and returnFromBreak wrap park and resume around the
 * project's return marker. Outcomes reach the user through report, as per-project feedback and a
 * toast.
 */
#include "session/SessionController.h"

#include "BundleInfo.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "continuity/Checkpoints.h"
#include "jobs/JobNotices.h"
#include "jobs/ManagedJobs.h"
#include "ports/OpenDocumentObserver.h"
#include "ports/QuickPanelPresenter.h"
#include "ports/SpotReaderHost.h"
#include "ports/UserPrompts.h"
#include "ports/Workspace.h"
#include "session/QuickPanel.h"
#include "session/SessionLogging.h"
#include "store/AppStore.h"
#include "windows/SessionError.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// The toast icons: report picks success or warning by Outcome.
const QString successSymbol = QStringLiteral("checkmark.circle.fill");
const QString warningSymbol = QStringLiteral("exclamationmark.triangle");
// Prefix for every pause failure message, and the failure prefix given to a break's transition.
const QString pauseIncomplete = QStringLiteral("Pause incomplete. ");
// The toast is cut to this many graphemes; the per-project feedback keeps the full message.
constexpr int toastLength = 140;

// A path or address inside a sentence: a very long one keeps its start and its end.
QString shownValue(const QString &value)
{
    // Example: a 300-unit path is cut with the grapheme helpers at 60 from each end, joined by an
    // ellipsis.
    constexpr qsizetype longest = 120;
    if (value.size() <= longest)
        return value;
    return cutAtGrapheme(value, longest / 2) + QStringLiteral("…") + tailAtGrapheme(value, longest / 2);
}

// Returns a copy, so the caller keeps a snapshot unaffected by later store edits.
std::optional<Project> findProject(const std::vector<Project> &projects, const QUuid &id)
{
    const auto it =
        std::find_if(projects.begin(), projects.end(), [&](const Project &project) { return project.id == id; });
    if (it == projects.end())
        return std::nullopt;
    return *it;
}

// Returns the first window recorded for the resource, or none when the project has no continuity
// record.
std::optional<ManagedWindow> savedWindow(const std::vector<Project> &projects, const QUuid &projectID,
                                         const QUuid &resource)
{
    const std::optional<Project> project = findProject(projects, projectID);
    if (!project || !project->continuity)
        return std::nullopt;
    for (const ManagedWindow &window : project->continuity->windows) {
        if (window.resource == resource)
            return window;
    }
    return std::nullopt;
}

// Which of a project's jobs a step works on.
enum class JobScope { running, paused };

// Running and paused are told apart by the job's paused flag alone.
std::vector<ManagedJobs::Key> jobKeysOf(const ManagedJobs &table, const QUuid &projectID, JobScope scope)
{
    std::vector<ManagedJobs::Key> keys;
    for (const auto &[key, job] : table.jobs()) {
        if (key.project == projectID && job.paused == (scope == JobScope::paused))
            keys.push_back(key);
    }
    return keys;
}

// Without a window driver nothing can be managed: items go to the desktop the way a double click
// would, with the same refusals the driver makes, and a terminal command cannot be run at all.
void openUnmanaged(const RestoreAction &action, Workspace *workspace)
{
    // Each failure throws SessionError, which resume records as a problem and openOne's transition
    // reports. A null workspace fails every kind.
    if (const FolderItem *folder = action.asFolder()) {
        if (!workspace || !QFileInfo(folder->path).isDir() || !workspace->openFolder(folder->path))
            throw SessionError::message(QStringLiteral("Folder unavailable: ") + folder->name);
        return;
    }
    if (const LinkItem *link = action.asLink()) {
        const std::optional<QUrl> url = webAddress(link->url);
        if (!url)
            throw SessionError::message(QStringLiteral("This browser tab needs an HTTP or HTTPS address."));
        if (!workspace || !workspace->openURL(*url))
            throw SessionError::message(QStringLiteral("Couldn’t open ") + link->title);
        return;
    }
    if (const DocumentItem *document = action.asDocument()) {
        const QFileInfo info(document->path);
        if (!workspace || !info.exists() || info.isDir() || !workspace->openFile(document->path))
            throw SessionError::message(QStringLiteral("Document unavailable: ") + document->name);
        return;
    }
    // Commands and any other kind reach this throw: without a driver there is nothing to run them
    // in.
    throw SessionError::message(QStringLiteral("Couldn’t open ") + action.title());
}

} // namespace

// The store is the QObject parent, so the controller is destroyed with it.
SessionController::SessionController(AppStore *store, SessionWindowDriving *windowDriver)
    : QObject(store), m_store(store), m_jobs(store->jobs()), m_windowDriver(windowDriver)
{
}

// ---------------------------------------------------------------- plan

RestorePlan SessionController::restorePlan(const Project &project) const
{
    // Jobs are read from the live table at each call, so two plans made at different times can
    // differ.
    return RestorePlan::make(project, m_store->settings(), RestorePlan::jobsOf(m_jobs));
}

std::optional<Project> SessionController::interruptedProject() const
{
    return ::interruptedProject(m_store->projects());
}

// ---------------------------------------------------------------- the transition

bool SessionController::beginTransition()
{
    // Refuses while another transition holds the flag, so two resumes or pauses cannot interleave.
    if (m_store->libraryUnavailable() || m_store->isRestoring())
        return false;
    m_store->setIsRestoring(true);
    m_store->setRestoreProgress(0);
    // A scan or observation pass still running must not apply what it saw before the switch.
    m_store->setScanGeneration(m_store->scanGeneration() + 1);
    return true;
}

bool SessionController::endTransition()
{
    // Progress is set to 1 before the flag drops. The flush result becomes the transition's
    // result.
    m_store->setRestoreProgress(1);
    m_store->setIsRestoring(false);
    return m_store->flush();
}

// Returns false only when the transition could not begin. Failures inside the body surface through
// report, not through this return value.
bool SessionController::runTransition(QUuid projectID, QString failurePrefix, std::function<QCoro::Task<>()> body)
{
    if (!beginTransition())
        return false;
    // Runs to its end on its own; the coroutine holds everything it needs and ends the transition
    // itself, so nothing is left to do when it finishes.
    QCoro::connect(transition(projectID, std::move(failurePrefix), std::move(body)), this, [](bool) {});
    return true;
}

QCoro::Task<bool> SessionController::transition(QUuid projectID, QString failurePrefix,
                                                std::function<QCoro::Task<>()> body)
{
    // The controller can be destroyed while the body waits. self turns null then, and no member is
    // touched after that.
    QPointer<SessionController> self(this);
    try {
        co_await body();
    } catch (const std::exception &error) {
        qCWarning(lcSession) << "transition failed:" << userMessage(error);
        // A failure message is written only while the controller is alive; the log line is written
        // either way.
        if (self)
            report(failurePrefix + userMessage(error), projectID, Outcome::failure);
    } catch (...) {
        // Nothing may escape a detached task; the transition still ends.
        qCWarning(lcSession) << "transition broke off with an unknown error";
    }
    // When the controller is gone, the transition is not ended here and the result is false.
    const bool saved = self && endTransition();
    co_return saved;
}

// ---------------------------------------------------------------- small pieces

void SessionController::setFeedbackFor(QUuid projectID, const QString &message)
{
    // Edits a copy of the whole map and hands it back through setSessionFeedback, rather than
    // changing the store's map in place.
    std::map<QUuid, QString> feedback = m_store->sessionFeedback();
    feedback[projectID] = message;
    m_store->setSessionFeedback(std::move(feedback));
}

void SessionController::report(const QString &message, QUuid projectID, Outcome outcome)
{
    setFeedbackFor(projectID, message);
    // The toast gets the shortened message with an icon chosen by outcome; setFeedbackFor above
    // keeps the full text.
    m_store->setToast(ToastMessage{cutAtGrapheme(message, toastLength, TextMeasure::graphemes),
                                   outcome == Outcome::success ? successSymbol : warningSymbol});
}

namespace {

void setParked(AppStore &store, const ManagedWindow &window, const QUuid &projectID, bool parked)
{
    // Matches windows by resource. If the window is no longer recorded, the edit changes nothing.
    store.editSession(projectID, [&](Continuity &continuity) {
        const auto it = std::find_if(continuity.windows.begin(), continuity.windows.end(),
                                     [&](const ManagedWindow &saved) { return saved.resource == window.resource; });
        if (it != continuity.windows.end())
            it->parked = parked;
    });
}

} // namespace

void SessionController::markWindowParked(const ManagedWindow &window, QUuid projectID)
{
    setParked(*m_store, window, projectID, true);
}

void SessionController::markWindowUnparked(const ManagedWindow &window, QUuid projectID)
{
    setParked(*m_store, window, projectID, false);
}

void SessionController::forgetWindow(const ManagedWindow &window, QUuid projectID)
{
    m_store->editSession(projectID, [&](Continuity &continuity) {
        // Removes every recorded window for that resource, not only the first.
        std::erase_if(continuity.windows,
                      [&](const ManagedWindow &saved) { return saved.resource == window.resource; });
    });
}

void SessionController::recordDocumentOpen(const DocumentItem &document, QUuid projectID)
{
    // The document open is recorded with the current time.
    emit shelfDocumentOpened(document, projectID, Time::now());
}

namespace {

// Either side may name the file through a link.
QString canonicalPath(const QString &file)
{
    // canonicalFilePath is empty for a path that does not exist. The absolute path lets such paths
    // still be compared.
    const QString resolved = QFileInfo(file).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(file).absoluteFilePath() : resolved;
}

} // namespace

// held is shared by all documents of one resume. The first call fills canonicalPaths and later
// calls reuse it. Returns false when there is no observer, or when no path could be read.
QCoro::Task<bool> SessionController::heldOpenElsewhere(QString path, std::shared_ptr<HeldOpen> held)
{
    std::shared_ptr<OpenDocumentObserver> observer = m_openDocuments;
    if (!observer)
        co_return false;
    QPointer<SessionController> self(this);
    if (!held->canonicalPaths) {
        // One pass over the process table serves every document of the resume. Started in its own
        // statement: g++ 12 destroys the captures of a lambda made inside co_await twice.
        QFuture<QStringList> reading = QtConcurrent::run([observer] {
            QStringList paths;
            try {
                // Runs on a pool thread, and so does canonicalising, since both touch the system.
                paths = observer->heldOpen();
            } catch (const std::exception &error) {
                // Not knowing means opening it, as before there was an observer.
                qCWarning(lcSession) << "open documents not read:" << userMessage(error);
                return QStringList();
            }
            for (QString &open : paths)
                open = canonicalPath(open);
            return paths;
        });
        QStringList paths = co_await reading;
        // The controller may be gone after the wait; the cache is then left unfilled.
        if (!self)
            co_return false;
        held->canonicalPaths = std::move(paths);
    }
    // An empty list, including one from a failed read, means nothing is held open.
    if (held->canonicalPaths->isEmpty())
        co_return false;
    QFuture<bool> checking =
        QtConcurrent::run([paths = *held->canonicalPaths, path] { return paths.contains(canonicalPath(path)); });
    co_return co_await checking;
}

void SessionController::startShelfScanSoon(QUuid projectID)
{
    // Queued: a scan refuses to start while the transition is still running.
    QTimer::singleShot(0, this, [this, projectID] {
        try {
            emit shelfScanWanted(projectID);
        } catch (const std::exception &error) {
            // A scan reports through its own feedback; nothing may leave a timer's slot.
            qCWarning(lcSession) << "shelf scan failed to start:" << userMessage(error);
        } catch (...) {
            qCWarning(lcSession) << "shelf scan failed to start with an unknown error";
        }
    });
}

// ---------------------------------------------------------------- preparing and bringing back

QCoro::Task<bool> SessionController::prepare(QUuid projectID, PausedJobs jobs)
{
    QPointer<SessionController> self(this);

    const std::optional<QUuid> outgoing = m_store->activeID();
    // Nothing is paused when no project is active or when the active one is the target.
    if (outgoing && *outgoing != projectID) {
        bool paused = false;
        bool failedOutright = false;
        try {
            // park returns false after reporting its own reason on the outgoing project; an
            // exception means no reason was written.
            paused = co_await park(*outgoing);
        } catch (const std::exception &error) {
            // The pause broke off without saying why; its old feedback would describe something else.
            qCWarning(lcSession) << "pausing the outgoing project failed:" << userMessage(error);
            failedOutright = true;
        }
        if (!self)
            co_return false;
        if (!paused) {
            const auto feedback = m_store->sessionFeedback().find(*outgoing);
            const QString reason = (failedOutright || feedback == m_store->sessionFeedback().end())
                                       ? QStringLiteral("Check the outgoing project.")
                                       : feedback->second;
            report(QStringLiteral("Switch paused. ") + reason, projectID, Outcome::failure);
            co_return false;
        }
    }

    // The incoming project is marked active only after the outgoing one is parked.
    m_store->editSession(projectID, [](Continuity &continuity) { continuity.active = true; });

    // Only openOne asks for this; resume passes leave and continues the plan's paused jobs itself.
    if (jobs == PausedJobs::resume) {
        for (const ManagedJobs::Key &key : jobKeysOf(m_jobs, projectID, JobScope::paused)) {
            try {
                // A group that has gone meanwhile is skipped inside.
                m_jobs.resume(key);
            } catch (const std::exception &error) {
                report(userMessage(error), projectID, Outcome::failure);
                // Stops at the first job that fails; jobs continued before it stay running.
                co_return false;
            }
        }
    }
    co_return true;
}

QCoro::Task<bool> SessionController::bringBack(RestoreAction action, QUuid projectID, Request request, SpotEditing spot)
{
    QPointer<SessionController> self(this);
    // A single open gets its own HeldOpen, so the process table is read afresh.
    BringingBack started = co_await startBringBack(action, projectID, request, spot, std::make_shared<HeldOpen>());
    if (!self)
        co_return false;
    co_return co_await finishBringBack(std::move(action), projectID, std::move(started));
}

QCoro::Task<SessionController::BringingBack> SessionController::startBringBack(RestoreAction action, QUuid projectID,
                                                                               Request request, SpotEditing spot,
                                                                               std::shared_ptr<HeldOpen> held)
{
    QPointer<SessionController> self(this);

    // Documents with a pinned spot (or an open reader) come back in the reader window.
    if (const DocumentItem *found = action.asDocument()) {
        SpotReaderHost *readers = m_spotReaders;
        const DocumentItem document = *found;
        // The reader is used for a spot edit, for a pinned spot, or when the reader already shows
        // this document.
        if (readers && (spot == SpotEditing::edit || document.spot || readers->isShowing(projectID, document.id))) {
            co_await readers->show(document, projectID);
            if (!self)
                co_return BringingBack{};
            recordDocumentOpen(document, projectID);
            co_return BringingBack{true, std::nullopt};
        }
    }

    SessionWindowDriving *driver = m_windowDriver;
    // Without a driver a saved window can be neither checked nor restored; it stays recorded as it is.
    const std::optional<ManagedWindow> window =
        driver ? savedWindow(m_store->projects(), projectID, action.id()) : std::nullopt;
    if (window) {
        // An explicit open focuses the window. A resume restores a parked window quietly, or only
        // checks that an unparked one is still there.
        if (request == Request::explicitOpen) {
            const SessionWindows::Change change = co_await driver->adjust(*window, WindowChange::focus);
            if (!self)
                co_return BringingBack{};
            if (change == SessionWindows::Change::changed) {
                markWindowUnparked(*window, projectID);
                if (const DocumentItem *document = action.asDocument())
                    recordDocumentOpen(*document, projectID);
                co_return BringingBack{true, std::nullopt};
            }
            // Gone, or shared with other tabs: the user asked for this item, so it gets its own window.
            forgetWindow(*window, projectID);
        } else {
            const WindowChange change = window->parked ? WindowChange::restoreQuietly : WindowChange::inspect;
            const SessionWindows::Change found = co_await driver->adjust(*window, change);
            if (!self)
                co_return BringingBack{};
            if (found == SessionWindows::Change::missing) {
                // The window is gone: it is forgotten and control falls through to open the item
                // again.
                forgetWindow(*window, projectID);
            } else {
                if (found == SessionWindows::Change::changed)
                    markWindowUnparked(*window, projectID);
                if (const DocumentItem *document = action.asDocument())
                    recordDocumentOpen(*document, projectID);
                // An untouched window still counts as managed: it exists and stays recorded.
                co_return BringingBack{true, std::nullopt};
            }
        }
    }

    if (const CommandItem *found = action.asCommand()) {
        const CommandItem command = *found;
        const ManagedJobs::Key key{projectID, command.id};
        // A job already in the table for this command is continued instead of starting a second
        // one.
        if (m_jobs.jobs().contains(key)) {
            m_jobs.resume(key);
            co_return BringingBack{true, std::nullopt};
        }
        if (m_store->settings().confirmBeforeRunningCommands) {
            // Nobody to ask means nobody agreed: a command never runs unconfirmed.
            bool run = false;
            if (UserPrompts *prompts = m_store->services().prompts)
                run = co_await prompts->confirmCommand(command.title, command.command);
            if (!self)
                co_return BringingBack{};
            // The thrown message becomes a resume problem, or the failure report of openOne's
            // transition.
            if (!run)
                throw SessionError::message(QStringLiteral("Skipped ") + command.title);
        }
        // A command that is not a managed job falls through to the driver or to openUnmanaged.
        if (command.isManagedJob()) {
            m_jobs.start(command, key);
            co_return BringingBack{true, std::nullopt};
        }
    }

    // A viewer whose window could not be told is left alone by a pause; the next resume would
    // open a second copy beside it.
    if (const DocumentItem *document = action.asDocument(); document && request == Request::resume) {
        const bool elsewhere = co_await heldOpenElsewhere(document->path, held);
        if (!self)
            co_return BringingBack{};
        // The document is left as it is, with no pending open for finishBringBack to await.
        if (elsewhere)
            co_return BringingBack{};
    }

    // Without a driver, opening happens at once and any failure throws from openUnmanaged.
    if (!driver) {
        openUnmanaged(action, m_store->services().workspace);
        if (const DocumentItem *document = action.asDocument())
            recordDocumentOpen(*document, projectID);
        co_return BringingBack{};
    }

    // Runs on its own until its first wait for the host; finishBringBack() takes the answer.
    BringingBack started;
    // The open is started but not awaited, so a resume can start every item before waiting on any.
    started.opening = driver->open(std::move(action));
    co_return std::move(started);
}

QCoro::Task<bool> SessionController::finishBringBack(RestoreAction action, QUuid projectID, BringingBack started)
{
    // Nothing is pending, so the answer was already decided in startBringBack.
    if (!started.opening)
        co_return started.managed;
    QPointer<SessionController> self(this);
    const std::optional<ManagedWindow> opened = co_await *started.opening;
    if (!self)
        co_return false;
    // The document is recorded as opened even when the driver returns no window to track.
    if (const DocumentItem *document = action.asDocument())
        recordDocumentOpen(*document, projectID);
    // No window came back: the item is open but untracked, and resume counts it as externally
    // opened.
    if (!opened)
        co_return false;
    const ManagedWindow added = *opened;
    // Recording the window lets the next pause park it and the next resume restore it.
    m_store->editSession(projectID, [&added](Continuity &continuity) { continuity.windows.push_back(added); });
    co_return true;
}

// ---------------------------------------------------------------- resuming

void SessionController::restoreSelectedProject(ReturnPanel panel)
{
    const Project *project = m_store->selectedProject();
    if (!project)
        return;
    // The project is copied into the body, so the resume works on this snapshot even if the store
    // changes.
    runTransition(project->id, QString(), [this, project = *project, panel] { return resume(project, panel); });
}

QCoro::Task<> SessionController::resume(Project project, ReturnPanel panel)
{
    QPointer<SessionController> self(this);
    // The plan is made before prepare, with the job table as it is now.
    const RestorePlan plan = restorePlan(project);

    const bool prepared = co_await prepare(project.id, PausedJobs::leave);
    if (!self)
        co_return;
    if (!prepared) {
        // After a failed switch, the return panel is still shown when it was asked for.
        if (panel == ReturnPanel::shown && m_quickPanel)
            m_quickPanel->showReturn(project.id);
        co_return;
    }

    QStringList problems;
    int externallyOpened = 0;

    // Running jobs are left alone; only jobs paused when the plan was made are continued.
    for (const RestorePlan::Job &job : plan.jobs) {
        if (!job.paused)
            continue;
        try {
            // Does nothing when the job ended or was continued since the plan was made.
            m_jobs.resume(job.key);
        } catch (const std::exception &error) {
            problems.append(userMessage(error));
        }
    }

    // Every item is started first, in shelf order, so its program starts without waiting for the
    // windows of the items before it; the results are then taken in shelf order, so problems,
    // progress and recorded windows keep that order. Questions are still asked one at a time.
    struct Pending {
        bool missing = false;
        std::optional<BringingBack> started;
        QString problem;
    };
    const size_t count = plan.entries.size();
    std::vector<Pending> pending(count);
    const auto held = std::make_shared<HeldOpen>();
    for (size_t i = 0; i < count; ++i) {
        const RestorePlan::Entry &entry = plan.entries[i];
        if (entry.operation == RestorePlan::Operation::missingFolder ||
            entry.operation == RestorePlan::Operation::missingDocument) {
            // Missing entries are not checked again; they are reported in the second loop.
            pending[i].missing = true;
            continue;
        }
        try {
            // Which of restore, reuse or open happens is decided again from the current windows.
            pending[i].started =
                co_await startBringBack(entry.action, project.id, Request::resume, SpotEditing::asSaved, held);
        } catch (const std::exception &error) {
            pending[i].problem = userMessage(error);
        }
        if (!self)
            co_return;
    }

    // Each pending open is awaited in shelf order, so problems and recorded windows keep that
    // order.
    for (size_t i = 0; i < count; ++i) {
        const RestorePlan::Entry &entry = plan.entries[i];
        Pending &item = pending[i];
        if (item.missing) {
            problems.append(entry.action.title() + QStringLiteral(" is unavailable."));
            continue;
        }
        if (item.started) {
            try {
                const bool managed = co_await finishBringBack(entry.action, project.id, std::move(*item.started));
                if (!managed)
                    ++externallyOpened;
            } catch (const std::exception &error) {
                problems.append(userMessage(error));
            }
            if (!self)
                co_return;
        } else {
            // Start failed: its message is kept, in its place in the order.
            problems.append(item.problem);
        }
        // Example: with 4 entries, progress moves through 0.25, 0.5, 0.75 and 1.
        m_store->setRestoreProgress(double(i + 1) / double(count));
    }

    // Problems outrank the external count: one per line, and no success message when any exist.
    if (!problems.isEmpty())
        report(problems.join(QLatin1Char('\n')), project.id, Outcome::failure);
    else if (externallyOpened > 0)
        report(
            QStringLiteral("Resumed · True Pause leaves %1 externally opened item(s) on screen.").arg(externallyOpened),
            project.id, Outcome::success);
    else
        report(QStringLiteral("Project resumed."), project.id, Outcome::success);

    // before is the snapshot taken at the start, so the marker is judged as it was when the return
    // began.
    const std::optional<Continuity> &before = project.continuity;
    if (before && before->returnMarker && before->returnMarker->pending) {
        // The marker is cleared only when every item came back. Otherwise the project stays
        // interrupted, and the next return tries again.
        if (problems.isEmpty()) {
            m_store->editSession(project.id, [](Continuity &continuity) {
                if (continuity.returnMarker)
                    continuity.returnMarker->pending = false;
            });
        }
        if (panel == ReturnPanel::shown && m_quickPanel)
            m_quickPanel->showReturn(project.id);
    }

    // A learning project gets a shelf scan after the transition has ended.
    if (before && before->learning)
        startShelfScanSoon(project.id);
}

bool SessionController::openResource(RestoreAction action, SpotEditing spot)
{
    const std::optional<QUuid> projectID = m_store->selectedProjectID();
    // The same guards beginTransition applies, checked early so a refusal message can be shown.
    if (!projectID || m_store->libraryUnavailable() || m_store->isRestoring())
        return false;
    // Checked before the transition begins: switching would pause the active project (and stop a
    // scan of it) for an item that was never going to open.
    if (const std::optional<QString> refusal = openRefusal(action)) {
        const std::optional<QUuid> active = m_store->activeID();
        const std::optional<Project> stays =
            active && *active != *projectID ? findProject(m_store->projects(), *active) : std::nullopt;
        // Example: with A active and B selected, a missing folder reports "Couldn't open X: there
        // is no folder at /p. A stays active."
        report(stays ? QStringLiteral("%1 %2 stays active.").arg(*refusal, stays->name) : *refusal, *projectID,
               Outcome::failure);
        return false;
    }
    // Starting would only make sure the job runs; saying it opened would be untrue. The card offers
    // Restart for this; other ways of opening say where to find it.
    if (const CommandItem *command = action.asCommand(); command && command->isManagedJob()) {
        const auto &jobs = m_store->jobs().jobs();
        const auto job = jobs.find(ManagedJobs::Key{*projectID, command->id});
        // A paused job passes through, and the transition continues it.
        if (job != jobs.end() && !job->second.paused) {
            report(JobNotices::alreadyRunning(command->title) +
                       QStringLiteral(". To run it again from the start, choose Restart on its card."),
                   *projectID, Outcome::failure);
            return false;
        }
    }
    return runTransition(*projectID, QString(), [this, action = std::move(action), projectID = *projectID, spot] {
        return openOne(action, projectID, spot);
    });
}

std::optional<QString> SessionController::openRefusal(const RestoreAction &action)
{
    // Every refusal starts with the item's title, so messages for several items can be told apart.
    const QString cannot = QStringLiteral("Couldn’t open %1: ").arg(action.title());
    if (const FolderItem *folder = action.asFolder()) {
        const QFileInfo info(folder->path);
        if (folder->path.isEmpty() || !info.exists())
            return cannot + QStringLiteral("there is no folder at %1.").arg(shownValue(folder->path));
        if (!info.isDir())
            return cannot + (info.isFile() ? QStringLiteral("%1 is a file, not a folder.")
                                           : QStringLiteral("%1 is not a folder."))
                                .arg(shownValue(folder->path));
        return std::nullopt;
    }
    if (const DocumentItem *document = action.asDocument()) {
        const QFileInfo info(document->path);
        if (document->path.isEmpty() || !info.exists())
            return cannot + QStringLiteral("there is no file at %1.").arg(shownValue(document->path));
        if (info.isDir())
            return cannot + QStringLiteral("%1 is a folder, not a document.").arg(shownValue(document->path));
        // A pipe or a device would hang or feed the viewer endlessly.
        if (!info.isFile())
            return cannot + QStringLiteral("%1 is not a regular file.").arg(shownValue(document->path));
        return std::nullopt;
    }
    if (const LinkItem *link = action.asLink()) {
        if (!webAddress(link->url))
            return cannot + QStringLiteral("“%1” is not an HTTP or HTTPS address.").arg(shownValue(link->url));
        return std::nullopt;
    }
    // Commands and any other kind are never refused here; their problems show up while opening.
    return std::nullopt;
}

QCoro::Task<> SessionController::openOne(RestoreAction action, QUuid projectID, SpotEditing spot)
{
    QPointer<SessionController> self(this);
    // PausedJobs::resume continues all of the project's paused jobs, since no plan handles them
    // here.
    const bool prepared = co_await prepare(projectID, PausedJobs::resume);
    if (!self || !prepared)
        co_return;

    const bool managed = co_await bringBack(action, projectID, Request::explicitOpen, spot);
    if (!self)
        co_return;
    const QString title = action.title();
    const QUuid itemID = action.id();
    // Commands never become lastWorkID, so the break prompt's starting item is always a work item.
    const bool isWork = action.kind() != RestoreAction::Kind::command;
    m_store->editSession(projectID, [&](Continuity &continuity) {
        continuity.lastAction = QStringLiteral("Opened ") + title;
        if (isWork)
            continuity.lastWorkID = itemID;
    });
    // managed is false when the item opened outside the driver, which a pause cannot hide.
    report(managed ? QStringLiteral("Opened ") + title
                   : QStringLiteral("Opened %1 externally. True Pause will leave it on screen.").arg(title),
           projectID, Outcome::success);
}

// ---------------------------------------------------------------- pausing

QCoro::Task<bool> SessionController::park(QUuid projectID)
{
    QPointer<SessionController> self(this);

    // A project that no longer exists counts as paused, so it never blocks a switch.
    const std::optional<Project> snapshot = findProject(m_store->projects(), projectID);
    if (!snapshot)
        co_return true;

    if (m_store->activeID() == projectID && m_observeDocuments) {
        // Documents open in other programs still count for this project until it is put away.
        co_await m_observeDocuments();
        if (!self)
            co_return false;
    }

    const Checkpoint checkpoint = co_await Checkpoints::captureInBackground(*snapshot);
    if (!self)
        co_return false;
    m_store->editSession(projectID, [&checkpoint](Continuity &continuity) { continuity.checkpoint = checkpoint; });
    // The checkpoint must reach disk before anything on screen changes; a failed flush stops with
    // windows and jobs untouched.
    if (!m_store->flush()) {
        report(QStringLiteral("%1 could not save the checkpoint. Retry saving before switching.")
                   .arg(BundleInfo::productName()),
               projectID, Outcome::failure);
        co_return false;
    }

    int leftAlone = 0;
    // Windows come from the snapshot; ones already parked are skipped.
    const std::vector<ManagedWindow> windows =
        snapshot->continuity ? snapshot->continuity->windows : std::vector<ManagedWindow>{};
    SessionWindowDriving *driver = m_windowDriver;
    for (const ManagedWindow &window : windows) {
        if (window.parked)
            continue;
        if (!driver) {
            // Nothing can minimise it; say so rather than claim the screen is clear.
            ++leftAlone;
            continue;
        }
        SessionWindows::Change change = SessionWindows::Change::untouched;
        try {
            // An exception stops the pause at this window; windows parked before it stay parked.
            change = co_await driver->adjust(window, WindowChange::park);
        } catch (const std::exception &error) {
            if (self)
                report(pauseIncomplete + userMessage(error), projectID, Outcome::failure);
            co_return false;
        }
        if (!self)
            co_return false;
        switch (change) {
        case SessionWindows::Change::changed:
            markWindowParked(window, projectID);
            break;
        case SessionWindows::Change::untouched:
            ++leftAlone;
            break;
        case SessionWindows::Change::missing:
            forgetWindow(window, projectID);
            break;
        }
    }

    // A command marked to keep running (a server, a long build) is left alone.
    const std::optional<Project> paused = findProject(m_store->projects(), projectID);
    const auto keepsRunning = [&](const ManagedJobs::Key &key) {
        if (!paused)
            return false;
        const auto command = std::find_if(paused->commands.begin(), paused->commands.end(),
                                          [&](const CommandItem &item) { return item.id == key.command; });
        // Kept running only when its command still exists and does not suspend; a job whose
        // command was removed is paused.
        return command != paused->commands.end() && !command->suspendsOnPause();
    };
    for (const ManagedJobs::Key &key : jobKeysOf(m_jobs, projectID, JobScope::running)) {
        if (keepsRunning(key))
            continue;
        try {
            // A group that has already gone is skipped inside.
            m_jobs.pause(key);
        } catch (const std::exception &error) {
            report(pauseIncomplete + userMessage(error), projectID, Outcome::failure);
            co_return false;
        }
    }

    if (m_spotReaders)
        m_spotReaders->park(projectID);
    // The project is marked inactive only after windows and jobs are put away.
    m_store->editSession(projectID, [](Continuity &continuity) { continuity.active = false; });

    // Example: two windows untouched give "Paused · 2 shared or already minimized window(s) left
    // as found."
    report(leftAlone == 0
               ? QStringLiteral("Paused · checkpoint saved.")
               : QStringLiteral("Paused · %1 shared or already minimized window(s) left as found.").arg(leftAlone),
           projectID, Outcome::success);
    co_return true;
}

void SessionController::pauseSelectedProject()
{
    const std::optional<QUuid> projectID = m_store->selectedProjectID();
    // Only the active project can be paused.
    if (!projectID || m_store->activeID() != projectID)
        return;
    runTransition(*projectID, pauseIncomplete, [this, projectID = *projectID] { return pause(projectID); });
}

QCoro::Task<> SessionController::pause(QUuid projectID)
{
    // Whether it worked is already in the project's feedback.
    co_await park(projectID);
}

QCoro::Task<bool> SessionController::takeBreak(QUuid projectID, QString note, std::optional<QUuid> target)
{
    // One break at a time.
    if (interruptedProject())
        co_return false;
    // The same choice of project as QuickPanel::interruptOrReturn, so a prompt opened for another
    // project is refused.
    const std::optional<QUuid> breakingFrom = m_store->activeID() ? m_store->activeID() : m_store->selectedProjectID();
    if (breakingFrom != projectID)
        co_return false;
    const std::optional<Project> project = findProject(m_store->projects(), projectID);
    if (!project)
        co_return false;
    // A long note is refused before anything is paused.
    if (const std::optional<QString> refused = QuickPanel::noteRefusal(note)) {
        setFeedbackFor(projectID, *refused);
        co_return false;
    }
    if (!beginTransition())
        co_return false;
    QPointer<SessionController> self(this);
    // Shared with the body so park's result survives the body's end.
    auto paused = std::make_shared<bool>(false);
    // Made in its own statement: g++ 12 destroys the captures of a lambda made inside co_await twice.
    std::function<QCoro::Task<>()> body = [this, project = *project, note = std::move(note), target, paused] {
        return pauseForBreak(project, note, target, paused);
    };
    QCoro::Task<bool> breaking = transition(projectID, pauseIncomplete, std::move(body));
    // Unlike runTransition, the transition is awaited here, so the caller learns whether the break
    // was taken.
    const bool saved = co_await std::move(breaking);
    // The pause said it went well; a break whose marker never reached the disk did not.
    if (*paused && !saved && self)
        report(QStringLiteral("Paused, but the break was not saved. ") + m_store->libraryMessage().value_or(QString()),
               projectID, Outcome::failure);
    // A break counts only when the pause worked and the final flush saved the marker.
    const bool taken = *paused && saved;
    co_return taken;
}

QCoro::Task<> SessionController::pauseForBreak(Project project, QString note, std::optional<QUuid> target,
                                               std::shared_ptr<bool> paused)
{
    QPointer<SessionController> self(this);
    *paused = co_await park(project.id);
    if (!self || !*paused)
        co_return;
    // Only a place that is still on the shelf can be returned to.
    const std::vector<RestoreAction> items = workItems(project);
    const bool known = target && std::any_of(items.begin(), items.end(),
                                             [&](const RestoreAction &item) { return item.id() == *target; });
    // The note is trimmed of surrounding whitespace, and the target is dropped when it is no
    // longer a work item.
    const ReturnMarker marker{note.trimmed(), known ? target : std::nullopt, true};
    m_store->editSession(project.id, [&marker](Continuity &continuity) { continuity.returnMarker = marker; });
}

void SessionController::returnFromBreak(ReturnPanel panel)
{
    // A running transition would make the resume refuse anyway; returning here leaves the
    // selection unchanged.
    if (m_store->isRestoring())
        return;
    const std::optional<Project> project = interruptedProject();
    if (!project)
        return;
    // Selecting the project first makes restoreSelectedProject resume it, and the marker is
    // cleared there.
    m_store->select(project->id);
    m_store->setSelectedSection(ProjectSection::overview);
    restoreSelectedProject(panel);
}
