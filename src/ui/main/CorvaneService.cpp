/*
 * Exposes the running application on the session D-Bus. publish() registers this object and the
 * bus name. Each scriptable slot checks the caller's user first, then the refusals for its
 * arguments, then whether the store is busy, and only then acts on the store or the session. Calls
 * that switch projects set a delayed reply, and replyWhenSettled sends the outcome once the store
 * stops restoring or the time limit passes. Shelf JSON is written on a one-thread pool, and
 * capture previews and breaks answer from coroutines; each of these replies from the call it
 * saved, so the slot's own return value is not what the caller receives.
 */
#include "ui/main/CorvaneService.h"

#include "BundleInfo.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "base/PathNames.h"
#include "capture/CaptureContext.h"
#include "capture/CaptureDraft.h"
#include "jobs/JobNotices.h"
#include "jobs/ManagedJobs.h"
#include "model/RestoreAction.h"
#include "ports/SpotReaderHost.h"
#include "session/QuickPanel.h"
#include "session/RestorePlan.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "store/ShelfJson.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/DesktopFacts.h"
#include "ui/main/WorkspaceWindow.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <QCoroCore>
#include <QCoroTask>

#include <memory>
#include <utility>

#include <unistd.h>

// Writes a ProjectSummary as a D-Bus struct of id, name, active and interrupted. The field order
// must match operator>> and the registered type's signature.
QDBusArgument &operator<<(QDBusArgument &argument, const ProjectSummary &project)
{
    argument.beginStructure();
    argument << project.id << project.name << project.active << project.interrupted;
    argument.endStructure();
    return argument;
}

// Reads the fields in exactly the order operator<< writes them.
const QDBusArgument &operator>>(const QDBusArgument &argument, ProjectSummary &project)
{
    argument.beginStructure();
    argument >> project.id >> project.name >> project.active >> project.interrupted;
    argument.endStructure();
    return argument;
}

namespace {

// How long a caller waits for a resume, pause or break before hearing that it is still running.
constexpr int settleLimitMs = 120000;

// The project whose id is written exactly as id (without braces, any case), or null.
const Project *projectWithID(const AppStore &store, const QString &id)
{
    // fromString also accepts other spellings, such as the braced form. Comparing the result back
    // to the braceless text rejects those, so "{…}" parses but returns null here. Only the bare
    // id, in any letter case, matches.
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces).compare(id, Qt::CaseInsensitive) != 0)
        return nullptr;
    return store.project(uuid);
}

QString feedbackFor(const AppStore &store, QUuid id)
{
    // An empty string when no feedback is recorded for the project.
    const auto found = store.sessionFeedback().find(id);
    return found == store.sessionFeedback().end() ? QString() : found->second;
}

} // namespace

QString CorvaneService::serviceName()
{
    return BundleInfo::identifier();
}

QString CorvaneService::objectPath()
{
    // The identifier's dots become slashes after a leading slash; for example "a.b.c" gives
    // "/a/b/c".
    return QStringLiteral("/") + QString(BundleInfo::identifier()).replace(u'.', u'/');
}

CorvaneService::CorvaneService(CorvaneApp *app, QObject *parent) : QObject(parent), m_app(app)
{
    // Registers the struct and its list with the D-Bus type system before any slot is exported, so
    // that ListProjects can return them.
    qDBusRegisterMetaType<ProjectSummary>();
    qDBusRegisterMetaType<QList<ProjectSummary>>();
    // One at a time: a second large shelf waits rather than doubling the memory.
    m_writers.setMaxThreadCount(1);
}

bool CorvaneService::publish(QDBusConnection connection)
{
    // The object is registered before the name. If the name can't be taken, the object is
    // unregistered again, so a failed publish leaves nothing on the connection.
    if (!connection.isConnected())
        return false;
    if (!connection.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!connection.registerService(serviceName())) {
        connection.unregisterObject(objectPath());
        return false;
    }
    return true;
}

