// Resuming and pausing projects: the store operations behind the resume button, single item
// opens, True Pause and breaks. Every step runs on the main thread; the coroutines suspend while
// a host program works, a checkpoint is captured or the user answers a confirmation, and they
// re-read the store after each suspension because anything may have changed meanwhile.
#include "BundleInfo.h"
#include "store/AppStore.h"

#include "base/Errors.h"
#include "continuity/Checkpoints.h"
#include "jobs/ManagedJobs.h"
#include "ports/QuickPanelPresenter.h"
#include "ports/SpotReaderHost.h"
#include "ports/UserPrompts.h"
#include "ports/Workspace.h"
#include "session/RestorePlan.h"
#include "windows/WindowSessions.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

const QString successSymbol = QStringLiteral("checkmark.circle.fill");
const QString warningSymbol = QStringLiteral("exclamationmark.triangle");
constexpr int toastLength = 140;

QString describe(const std::exception &error)
{
    if (const auto *userFacing = dynamic_cast<const UserFacingError *>(&error))
        return userFacing->description();
    return QString::fromUtf8(error.what());
}

// The first `count` characters as the user sees them: an emoji or an accented letter made of
// several code units is never cut in half.
QString firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int seen = 0; seen < count; ++seen) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

std::optional<Project> findProject(const std::vector<Project> &projects, const QUuid &id)
{
    const auto it =
        std::find_if(projects.begin(), projects.end(), [&](const Project &project) { return project.id == id; });
    if (it == projects.end())
        return std::nullopt;
    return *it;
}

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

std::vector<ManagedJobs::Key> jobKeysOf(const ManagedJobs &table, const QUuid &projectID, bool paused)
{
    std::vector<ManagedJobs::Key> keys;
    for (const auto &[key, job] : table.jobs()) {
        if (key.project == projectID && job.paused == paused)
            keys.push_back(key);
    }
    return keys;
}

// Without a window driver nothing can be managed: items go to the desktop the way a double click
// would, with the same refusals the driver makes, and a terminal command cannot be run at all.
void openUnmanaged(const RestoreAction &action, Workspace *workspace)
{
    if (const FolderItem *folder = action.asFolder()) {
        if (!workspace || !QFileInfo(folder->path).isDir() || !workspace->openFolder(folder->path))
            throw SessionError::message(QStringLiteral("Folder unavailable: ") + folder->name);
        return;
    }
    if (const LinkItem *link = action.asLink()) {
        const QUrl url(link->url, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
            throw SessionError::message(QStringLiteral("This browser tab needs an HTTP or HTTPS address."));
        if (!workspace || !workspace->openURL(url))
            throw SessionError::message(QStringLiteral("Couldn’t open ") + link->title);
        return;
    }
    if (const DocumentItem *document = action.asDocument()) {
        const QFileInfo info(document->path);
        if (!workspace || !info.exists() || info.isDir() || !workspace->openFile(document->path))
            throw SessionError::message(QStringLiteral("Document unavailable: ") + document->name);
        return;
    }
    throw SessionError::message(QStringLiteral("Couldn’t open ") + action.title());
}

// Runs its action when the scope ends, however it ends.
struct AtExit {
    std::function<void()> action;
    ~AtExit()
    {
        if (action)
            action();
    }
};

// Starts a task and lets it run to its end on its own.
void launch(QCoro::Task<> task)
{
    Q_UNUSED(task);
}

} // namespace

// ---------------------------------------------------------------- plan

RestorePlan AppStore::restorePlan(const Project &project) const
{
    return RestorePlan::make(project, m_settings, RestorePlan::jobsOf(*m_jobs));
}

std::optional<Project> AppStore::interruptedProject() const
{
    return ::interruptedProject(m_projects);
}

// ---------------------------------------------------------------- small pieces

bool AppStore::beginTransition()
{
    if (m_libraryUnavailable || m_isRestoring)
        return false;
    setIsRestoring(true);
    setRestoreProgress(0);
    // A scan or observation pass still running must not apply what it saw before the switch.
    ++m_scanGeneration;
    return true;
}

