#include "store/AppStore.h"

#include "BundleInfo.h"
#include "base/Errors.h"
#include "jobs/ManagedJobs.h"
#include "ports/UserPrompts.h"
#include "ports/Workspace.h"
#include "store/StarterProjects.h"
#include "store/StoreLogging.h"
#include "store/UniqueIds.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace {
constexpr int saveDelayMs = 250;

// The project with that id in projects, const or not, or null.
template <typename Projects> auto *findByID(Projects &projects, const QUuid &id)
{
    const auto found =
        std::find_if(projects.begin(), projects.end(), [&](const Project &project) { return project.id == id; });
    return found == projects.end() ? nullptr : &*found;
}
} // namespace

AppStore::Preloaded AppStore::preload(std::optional<QString> libraryPath)
{
    Preloaded library;
    library.file = std::make_unique<LibraryFile>(libraryPath.value_or(QString()));
    // Job logs sit beside the library when its location is given.
    if (libraryPath)
        library.logRoot = QFileInfo(*libraryPath).absolutePath() + QStringLiteral("/Logs");
    read(*library.file, library);
    return library;
}

AppStore::AppStore(std::optional<QString> libraryPath, Services services, QObject *parent)
    : AppStore(preload(std::move(libraryPath)), services, parent)
{
}

AppStore::AppStore(Preloaded library, Services services, QObject *parent)
    : QObject(parent), m_services(services), m_persistence(std::move(library.file))
{
    m_jobs = new ManagedJobs(library.logRoot, this);
    // Stops every job whose project or command is no longer on a shelf: a job with no card would
    // run on with nothing in the window to stop it. One rule for every way an item or project goes.
    const auto stopJobsWithoutItems = [this] {
        // Without a library nothing says which commands exist; a failed read must not stop every job.
        if (m_libraryUnavailable || (m_jobs->jobs().empty() && m_jobs->restarts().empty()))
            return;
        std::vector<ManagedJobs::Key> keys;
        for (const auto &[key, job] : m_jobs->jobs()) {
            if (!job.stopping)
                keys.push_back(key);
        }
        // A restart waiting for the old group to go would start the command again.
        for (const auto &[key, command] : m_jobs->restarts())
            keys.push_back(key);
        std::vector<ManagedJobs::Key> orphaned;
        for (const ManagedJobs::Key &key : keys) {
            const Project *project = this->project(key.project);
            const bool listed =
                project && std::any_of(project->commands.begin(), project->commands.end(),
                                       [&](const CommandItem &command) { return command.id == key.command; });
            if (!listed)
                orphaned.push_back(key);
        }
        for (const ManagedJobs::Key &key : orphaned)
            m_jobs->stop(key);
    };
    // Before the load: jobs adopted from an earlier run whose command is gone are stopped too.
    connect(this, &AppStore::projectsChanged, this, stopJobsWithoutItems);
    connect(this, &AppStore::libraryUnavailableChanged, this, stopJobsWithoutItems);

    setLibraryUnavailable(true);
    applyLoad(std::move(library.result), library.failure);

    // Connected only now, so the values just loaded never schedule a save of their own.
    connect(this, &AppStore::projectsChanged, this, &AppStore::scheduleSave);
    connect(this, &AppStore::selectedProjectIDChanged, this, &AppStore::scheduleSave);
    connect(this, &AppStore::settingsChanged, this, &AppStore::scheduleSave);

    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_jobs->shutdown(); });
    }

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    m_saveTimer.setInterval(saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveInBackground(); });
    connect(&m_saver, &LibrarySaver::resultsReady, this, [this] { applySaveResults(); });

    connect(m_jobs, &ManagedJobs::exited, this, [this](QUuid project, QString message) {
        editSession(project, [message](Continuity &continuity) { continuity.lastAction = message; });
        emit jobEnded(project, message);
    });
}

AppStore::~AppStore()
{
    // The job table outlives this body as a child; make sure it cannot call back into a half-gone store.
    disconnect(m_jobs, &ManagedJobs::exited, this, nullptr);
}

// ---------------------------------------------------------------- setters

void AppStore::setProjects(std::vector<Project> projects)
{
    m_projects = std::move(projects);
    m_sharedInSync = false;
    emit projectsReplaced();
    emit projectsChanged();
}

void AppStore::setSelectedProjectID(std::optional<QUuid> id)
{
    m_selectedProjectID = id;
    emit selectedProjectIDChanged();
}