bool CorvaneService::callerAllowed()
{
    // Calls made directly from C++, not over the bus, are not checked.
    if (!calledFromDBus())
        return true;
    // The session bus is the user's own, but a bus opened to others must not steer this copy.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    // A failed uid lookup counts as a refusal as well. The error reply is sent here, so the
    // callers only return.
    if (uid.isValid() && uid.value() == uint(::getuid()))
        return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the user running Corvane can control it."));
    return false;
}

// The checks run in a fixed order: the caller, then each refusal in list order, with the first
// present one becoming the message, then busyReason. When the caller is refused, message is left
// unchanged, because the error reply has already gone out. The refusals are computed by the caller
// before this runs.
bool CorvaneService::admit(QString &message, std::initializer_list<std::optional<QString>> refusals)
{
    if (!callerAllowed())
        return false;
    for (const std::optional<QString> &refused : refusals) {
        if (refused) {
            message = *refused;
            return false;
        }
    }
    const QString busy = busyReason();
    if (busy.isEmpty())
        return true;
    message = busy;
    return false;
}

QString CorvaneService::busyReason() const
{
    // A missing app or store means the shell is being torn down.
    if (!m_app || !m_app->store())
        return QStringLiteral("Corvane is shutting down.");
    const AppStore &store = *m_app->store();
    if (store.libraryUnavailable())
        return store.libraryMessage().value_or(QStringLiteral("The library is not available."));
    if (store.isRestoring())
        return QStringLiteral("Corvane is switching projects. Try again when it has finished.");
    return {};
}

std::optional<QString> CorvaneService::nameRefusal(const QString &nameOrID)
{
    // Length counts UTF-16 code units (QString::size). The limit is printed with English digit
    // grouping whatever the system locale is.
    if (nameOrID.size() <= maxNameLength)
        return std::nullopt;
    return QStringLiteral("The project’s name or id is too long (more than %1 characters).")
        .arg(QLocale(QLocale::English).toString(qlonglong(maxNameLength)));
}