bool AppStore::endTransition()
{
    setRestoreProgress(1);
    setIsRestoring(false);
    return flush();
}

void AppStore::setFeedbackFor(QUuid projectID, const QString &message)
{
    std::map<QUuid, QString> feedback = m_sessionFeedback;
    feedback[projectID] = message;
    setSessionFeedback(std::move(feedback));
}

void AppStore::report(const QString &message, QUuid projectID, bool success)
{
    setFeedbackFor(projectID, message);
    showToast(firstCharacters(message, toastLength), success ? successSymbol : warningSymbol);
}

void AppStore::setWindowParked(bool parked, const ManagedWindow &window, QUuid projectID)
{
    editSession(projectID, [&](Continuity &continuity) {
        const auto it = std::find_if(continuity.windows.begin(), continuity.windows.end(),
                                     [&](const ManagedWindow &saved) { return saved.resource == window.resource; });
        if (it != continuity.windows.end())
            it->parked = parked;
    });
}

void AppStore::forgetWindow(const ManagedWindow &window, QUuid projectID)
{
    editSession(projectID, [&](Continuity &continuity) {
        std::erase_if(continuity.windows,
                      [&](const ManagedWindow &saved) { return saved.resource == window.resource; });
    });
}

void AppStore::recordDocumentOpen(const DocumentItem &document, QUuid projectID)
{
    if (m_sessionHooks.recordShelfOpen)
        m_sessionHooks.recordShelfOpen(document, projectID, Time::now());
}

// ---------------------------------------------------------------- preparing and bringing back

QCoro::Task<bool> AppStore::prepare(QUuid projectID, bool resumeJobs)
{
    QPointer<AppStore> self(this);

    const std::optional<QUuid> outgoing = activeID();
    if (outgoing && *outgoing != projectID) {
        bool paused = false;
        bool failedOutright = false;
        try {
            paused = co_await park(*outgoing);
        } catch (const std::exception &) {
            // The pause broke off without saying why; its old feedback would describe something else.
            failedOutright = true;
        }
        if (!self)
            co_return false;
        if (!paused) {
            const auto feedback = m_sessionFeedback.find(*outgoing);
            const QString reason = (failedOutright || feedback == m_sessionFeedback.end())
                                       ? QStringLiteral("Check the outgoing project.")
                                       : feedback->second;
            report(QStringLiteral("Switch paused. ") + reason, projectID, false);
            co_return false;
        }
    }

    editSession(projectID, [](Continuity &continuity) { continuity.active = true; });

    if (resumeJobs) {
        for (const ManagedJobs::Key &key : jobKeysOf(*m_jobs, projectID, true)) {
            try {
                // A group that has gone meanwhile is skipped inside.
                m_jobs->setPaused(false, key);
            } catch (const std::exception &error) {
                report(describe(error), projectID, false);
                co_return false;
            }
        }
    }
    co_return true;
}

