/*
 * Records which documents were open together into each project's history in the store. Shelf opens
 * extend one remembered session visit while the project, the local day and the 30-minute gap
 * allow, otherwise start a new one. Observation passes run on the timer or on request: the
 * observer reads paths on a worker, reader windows add theirs, and only paths belonging to the
 * project are kept as a windows visit. storeVisit keeps visits newest first and capped. Setting
 * changes bump the store's scan generation, which makes an in-flight pass drop its result.
 */
#include "history/DocumentHistory.h"

#include "history/HistoryLogging.h"
#include "model/Uuid.h"
#include "ports/OpenDocumentObserver.h"
#include "ports/SpotReaderHost.h"
#include "repair/FolderRepair.h"
#include "store/AppStore.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>

DocumentHistory::DocumentHistory(AppStore *store, std::shared_ptr<OpenDocumentObserver> observer,
                                 SpotReaderHost *readers, QObject *parent)
    : QObject(parent), m_store(store), m_observer(std::move(observer)), m_readers(readers)
{
    m_timer.setInterval(observationInterval);
    // Each tick starts a pass only while a project is active; QCoro::connect runs it detached with
    // this as context.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_store->activeID())
            QCoro::connect(observeDocuments(), this, [] {});
    });
}

void DocumentHistory::startTimer()
{
    m_timer.start();
}

bool DocumentHistory::sameDay(Timestamp a, Timestamp b) const
{
    // Compares calendar dates in m_zone, so 23:59 and 00:01 the next day differ.
    return Time::toDateTime(a).toTimeZone(m_zone).date() == Time::toDateTime(b).toTimeZone(m_zone).date();
}

void DocumentHistory::storeVisit(Project &project, const DocumentVisit &visit)
{
    // Removing the same id first lets an extended shelf visit move to the front instead of
    // appearing twice; the cap drops the oldest from the back.
    std::vector<DocumentVisit> history = project.documentHistory.value_or(std::vector<DocumentVisit>{});
    history.erase(
        std::remove_if(history.begin(), history.end(), [&](const DocumentVisit &v) { return v.id == visit.id; }),
        history.end());
    history.insert(history.begin(), visit);
    if (history.size() > visitsPerProject)
        history.resize(visitsPerProject);
    project.documentHistory = std::move(history);
}

void DocumentHistory::recordShelfOpen(const DocumentItem &document, QUuid project, Timestamp now)
{
    if (!m_store->settings().recordsDocumentHistory())
        return;
    const QString path = FolderRepair::standardized(document.path);
    const DocumentReference reference{document.name, path};

    std::vector<DocumentReference> docs;
    QUuid visit = Uuid::fresh();
    // The session date is reset to each open, so the gap counts from the last open: opens at
    // 10:00, 10:20 and 10:45 form one visit.
    if (m_session && m_session->project == project && sameDay(m_session->date, now) && now - m_session->date >= 0 &&
        now - m_session->date <= shelfVisitSpan) {
        docs = m_session->docs;
        visit = m_session->visit;
    }
    // Reopening moves a document to the end; the cap keeps the newest 32.
    docs.erase(std::remove_if(docs.begin(), docs.end(), [&](const DocumentReference &r) { return r.path == path; }),
               docs.end());
    docs.push_back(reference);
    if (docs.size() > documentsPerVisit)
        docs.erase(docs.begin(), docs.end() - documentsPerVisit);

    m_session = ShelfSession{project, now, visit, docs};
    m_store->updateProject(project, [&](Project &p) {
        storeVisit(p, DocumentVisit{visit, now, DocumentVisit::Source::shelf, docs});
    });
}

std::optional<DocumentReference> DocumentHistory::referenceFor(const Project &project, const QString &path)
{
    // Saved documents match first; otherwise the first folder containing the path decides, and a
    // path that is not an existing document there gives nothing even if a later folder would
    // match.
    for (const DocumentItem &document : project.documents) {
        if (FolderRepair::standardized(document.path) == path)
            return DocumentReference{document.name, path};
    }
    for (const FolderItem &folder : project.folders) {
        const std::optional<QString> relative = FolderRepair::relativePart(path, folder.path);
        // The folder itself is not a document.
        if (!relative || relative->isEmpty())
            continue;
        if (!FolderRepair::exists(path, FolderRepair::Kind::document))
            return std::nullopt;
        return DocumentReference{QFileInfo(path).fileName(), path};
    }
    return std::nullopt;
}