// Lookup order: a blank name or an over-long name gives an error, then an exact id is tried, then
// names. Exact case-insensitive matches on the trimmed name win over substring matches, and only a
// single candidate yields an id. Example: with projects "Blog" and "Blog redesign", asking for
// "blog" finds only "Blog" exactly, so the partial match is ignored. Asking for "log" gives two
// partial matches, so the error lists both with their ids.
CorvaneService::Match CorvaneService::findProject(const QString &nameOrID) const
{
    Match match;
    const QString wanted = nameOrID.trimmed();
    if (wanted.isEmpty()) {
        match.error = QStringLiteral("Name a project to resume.");
        return match;
    }
    if (const std::optional<QString> refused = nameRefusal(wanted)) {
        match.error = *refused;
        return match;
    }
    const AppStore &store = *m_app->store();
    if (const Project *byID = projectWithID(store, wanted)) {
        match.projectID = byID->id.toString(QUuid::WithoutBraces);
        return match;
    }
    QList<const Project *> exact;
    QList<const Project *> partial;
    for (const Project &project : store.projects()) {
        if (project.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            exact.append(&project);
        else if (project.name.contains(wanted, Qt::CaseInsensitive))
            partial.append(&project);
    }
    const QList<const Project *> &found = exact.isEmpty() ? partial : exact;
    if (found.size() == 1) {
        match.projectID = found.front()->id.toString(QUuid::WithoutBraces);
        return match;
    }
    if (found.isEmpty()) {
        match.error = QStringLiteral("No project is named “%1”.").arg(wanted);
        return match;
    }
    QStringList names;
    for (const Project *project : found)
        names.append(QStringLiteral("%1 (%2)").arg(project->name, project->id.toString(QUuid::WithoutBraces)));
    match.error = QStringLiteral("“%1” matches several projects:\n%2\nName one exactly or use its id.")
                      .arg(wanted, names.join(QLatin1Char('\n')));
    return match;
}

QList<ProjectSummary> CorvaneService::ListProjects()
{
    QList<ProjectSummary> list;
    // A refused caller or a shutting-down app gets an empty list, not an error. Bus callers who
    // are refused have already been sent an error reply.
    if (!callerAllowed() || !m_app || !m_app->store())
        return list;
    const AppStore &store = *m_app->store();
    // Computed once for the whole list. It is a single optional project, so at most one summary is
    // flagged as interrupted.
    const std::optional<Project> interrupted = interruptedProject(store.projects());
    for (const Project &project : store.projects()) {
        ProjectSummary summary;
        summary.id = project.id.toString(QUuid::WithoutBraces);
        summary.name = project.name;
        summary.active = project.continuity && project.continuity->active;
        summary.interrupted = interrupted && interrupted->id == project.id;
        list.append(summary);
    }
    return list;
}

void CorvaneService::reply(bool ok, const QString &message)
{
    connection().send(this->message().createReply(QVariantList{ok, message}));
}

// Saves the call and the connection now, because message() and connection() are only valid during
// the slot. The answer re-reads the project when it is sent: ok is true when the project's active
// state equals expectActive, and the text is its feedback. Example: Pause expects false, so a
// project still active after the restore answers false. With no restore running, it answers at
// once.
void CorvaneService::replyWhenSettled(const QString &projectID, bool expectActive)
{
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    QPointer<CorvaneApp> app = m_app;
    const auto answer = [call, bus, app, projectID, expectActive]() {
        if (!app || !app->store()) {
            bus.send(call.createReply(QVariantList{false, QStringLiteral("Corvane is shutting down.")}));
            return;
        }
        const AppStore &store = *app->store();
        const Project *project = projectWithID(store, projectID);
        const bool active = project && project->continuity && project->continuity->active;
        const QString feedback = project ? feedbackFor(store, project->id) : QString();
        bus.send(call.createReply(QVariantList{active == expectActive, feedback}));
    };
    AppStore *store = m_app->store();
    if (!store->isRestoring()) {
        answer();
        return;
    }
    // The context owns the connection and the timer. Deleting it drops both, so a later restore
    // change can't answer again.
    auto *context = new QObject(this);
    // Shared by the settle path and the timeout path, so only the first of the two sends a reply
    // and the call is answered exactly once.
    auto answered = std::make_shared<bool>(false);
    auto settled = [context, answer, answered]() {
        if (std::exchange(*answered, true))
            return;
        answer();
        context->deleteLater();
    };
    // The signal also fires when a restore starts; only a change to not restoring counts as
    // settled.
    connect(store, &AppStore::isRestoringChanged, context, [store, settled]() {
        if (!store->isRestoring())
            settled();
    });
    // A child of the context, so it goes once the call is answered: a single shot with a context
    // would stay queued (holding the call) for the whole limit after every answered call.
    auto *limit = new QTimer(context);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, context, [call, bus, context, answered]() {
        if (std::exchange(*answered, true))
            return;
        bus.send(call.createReply(QVariantList{false, QStringLiteral("Still switching; see Corvane’s window.")}));
        context->deleteLater();
    });
    limit->start(settleLimitMs);
}

bool CorvaneService::Resume(const QString &project, QString &message)
{
    // The length refusal is checked inside admit, after the caller check and before the busy
    // check. findProject checks the trimmed text again.
    if (!admit(message, {nameRefusal(project)}))
        return false;
    const Match match = findProject(project);
    if (match.projectID.isEmpty()) {
        message = match.error;
        return false;
    }
    AppStore *store = m_app->store();
    // restoreSelectedProject acts on the selection, so the project is selected and set to its
    // overview first. The return panel is kept hidden.
    store->select(QUuid(match.projectID));
    store->setSelectedSection(ProjectSection::overview);
    m_app->session()->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    replyWhenSettled(match.projectID, true);
    // This false is not sent; replyWhenSettled answers whether the project became active.
    return false;
}

bool CorvaneService::Pause(QString &message)
{
    if (!admit(message))
        return false;
    AppStore *store = m_app->store();
    // Pause always targets the active project. It is selected first because pauseSelectedProject
    // works on the selection.
    const std::optional<QUuid> active = store->activeID();
    if (!active) {
        message = QStringLiteral("No project is active.");
        return false;
    }
    store->select(*active);
    m_app->session()->pauseSelectedProject();
    replyWhenSettled(active->toString(QUuid::WithoutBraces), false);
    return false;
}