QCoro::Task<bool> AppStore::bringBack(RestoreAction action, QUuid projectID, bool explicitOpen, bool editSpot)
{
    QPointer<AppStore> self(this);

    // Documents with a pinned spot (or an open reader) come back in the reader window.
    if (const DocumentItem *found = action.asDocument()) {
        SpotReaderHost *readers = m_sessionHooks.spotReaders;
        const DocumentItem document = *found;
        if (readers && (editSpot || document.spot || readers->isShowing(projectID, document.id))) {
            co_await readers->show(document, projectID);
            if (!self)
                co_return false;
            recordDocumentOpen(document, projectID);
            co_return true;
        }
    }

    SessionWindowDriving *driver = m_services.windowDriver;
    // Without a driver a saved window can be neither checked nor restored; it stays recorded as it is.
    const std::optional<ManagedWindow> window = driver ? savedWindow(m_projects, projectID, action.id()) : std::nullopt;
    if (window) {
        if (explicitOpen) {
            const SessionWindows::Change change = co_await driver->adjust(*window, false, true);
            if (!self)
                co_return false;
            if (change == SessionWindows::Change::changed) {
                setWindowParked(false, *window, projectID);
                if (const DocumentItem *document = action.asDocument())
                    recordDocumentOpen(*document, projectID);
                co_return true;
            }
            // Gone, or shared with other tabs: the user asked for this item, so it gets its own window.
            forgetWindow(*window, projectID);
        } else {
            const std::optional<bool> minimize = window->parked ? std::optional<bool>(false) : std::nullopt;
            const SessionWindows::Change change = co_await driver->adjust(*window, minimize, false);
            if (!self)
                co_return false;
            if (change == SessionWindows::Change::missing) {
                forgetWindow(*window, projectID);
            } else {
                if (change == SessionWindows::Change::changed)
                    setWindowParked(false, *window, projectID);
                if (const DocumentItem *document = action.asDocument())
                    recordDocumentOpen(*document, projectID);
                co_return true;
            }
        }
    }

    if (const CommandItem *found = action.asCommand()) {
        const CommandItem command = *found;
        const ManagedJobs::Key key{projectID, command.id};
        if (m_jobs->jobs().contains(key)) {
            m_jobs->setPaused(false, key);
            co_return true;
        }
        if (m_settings.confirmBeforeRunningCommands) {
            // Nobody to ask means nobody agreed: a command never runs unconfirmed.
            bool run = false;
            if (UserPrompts *prompts = m_services.prompts)
                run = co_await prompts->confirmCommand(command.title, command.command);
            if (!self)
                co_return false;
            if (!run)
                throw SessionError::message(QStringLiteral("Skipped ") + command.title);
        }
        if (command.isManagedJob()) {
            m_jobs->start(command, key);
            co_return true;
        }
    }

    if (!driver) {
        openUnmanaged(action, m_services.workspace);
        if (const DocumentItem *document = action.asDocument())
            recordDocumentOpen(*document, projectID);
        co_return false;
    }

    const std::optional<ManagedWindow> opened = co_await driver->open(action);
    if (!self)
        co_return false;
    if (const DocumentItem *document = action.asDocument())
        recordDocumentOpen(*document, projectID);
    if (!opened)
        co_return false;
    const ManagedWindow added = *opened;
    editSession(projectID, [&added](Continuity &continuity) { continuity.windows.push_back(added); });
    co_return true;
}

// ---------------------------------------------------------------- resuming

void AppStore::restoreSelectedProject(bool showReturnPanel)
{
    const std::optional<Project> project = selectedProject();
    if (!project || !beginTransition())
        return;
    launch(runResume(*project, showReturnPanel));
}