void AppStore::setSelectedSection(ProjectSection section)
{
    m_selectedSection = section;
    emit selectedSectionChanged();
}

void AppStore::setSearchText(const QString &text)
{
    m_searchText = text;
    emit searchTextChanged();
}

void AppStore::setSettings(const AppSettings &settings)
{
    m_settings = settings;
    emit settingsChanged();
}

void AppStore::setIsRestoring(bool restoring)
{
    m_isRestoring = restoring;
    emit isRestoringChanged();
}

void AppStore::setRestoreProgress(double progress)
{
    m_restoreProgress = progress;
    emit restoreProgressChanged();
}

void AppStore::setToast(std::optional<ToastMessage> toast)
{
    m_toast = std::move(toast);
    emit toastChanged();
}

void AppStore::setLibraryMessage(std::optional<QString> message)
{
    m_libraryMessage = std::move(message);
    emit libraryMessageChanged();
}

void AppStore::setLibraryUnavailable(bool unavailable)
{
    m_libraryUnavailable = unavailable;
    emit libraryUnavailableChanged();
}

void AppStore::setScanningProject(std::optional<QUuid> project)
{
    m_scanningProject = project;
    emit scanningProjectChanged();
}

void AppStore::setScanFeedback(std::map<QUuid, QString> feedback)
{
    m_scanFeedback = std::move(feedback);
    emit scanFeedbackChanged();
}

void AppStore::setSessionFeedback(std::map<QUuid, QString> feedback)
{
    m_sessionFeedback = std::move(feedback);
    emit sessionFeedbackChanged();
}

void AppStore::setShortcutAvailable(bool available)
{
    m_shortcutAvailable = available;
    emit shortcutAvailableChanged();
}

void AppStore::showToast(const QString &text, const QString &symbol)
{
    setToast(ToastMessage{text, symbol});
}

// ---------------------------------------------------------------- derived values

std::optional<QUuid> AppStore::activeID() const
{
    for (const Project &project : m_projects) {
        if (project.continuity && project.continuity->active)
            return project.id;
    }
    return std::nullopt;
}

const Project *AppStore::project(const QUuid &id) const
{
    return findByID(m_projects, id);
}

const Project *AppStore::selectedProject() const
{
    return m_selectedProjectID ? project(*m_selectedProjectID) : nullptr;
}

std::vector<Project> AppStore::filteredProjects() const
{
    std::vector<Project> copies;
    for (const Project *project : filteredProjectPointers())
        copies.push_back(*project);
    return copies;
}

std::vector<const Project *> AppStore::filteredProjectPointers() const
{
    std::vector<const Project *> sorted;
    sorted.reserve(m_projects.size());
    for (const Project &project : m_projects)
        sorted.push_back(&project);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Project *a, const Project *b) {
        if (a->isFavorite != b->isFavorite)
            return a->isFavorite;
        return a->lastOpened > b->lastOpened;
    });
    if (m_searchText.isEmpty())
        return sorted;

    // Case folding follows the user's locale (QLocale::toLower, e.g. Turkish dotted i) on both
    // sides; the case-insensitive comparison then catches what lower-casing alone leaves apart.
    const QLocale locale;
    const QString needle = locale.toLower(m_searchText);
    const auto matches = [&](const QString &text) {
        return locale.toLower(text).contains(needle, Qt::CaseInsensitive);
    };
    std::vector<const Project *> filtered;
    for (const Project *project : sorted) {
        if (matches(project->name) || matches(project->subtitle))
            filtered.push_back(project);
    }
    return filtered;
}

QString AppStore::currentVersion()
{
    const QString version = BundleInfo::shortVersion();
    return version.isEmpty() ? QStringLiteral("0.1.0") : version;
}

int AppStore::currentBuild()
{
    return buildNumber(BundleInfo::buildVersion());
}

int AppStore::buildNumber(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const int value = decimal.match(text).hasMatch() ? text.toInt(&ok, 10) : 0;
    return ok ? value : 9;
}

// ---------------------------------------------------------------- loading and saving

void AppStore::loadLibrary()
{
    // A save still running finishes against the library it was meant for; what it reports is
    // overtaken by this load.
    m_saveTimer.stop();
    m_saver.settle();
    m_saver.takeResults();
    m_serialOfTicket.clear();
    setLibraryUnavailable(true);
    Preloaded again;
    read(*m_persistence, again);
    applyLoad(std::move(again.result), again.failure);
}

