/*
 * Controls other clients' windows on a Wayland compositor through the wlr foreign toplevel
 * protocol, on a connection of its own served by a dedicated thread. Public calls come from other
 * threads and take one mutex. They post protocol requests as tasks to that thread, waking it
 * through an eventfd, then wait on a condition variable until a sync answer or a window's state
 * changes. Listeners run on that thread with the mutex held and keep a list of ToplevelHandle
 * records, whose pending fields take effect on done. The connection is ready after two sync
 * rounds; on failure or destruction, finish tears it down and marks it not alive, which releases
 * every waiter.
 */
#include "platform/linux/WlrToplevelWindows.h"

#include "platform/linux/PlatformLogging.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QFile>
#include <QRandomGenerator>

#include <wayland-client.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The newest version whose events this client knows.
constexpr uint32_t managerVersion = 3;

// Always by name: without one libwayland would take a WAYLAND_SOCKET handed to this process,
// which is the toolkit's own connection.
wl_display *connectTo(const QString &display)
{
    // An empty display name falls back to WAYLAND_DISPLAY, and without that to "wayland-0".
    const QString name =
        display.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0")) : display;
    return wl_display_connect(QFile::encodeName(name).constData());
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at zero: poll takes a negative timeout as waiting forever.
    return left > 0 ? int(left) : 0;
}

// Reads and dispatches events until done() holds; false when the deadline passes first or the
// connection fails. A bare wl_display_roundtrip would wait for good on a compositor that hangs.
bool dispatchUntil(wl_display *display, const std::function<bool()> &done, Clock::time_point deadline)
{
    // libwayland's read sequence: prepare_read fails while events are already queued, so those are
    // dispatched first. Once a read is prepared, each path below either reads the events or
    // cancels the read.
    while (!done()) {
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return false;
            continue;
        }
        // EAGAIN means the socket is full; the rest stays buffered and the read goes ahead.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        const int wait = millisecondsUntil(deadline);
        // With no time left, poll is skipped and the outcome counts as a timeout.
        const int ready = wait > 0 ? ::poll(&fd, 1, wait) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            // An interrupted poll tries again, with the time left worked out anew.
            if (ready < 0 && errno == EINTR)
                continue;
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return false;
    }
    return true;
}

} // namespace

// A toplevel handle as the compositor last described it (between two done events the changes
// are pending, so a window is never seen half updated).
struct ToplevelHandle {
    // The fields without a pending twin are the last state confirmed by done; only those are read
    // by callers.
    zwlr_foreign_toplevel_handle_v1 *proxy = nullptr; // null once closed
    QString id;
    QString title;
    QString appId;
    bool minimised = false;
    bool activated = false;
    bool described = false; // a first done came
    bool closed = false;

    // Filled by the title, app_id and state events and copied over on done.
    QString pendingTitle;
    QString pendingAppId;
    bool pendingMinimised = false;
    bool pendingActivated = false;
};

// The fields under m_mutex are shared between callers and the connection thread. The Wayland
// objects are created, used and destroyed only on that thread.
class WlrToplevelWindows::Connection {
public:
    using Handle = std::shared_ptr<ToplevelHandle>;

    // m_readyBy is fixed here, so every caller's wait for startup counts from construction, not
    // from its own call. m_tag is a random hex prefix for window ids. The eventfd is made before
    // the thread starts; if that fails, run reports that it cannot connect.
    Connection(const QString &display, std::chrono::milliseconds timeout, std::chrono::milliseconds settle)
        : m_name(display), m_timeout(timeout), m_settle(settle), m_readyBy(Clock::now() + timeout),
          m_tag(QString::number(QRandomGenerator::global()->generate(), 16))
    {
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_thread = std::thread([this] { run(); });
    }