QCoro::Task<> AppStore::runResume(Project project, bool showReturnPanel)
{
    QPointer<AppStore> self(this);
    AtExit ending{[self] {
        if (self)
            self->endTransition();
    }};

    try {
        const RestorePlan plan = restorePlan(project);

        const bool prepared = co_await prepare(project.id, false);
        if (!self)
            co_return;
        if (!prepared) {
            if (showReturnPanel && m_sessionHooks.quickPanel)
                m_sessionHooks.quickPanel->showReturn(project.id);
            co_return;
        }

        QStringList problems;
        int externallyOpened = 0;

        for (const RestorePlan::Job &job : plan.jobs) {
            if (!job.paused)
                continue;
            try {
                // Does nothing when the job ended or was continued since the plan was made.
                m_jobs->setPaused(false, job.key);
            } catch (const std::exception &error) {
                problems.append(describe(error));
            }
        }

        const size_t count = plan.entries.size();
        for (size_t i = 0; i < count; ++i) {
            const RestorePlan::Entry &entry = plan.entries[i];
            if (entry.operation == RestorePlan::Operation::missingFolder ||
                entry.operation == RestorePlan::Operation::missingDocument) {
                problems.append(entry.action.title() + QStringLiteral(" is unavailable."));
                continue;
            }
            try {
                // Which of restore, reuse or open happens is decided again from the current windows.
                const bool managed = co_await bringBack(entry.action, project.id, false, false);
                if (!managed)
                    ++externallyOpened;
            } catch (const std::exception &error) {
                problems.append(describe(error));
            }
            if (!self)
                co_return;
            setRestoreProgress(double(i + 1) / double(count));
        }

        if (!problems.isEmpty())
            report(problems.join(QLatin1Char('\n')), project.id, false);
        else if (externallyOpened > 0)
            report(QStringLiteral("Resumed · True Pause leaves %1 externally opened item(s) on screen.")
                       .arg(externallyOpened),
                   project.id, true);
        else
            report(QStringLiteral("Project resumed."), project.id, true);

        const std::optional<Continuity> &before = project.continuity;
        if (before && before->returnMarker && before->returnMarker->pending) {
            if (problems.isEmpty()) {
                editSession(project.id, [](Continuity &continuity) {
                    if (continuity.returnMarker)
                        continuity.returnMarker->pending = false;
                });
            }
            if (showReturnPanel && m_sessionHooks.quickPanel)
                m_sessionHooks.quickPanel->showReturn(project.id);
        }

        if (before && before->learning && m_sessionHooks.scanShelf) {
            // Queued: a scan refuses to start while the transition is still running.
            QTimer::singleShot(0, this, [self, id = project.id] {
                if (!self || !self->m_sessionHooks.scanShelf)
                    return;
                try {
                    self->m_sessionHooks.scanShelf(id);
                } catch (...) {
                    // A scan reports through its own feedback; nothing may leave a timer's slot.
                }
            });
        }
    } catch (const std::exception &error) {
        if (self)
            report(describe(error), project.id, false);
    } catch (...) {
        // Nothing may escape a detached task; the transition still ends.
    }
}

void AppStore::openResource(RestoreAction action, bool editSpot)
{
    const std::optional<QUuid> projectID = m_selectedProjectID;
    if (!projectID || !beginTransition())
        return;
    launch(runOpenResource(std::move(action), *projectID, editSpot));
}

QCoro::Task<> AppStore::runOpenResource(RestoreAction action, QUuid projectID, bool editSpot)
{
    QPointer<AppStore> self(this);
    AtExit ending{[self] {
        if (self)
            self->endTransition();
    }};

    try {
        const bool prepared = co_await prepare(projectID, true);
        if (!self || !prepared)
            co_return;

        const bool managed = co_await bringBack(action, projectID, true, editSpot);
        if (!self)
            co_return;
        const QString title = action.title();
        const QUuid itemID = action.id();
        const bool isWork = action.kind() != RestoreAction::Kind::command;
        editSession(projectID, [&](Continuity &continuity) {
            continuity.lastAction = QStringLiteral("Opened ") + title;
            if (isWork)
                continuity.lastWorkID = itemID;
        });
        report(managed ? QStringLiteral("Opened ") + title
                       : QStringLiteral("Opened %1 externally. True Pause will leave it on screen.").arg(title),
               projectID, true);
    } catch (const std::exception &error) {
        if (self)
            report(describe(error), projectID, false);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- pausing

QCoro::Task<bool> AppStore::park(QUuid projectID)
{
    QPointer<AppStore> self(this);

    const std::optional<Project> snapshot = findProject(m_projects, projectID);
    if (!snapshot)
        co_return true;

    if (activeID() == projectID && m_sessionHooks.observeDocuments) {
        // Documents open in other programs still count for this project until it is put away.
        co_await m_sessionHooks.observeDocuments();
        if (!self)
            co_return false;
    }

    const Checkpoint checkpoint = co_await Checkpoints::captureInBackground(*snapshot);
    if (!self)
        co_return false;
    editSession(projectID, [&checkpoint](Continuity &continuity) { continuity.checkpoint = checkpoint; });
    if (!flush()) {
        report(QStringLiteral("%1 could not save the checkpoint. Retry saving before switching.")
                   .arg(BundleInfo::productName()),
               projectID, false);
        co_return false;
    }

    int leftAlone = 0;
    const std::vector<ManagedWindow> windows =
        snapshot->continuity ? snapshot->continuity->windows : std::vector<ManagedWindow>{};
    SessionWindowDriving *driver = m_services.windowDriver;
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
            change = co_await driver->adjust(window, true, false);
        } catch (const std::exception &error) {
            if (self)
                report(QStringLiteral("Pause incomplete. ") + describe(error), projectID, false);
            co_return false;
        }
        if (!self)
            co_return false;
        switch (change) {
        case SessionWindows::Change::changed:
            setWindowParked(true, window, projectID);
            break;
        case SessionWindows::Change::untouched:
            ++leftAlone;
            break;
        case SessionWindows::Change::missing:
            forgetWindow(window, projectID);
            break;
        }
    }

    for (const ManagedJobs::Key &key : jobKeysOf(*m_jobs, projectID, false)) {
        try {
            // A group that has already gone is skipped inside.
            m_jobs->setPaused(true, key);
        } catch (const std::exception &error) {
            report(QStringLiteral("Pause incomplete. ") + describe(error), projectID, false);
            co_return false;
        }
    }

    m_recentDocumentSession.reset();
    if (m_sessionHooks.spotReaders)
        m_sessionHooks.spotReaders->park(projectID);
    editSession(projectID, [](Continuity &continuity) { continuity.active = false; });

    report(leftAlone == 0
               ? QStringLiteral("Paused · checkpoint saved.")
               : QStringLiteral("Paused · %1 shared or already minimized window(s) left as found.").arg(leftAlone),
           projectID, true);
    co_return true;
}