void AppStore::read(LibraryFile &file, Preloaded &library)
{
    try {
        library.result = file.load();
    } catch (const std::exception &error) {
        // The short text first; what exactly is wrong with the file on a line of its own.
        QString message =
            QStringLiteral("%1 could not load your library. ").arg(BundleInfo::productName()) + userMessage(error);
        if (const auto *unreadable = dynamic_cast<const UnreadableLibraryError *>(&error)) {
            if (!unreadable->reason().isEmpty())
                message += QLatin1Char('\n') + unreadable->reason();
        }
        qCWarning(lcStore) << "library not loaded:" << message;
        library.failure = message;
    }
}

void AppStore::applyLoad(std::optional<LibraryFile::LoadResult> loaded, const QString &failure)
{
    if (!loaded) {
        setLibraryMessage(failure);
        return;
    }
    LibraryFile::LoadResult &result = *loaded;

    bool idsRepaired = false;
    // The projects as the file holds them, shared: what the store saves later is compared with
    // (and shares) these without copying the library again.
    std::vector<std::shared_ptr<const Project>> onDisk;
    if (result.state) {
        std::vector<Project> projects;
        projects.reserve(result.state->projects.size());
        for (const Project &project : result.state->projects)
            projects.push_back(StarterProjects::migrateTabs(project));
        UniqueIds::Result unique = UniqueIds::repaired(std::move(projects));
        for (const QString &change : std::as_const(unique.changes))
            qCWarning(lcStore) << "library:" << change;
        idsRepaired = !unique.changes.isEmpty();
        onDisk.reserve(result.state->projects.size());
        for (Project &project : result.state->projects)
            onDisk.push_back(std::make_shared<const Project>(std::move(project)));
        setProjects(std::move(unique.projects));
        setSettings(result.state->settings);
    } else {
        setProjects(StarterProjects::samples());
        setSettings(AppSettings{});
    }

    // A stored id is kept as it is, even when no project has it.
    if (result.state && result.state->selectedProjectID)
        setSelectedProjectID(result.state->selectedProjectID);
    else if (!m_projects.empty())
        setSelectedProjectID(m_projects.front().id);
    else
        setSelectedProjectID(std::nullopt);

    setLibraryUnavailable(false);
    // What the file holds as far as this store knows; after a recovery it still has to be written.
    // Defaults filled in above (a selection, migrated links) differ from it and are saved.
    m_sharedProjects.clear();
    m_sharedProjects.reserve(m_projects.size());
    for (size_t i = 0; i < m_projects.size(); ++i) {
        const bool asOnDisk = i < onDisk.size() && *onDisk[i] == m_projects[i];
        m_sharedProjects.push_back(asOnDisk ? onDisk[i] : std::make_shared<const Project>(m_projects[i]));
    }
    m_sharedInSync = true;
    m_staleShared.clear();
    if (result.state && !result.recovered)
        m_savedSnapshot = LibrarySnapshot{std::move(onDisk), result.state->selectedProjectID, result.state->settings};
    else
        m_savedSnapshot.reset();
    m_libraryRecovery = result.recovered ? std::optional<QString>(result.problem) : std::nullopt;
    if (result.recovered) {
        QString notice = QStringLiteral("Recovered your shelves from the last readable backup.");
        if (!result.problem.isEmpty())
            notice += QLatin1Char('\n') + result.problem;
        qCWarning(lcStore) << "library recovered from the backup:" << result.problem;
        setLibraryMessage(notice);
        // Writes the recovered state back and sets the unreadable file aside.
        flush();
    } else {
        setLibraryMessage(std::nullopt);
        if (idsRepaired) {
            // The fresh ids must last: anything pointing at them is saved with them.
            m_hasUnsavedChanges = true;
            flush();
        }
    }
}

void AppStore::scheduleSave()
{
    if (m_libraryUnavailable)
        return;
    m_hasUnsavedChanges = true;
    ++m_changeSerial;
    // One timer, restarted: a burst of changes ends in one write.
    m_saveTimer.start();
}

PersistedState AppStore::persistedState() const
{
    return PersistedState{m_projects, m_selectedProjectID, m_settings};
}

