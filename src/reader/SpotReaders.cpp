/*
 * Keeps at most one reader window per (project, document) key, held by QPointer so a window
 * deleted elsewhere reads as null. show either reuses a window whose reader still has the
 * document's path or loads a new reader asynchronously, then restores the pinned spot. Each
 * window's closing signal pauses its reader, schedules its deletion and drops its entry only if
 * that entry still names the same window. closeGone runs whenever the store reports its projects
 * changed.
 */
#include "reader/SpotReaders.h"

#include "base/Errors.h"
#include "reader/SpotPins.h"
#include "reader/SpotReader.h"
#include "reader/SpotReaderWindow.h"
#include "store/AppStore.h"

#include <algorithm>

SpotReaders::SpotReaders(AppStore *store, QObject *parent) : QObject(parent), m_store(store)
{
    // Without a store closeGone never runs, and show throws after every load because hasProject is
    // false.
    if (store)
        connect(store, &AppStore::projectsChanged, this, &SpotReaders::closeGone);
}

SpotReaders::~SpotReaders()
{
    for (auto &[key, window] : m_entries) {
        if (window) {
            // Windows are deleted outright here, and their closing slots, one of which erases from
            // m_entries, are detached first while this loop walks that map.
            disconnect(window, &SpotReaderWindow::closing, nullptr, nullptr);
            delete window.data();
        }
    }
}

QCoro::Task<> SpotReaders::show(DocumentItem document, QUuid projectID)
{
    // The coroutine suspends at each co_await; self tells whether this object was destroyed
    // meanwhile.
    const QPointer<SpotReaders> self(this);
    const Key key{projectID, document.id};

    if (SpotReaderWindow *open = window(projectID, document.id)) {
        // Reused only while the reader shows the document's current path; the restore still goes
        // to the requested spot.
        if (open->reader()->path() == document.path) {
            open->bringForward();
            co_await restoreIn(open, document.spot);
            co_return;
        }
        // The document moved: its old window shows another file.
        closeWindow(key);
    }

    std::unique_ptr<SpotReader> reader = co_await SpotReader::open(document);
    if (!self)
        co_return;
    // Checked after the load because the project may have left the store while the reader opened;
    // with no store it counts as gone.
    const auto hasProject = [&] {
        return m_store && std::any_of(m_store->projects().begin(), m_store->projects().end(),
                                      [&](const Project &project) { return project.id == projectID; });
    };
    if (!hasProject())
        throw UserFacingError(QStringLiteral("Reopen the project to view this spot."));
    // Another request for the same document may have opened a window while this one loaded.
    closeWindow(key);

    // Captures the QPointer store by value, so a save after the store is gone throws a message
    // instead of touching a freed object.
    SpotReaderView::SaveAction save = [store = m_store, document, projectID](std::optional<DocumentSpot> spot) {
        if (!store)
            throw UserFacingError(QStringLiteral("Reopen the shelf to pin this spot."));
        saveSpot(*store, std::move(spot), document, projectID);
    };
    auto *created = new SpotReaderWindow(std::move(reader), std::move(save));
    const QPointer<SpotReaderWindow> guarded(created);
    // The window is the context object; deleteLater rather than delete because closing is emitted
    // from inside the window's own methods.
    connect(created, &SpotReaderWindow::closing, created, [created] {
        created->reader()->pause();
        created->deleteLater();
    });
    // Erases only if the entry still holds this window: after closeWindow or a newer show the key
    // may name another window or none.
    connect(created, &SpotReaderWindow::closing, this, [this, key, guarded] {
        const auto entry = m_entries.find(key);
        if (entry != m_entries.end() && entry->second == guarded)
            m_entries.erase(entry);
    });
    // Registered before the await, so another show for the same key meanwhile finds this window.
    m_entries[key] = created;
    created->bringForward();
    // guarded, not created: the window can close and be deleted while the restore is pending.
    co_await restoreIn(guarded, document.spot);
}

QCoro::Task<> SpotReaders::restoreIn(QPointer<SpotReaderWindow> window, std::optional<DocumentSpot> spot)
{
    if (!window)
        co_return;
    try {
        co_await window->reader()->restore(spot);
    } catch (const UserFacingError &error) {
        // Re-checked since the window may have been deleted during the suspended restore; the
        // error is rethrown either way.
        if (window)
            window->reader()->setFeedback(error.description());
        throw;
    }
}

bool SpotReaders::isShowing(QUuid projectID, QUuid documentID) const
{
    return window(projectID, documentID) != nullptr;
}

SpotReaderWindow *SpotReaders::window(QUuid projectID, QUuid documentID) const
{
    const auto entry = m_entries.find(Key{projectID, documentID});
    return entry == m_entries.end() ? nullptr : entry->second.data();
}

void SpotReaders::close(std::optional<QUuid> projectID, std::optional<QSet<QUuid>> documentIDs)
{
    std::vector<Key> keys;
    for (const auto &[key, window] : m_entries) {
        // An absent projectID or documentIDs matches everything, so close(p, nullopt) closes all
        // of project p; keys are collected first because closeWindow erases from the map.
        if ((!projectID || key.first == *projectID) && (!documentIDs || documentIDs->contains(key.second)))
            keys.push_back(key);
    }
    for (const Key &key : keys)
        closeWindow(key);
}

void SpotReaders::closeWindow(const Key &key)
{
    const auto entry = m_entries.find(key);
    if (entry == m_entries.end())
        return;
    const QPointer<SpotReaderWindow> window = entry->second;
    // Erased before closeForGood, so the closing slot that follows finds no entry to remove.
    m_entries.erase(entry);
    if (!window)
        return;
    window->closeForGood();
}

void SpotReaders::park(QUuid projectID)
{
    for (const auto &[key, window] : m_entries) {
        if (key.first != projectID || !window)
            continue;
        // Paused even when hidden; only visible windows are minimised.
        window->reader()->pause();
        if (window->isVisible())
            window->showMinimized();
    }
}

QStringList SpotReaders::visiblePaths(QUuid projectID) const
{
    QStringList paths;
    for (const auto &[key, window] : m_entries) {
        // Hidden and minimised windows are left out.
        if (key.first == projectID && window && window->isVisible() && !window->isMinimized())
            paths.append(window->reader()->path());
    }
    return paths;
}

void SpotReaders::closeGone()
{
    if (!m_store)
        return;
    std::vector<Key> gone;
    for (const auto &[key, window] : m_entries) {
        const auto &projects = m_store->projects();
        const auto project = std::find_if(projects.begin(), projects.end(),
                                          [&](const Project &candidate) { return candidate.id == key.first; });
        const bool stays =
            project != projects.end() && window &&
            std::any_of(project->documents.begin(), project->documents.end(), [&](const DocumentItem &document) {
                // A null window, or a document whose saved path no longer matches the reader, as
                // after a folder repair, makes the key gone.
                return document.id == key.second && document.path == window->reader()->path();
            });
        if (!stays)
            gone.push_back(key);
    }
    for (const Key &key : gone)
        closeWindow(key);
}
