/*
 * Connects the store to on-device learning. The timer and explicit calls start detached shelf
 * scans. Each scan reads the front windows, filters the candidates and has LocalLearning::review
 * rewrite the project's suggestions. review() moves a pending suggestion onto the shelf or into
 * the dismissed set. The store's scanning project keeps scans from overlapping, and its scan
 * generation makes a scan started before a setting change drop its result.
 */
#include "learning/ShelfLearning.h"

#include "base/Errors.h"
#include "learning/LearningLogging.h"
#include "learning/LocalLearning.h"
#include "store/AppStore.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace {

const QString linkSymbol = QStringLiteral("safari.fill");
const QString folderSymbol = QStringLiteral("folder.fill");

QString scannedAt(Timestamp now)
{
    // Formats the scan time in the user's local time zone, using the locale's short time format.
    const QTime time = Time::toDateTime(now).toLocalTime().time();
    return QStringLiteral("Scanned at ") + QLocale().toString(time, QLocale::ShortFormat);
}

// The reader is fed by other programs: a value no real folder or page has is left out before it
// can reach the library.
std::vector<Suggestion> reviewable(std::vector<Suggestion> candidates)
{
    const auto dropped = std::erase_if(candidates, [](const Suggestion &c) { return !LocalLearning::isReviewable(c); });
    if (dropped > 0)
        qCDebug(lcLearning) << "left out" << dropped << "unusable candidates";
    return candidates;
}

void applyScan(AppStore &store, const QUuid &projectID, const CaptureContext::Result &result)
{
    const std::vector<Suggestion> candidates = reviewable(result.first);
    const Timestamp now = Time::now();
    store.updateProject(projectID, [&](Project &project) { LocalLearning::review(candidates, project, now); });

    const QStringList &errors = result.second;
    // The feedback map is copied, changed for this project only and set back whole; several error
    // texts become one line each.
    std::map<QUuid, QString> feedback = store.scanFeedback();
    feedback[projectID] = errors.isEmpty() ? scannedAt(now) : errors.join(QLatin1Char('\n'));
    store.setScanFeedback(std::move(feedback));
}

} // namespace

ShelfLearning::ShelfLearning(AppStore *store, ContextReader reader, QObject *parent)
    : QObject(parent), m_store(store), m_reader(std::move(reader))
{
    // The tick repeats every tickIntervalMs from construction on; tick() itself decides whether a
    // scan is due.
    m_ticker.setInterval(tickIntervalMs);
    connect(&m_ticker, &QTimer::timeout, this, &ShelfLearning::tick);
    m_ticker.start();
}

void ShelfLearning::setLearning(bool on, QUuid projectID)
{
    // A scan still running was started under the old setting; its result must not land.
    m_store->setScanGeneration(m_store->scanGeneration() + 1);
    // A scan starts only when updateProject reports true, learning was switched on and the project
    // is the active one.
    const bool found = m_store->updateProject(projectID, [on](Project &project) {
        Continuity continuity = project.continuity.value_or(Continuity{});
        continuity.learning = on;
        project.continuity = std::move(continuity);
    });
    if (found && on && m_store->activeID() == projectID)
        startScan(projectID);
}