LibrarySnapshot AppStore::takeSnapshot()
{
    if (m_sharedInSync) {
        // Only edited projects can differ; an edit that changed nothing keeps its shared copy.
        for (const size_t index : m_staleShared) {
            if (index < m_projects.size() && *m_sharedProjects[index] != m_projects[index])
                m_sharedProjects[index] = std::make_shared<const Project>(m_projects[index]);
        }
    } else {
        // A whole new list: projects still equal to a shared copy keep it.
        QHash<QUuid, std::shared_ptr<const Project>> byId;
        for (const auto &shared : m_sharedProjects)
            byId.insert(shared->id, shared);
        m_sharedProjects.clear();
        m_sharedProjects.reserve(m_projects.size());
        for (const Project &project : m_projects) {
            std::shared_ptr<const Project> shared = byId.value(project.id);
            if (!shared || *shared != project)
                shared = std::make_shared<const Project>(project);
            m_sharedProjects.push_back(std::move(shared));
        }
        m_sharedInSync = true;
    }
    m_staleShared.clear();
    return LibrarySnapshot{m_sharedProjects, m_selectedProjectID, m_settings};
}

namespace {

// Equal content; shared projects make this a pointer comparison for all but the edited ones.
bool sameContent(const LibrarySnapshot &a, const LibrarySnapshot &b)
{
    if (a.selectedProjectID != b.selectedProjectID || a.settings != b.settings ||
        a.projects.size() != b.projects.size())
        return false;
    for (size_t i = 0; i < a.projects.size(); ++i) {
        if (a.projects[i] != b.projects[i] && *a.projects[i] != *b.projects[i])
            return false;
    }
    return true;
}

} // namespace

void AppStore::applySaveResults()
{
    for (LibrarySaver::Result &result : m_saver.takeResults()) {
        const auto ticket = m_serialOfTicket.find(result.ticket);
        const std::optional<quint64> serial =
            ticket != m_serialOfTicket.end() ? std::optional(ticket->second) : std::nullopt;
        // Earlier tickets were dropped unwritten; their entries go too.
        m_serialOfTicket.erase(m_serialOfTicket.begin(), m_serialOfTicket.upper_bound(result.ticket));
        if (!serial)
            continue; // queued before a reload
        if (result.error) {
            reportSaveFailure(*result.error);
            continue;
        }
        m_savedSnapshot = std::move(result.snapshot);
        reportSaved(result.keptOutsideVersion);
        // Changes made while it was written are still waiting for the next save.
        if (*serial == m_changeSerial)
            m_hasUnsavedChanges = false;
    }
}

void AppStore::saveInBackground()
{
    m_saveTimer.stop();
    applySaveResults();
    if (m_libraryUnavailable)
        return;
    LibrarySnapshot snapshot = takeSnapshot();
    // Nothing to save is never a failure, even when another program changed the file since.
    if (!m_saver.isBusy() && m_savedSnapshot && sameContent(*m_savedSnapshot, snapshot)) {
        clearSaveFailureNotice();
        m_hasUnsavedChanges = false;
        return;
    }
    const quint64 ticket = m_saver.save(std::move(snapshot));
    m_serialOfTicket[ticket] = m_changeSerial;
}

bool AppStore::flush()
{
    m_saveTimer.stop();
    // The save in flight finishes first: saves stay in order, and its outcome is known here.
    m_saver.settle();
    applySaveResults();
    if (m_libraryUnavailable)
        return false;
    const LibrarySnapshot snapshot = takeSnapshot();
    // Nothing to save is never a failure, even when another program changed the file since.
    if (m_savedSnapshot && sameContent(*m_savedSnapshot, snapshot)) {
        clearSaveFailureNotice();
        m_hasUnsavedChanges = false;
        return true;
    }
    LibraryFile::SaveResult saved;
    try {
        saved = m_persistence->save(snapshot);
    } catch (const std::exception &error) {
        reportSaveFailure(userMessage(error));
        return false;
    }
    m_savedSnapshot = snapshot;
    reportSaved(saved.keptOutsideVersion);
    m_hasUnsavedChanges = false;
    return true;
}

bool AppStore::flushBeforeExit()
{
    if (m_libraryUnavailable || flush())
        return true;
    // Nothing is kept in memory once the process is gone.
    const QString text = QStringLiteral("Your latest shelf changes could not be saved. ") + m_lastSaveFailure;
    qCCritical(lcStore).noquote() << text;
    setLibraryMessage(text);
    return false;
}

