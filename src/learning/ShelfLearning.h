#pragma once
// The store side of on-device learning: switching it per project, the shelf scan that feeds
// the review with what is open in the front windows, the repeating learning tick, and taking a
// suggestion onto the shelf or dismissing it. Main thread only.
#include "capture/CaptureContext.h"
#include "model/SessionRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <functional>

class AppStore;

class ShelfLearning : public QObject {
    Q_OBJECT

public:
    // Reads the front windows; CaptureContext::openContext in the application, a fake in tests.
    using ContextReader = std::function<QCoro::Task<CaptureContext::Result>()>;
    static constexpr int tickIntervalMs = 120000;

    // The store must outlive this object.
    ShelfLearning(AppStore *store, ContextReader reader, QObject *parent = nullptr);

    // Switches learning for one project. Results of a scan still running become stale; switching
    // on for the active project scans it at once, for any other project its first scan comes once
    // it is active.
    void setLearning(bool on, QUuid projectID);

    // Scans the front windows for the project and reviews what they show. Refused while a scan
    // runs, during a resume, for a project that is not selected, and while another project is
    // active. A result that arrives after the generation or the selection changed is dropped.
    // Leaves "Scanned at {time}" or the hosts' error texts as the project's scan feedback.
    QCoro::Task<> scanShelf(QUuid projectID);
    // The same, started and left to run: for buttons, the tick and the session hook.
    void startScan(QUuid projectID);

    enum class Decision { accept, dismiss };
    // Takes a pending suggestion (matched by id only) onto the shelf or hides it for good.
    // Nothing happens when it is no longer pending.
    void review(const Suggestion &suggestion, QUuid projectID, Decision decision);

    // Scans the selected project when it learns and is the active one.
    void tick();
    const QTimer &ticker() const { return m_ticker; }

private:
    AppStore *m_store;
    ContextReader m_reader;
    QTimer m_ticker;
};
