#pragma once
// Which documents were open together while each project was active: shelf opens gathered into
// visits, and passes over what other programs show. Owns the in-memory shelf session and the
// 45-second observation timer; the visits themselves live in the projects of the store.
// Main thread only; the observer runs on a worker thread.
#include "model/ProjectRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class AppStore;
class OpenDocumentObserver;
class SpotReaderHost;

class DocumentHistory : public QObject {
    Q_OBJECT

public:
    static constexpr size_t documentsPerVisit = 32;
    static constexpr size_t visitsPerProject = 120;
    static constexpr Timestamp shelfVisitSpan = 1800;
    static constexpr int observationInterval = 45 * 1000;

    // The shelf visit still being extended by further opens.
    struct ShelfSession {
        QUuid project;
        Timestamp date = 0;
        QUuid visit;
        std::vector<DocumentReference> docs;
    };

    // observer and readers may be null (no observation, no reader windows). The observer is shared
    // with the pass running on a worker thread, which may outlive this object.
    DocumentHistory(AppStore *store, std::shared_ptr<OpenDocumentObserver> observer, SpotReaderHost *readers,
                    QObject *parent = nullptr);

    // Days are counted in this zone (the system's by default).
    void setTimeZone(const QTimeZone &zone) { m_zone = zone; }

    void recordShelfOpen(const DocumentItem &document, QUuid project, Timestamp now);
    void recordObserved(const QStringList &paths, QUuid project, Timestamp now);
    void clearDocumentHistory();
    // One observation pass for the active project; a second request while one runs is dropped.
    QCoro::Task<> observeDocuments();
    // Drops the shelf session: after the history setting changed or a folder was reconnected.
    void forgetShelfSession() { m_session.reset(); }
    const std::optional<ShelfSession> &shelfSession() const { return m_session; }
    bool isObserving() const { return m_observing; }

    // Switches the two settings the way the find-again screen does.
    void setHistoryEnabled(bool enabled);
    void setObserveOtherApps(bool enabled);

    // Runs a pass every 45 seconds while a project is active.
    void startTimer();

    // The project's reference for an observed path, if it belongs to the project.
    static std::optional<DocumentReference> referenceFor(const Project &project, const QString &path);
    // Puts visit at the front of the project's history (replacing one with its id), keeping 120.
    static void storeVisit(Project &project, const DocumentVisit &visit);

private:
    bool sameDay(Timestamp a, Timestamp b) const;

    AppStore *m_store;
    std::shared_ptr<OpenDocumentObserver> m_observer;
    SpotReaderHost *m_readers;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    std::optional<ShelfSession> m_session;
    bool m_observing = false;
    QTimer m_timer;
};