    // The stop flag is set under the lock, then the wake makes poll return. The thread sees the
    // flag at the top of its loop and runs finish before join returns. The eventfd is closed only
    // after the join because the thread polls it.
    ~Connection()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
        if (m_wake >= 0)
            ::close(m_wake);
    }

    bool isAvailable()
    {
        std::unique_lock lock(m_mutex);
        // Blocks until startup is done or m_readyBy has passed.
        return awaitReady(lock) && m_alive && m_manager;
    }

    Snapshot snapshot()
    {
        std::unique_lock lock(m_mutex);
        if (!awaitReady(lock) || !m_alive || !m_manager)
            return {};
        // A round trip first, so the list holds everything the compositor sent before this call.
        if (!roundtrip(lock)) {
            qCInfo(lcPlatform) << "the compositor did not answer for its windows";
            return {};
        }
        Snapshot snapshot;
        for (const Handle &handle : m_handles) {
            // A handle without its first done has no state yet and is left out.
            if (!handle->described)
                continue;
            Window window;
            window.id = handle->id;
            // The protocol gives only an app id, so it fills both parts of the class.
            window.windowClass = {handle->appId, handle->appId};
            window.title = handle->title;
            window.minimised = handle->minimised;
            snapshot.windows.append(window);
            // Several handles may claim activation; the last in list order wins.
            if (handle->activated && !handle->minimised)
                snapshot.active = handle->id;
        }
        return snapshot;
    }

    bool minimise(const WindowId &id)
    {
        std::unique_lock lock(m_mutex);
        const Handle handle = find(lock, id);
        if (!handle)
            return false;
        // Already minimised counts as success, and no request is sent.
        if (handle->minimised)
            return true;
        return ask(lock, handle, &zwlr_foreign_toplevel_handle_v1_set_minimized,
                   [](const ToplevelHandle &toplevel) { return toplevel.minimised; });
    }

    bool restoreQuietly(const WindowId &id)
    {
        std::unique_lock lock(m_mutex);
        const Handle handle = find(lock, id);
        if (!handle)
            return false;
        if (!handle->minimised)
            return true;
        // The focused window from before the restore, the last matching one in list order, so
        // focus can be handed back if the compositor moves it.
        Handle previous;
        for (const Handle &other : m_handles) {
            if (other != handle && other->activated && !other->minimised)
                previous = other;
        }
        if (!ask(lock, handle, &zwlr_foreign_toplevel_handle_v1_unset_minimized,
                 [](const ToplevelHandle &toplevel) { return !toplevel.minimised; }))
            return false;
        // Some compositors focus a window they bring back; the user's window gets it back.
        if (handle->activated && previous && !previous->closed) {
            if (!ask(lock, previous, activateRequest(), activeTest()))
                qCInfo(lcPlatform) << "the compositor kept the focus on restored window" << id;
        }
        return true;
    }

    bool activate(const WindowId &id)
    {
        std::unique_lock lock(m_mutex);
        const Handle handle = find(lock, id);
        if (!handle)
            return false;
        // Activation names a seat; without one no request can be sent.
        if (!m_seat) {
            qCInfo(lcPlatform) << "the compositor offers no seat to activate window" << id << "on";
            return false;
        }
        if (handle->activated && !handle->minimised)
            return true;
        return ask(lock, handle, activateRequest(), activeTest());
    }

    // A separate, short-lived connection. The compositor handles requests in order, so by the time
    // the sync callback is done the registry has announced every global.
    static bool offeredBy(const QString &name, std::chrono::milliseconds timeout)
    {
        wl_display *display = connectTo(name);
        if (!display)
            return false;
        struct Answer {
            bool offered = false;
            bool done = false;
        } answer;
        static const wl_registry_listener registryListener{
            [](void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
                if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0)
                    static_cast<Answer *>(data)->offered = true;
            },
            [](void *, wl_registry *, uint32_t) {}};
        static const wl_callback_listener doneListener{
            [](void *data, wl_callback *, uint32_t) { static_cast<Answer *>(data)->done = true; }};
        wl_registry *registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &registryListener, &answer);
        wl_callback *callback = wl_display_sync(display);
        wl_callback_add_listener(callback, &doneListener, &answer);
        const bool answered = dispatchUntil(
            display, [&answer] { return answer.done; }, Clock::now() + timeout);
        wl_callback_destroy(callback);
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        // A timeout answers false even when the manager was already seen.
        return answered && answer.offered;
    }

