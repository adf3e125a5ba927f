/*
 * Runs library saves on one thread of its own, with a single waiting slot guarded by m_mutex.
 * save() fills that slot, replacing any snapshot not yet started. run() takes the snapshot, marks
 * m_writing and saves with the lock released. It then records the result, wakes settle() and
 * queues resultsReady. The destructor sets m_stopping, empties the slot and joins, so only the
 * save already being written still finishes.
 */
#include "library/LibrarySaver.h"

#include "base/Errors.h"
#include "library/LibraryLogging.h"

LibrarySaver::LibrarySaver(LibraryFile &file, QObject *parent) : QObject(parent), m_file(file)
{
    m_thread = std::thread([this] { run(); });
}

LibrarySaver::~LibrarySaver()
{
    {
        std::lock_guard lock(m_mutex);
        // run() checks this only between saves, so join() below waits for a save in progress to
        // end.
        m_stopping = true;
        if (m_waiting)
            qCWarning(lcLibrary) << "Dropping a library save that had not started";
        m_waiting.reset();
    }
    m_work.notify_all();
    m_thread.join();
}

quint64 LibrarySaver::save(LibrarySnapshot snapshot)
{
    quint64 ticket;
    {
        std::lock_guard lock(m_mutex);
        ticket = ++m_lastTicket;
        // Overwrites any job still waiting: after tickets 1 and 2 arrive before the writer wakes,
        // only 2 runs and 1 never appears in m_results.
        m_waiting = Result{ticket, std::move(snapshot), std::nullopt, std::nullopt};
    }
    m_work.notify_one();
    return ticket;
}

void LibrarySaver::settle()
{
    std::unique_lock lock(m_mutex);
    m_waiting.reset();
    // Clearing the slot under the same lock means the writer cannot pick it up afterwards, so only
    // the current save is waited for.
    m_idle.wait(lock, [this] { return !m_writing; });
}

std::vector<LibrarySaver::Result> LibrarySaver::takeResults()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_results, {});
}

bool LibrarySaver::isBusy() const
{
    std::lock_guard lock(m_mutex);
    return m_writing || m_waiting.has_value();
}

void LibrarySaver::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_stopping || m_waiting.has_value(); });
        if (m_stopping)
            return;
        Result job = std::move(*m_waiting);
        m_waiting.reset();
        m_writing = true;
        // Unlocked while writing, so save(), isBusy() and takeResults() do not block for the
        // length of a save.
        lock.unlock();

        try {
            job.keptOutsideVersion = m_file.save(job.snapshot).keptOutsideVersion;
        } catch (const std::exception &error) {
            job.error = userMessage(error);
            qCWarning(lcLibrary) << "Background save failed:" << *job.error;
        }

        lock.lock();
        m_results.push_back(std::move(job));
        // Cleared under the same lock as the push, so once settle() returns the result is already
        // in m_results.
        m_writing = false;
        m_idle.notify_all();
        // Queued to this object's thread; dropped with the object if it is gone by then.
        QMetaObject::invokeMethod(this, &LibrarySaver::resultsReady, Qt::QueuedConnection);
    }
}