void AppStore::pauseSelectedProject()
{
    const std::optional<QUuid> projectID = m_selectedProjectID;
    if (!projectID || activeID() != projectID || !beginTransition())
        return;
    launch(runPause(*projectID));
}

QCoro::Task<> AppStore::runPause(QUuid projectID)
{
    QPointer<AppStore> self(this);
    AtExit ending{[self] {
        if (self)
            self->endTransition();
    }};
    try {
        co_await park(projectID);
    } catch (const std::exception &error) {
        if (self)
            report(QStringLiteral("Pause incomplete. ") + describe(error), projectID, false);
    } catch (...) {
    }
}

void AppStore::takeBreak(QUuid projectID, QString note, std::optional<QUuid> target,
                         std::function<void(bool)> completion)
{
    const auto complete = [&completion](bool result) {
        if (completion)
            completion(result);
    };
    // One break at a time.
    if (interruptedProject()) {
        complete(false);
        return;
    }
    const std::optional<QUuid> breakingFrom = activeID() ? activeID() : m_selectedProjectID;
    if (breakingFrom != projectID) {
        complete(false);
        return;
    }
    const std::optional<Project> project = findProject(m_projects, projectID);
    if (!project || !beginTransition()) {
        complete(false);
        return;
    }
    launch(runBreak(*project, std::move(note), target, std::move(completion)));
}

QCoro::Task<> AppStore::runBreak(Project project, QString note, std::optional<QUuid> target,
                                 std::function<void(bool)> completion)
{
    QPointer<AppStore> self(this);
    bool paused = false;
    try {
        paused = co_await park(project.id);
    } catch (const std::exception &error) {
        if (self)
            report(QStringLiteral("Pause incomplete. ") + describe(error), project.id, false);
    } catch (...) {
    }

    bool saved = false;
    if (self) {
        if (paused) {
            // Only a place that is still on the shelf can be returned to.
            const std::vector<RestoreAction> items = workItems(project);
            const bool known = target && std::any_of(items.begin(), items.end(),
                                                     [&](const RestoreAction &item) { return item.id() == *target; });
            const ReturnMarker marker{note.trimmed(), known ? target : std::nullopt, true};
            editSession(project.id, [&marker](Continuity &continuity) { continuity.returnMarker = marker; });
        }
        saved = endTransition();
    }
    if (completion)
        completion(paused && saved);
}

void AppStore::returnFromBreak(bool showPanel)
{
    if (m_isRestoring)
        return;
    const std::optional<Project> project = interruptedProject();
    if (!project)
        return;
    select(project->id);
    setSelectedSection(ProjectSection::overview);
    restoreSelectedProject(showPanel);
}
