#pragma once
// One serial background writer for the library: the main thread hands it snapshots, and the
// encoding, writing and syncing happen on its own thread, one save at a time and in order.
// A snapshot still waiting when a newer one arrives is dropped: the newer one holds its changes.
#include "library/LibraryFile.h"

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class LibrarySaver : public QObject {
    Q_OBJECT

public:
    struct Result {
        quint64 ticket = 0;
        LibrarySnapshot snapshot;     // what was saved (or failed to be)
        std::optional<QString> error; // the message, when the save failed
        // A saved library whose outside version was kept aside: where (see LibraryFile::SaveResult).
        std::optional<QString> keptOutsideVersion;
    };

    // `file` is used from the writer's thread while a save runs, and stays free for the
    // caller between settle() and the next save(). It must outlive this object.
    explicit LibrarySaver(LibraryFile &file, QObject *parent = nullptr);
    // Waits for the save being written; a waiting one is dropped.
    ~LibrarySaver() override;
    LibrarySaver(const LibrarySaver &) = delete;
    LibrarySaver &operator=(const LibrarySaver &) = delete;

    // Queues a save and returns its ticket; a save that has not started yet is dropped (it gets
    // no result).
    quint64 save(LibrarySnapshot snapshot);
    // Drops a waiting save and waits until the one being written has finished.
    void settle();
    // The finished saves, in the order they ran, each handed out once.
    std::vector<Result> takeResults();
    // A save is waiting or being written.
    bool isBusy() const;

signals:
    // Delivered on this object's thread after a save finished: takeResults() has something,
    // unless a caller took it first.
    void resultsReady();

private:
    void run();

    LibraryFile &m_file;
    mutable std::mutex m_mutex;
    std::condition_variable m_work; // the writer waits here for a snapshot or the end
    std::condition_variable m_idle; // settle() waits here for the writer to finish a save
    std::optional<Result> m_waiting;
    bool m_writing = false;
    bool m_stopping = false;
    quint64 m_lastTicket = 0;
    std::vector<Result> m_results;
    std::thread m_thread;
};