private:
    using Sender = std::function<void(zwlr_foreign_toplevel_handle_v1 *)>;
    using Test = bool (*)(const ToplevelHandle &);

    // The returned sender captures this and runs later as a posted task on the connection thread.
    Sender activateRequest()
    {
        // Called on the connection's thread, where m_seat is read.
        return [this](zwlr_foreign_toplevel_handle_v1 *proxy) {
            // A minimised window is brought back first: not every compositor does it on activate.
            zwlr_foreign_toplevel_handle_v1_unset_minimized(proxy);
            if (m_seat)
                zwlr_foreign_toplevel_handle_v1_activate(proxy, m_seat);
        };
    }

    static Test activeTest()
    {
        return [](const ToplevelHandle &toplevel) { return toplevel.activated && !toplevel.minimised; };
    }

    // True once m_ready is set, even after m_readyBy; false only when the deadline passes first.
    // finish sets m_ready too, so a failed connection does not leave callers waiting.
    bool awaitReady(std::unique_lock<std::mutex> &lock)
    {
        return m_changed.wait_until(lock, m_readyBy, [this] { return m_ready; });
    }

    Handle find(std::unique_lock<std::mutex> &lock, const WindowId &id)
    {
        // A handle that has not had its first done cannot be found, just as snapshot leaves it
        // out.
        if (!awaitReady(lock) || !m_alive)
            return {};
        for (const Handle &handle : m_handles) {
            if (handle->id == id && handle->described)
                return handle;
        }
        return {};
    }

    // Posts work to the connection's thread, which owns every Wayland object.
    void post(std::function<void()> task)
    {
        // Must be called with m_mutex held: run swaps m_tasks out under the same lock.
        m_tasks.push_back(std::move(task));
        wake();
    }

    void wake()
    {
        const uint64_t one = 1;
        // An eventfd adds up writes; EAGAIN comes only when the counter is full, and then the
        // thread has a wake pending anyway.
        if (m_wake >= 0 && ::write(m_wake, &one, sizeof one) < 0 && errno != EAGAIN)
            qCWarning(lcPlatform) << "cannot wake the Wayland reader:" << std::strerror(errno);
    }

    // Asks the compositor to answer once everything sent so far is handled; its number.
    quint64 requestSync()
    {
        // Syncs are answered in order, so an answered count of at least serial means this sync and
        // every earlier one are done. For example, with 3 asked and 2 answered, the caller waits
        // for the third.
        const quint64 serial = ++m_syncsAsked;
        post([this] {
            // Runs during dispatch, on the connection thread, with the lock held.
            static const wl_callback_listener listener{[](void *data, wl_callback *callback, uint32_t) {
                auto *self = static_cast<Connection *>(data);
                ++self->m_syncsAnswered;
                self->m_answeredAt = Clock::now();
                wl_callback_destroy(callback);
            }};
            wl_callback_add_listener(wl_display_sync(m_display), &listener, this);
        });
        return serial;
    }

    bool roundtrip(std::unique_lock<std::mutex> &lock)
    {
        const quint64 serial = requestSync();
        // False on timeout or when the connection died during the wait.
        return m_changed.wait_until(lock, Clock::now() + m_timeout, [&] {
            return !m_alive || m_syncsAnswered >= serial;
        }) && m_alive;
    }

    // Sends a request about a window and waits until confirmed holds for it, the window is gone,
    // or the compositor answered and the state did not follow within the settle time.
    bool ask(std::unique_lock<std::mutex> &lock, const Handle &handle, Sender send, Test confirmed)
    {
        // The shared_ptr keeps the record alive even after it leaves m_handles. A null proxy means
        // the window closed before the task ran, and nothing is sent.
        post([handle, send = std::move(send)] {
            if (handle->proxy)
                send(handle->proxy);
        });
        const quint64 serial = requestSync();
        const Clock::time_point deadline = Clock::now() + m_timeout;
        auto settled = [&] { return !m_alive || handle->closed || confirmed(*handle); };
        // First wait: until the state is confirmed or the compositor has handled the request,
        // whichever comes first.
        if (!m_changed.wait_until(lock, deadline, [&] { return settled() || m_syncsAnswered >= serial; })) {
            qCInfo(lcPlatform) << "the compositor did not answer about window" << handle->id;
            return false;
        }
        // The new state may come after the sync answer. Waits a further m_settle from the time of
        // that answer, never past the deadline. For example, with a 1000 ms timeout, a 200 ms
        // settle and an answer at 50 ms, it waits until 250 ms at most.
        m_changed.wait_until(lock, std::min(deadline, m_answeredAt + m_settle), settled);
        return m_alive && !handle->closed && confirmed(*handle);
    }

    void run()
    {
        // Connects on this thread, so the constructor never blocks on the compositor.
        m_display = connectTo(m_name);
        if (!m_display || m_wake < 0) {
            qCInfo(lcPlatform) << "cannot connect to the Wayland compositor" << m_name;
            // Passes true only when the display was opened, so finish disconnects it even when the
            // eventfd is what failed.
            finish(m_display != nullptr);
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            // m_alive is set before the registry events can come, since dispatch and the listeners
            // run after this block.
            m_alive = true;
            m_registry = wl_display_get_registry(m_display);
            wl_registry_add_listener(m_registry, &registryListener, this);
            // The first answer ends the globals (and the binds they caused); the second, the
            // windows listed on binding.
            m_startup = requestSync();
        }
        const int fd = wl_display_get_fd(m_display);
        bool failed = false;
        while (!failed) {
            // Tasks run under the lock; their requests go out with the flush below.
            std::deque<std::function<void()>> tasks;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
                tasks.swap(m_tasks);
                for (const auto &task : tasks)
                    task();
            }
            // Events already queued are dispatched until a read can be prepared.
            while (!failed && wl_display_prepare_read(m_display) != 0)
                failed = dispatch();
            if (failed)
                break;
            bool writePending = false;
            if (wl_display_flush(m_display) < 0) {
                // A full socket also waits for it to become writable, so the flush is tried again
                // next round.
                writePending = errno == EAGAIN;
                if (!writePending) {
                    wl_display_cancel_read(m_display);
                    break;
                }
            }
            pollfd fds[2] = {{fd, short(POLLIN | (writePending ? POLLOUT : 0)), 0}, {m_wake, POLLIN, 0}};
            // No timeout: only compositor data, a writable socket or the eventfd wakes it.
            if (::poll(fds, 2, -1) < 0) {
                wl_display_cancel_read(m_display);
                // EINTR just goes round again; any other error ends the loop.
                failed = errno != EINTR;
                continue;
            }
            // Drained so the eventfd does not stay readable and make poll return at once every
            // round.
            if (fds[1].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const auto drained = ::read(m_wake, &count, sizeof count);
            }
            // POLLERR and POLLHUP go through read_events too, which then reports the failure.
            if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
                if (wl_display_read_events(m_display) < 0) {
                    failed = true;
                    break;
                }
            } else {
                // Woken only by the eventfd or by writability: the prepared read must be
                // cancelled.
                wl_display_cancel_read(m_display);
            }
            failed = dispatch();
        }
        if (failed)
            qCInfo(lcPlatform) << "the Wayland connection failed:" << std::strerror(wl_display_get_error(m_display));
        // Runs both on a stop and on a failure; it releases the waiters and disconnects.
        finish(true);
    }

    // Dispatches what was read, under the lock; true when the connection failed.
    bool dispatch()
    {
        bool failed = false;
        {
            std::lock_guard lock(m_mutex);
            failed = wl_display_dispatch_pending(m_display) < 0;
            // Closed handles leave the list after each dispatch; callers holding a shared_ptr
            // still see closed set.
            std::erase_if(m_handles, [](const Handle &handle) { return handle->closed; });
            // Startup in two steps. When the first sync is answered the globals have been bound,
            // so a second sync is asked to collect the windows the manager lists on binding. When
            // that one is answered the connection is ready.
            if (!m_ready && m_syncsAnswered >= m_startup) {
                if (!m_bound) {
                    m_bound = true;
                    m_startup = requestSync();
                } else {
                    m_ready = true;
                }
            }
        }
        // Notified after the lock is released, so woken waiters can take it straight away.
        m_changed.notify_all();
        return failed;
    }

    void finish(bool connected)
    {
        {
            std::lock_guard lock(m_mutex);
            m_alive = false;
            // m_ready is set as well, so awaitReady returns at once instead of waiting out
            // m_readyBy.
            m_ready = true;
            for (const Handle &handle : m_handles) {
                if (handle->proxy)
                    zwlr_foreign_toplevel_handle_v1_destroy(handle->proxy);
                handle->proxy = nullptr;
                handle->closed = true;
            }
            m_handles.clear();
            if (m_manager)
                zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
            if (m_seat)
                wl_seat_destroy(m_seat);
            if (m_registry)
                wl_registry_destroy(m_registry);
            m_manager = nullptr;
            m_seat = nullptr;
            m_registry = nullptr;
        }
        m_changed.notify_all();
        if (connected)
            wl_display_disconnect(m_display);
        m_display = nullptr;
    }

    // Listeners, called on the connection's thread with the lock held.

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
    {
        auto *self = static_cast<Connection *>(data);
        // Only the first manager and the first seat are bound; the manager's version is capped at
        // the newest this client knows.
        if (!self->m_manager && std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
            self->m_manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(wl_registry_bind(
                registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, managerVersion)));
            zwlr_foreign_toplevel_manager_v1_add_listener(self->m_manager, &managerListener, self);
        } else if (!self->m_seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
            // No listener: its events (capabilities, name) are not needed.
            self->m_seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        }
    }

    static void toplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *proxy)
    {
        auto *self = static_cast<Connection *>(data);
        auto handle = std::make_shared<ToplevelHandle>();
        handle->proxy = proxy;
        // Ids are the tag plus a counter starting at 1 for each connection, so an id is never
        // reused while the connection lasts.
        handle->id = QStringLiteral("%1.%2").arg(self->m_tag).arg(++self->m_lastId);
        // The listener gets the raw record; the shared_ptr in m_handles owns it.
        zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &handleListener, handle.get());
        self->m_handles.push_back(std::move(handle));
    }

    static void finished(void *data, zwlr_foreign_toplevel_manager_v1 *manager)
    {
        auto *self = static_cast<Connection *>(data);
        qCInfo(lcPlatform) << "the compositor stopped listing windows";
        // Without a manager, isAvailable and snapshot answer nothing; the handles already listed
        // stay until they close.
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        self->m_manager = nullptr;
    }

    static void closed(void *data, zwlr_foreign_toplevel_handle_v1 *proxy);

    // Removed globals are ignored.
    static inline const wl_registry_listener registryListener{&global, [](void *, wl_registry *, uint32_t) {}};
    static inline const zwlr_foreign_toplevel_manager_v1_listener managerListener{&toplevel, &finished};
    static const zwlr_foreign_toplevel_handle_v1_listener handleListener;

    QString m_name;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_settle;
    Clock::time_point m_readyBy;
    QString m_tag;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    bool m_ready = false;
    bool m_alive = false;
    quint64 m_startup = 0;
    bool m_bound = false; // the globals are known and bound
    quint64 m_syncsAsked = 0;
    quint64 m_syncsAnswered = 0;
    // When the latest sync was answered; ask measures its settle time from here.
    Clock::time_point m_answeredAt;
    quint64 m_lastId = 0;
    std::vector<Handle> m_handles; // in the order first listed

    int m_wake = -1;
    std::thread m_thread;
    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    zwlr_foreign_toplevel_manager_v1 *m_manager = nullptr;
    wl_seat *m_seat = nullptr;
};