bool CorvaneService::Break(const QString &note, QString &message)
{
    // The note is refused for its own problems before the busy check runs.
    if (!admit(message, {QuickPanel::noteRefusal(note)}))
        return false;
    AppStore *store = m_app->store();
    // Only one break at a time: any interrupted project blocks a new break.
    if (const std::optional<Project> interrupted = interruptedProject(store->projects())) {
        message = QStringLiteral("%1 is already on a break. Return to it first.").arg(interrupted->name);
        return false;
    }
    // Prefers the active project and falls back to the selected one.
    const std::optional<QUuid> from = store->activeID() ? store->activeID() : store->selectedProjectID();
    const Project *project = from ? store->project(*from) : nullptr;
    if (!project) {
        message = QStringLiteral("No project is active or selected.");
        return false;
    }
    setDelayedReply(true);
    const QDBusMessage call = this->message();
    QDBusConnection bus = connection();
    QPointer<AppStore> weakStore(store);
    const QUuid projectID = project->id;
    // takeBreak finishes later. On true the reply carries the project's feedback, on false the
    // panel's reason for refusing. If the store is gone by then, the text is empty but the result
    // is still sent.
    QCoro::connect(m_app->session()->takeBreak(projectID, note, QuickPanel::initialTarget(*project)), this,
                   [call, bus, weakStore, projectID](bool paused) {
                       QString text;
                       if (weakStore)
                           text = paused ? feedbackFor(*weakStore, projectID)
                                         : QuickPanel::breakRefusal(*weakStore, projectID);
                       bus.send(call.createReply(QVariantList{paused, text}));
                   });
    return false;
}

bool CorvaneService::Return(QString &message)
{
    if (!admit(message))
        return false;
    // Return acts on whichever project is interrupted. The reply checks that this project is
    // active again afterwards.
    const std::optional<Project> interrupted = interruptedProject(m_app->store()->projects());
    if (!interrupted) {
        message = QStringLiteral("No project is on a break.");
        return false;
    }
    m_app->session()->returnFromBreak(SessionController::ReturnPanel::shown);
    replyWhenSettled(interrupted->id.toString(QUuid::WithoutBraces), true);
    return false;
}

