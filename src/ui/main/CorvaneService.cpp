#include "ui/main/CorvaneService.h"

#include "BundleInfo.h"
#include "base/Logging.h"
#include "session/QuickPanel.h"
#include "session/RestorePlan.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/DesktopFacts.h"
#include "ui/main/WorkspaceWindow.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QLocale>
#include <QTimer>

#include <memory>
#include <utility>

#include <unistd.h>

QDBusArgument &operator<<(QDBusArgument &argument, const ProjectSummary &project)
{
    argument.beginStructure();
    argument << project.id << project.name << project.active << project.interrupted;
    argument.endStructure();
    return argument;
}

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

std::optional<Project> projectWithID(const AppStore &store, const QString &id)
{
    for (const Project &project : store.projects()) {
        if (project.id.toString(QUuid::WithoutBraces).compare(id, Qt::CaseInsensitive) == 0)
            return project;
    }
    return std::nullopt;
}

QString feedbackFor(const AppStore &store, QUuid id)
{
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
    return QStringLiteral("/") + QString(BundleInfo::identifier()).replace(u'.', u'/');
}

CorvaneService::CorvaneService(CorvaneApp *app, QObject *parent) : QObject(parent), m_app(app)
{
    qDBusRegisterMetaType<ProjectSummary>();
    qDBusRegisterMetaType<QList<ProjectSummary>>();
}

bool CorvaneService::publish(QDBusConnection connection)
{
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
    if (!calledFromDBus())
        return true;
    // The session bus is the user's own, but a bus opened to others must not steer this copy.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == uint(::getuid()))
        return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the user running Corvane can control it."));
    return false;
}

QString CorvaneService::busyReason() const
{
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
    if (nameOrID.size() <= maxNameLength)
        return std::nullopt;
    return QStringLiteral("The project’s name or id is too long (more than %1 characters).")
        .arg(QLocale(QLocale::English).toString(qlonglong(maxNameLength)));
}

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
    if (const std::optional<Project> byID = projectWithID(store, wanted)) {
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
    if (!callerAllowed() || !m_app || !m_app->store())
        return list;
    const AppStore &store = *m_app->store();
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
        const std::optional<Project> project = projectWithID(store, projectID);
        const bool active = project && project->continuity && project->continuity->active;
        const QString feedback = project ? feedbackFor(store, project->id) : QString();
        bus.send(call.createReply(QVariantList{active == expectActive, feedback}));
    };
    AppStore *store = m_app->store();
    if (!store->isRestoring()) {
        answer();
        return;
    }
    auto *context = new QObject(this);
    auto answered = std::make_shared<bool>(false);
    auto settled = [context, answer, answered]() {
        if (std::exchange(*answered, true))
            return;
        answer();
        context->deleteLater();
    };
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
    if (!callerAllowed())
        return false;
    if (const std::optional<QString> refused = nameRefusal(project)) {
        message = *refused;
        return false;
    }
    if (const QString busy = busyReason(); !busy.isEmpty()) {
        message = busy;
        return false;
    }
    const Match match = findProject(project);
    if (match.projectID.isEmpty()) {
        message = match.error;
        return false;
    }
    AppStore *store = m_app->store();
    store->select(QUuid(match.projectID));
    store->setSelectedSection(ProjectSection::overview);
    m_app->session()->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    replyWhenSettled(match.projectID, true);
    return false;
}

bool CorvaneService::Pause(QString &message)
{
    if (!callerAllowed())
        return false;
    if (const QString busy = busyReason(); !busy.isEmpty()) {
        message = busy;
        return false;
    }
    AppStore *store = m_app->store();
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
    if (!callerAllowed())
        return false;
    if (const std::optional<QString> refused = QuickPanel::noteRefusal(note)) {
        message = *refused;
        return false;
    }
    if (const QString busy = busyReason(); !busy.isEmpty()) {
        message = busy;
        return false;
    }
    AppStore *store = m_app->store();
    if (const std::optional<Project> interrupted = interruptedProject(store->projects())) {
        message = QStringLiteral("%1 is already on a break. Return to it first.").arg(interrupted->name);
        return false;
    }
    const std::optional<QUuid> from = store->activeID() ? store->activeID() : store->selectedProjectID();
    const std::optional<Project> project =
        from ? projectWithID(*store, from->toString(QUuid::WithoutBraces)) : std::nullopt;
    if (!project) {
        message = QStringLiteral("No project is active or selected.");
        return false;
    }
    setDelayedReply(true);
    const QDBusMessage call = this->message();
    QDBusConnection bus = connection();
    QPointer<AppStore> weakStore(store);
    const QUuid projectID = project->id;
    m_app->session()->takeBreak(
        projectID, note, QuickPanel::initialTarget(*project), [call, bus, weakStore, projectID](bool paused) mutable {
            QString text;
            if (weakStore)
                text = paused ? feedbackFor(*weakStore, projectID) : QuickPanel::breakRefusal(*weakStore, projectID);
            bus.send(call.createReply(QVariantList{paused, text}));
        });
    return false;
}

bool CorvaneService::Return(QString &message)
{
    if (!callerAllowed())
        return false;
    if (const QString busy = busyReason(); !busy.isEmpty()) {
        message = busy;
        return false;
    }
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
    QWidget *window = windows.isEmpty() ? m_app->openMainWindow() : windows.back();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void CorvaneService::ShowCaptureReview()
{
    if (!callerAllowed() || !m_app || !m_app->quickPanel())
        return;
    m_app->quickPanel()->capture();
}

QStringList CorvaneService::Doctor()
{
    if (!callerAllowed())
        return {};
    if (!m_app || !m_app->store()) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::Failed, QStringLiteral("Corvane is shutting down."));
        return {};
    }
    // Asked even while the library is unavailable: that is when the facts matter most.
    return DesktopFacts::lines(DesktopFacts::live(*m_app->store()));
}