struct HandleEvents {
    static ToplevelHandle &of(void *data) { return *static_cast<ToplevelHandle *>(data); }

    static void title(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *title)
    {
        of(data).pendingTitle = QString::fromUtf8(title);
    }
    static void appId(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *appId)
    {
        of(data).pendingAppId = QString::fromUtf8(appId);
    }
    static void output(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
    // Each state event replaces both flags; a state not in the array counts as unset.
    static void state(void *data, zwlr_foreign_toplevel_handle_v1 *, wl_array *states)
    {
        ToplevelHandle &handle = of(data);
        handle.pendingMinimised = false;
        handle.pendingActivated = false;
        const auto *entries = static_cast<const uint32_t *>(states->data);
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
            if (entries[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED)
                handle.pendingMinimised = true;
            else if (entries[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
                handle.pendingActivated = true;
        }
    }
    // Applies the pending values together and marks the handle as described from now on.
    static void done(void *data, zwlr_foreign_toplevel_handle_v1 *)
    {
        ToplevelHandle &handle = of(data);
        handle.title = handle.pendingTitle;
        handle.appId = handle.pendingAppId;
        handle.minimised = handle.pendingMinimised;
        handle.activated = handle.pendingActivated;
        handle.described = true;
    }
    static void parent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}
};

// Entries follow the protocol's listener order: title, app_id, output_enter, output_leave, state,
// done, closed, parent. Both output events are ignored.
const zwlr_foreign_toplevel_handle_v1_listener WlrToplevelWindows::Connection::handleListener{
    &HandleEvents::title,
    &HandleEvents::appId,
    &HandleEvents::output,
    &HandleEvents::output,
    &HandleEvents::state,
    &HandleEvents::done,
    &WlrToplevelWindows::Connection::closed,
    &HandleEvents::parent};

void WlrToplevelWindows::Connection::closed(void *data, zwlr_foreign_toplevel_handle_v1 *proxy)
{
    // Dropped from the list after this dispatch; a caller waiting on it sees it closed.
    auto *handle = static_cast<ToplevelHandle *>(data);
    handle->closed = true;
    // The proxy is cleared before it is destroyed, so a queued task sees null and sends nothing.
    handle->proxy = nullptr;
    zwlr_foreign_toplevel_handle_v1_destroy(proxy);
}

// The Connection starts its thread at once, so construction begins connecting without waiting for
// the compositor.
WlrToplevelWindows::WlrToplevelWindows(const QString &display, std::chrono::milliseconds timeout,
                                       std::chrono::milliseconds settle)
    : m_connection(std::make_unique<Connection>(display, timeout, settle))
{
}

// Defined here, where Connection is complete; destroying it stops and joins the thread.
WlrToplevelWindows::~WlrToplevelWindows() = default;

// Each public call forwards to the connection, which blocks the caller until startup is done or
// its deadline has passed.
bool WlrToplevelWindows::isAvailable() const
{
    return m_connection->isAvailable();
}

DesktopWindows::Snapshot WlrToplevelWindows::snapshot() const
{
    return m_connection->snapshot();
}

bool WlrToplevelWindows::minimise(const WindowId &window)
{
    return m_connection->minimise(window);
}

bool WlrToplevelWindows::restoreQuietly(const WindowId &window)
{
    return m_connection->restoreQuietly(window);
}

bool WlrToplevelWindows::activate(const WindowId &window)
{
    return m_connection->activate(window);
}

bool WlrToplevelWindows::offeredBy(const QString &display, std::chrono::milliseconds timeout)
{
    return Connection::offeredBy(display, timeout);
}