void CorvaneService::ShowMainWindow()
{
    if (!callerAllowed() || !m_app)
        return;
    const QList<WorkspaceWindow *> windows = m_app->windows();
    // windows() is oldest first, so back() is the newest window; with none open, a new one is
    // opened. showNormal restores a minimized window before raise and activate.
    QWidget *window = windows.isEmpty() ? m_app->openMainWindow() : windows.back();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void CorvaneService::ShowCaptureReview()
{
    // Does nothing, and returns no error, when there is no quick panel.
    if (!callerAllowed() || !m_app || !m_app->quickPanel())
        return;
    m_app->quickPanel()->capture();
}

QStringList CorvaneService::Doctor()
{
    if (!callerAllowed())
        return {};
    if (!m_app || !m_app->store()) {
        // Direct callers get an empty list; bus callers get an error reply instead.
        if (calledFromDBus())
            sendErrorReply(QDBusError::Failed, QStringLiteral("Corvane is shutting down."));
        return {};
    }
    // Asked even while the library is unavailable: that is when the facts matter most.
    return DesktopFacts::lines(DesktopFacts::live(*m_app->store()));
}

// ---------------------------------------------------------------- shelves

namespace {

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// NUL is checked first. Example: with a limit of L, a text of L+1 characters and no NUL gets the
// "too long" message.
std::optional<QString> textRefusal(const QString &text, const QString &what, qsizetype limit)
{
    if (text.contains(QChar(u'\0')))
        return QStringLiteral("A %1 can’t contain a NUL character.").arg(what);
    if (text.size() > limit)
        return QStringLiteral("The %1 is too long (more than %2 characters).")
            .arg(what, QLocale(QLocale::English).toString(qlonglong(limit)));
    return std::nullopt;
}

// Where an item with that id is: its project and what it is.
struct FoundItem {
    QUuid project;
    QString projectName;
    QString title;
    std::optional<RestoreAction> action; // what opening it does; none for a clip or a snapshot
    enum class Kind { folder, link, command, document, clip, snapshot } kind = Kind::folder;
    QString clipText;
};

std::optional<FoundItem> findItem(const AppStore &store, const QString &text)
{
    // Any form QUuid can parse is accepted here, which is looser than projectWithID. Text that
    // isn't a uuid gives a null id and so no item.
    const QUuid id(text.trimmed());
    if (id.isNull())
        return std::nullopt;
    using K = FoundItem::Kind;
    // Returns the first match: projects in store order, then within each project its folders,
    // links, commands, documents, clips and snapshots.
    for (const Project &project : store.projects()) {
        const auto found = [&](K kind, const QString &title, std::optional<RestoreAction> action = std::nullopt) {
            return FoundItem{project.id, project.name, title, std::move(action), kind, {}};
        };
        for (const FolderItem &item : project.folders) {
            if (item.id == id)
                return found(K::folder, item.name, RestoreAction::folder(item));
        }
        for (const LinkItem &item : project.links) {
            if (item.id == id)
                return found(K::link, item.title, RestoreAction::link(item));
        }
        for (const CommandItem &item : project.commands) {
            if (item.id == id)
                return found(K::command, item.title, RestoreAction::command(item));
        }
        for (const DocumentItem &item : project.documents) {
            if (item.id == id)
                return found(K::document, item.name, RestoreAction::document(item));
        }
        for (const ClipboardClip &item : project.clips) {
            if (item.id == id) {
                // A clip's title is its first line. The whole text is kept so that OpenItem can
                // copy it.
                FoundItem clip = found(K::clip, item.text.section(u'\n', 0, 0));
                clip.clipText = item.text;
                return clip;
            }
        }
        for (const ProjectSnapshot &item : project.snapshots) {
            if (item.id == id)
                return found(K::snapshot, item.name);
        }
    }
    return std::nullopt;
}

QString noItem(const QString &id)
{
    // The id is echoed cut at a grapheme boundary to maxNameLength, so a huge argument can't
    // produce a huge message.
    return QStringLiteral("No item has the id “%1”.").arg(cutAtGrapheme(id, CorvaneService::maxNameLength));
}

} // namespace

std::optional<QUuid> CorvaneService::projectFor(const QString &nameOrID, QString &error) const
{
    // An empty argument means the selected project. Whitespace alone is not empty: it goes to
    // findProject, which trims it and reports that no project was named.
    if (nameOrID.isEmpty()) {
        const Project *selected = m_app->store()->selectedProject();
        if (!selected) {
            error = QStringLiteral("No project is selected. Name one with --project.");
            return std::nullopt;
        }
        return selected->id;
    }
    const Match match = findProject(nameOrID);
    if (match.projectID.isEmpty()) {
        error = match.error;
        return std::nullopt;
    }
    return QUuid(match.projectID);
}

bool CorvaneService::NewProject(const QString &name, const QString &subtitle, QString &message, QString &id)
{
    // Blank is last in the refusal list, so a NUL or a length problem is reported ahead of it.
    const std::optional<QString> blank =
        isBlankEntry(name) ? std::optional(QStringLiteral("Enter a name.")) : std::nullopt;
    if (!admit(message, {textRefusal(name, QStringLiteral("name"), maxNameLength),
                         textRefusal(subtitle, QStringLiteral("subtitle"), maxNameLength), blank}))
        return false;
    // The store can decline to make the project; that case is answered with a generic message.
    const std::optional<QUuid> made = m_app->store()->addProject(name, subtitle);
    if (!made) {
        message = QStringLiteral("The project could not be made.");
        return false;
    }
    id = idText(*made);
    message = QStringLiteral("Project created");
    return true;
}

bool CorvaneService::add(const QString &project, ItemDraft draft, const std::function<void(Project &)> &adjust,
                         QString &message, QString &id)
{
    // Unnamed, an item is called what the editor would call it: a path by its last part, a link or
    // a command by itself.
    if (draft.title.isEmpty() && !isBlankEntry(draft.value) && !draft.refusal()) {
        const bool path = draft.kind == AddItemKind::folder || draft.kind == AddItemKind::document;
        draft.title = path ? locationName(storedPath(draft.value))
                           : (draft.kind == AddItemKind::link ? linkAddress(draft.value) : draft.value);
        // A derived title is cut so that it fits the draft's title limit.
        draft.title = cutAtGrapheme(draft.title, ItemDraft::maxTitleLength);
    }
    // Only the value can be missing: an untitled item is named after it.
    ItemDraft checked = draft;
    if (checked.title.isEmpty())
        checked.title = QStringLiteral("-");
    if (!admit(message, {nameRefusal(project), checked.problem()}))
        return false;
    // projectFor writes its error straight into message.
    const std::optional<QUuid> target = projectFor(project, message);
    if (!target)
        return false;
    QUuid made;
    // The new id is read from back() of the list for the draft's kind, and adjust edits back()
    // too, so both rely on addTo appending there.
    m_app->store()->updateProject(*target, [&](Project &changed) {
        addTo(changed, draft, Time::now());
        adjust(changed);
        switch (draft.kind) {
        case AddItemKind::folder:
            made = changed.folders.back().id;
            break;
        case AddItemKind::link:
            made = changed.links.back().id;
            break;
        case AddItemKind::command:
            made = changed.commands.back().id;
            break;
        case AddItemKind::document:
            made = changed.documents.back().id;
            break;
        }
    });
    // The window shows a toast with the same words that the caller gets back.
    m_app->store()->setToast(
        ToastMessage{AddItemKinds::title(draft.kind) + QStringLiteral(" added"), QStringLiteral("plus.circle.fill")});
    message = AddItemKinds::title(draft.kind) + QStringLiteral(" added");
    id = idText(made);
    return true;
}

bool CorvaneService::AddFolder(const QString &project, const QString &path, const QString &title, QString &message,
                               QString &id)
{
    return add(
        project, ItemDraft{.kind = AddItemKind::folder, .title = title, .value = path}, [](Project &) {}, message, id);
}

bool CorvaneService::AddDocument(const QString &project, const QString &path, const QString &title, QString &message,
                                 QString &id)
{
    return add(
        project, ItemDraft{.kind = AddItemKind::document, .title = title, .value = path}, [](Project &) {}, message,
        id);
}

bool CorvaneService::AddLink(const QString &project, const QString &url, const QString &title, const QString &browser,
                             bool manual, QString &message, QString &id)
{
    // The browser name is checked before add runs. For a bus caller who is refused, callerAllowed
    // has already sent the error, so message is left alone.
    if (const std::optional<QString> refused =
            textRefusal(browser, QStringLiteral("browser name"), ItemDraft::maxTitleLength)) {
        if (callerAllowed())
            message = *refused;
        return false;
    }
    return add(
        project, ItemDraft{.kind = AddItemKind::link, .title = title, .value = url},
        [&](Project &changed) {
            LinkItem &link = changed.links.back();
            if (!browser.isEmpty())
                link.browser = browser;
            // A manual link is kept on the shelf but is not opened on resume.
            link.openOnResume = !manual;
        },
        message, id);
}

bool CorvaneService::AddCommand(const QString &project, const QString &command, const QString &title,
                                const QString &workdir, bool background, bool noSuspend, bool manual, QString &message,
                                QString &id)
{
    // Example: noSuspend without background is refused before anything is added.
    if (noSuspend && !background) {
        if (callerAllowed())
            message = QStringLiteral("Only a command that runs in the background can keep running through True Pause.");
        return false;
    }
    // manual turns off running on restore, and background makes the command a managed job.
    return add(
        project,
        ItemDraft{.kind = AddItemKind::command,
                  .title = title,
                  .value = command,
                  .workingDirectory = workdir,
                  .runOnRestore = !manual,
                  .managedJob = background},
        [&](Project &changed) {
            // Written only when it differs from what a command does without it.
            if (noSuspend)
                changed.commands.back().suspendOnPause = false;
        },
        message, id);
}

bool CorvaneService::RemoveItem(const QString &id, QString &message)
{
    if (!admit(message))
        return false;
    AppStore *store = m_app->store();
    const std::optional<FoundItem> found = findItem(*store, id);
    if (!found) {
        message = noItem(id);
        return false;
    }
    // findItem has already found this id, so the trimmed text parses to the item's uuid.
    const QUuid item(id.trimmed());
    using K = FoundItem::Kind;
    // An open document is closed in the reader windows before it leaves the shelf.
    if (found->kind == K::document && m_app->session()->spotReaders())
        m_app->session()->spotReaders()->close(found->project, QSet<QUuid>{item});
    // Checked before the removal, because the update stops the job, and afterwards the message
    // could no longer tell.
    const bool jobRuns =
        found->kind == K::command && store->jobs().jobs().contains(ManagedJobs::Key{found->project, item});
    // The store stops the job of a command that leaves the shelf.
    store->updateProject(found->project, [&](Project &project) {
        // Erases from every list, so no switch on the kind is needed. The id matches only the
        // found item.
        const auto sameId = [&](const auto &element) { return element.id == item; };
        std::erase_if(project.folders, sameId);
        std::erase_if(project.links, sameId);
        std::erase_if(project.commands, sameId);
        std::erase_if(project.documents, sameId);
        std::erase_if(project.clips, sameId);
        std::erase_if(project.snapshots, sameId);
    });
    message = QStringLiteral("Removed “%1” from %2.").arg(found->title, found->projectName);
    if (jobRuns)
        message += QStringLiteral(" Its background job was stopped.");
    return true;
}

bool CorvaneService::DeleteProject(const QString &project, QString &message)
{
    if (!admit(message))
        return false;
    // An empty name gets a message about deleting rather than findProject's generic one.
    if (project.trimmed().isEmpty()) {
        message = QStringLiteral("Name the project to delete.");
        return false;
    }
    const Match match = findProject(project);
    if (match.projectID.isEmpty()) {
        message = match.error;
        return false;
    }
    AppStore *store = m_app->store();
    const Project *doomed = projectWithID(*store, match.projectID);
    // The running job titles are read before the delete, because the store stops those jobs when
    // the project goes.
    const QStringList jobs = doomed ? JobNotices::runningJobTitles(*doomed, store->jobs()) : QStringList();
    // The store stops the jobs of a project that leaves the library.
    if (!store->deleteProject(QUuid(match.projectID))) {
        message = QStringLiteral("The project could not be deleted.");
        return false;
    }
    message = QStringLiteral("Project removed");
    if (!jobs.isEmpty())
        message += QStringLiteral(". ") + JobNotices::stoppedNotice(jobs);
    return true;
}

bool CorvaneService::ShowProject(const QString &project, QString &message, QString &)
{
    // Skips admit's busy check, so it also answers while a restore runs; an unavailable library is
    // still refused below. The third out argument is filled by the delayed reply's JSON.
    if (!callerAllowed())
        return false;
    if (const std::optional<QString> refused = nameRefusal(project)) {
        message = *refused;
        return false;
    }
    if (!m_app || !m_app->store()) {
        message = QStringLiteral("Corvane is shutting down.");
        return false;
    }
    const AppStore &store = *m_app->store();
    if (store.libraryUnavailable()) {
        message = store.libraryMessage().value_or(QStringLiteral("The library is not available."));
        return false;
    }
    const std::optional<QUuid> wanted = projectFor(project, message);
    if (!wanted)
        return false;
    const Project *found = store.project(*wanted);
    if (!found) {
        message = QStringLiteral("No project is named “%1”.").arg(project);
        return false;
    }
    ShelfJson::JobStates jobs;
    // Keeps only this project's jobs, each keyed by its command id with its paused flag.
    for (const auto &[key, job] : m_app->store()->jobs().jobs()) {
        if (key.project == *wanted)
            jobs.emplace(key.command, job.paused);
    }
    const std::optional<Project> interrupted = interruptedProject(store.projects());
    const bool onBreak = interrupted && interrupted->id == *wanted;
    // A shelf of many thousands of items is written on another thread: the window keeps drawing,
    // and the answer goes out from there (a connection sends from any thread).
    setDelayedReply(true);
    const QDBusMessage call = this->message();
    QDBusConnection bus = connection();
    // The project is copied into the task, so the writer thread never reads the store. m_writers
    // runs one task at a time.
    m_writers.start([call, bus, project = *found, onBreak, jobs]() mutable {
        const QByteArray json = ShelfJson::write(project, onBreak, jobs);
        // The reply carries three values: ok, an empty message and the JSON text.
        bus.send(call.createReply(QVariantList{true, QString(), QString::fromUtf8(json)}));
    });
    return false;
}

bool CorvaneService::Export(const QString &path, QString &message)
{
    if (!callerAllowed())
        return false;
    if (!m_app || !m_app->store()) {
        message = QStringLiteral("Corvane is shutting down.");
        return false;
    }
    // The path is held to the same length limit as an item's value.
    if (const std::optional<QString> refused = textRefusal(path, QStringLiteral("path"), ItemDraft::maxValueLength)) {
        message = *refused;
        return false;
    }
    // Corvane's own folder is not the caller's: a relative path would land somewhere unexpected.
    if (!QDir::isAbsolutePath(path)) {
        message = QStringLiteral("Give the file to write as an absolute path.");
        return false;
    }
    // Like "Save a Copy…", this works while the library is unavailable: it is how edits survive.
    try {
        m_app->store()->actions().exportLibraryTo(path);
    } catch (const std::exception &error) {
        message = userMessage(error);
        return false;
    }
    message = QStringLiteral("Saved a copy of the library to %1.").arg(path);
    return true;
}

bool CorvaneService::CapturePreview(QString &message, QStringList &)
{
    // Uses the capture reader, or the open-windows reader when none is given.
    if (!admit(message))
        return false;
    const ShelfLearning::ContextReader reader = m_app->contextReader();
    if (!reader) {
        message = QStringLiteral("Corvane cannot read what is open on this desktop.");
        return false;
    }
    setDelayedReply(true);
    const QDBusMessage call = this->message();
    QDBusConnection bus = connection();
    // The reader runs as a coroutine. The reply is true, the result's second list joined by
    // newlines, and one compact JSON line for each suggestion.
    QCoro::connect(reader(), this, [call, bus](const CaptureContext::Result &result) {
        const CaptureDraft draft = CaptureDraft::fromCandidates(result.first);
        QStringList lines;
        for (const Suggestion &item : draft.items) {
            // Any suggestion that isn't a folder is reported as a link. The title falls back to
            // the value, and "ticked" says whether the draft preselects the item.
            const QJsonObject line{{QStringLiteral("kind"), item.kind == Suggestion::Kind::folder
                                                                ? QStringLiteral("folder")
                                                                : QStringLiteral("link")},
                                   {QStringLiteral("title"), item.title.isEmpty() ? item.value : item.title},
                                   {QStringLiteral("value"), item.value},
                                   {QStringLiteral("ticked"), draft.selected.contains(item.id())}};
            lines.append(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        }
        bus.send(call.createReply(QVariantList{true, result.second.join(u'\n'), lines}));
    });
    return false;
}

bool CorvaneService::OpenItem(const QString &id, QString &message)
{
    if (!admit(message))
        return false;
    AppStore *store = m_app->store();
    const std::optional<FoundItem> found = findItem(*store, id);
    if (!found) {
        message = noItem(id);
        return false;
    }
    // A clip is copied at once and answered directly, with no restore involved.
    if (found->kind == FoundItem::Kind::clip) {
        // What the clip's row does.
        store->actions().copyToClipboard(found->clipText);
        message = QStringLiteral("Copied");
        return true;
    }
    // In findItem only snapshots have no action, so this branch is about snapshots.
    if (!found->action) {
        message = QStringLiteral("A snapshot is brought back from its project’s Snapshots, not opened.");
        return false;
    }
    // The card opens items of the selected project; so the item's project is selected first.
    store->select(found->project);
    if (!m_app->session()->openResource(*found->action, SessionController::SpotEditing::asSaved)) {
        // Refused before anything switched: the reason is on the item's project.
        message = feedbackFor(*store, found->project);
        if (message.isEmpty())
            message = QStringLiteral("Corvane couldn’t open that item.");
        return false;
    }
    // After an accepted open, the reply waits for the restore and says whether the item's project
    // ended up active.
    replyWhenSettled(idText(found->project), true);
    return false;
}