QCoro::Task<> ShelfLearning::scanShelf(QUuid projectID)
{
    // After the wait only these are used: this object may be gone by then, and the reader with it.
    QPointer<AppStore> store(m_store);
    const ContextReader reader = m_reader;

    if (store->scanningProject() || store->isRestoring() || store->selectedProjectID() != projectID)
        co_return;
    if (const std::optional<QUuid> active = store->activeID(); active && *active != projectID)
        co_return;
    // Marks a scan as running; the end of the coroutine clears the mark again, also when applying
    // the result fails.
    store->setScanningProject(projectID);
    // The generation seen now is compared again after the wait; a raise by setLearning() in the
    // meantime drops this result.
    const int generation = store->scanGeneration();

    CaptureContext::Result result;
    try {
        // Without a reader the result stays empty, so an applied scan just reviews no candidates
        // and leaves "Scanned at" feedback.
        if (reader)
            result = co_await reader();
    } catch (const std::exception &error) {
        qCWarning(lcLearning) << "reading the front windows failed:" << userMessage(error);
        // A failed read still reaches applyScan, with no candidates and the error text as
        // feedback.
        result = {{}, {userMessage(error)}};
    } catch (...) {
        qCWarning(lcLearning) << "reading the front windows broke off with an unknown error";
        result = {{}, {QStringLiteral("The open windows could not be read.")}};
    }
    if (!store)
        co_return;

    try {
        if (store->scanGeneration() == generation && store->selectedProjectID() == projectID)
            applyScan(*store, projectID, result);
    } catch (const std::exception &error) {
        // Nothing may escape a detached scan, and the progress state must still end.
        qCWarning(lcLearning) << "applying a scan failed:" << userMessage(error);
    }
    store->setScanningProject(std::nullopt);
}

void ShelfLearning::startScan(QUuid projectID)
{
    // Runs the task to completion with an empty continuation, using this object as the context of
    // that connection.
    QCoro::connect(scanShelf(projectID), this, [] {});
}

void ShelfLearning::review(const Suggestion &suggestion, QUuid projectID, Decision decision)
{
    const std::vector<Project> &projects = m_store->projects();
    const auto project =
        std::find_if(projects.begin(), projects.end(), [&](const Project &p) { return p.id == projectID; });
    // Checks against the current record first, so an unknown project or a suggestion that is no
    // longer pending changes nothing and triggers no update.
    if (project == projects.end() || !project->continuity)
        return;
    const QString id = suggestion.id();
    const auto matches = [&id](const Suggestion &pending) { return pending.id() == id; };
    if (std::none_of(project->continuity->suggestions.begin(), project->continuity->suggestions.end(), matches))
        return;

    m_store->updateProject(projectID, [&](Project &changed) {
        Continuity &continuity = *changed.continuity;
        std::erase_if(continuity.suggestions, matches);
        if (decision == Decision::dismiss) {
            // The dismissed id is kept, so LocalLearning::review skips the same candidate on later
            // scans.
            continuity.dismissed.insert(id);
            return;
        }
        // Already on the shelf by other means: taking it off the pending list is all there is to do.
        if (suggestion.kind == Suggestion::Kind::tab) {
            // Links are matched by exact URL; folders below are matched by standardized path
            // against the suggestion's value.
            if (std::any_of(changed.links.begin(), changed.links.end(),
                            [&](const LinkItem &link) { return link.url == suggestion.value; }))
                return;
            LinkItem link;
            link.title = suggestion.title;
            link.url = suggestion.value;
            link.browser = suggestion.browser;
            link.symbol = linkSymbol;
            link.openOnResume = true;
            changed.links.push_back(std::move(link));
        } else {
            if (std::any_of(changed.folders.begin(), changed.folders.end(), [&](const FolderItem &folder) {
                    return CaptureContext::standardizedPath(folder.path) == suggestion.value;
                }))
                return;
            FolderItem folder;
            folder.name = suggestion.title;
            folder.path = suggestion.value;
            folder.symbol = folderSymbol;
            changed.folders.push_back(std::move(folder));
        }
    });
}

// Scans only when a project is selected, its record has learning on and it is the active project;
// scanShelf() repeats the remaining checks.
void ShelfLearning::tick()
{
    const std::optional<QUuid> selected = m_store->selectedProjectID();
    if (!selected)
        return;
    const std::vector<Project> &projects = m_store->projects();
    const auto project =
        std::find_if(projects.begin(), projects.end(), [&](const Project &p) { return p.id == *selected; });
    if (project == projects.end() || !project->continuity || !project->continuity->learning)
        return;
    if (m_store->activeID() == *selected)
        startScan(*selected);
}