void AppStore::reportSaveFailure(const QString &reason)
{
    qCWarning(lcStore) << "library not saved:" << reason;
    m_hasUnsavedChanges = true;
    m_lastSaveFailure = reason;
    setLibraryMessage(QStringLiteral("Your latest changes are in memory. ") + reason);
}

void AppStore::reportSaved(const std::optional<QString> &keptOutsideVersion)
{
    if (keptOutsideVersion) {
        qCWarning(lcStore) << "another program's library was set aside as" << *keptOutsideVersion;
        m_outsideVersionNotice = LibraryFile::outsideVersionNotice(*keptOutsideVersion);
        setLibraryMessage(m_outsideVersionNotice);
        return;
    }
    clearSaveFailureNotice();
}

void AppStore::clearSaveFailureNotice()
{
    // Only a pending change clears the notice: a recovery notice from the load stays up, and so
    // does the word that another program's version was set aside.
    if (m_hasUnsavedChanges && m_libraryMessage != m_outsideVersionNotice)
        setLibraryMessage(std::nullopt);
}

bool AppStore::canQuit()
{
    if (m_libraryUnavailable)
        return true;
    if (flush())
        return true;
    if (!m_services.prompts)
        return false;
    const auto choice = m_services.prompts->askQuitWithoutSaving(
        QStringLiteral("Your latest shelf changes could not be saved."), m_libraryMessage.value_or(QString()));
    return choice == UserPrompts::QuitChoice::quitWithoutSaving;
}

// ---------------------------------------------------------------- selection

void AppStore::select(const QUuid &id)
{
    if (m_isRestoring)
        return;
    if (m_selectedProjectID == id)
        return;
    if (m_settings.captureClipboardOnSwitch() && m_selectedProjectID)
        m_actions.captureClipboard(m_selectedProjectID, ShelfActions::Announce::quietly);
    setSelectedProjectID(id);
    setSelectedSection(ProjectSection::overview);
    updateProject(id, [now = Time::now()](Project &project) { project.lastOpened = now; });
}

void AppStore::showLibraryLocation()
{
    if (!m_services.workspace)
        return;
    m_services.workspace->reveal(QFileInfo(m_persistence->path()).absolutePath());
}

bool AppStore::updateProject(const QUuid &projectID, const std::function<void(Project &)> &change)
{
    // A copy: the id given may live in the project about to change.
    const QUuid id = projectID;
    const Project *found = project(id);
    if (!found)
        return false;
    // Only this project is copied: copying every project on each keystroke stalls a large library.
    Project changed = *found;
    change(changed);
    // Found again: `change` may have called back into the store.
    Project *again = findByID(m_projects, id);
    if (!again)
        return true;
    const Parts parts = differences(*again, changed);
    *again = std::move(changed);
    m_staleShared.insert(size_t(again - m_projects.data()));
    emit projectChanged(id, parts);
    emit projectsChanged();
    return true;
}

AppStore::Parts AppStore::differences(const Project &a, const Project &b)
{
    // Cheap for what an edit leaves alone: its strings still share their data, so equal lists
    // compare by pointer.
    Parts parts;
    if (a.id != b.id || a.name != b.name || a.subtitle != b.subtitle || a.symbol != b.symbol || a.accent != b.accent ||
        a.isFavorite != b.isFavorite || a.lastOpened != b.lastOpened)
        parts |= Part::identity;
    const auto mark = [&parts](bool differs, Part part) {
        if (differs)
            parts |= part;
    };
    mark(a.folders != b.folders, Part::folders);
    mark(a.links != b.links, Part::links);
    mark(a.commands != b.commands, Part::commands);
    mark(a.clips != b.clips, Part::clips);
    mark(a.documents != b.documents, Part::documents);
    mark(a.snapshots != b.snapshots, Part::snapshots);
    mark(a.focusNote != b.focusNote, Part::focusNote);
    mark(a.continuity != b.continuity, Part::continuity);
    mark(a.documentHistory != b.documentHistory, Part::documentHistory);
    // A field not named above still tells every listener.
    if (!parts && a != b)
        parts = Parts(~0u);
    return parts;
}

// ---------------------------------------------------------------- sessions

void AppStore::editSession(QUuid projectID, std::function<void(Continuity &)> change)
{
    updateProject(projectID, [&](Project &project) {
        Continuity continuity = project.continuity.value_or(Continuity{});
        change(continuity);
        project.continuity = std::move(continuity);
    });
}