void DocumentHistory::recordObserved(const QStringList &paths, QUuid project, Timestamp now)
{
    const AppSettings &settings = m_store->settings();
    if (!settings.recordsDocumentHistory() || !settings.observesDocumentWindows())
        return;
    const auto found = std::find_if(m_store->projects().begin(), m_store->projects().end(),
                                    [&](const Project &p) { return p.id == project; });
    if (found == m_store->projects().end())
        return;

    // Standardized, deduplicated and sorted so the same windows give the same list for the
    // comparison below.
    QStringList clean;
    for (const QString &path : paths) {
        if (!path.isEmpty())
            clean.append(FolderRepair::standardized(path));
    }
    clean.removeDuplicates();
    clean.sort();

    std::vector<DocumentReference> references;
    for (const QString &path : clean) {
        if (auto reference = referenceFor(*found, path))
            references.push_back(std::move(*reference));
        if (references.size() == documentsPerVisit)
            break;
    }
    if (references.empty())
        return;
    // Only the newest visit is checked; an unchanged windows visit on the same day is not repeated
    // every pass.
    if (found->documentHistory && !found->documentHistory->empty()) {
        const DocumentVisit &newest = found->documentHistory->front();
        if (newest.source == DocumentVisit::Source::windows && newest.documents == references &&
            sameDay(newest.date, now))
            return;
    }
    m_store->updateProject(project, [&](Project &p) {
        storeVisit(p, DocumentVisit{Uuid::fresh(), now, DocumentVisit::Source::windows, references});
    });
}

void DocumentHistory::clearDocumentHistory()
{
    // Dropping the session keeps the next shelf open from reviving cleared documents.
    m_session.reset();
    std::vector<Project> projects = m_store->projects();
    for (Project &project : projects)
        project.documentHistory.reset();
    m_store->setProjects(std::move(projects));
    m_store->flush();
}

void DocumentHistory::setHistoryEnabled(bool enabled)
{
    AppSettings settings = m_store->settings();
    settings.documentHistoryEnabled = enabled;
    m_store->setSettings(settings);
    m_session.reset();
    // A bumped generation makes a running pass discard its result.
    m_store->setScanGeneration(m_store->scanGeneration() + 1);
}

void DocumentHistory::setObserveOtherApps(bool enabled)
{
    AppSettings settings = m_store->settings();
    settings.observeDocumentWindows = enabled;
    m_store->setSettings(settings);
    m_store->setScanGeneration(m_store->scanGeneration() + 1);
    // Enabling runs a pass at once instead of waiting for the next tick.
    if (enabled)
        QCoro::connect(observeDocuments(), this, [] {});
}

QCoro::Task<> DocumentHistory::observeDocuments()
{
    const AppSettings &settings = m_store->settings();
    const std::optional<QUuid> active = m_store->activeID();
    if (m_store->libraryUnavailable() || m_observing || !settings.recordsDocumentHistory() ||
        !settings.observesDocumentWindows() || !active || !m_observer)
        co_return;

    const QUuid project = *active;
    const int generation = m_store->scanGeneration();
    m_observing = true;
    // The pointer tells whether this object was destroyed during the wait; the observer copy keeps
    // it alive for the worker.
    QPointer<DocumentHistory> self(this);
    std::shared_ptr<OpenDocumentObserver> observer = m_observer;
    QStringList paths;
    try {
        // Started in its own statement: g++ 12 destroys the captures of a lambda made inside
        // co_await twice.
        QFuture<QStringList> reading = QtConcurrent::run([observer] { return observer->paths(); });
        paths = co_await reading;
    } catch (const std::exception &error) {
        // A failed read leaves paths empty; reader windows can still supply paths below.
        qCWarning(lcHistory) << "observation pass failed:" << error.what();
    }
    // Returns without touching members once this object is gone.
    if (!self)
        co_return;
    m_observing = false;

    const AppSettings &now = m_store->settings();
    // The result is dropped if the active project, library availability, generation or either
    // setting changed during the read.
    if (m_store->activeID() != project || m_store->libraryUnavailable() || m_store->scanGeneration() != generation ||
        !now.recordsDocumentHistory() || !now.observesDocumentWindows())
        co_return;
    if (m_readers)
        paths += m_readers->visiblePaths(project);
    recordObserved(paths, project, Time::now());
}
