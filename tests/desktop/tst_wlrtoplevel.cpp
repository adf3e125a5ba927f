// Window control through the foreign-toplevel protocol of wlroots compositors. On a real headless
// sway (which offers the protocol beside its IPC): a Wayland program (foot) and an X11 one (xterm
// through XWayland) listed by title and app id, focus moved and a bystander untouched, minimising
// answered as sway answers it, a closed window gone. Against compositors of the test's own: one
// that offers no such protocol, one that never answers, one that hangs up, one that answers
// garbage — not available, and no caller kept waiting; and one that offers it, honouring or
// ignoring minimising, or focusing a window it brings back.
#include "platform/linux/SwayIpc.h"
#include "platform/linux/WlrToplevelWindows.h"
#include "support/WaylandSession.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <QSocketNotifier>
#include <QTimer>

#include <wayland-server.h>

#include <atomic>
#include <cstdio>
#include <list>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

namespace {

// A listening socket at path; -1 when it cannot be made.
int listenAt(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// A stand-in compositor at a socket of its own, behaving as asked.
class StandInCompositor {
public:
    enum class Behaviour {
        noGlobals, // a real Wayland server that lists nothing to task bars
        silent,    // accepts the connection and never answers
        hangsUp,   // closes every connection at once
        garbage,   // answers with bytes that are no Wayland message
    };

    explicit StandInCompositor(Behaviour behaviour) : m_behaviour(behaviour)
    {
        m_path = m_dir.filePath(QStringLiteral("wayland-standin"));
        m_listener = listenAt(m_path);
        if (m_listener < 0)
            return;
        if (behaviour == Behaviour::noGlobals) {
            m_display = wl_display_create();
            wl_display_add_socket_fd(m_display, m_listener);
            m_thread = std::thread([this] {
                wl_event_loop *loop = wl_display_get_event_loop(m_display);
                while (!m_stop) {
                    wl_event_loop_dispatch(loop, 50);
                    wl_display_flush_clients(m_display);
                }
            });
        } else if (behaviour != Behaviour::silent) {
            m_thread = std::thread([this] { serve(); });
        }
    }

    ~StandInCompositor()
    {
        m_stop = true;
        // Wakes the thread blocked in accept; the Wayland server's loop looks at m_stop itself.
        if (!m_display && m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            wl_display_destroy(m_display); // closes the listener it was given
        else if (m_listener >= 0)
            ::close(m_listener);
    }

    bool isListening() const { return m_listener >= 0; }
    QString path() const { return m_path; }

private:
    void serve()
    {
        while (!m_stop) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            if (m_behaviour == Behaviour::garbage) {
                // An object that was never made, an opcode it cannot have, a size past the end.
                const char junk[] = "\x07\x00\x00\x00\x2a\x00\xff\x7f corvane garbage \xff\xfe";
                [[maybe_unused]] const auto written = ::write(client, junk, sizeof junk);
                QThread::msleep(200);
            }
            ::close(client);
        }
    }

    QTemporaryDir m_dir;
    Behaviour m_behaviour;
    QString m_path;
    int m_listener = -1;
    wl_display *m_display = nullptr;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// The protocol's interfaces, from the code the platform library generates.
extern "C" const wl_interface zwlr_foreign_toplevel_manager_v1_interface;
extern "C" const wl_interface zwlr_foreign_toplevel_handle_v1_interface;

// A compositor of the test's own that lists its made-up windows over the foreign-toplevel protocol
// and answers its requests the way a compositor chosen by behaviour would. It runs on the thread
// that made it, through its event loop: ask the backend from another thread meanwhile.
class TaskbarCompositor : public QObject {
public:
    struct Behaviour {
        bool honoursMinimise = true;
        bool focusesRestored = false; // activates a window as it brings it back
    };

    struct Window {
        QString title;
        QString appId;
        bool minimised = false;
        bool activated = false;
        QList<wl_resource *> handles; // one per client that listed it
        TaskbarCompositor *compositor = nullptr;
    };

    explicit TaskbarCompositor(Behaviour behaviour) : m_behaviour(behaviour)
    {
        m_display = wl_display_create();
        m_path = m_dir.filePath(QStringLiteral("wayland-taskbar"));
        const int listener = listenAt(m_path);
        if (listener < 0 || wl_display_add_socket_fd(m_display, listener) != 0)
            return;
        wl_global_create(m_display, &zwlr_foreign_toplevel_manager_v1_interface, 3, this, &bindManager);
        wl_global_create(m_display, &wl_seat_interface, 1, nullptr,
                         [](wl_client *client, void *, uint32_t version, uint32_t id) {
                             // No request of the seat is expected: it is only named in activate.
                             wl_resource_create(client, &wl_seat_interface, int(version), id);
                         });
        wl_event_loop *loop = wl_display_get_event_loop(m_display);
        auto *notifier = new QSocketNotifier(wl_event_loop_get_fd(loop), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, loop] {
            wl_event_loop_dispatch(loop, 0);
            wl_display_flush_clients(m_display);
        });
        auto *flush = new QTimer(this);
        connect(flush, &QTimer::timeout, this, [this] { wl_display_flush_clients(m_display); });
        flush->start(5);
        m_listening = true;
    }

    ~TaskbarCompositor() override
    {
        wl_display_destroy_clients(m_display);
        wl_display_destroy(m_display);
    }

    bool isListening() const { return m_listening; }
    QString path() const { return m_path; }

    Window &add(const QString &title, const QString &appId)
    {
        Window &window = m_windows.emplace_back();
        window.title = title;
        window.appId = appId;
        window.compositor = this;
        for (wl_resource *manager : std::as_const(m_managers))
            announce(manager, window);
        focus(window);
        return window;
    }

    void close(Window &window)
    {
        for (wl_resource *handle : std::as_const(window.handles)) {
            wl_resource_post_event(handle, closedEvent);
            wl_resource_set_user_data(handle, nullptr);
        }
        m_windows.remove_if([&window](const Window &listed) { return &listed == &window; });
    }

private:
    enum Event : uint32_t { titleEvent = 0, appIdEvent = 1, stateEvent = 4, doneEvent = 5, closedEvent = 6 };

    // The handle's requests, in the protocol's order.
    struct HandleRequests {
        void (*setMaximized)(wl_client *, wl_resource *);
        void (*unsetMaximized)(wl_client *, wl_resource *);
        void (*setMinimized)(wl_client *, wl_resource *);
        void (*unsetMinimized)(wl_client *, wl_resource *);
        void (*activate)(wl_client *, wl_resource *, wl_resource *);
        void (*close)(wl_client *, wl_resource *);
        void (*setRectangle)(wl_client *, wl_resource *, wl_resource *, int32_t, int32_t, int32_t, int32_t);
        void (*destroy)(wl_client *, wl_resource *);
        void (*setFullscreen)(wl_client *, wl_resource *, wl_resource *);
        void (*unsetFullscreen)(wl_client *, wl_resource *);
    };

    static Window *windowOf(wl_resource *handle) { return static_cast<Window *>(wl_resource_get_user_data(handle)); }

    static void bindManager(wl_client *client, void *data, uint32_t version, uint32_t id)
    {
        auto *self = static_cast<TaskbarCompositor *>(data);
        static const struct {
            void (*stop)(wl_client *, wl_resource *);
        } requests{[](wl_client *, wl_resource *manager) { wl_resource_post_event(manager, 1); }};
        wl_resource *manager =
            wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, int(version), id);
        wl_resource_set_implementation(manager, &requests, self, [](wl_resource *resource) {
            auto *compositor = static_cast<TaskbarCompositor *>(wl_resource_get_user_data(resource));
            compositor->m_managers.removeAll(resource);
        });
        self->m_managers.append(manager);
        for (Window &window : self->m_windows)
            self->announce(manager, window);
    }

    void announce(wl_resource *manager, Window &window)
    {
        static const HandleRequests requests{
            [](wl_client *, wl_resource *) {},
            [](wl_client *, wl_resource *) {},
            [](wl_client *, wl_resource *handle) {
                if (Window *window = windowOf(handle); window && window->compositor->m_behaviour.honoursMinimise) {
                    window->minimised = true;
                    window->activated = false;
                    window->compositor->describe(*window);
                }
            },
            [](wl_client *, wl_resource *handle) {
                Window *window = windowOf(handle);
                if (!window || !window->minimised)
                    return;
                window->minimised = false;
                if (window->compositor->m_behaviour.focusesRestored)
                    window->compositor->focus(*window);
                else
                    window->compositor->describe(*window);
            },
            [](wl_client *, wl_resource *handle, wl_resource *) {
                if (Window *window = windowOf(handle)) {
                    window->minimised = false;
                    window->compositor->focus(*window);
                }
            },
            [](wl_client *, wl_resource *) {},
            [](wl_client *, wl_resource *, wl_resource *, int32_t, int32_t, int32_t, int32_t) {},
            [](wl_client *, wl_resource *handle) { wl_resource_destroy(handle); },
            [](wl_client *, wl_resource *, wl_resource *) {},
            [](wl_client *, wl_resource *) {},
        };
        wl_resource *handle =
            wl_resource_create(wl_resource_get_client(manager), &zwlr_foreign_toplevel_handle_v1_interface,
                               wl_resource_get_version(manager), 0);
        wl_resource_set_implementation(handle, &requests, &window, [](wl_resource *resource) {
            if (Window *window = windowOf(resource))
                window->handles.removeAll(resource);
        });
        window.handles.append(handle);
        wl_resource_post_event(manager, 0, handle);
        describe(window, handle);
    }

    void describe(const Window &window, wl_resource *handle)
    {
        wl_resource_post_event(handle, titleEvent, window.title.toUtf8().constData());
        wl_resource_post_event(handle, appIdEvent, window.appId.toUtf8().constData());
        wl_array states;
        wl_array_init(&states);
        if (window.minimised)
            *static_cast<uint32_t *>(wl_array_add(&states, sizeof(uint32_t))) = 1;
        if (window.activated)
            *static_cast<uint32_t *>(wl_array_add(&states, sizeof(uint32_t))) = 2;
        wl_resource_post_event(handle, stateEvent, &states);
        wl_array_release(&states);
        wl_resource_post_event(handle, doneEvent);
    }

    void describe(const Window &window)
    {
        for (wl_resource *handle : window.handles)
            describe(window, handle);
    }

    void focus(Window &window)
    {
        for (Window &other : m_windows) {
            if (&other != &window && other.activated) {
                other.activated = false;
                describe(other);
            }
        }
        window.activated = true;
        describe(window);
    }

    Behaviour m_behaviour;
    QTemporaryDir m_dir;
    QString m_path;
    bool m_listening = false;
    wl_display *m_display = nullptr;
    QList<wl_resource *> m_managers;
    std::list<Window> m_windows; // stable addresses: handles point at them
};

// Runs ask off this thread and waits for it, with a guard far above the backend's own bound: a
// backend that waited for good would fail here instead of hanging the run.
template <typename Ask> std::optional<std::invoke_result_t<Ask>> answered(Ask ask)
{
    QFuture<std::invoke_result_t<Ask>> future = QtConcurrent::run(ask);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 15000))
        return std::nullopt;
    return future.result();
}

DesktopWindows::Snapshot snapshotOf(const WlrToplevelWindows &windows)
{
    const std::optional<DesktopWindows::Snapshot> snapshot = answered([&] { return windows.snapshot(); });
    if (!snapshot)
        qFatal("the backend kept the caller waiting for its windows");
    return *snapshot;
}

} // namespace

Q_DECLARE_METATYPE(StandInCompositor::Behaviour)

class TestWlrToplevelFaults : public QObject {
    Q_OBJECT

private slots:
    void unavailable_data()
    {
        QTest::addColumn<StandInCompositor::Behaviour>("behaviour");
        using Behaviour = StandInCompositor::Behaviour;
        QTest::newRow("a compositor without the protocol") << Behaviour::noGlobals;
        QTest::newRow("a compositor that never answers") << Behaviour::silent;
        QTest::newRow("a compositor that hangs up") << Behaviour::hangsUp;
        QTest::newRow("a compositor that answers garbage") << Behaviour::garbage;
    }

    void unavailable()
    {
        QFETCH(StandInCompositor::Behaviour, behaviour);
        StandInCompositor compositor(behaviour);
        QVERIFY(compositor.isListening());
        const std::chrono::milliseconds bound(300);

        QCOMPARE(answered([&] { return WlrToplevelWindows::offeredBy(compositor.path(), bound); }), false);
        WlrToplevelWindows windows(compositor.path(), bound, std::chrono::milliseconds(100));
        QCOMPARE(answered([&] { return windows.isAvailable(); }), false);
        const auto snapshot = answered([&] { return windows.snapshot(); });
        QVERIFY(snapshot);
        QVERIFY(snapshot->windows.isEmpty());
        QVERIFY(!snapshot->active);
        QCOMPARE(answered([&] { return windows.minimise(QStringLiteral("1.1")); }), false);
        QCOMPARE(answered([&] { return windows.restoreQuietly(QStringLiteral("1.1")); }), false);
        QCOMPARE(answered([&] { return windows.activate(QStringLiteral("1.1")); }), false);
    }

    // Nothing listens there at all.
    void noCompositor()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wayland-none"));
        QVERIFY(!WlrToplevelWindows::offeredBy(path));
        WlrToplevelWindows windows(path);
        QVERIFY(!windows.isAvailable());
        QVERIFY(windows.snapshot().windows.isEmpty());
    }
};

Q_DECLARE_METATYPE(TaskbarCompositor::Behaviour)

// The protocol's answers against a compositor that behaves as each row says: what a backend may
// count as done depends on the state the compositor reports back, not on the request being sent.
class TestWlrToplevelAnswers : public QObject {
    Q_OBJECT

    static std::optional<DesktopWindows::Window> titled(const DesktopWindows::Snapshot &snapshot, const QString &title)
    {
        for (const DesktopWindows::Window &window : snapshot.windows) {
            if (window.title == title)
                return window;
        }
        return std::nullopt;
    }

private slots:
    void actions_data()
    {
        QTest::addColumn<TaskbarCompositor::Behaviour>("behaviour");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("honours minimising") << TaskbarCompositor::Behaviour{true, false} << true;
        QTest::newRow("focuses a window it brings back") << TaskbarCompositor::Behaviour{true, true} << true;
        QTest::newRow("ignores minimising") << TaskbarCompositor::Behaviour{false, false} << false;
    }

    void actions()
    {
        QFETCH(TaskbarCompositor::Behaviour, behaviour);
        QFETCH(bool, minimised);
        TaskbarCompositor compositor(behaviour);
        QVERIFY(compositor.isListening());
        TaskbarCompositor::Window &target =
            compositor.add(QStringLiteral("Report — draft"), QStringLiteral("org.example.Writer"));
        TaskbarCompositor::Window &bystander = compositor.add(QStringLiteral("~"), QStringLiteral("foot"));

        WlrToplevelWindows windows(compositor.path(), std::chrono::milliseconds(2000), std::chrono::milliseconds(100));
        QCOMPARE(answered([&] { return windows.isAvailable(); }), true);
        DesktopWindows::Snapshot snapshot = snapshotOf(windows);
        const std::optional<DesktopWindows::Window> shown = titled(snapshot, target.title);
        QVERIFY(shown);
        QCOMPARE(shown->windowClass, (DesktopWindows::WindowClass{target.appId, target.appId}));
        QCOMPARE(shown->pid, std::nullopt);
        const QString other = titled(snapshot, bystander.title).value_or(DesktopWindows::Window{}).id;
        QVERIFY(!other.isEmpty() && other != shown->id);
        QCOMPARE(snapshot.active, std::optional(other));

        QCOMPARE(answered([&] { return windows.minimise(shown->id); }), minimised);
        QCOMPARE(target.minimised, minimised);
        snapshot = snapshotOf(windows);
        QCOMPARE(snapshot.find(shown->id)->minimised, minimised);
        QVERIFY(!snapshot.find(other)->minimised);
        QCOMPARE(snapshot.active, std::optional(other));

        // Brought back quietly: the window the user was in keeps (or gets back) the focus.
        QCOMPARE(answered([&] { return windows.restoreQuietly(shown->id); }), true);
        QVERIFY(!target.minimised);
        QVERIFY(bystander.activated);
        snapshot = snapshotOf(windows);
        QVERIFY(!snapshot.find(shown->id)->minimised);
        QCOMPARE(snapshot.active, std::optional(other));

        QCOMPARE(answered([&] { return windows.activate(shown->id); }), true);
        QVERIFY(target.activated);
        QVERIFY(!bystander.activated);
        QCOMPARE(snapshotOf(windows).active, std::optional(shown->id));

        // A window the compositor closes leaves the list, and its id names nothing any more.
        compositor.close(target);
        QTRY_VERIFY(!snapshotOf(windows).contains(shown->id));
        QCOMPARE(answered([&] { return windows.activate(shown->id); }), false);
        QVERIFY(snapshotOf(windows).contains(other));
    }

    // A window shown after the backend connected is listed with its own id; ids stay put.
    void laterWindows()
    {
        TaskbarCompositor compositor({});
        QVERIFY(compositor.isListening());
        compositor.add(QStringLiteral("first"), QStringLiteral("a"));
        WlrToplevelWindows windows(compositor.path());
        const DesktopWindows::Snapshot before = snapshotOf(windows);
        QCOMPARE(before.windows.size(), 1);
        compositor.add(QStringLiteral("second"), QStringLiteral("b"));
        const DesktopWindows::Snapshot after = snapshotOf(windows);
        QCOMPARE(after.windows.size(), 2);
        QCOMPARE(after.windows.first().id, before.windows.first().id);
        QCOMPARE(after.windows.last().title, QStringLiteral("second"));
        QVERIFY(after.windows.last().id != after.windows.first().id);
        QCOMPARE(after.active, std::optional(after.windows.last().id));
    }
};

class TestWlrToplevelSway : public QObject {
    Q_OBJECT

public:
    explicit TestWlrToplevelSway(WaylandSession *sway) : m_sway(*sway) {}

private:
    WaylandSession &m_sway;
    std::unique_ptr<WlrToplevelWindows> m_windows;
    int m_serial = 0;

    std::optional<DesktopWindows::Window> awaitTitled(const QString &title) const
    {
        std::optional<DesktopWindows::Window> found;
        eventually([&] {
            for (const DesktopWindows::Window &window : m_windows->snapshot().windows) {
                if (window.title == title)
                    found = window;
            }
            return found.has_value();
        });
        return found;
    }

    // Starts a program whose window is titled uniquely; the window, once listed.
    std::optional<DesktopWindows::Window> open(const QString &shell, QString *title = nullptr)
    {
        const QString name = QStringLiteral("toplevel-%1").arg(++m_serial);
        if (shell == QLatin1String("xwayland"))
            m_sway.spawn({"xterm", "-class", "CorvaneTestX", "-name", "corvanetestx", "-title", name});
        else
            m_sway.spawn({"foot", "--app-id=corvane.test.native", "--title=" + name});
        if (title)
            *title = name;
        return awaitTitled(name);
    }

    // Closes a window through sway, which knows it by its title.
    void close(const DesktopWindows::Window &window)
    {
        SwayIpc(m_sway.swaySocket()).runCommand(QStringLiteral("[title=\"^%1$\"] kill").arg(window.title));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(WlrToplevelWindows::offeredBy(m_sway.waylandSocket()));
        m_windows = std::make_unique<WlrToplevelWindows>(m_sway.waylandSocket());
        QVERIFY(m_windows->isAvailable());
    }

    void listsWindows_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("appId");
        QTest::newRow("Wayland program") << "xdg_shell"
                                         << "corvane.test.native";
        // sway passes an X11 program's WM_CLASS class on as its app id.
        QTest::newRow("X11 program through XWayland") << "xwayland"
                                                      << "CorvaneTestX";
    }

    void listsWindows()
    {
        QFETCH(QString, shell);
        QFETCH(QString, appId);
        QString title;
        const std::optional<DesktopWindows::Window> window = open(shell, &title);
        QVERIFY2(window, qPrintable(m_sway.log()));
        QVERIFY(!window->id.isEmpty());
        QCOMPARE(window->title, title);
        QCOMPARE(window->windowClass, (DesktopWindows::WindowClass{appId, appId}));
        QCOMPARE(window->pid, std::nullopt);
        QVERIFY(!window->minimised);
        // sway focuses a new window.
        QTRY_COMPARE(m_windows->snapshot().active, std::optional(window->id));
        // The id holds while the window lives; another connection names it its own way.
        QVERIFY(m_windows->snapshot().contains(window->id));
        WlrToplevelWindows other(m_sway.waylandSocket());
        QVERIFY(other.isAvailable());
        QVERIFY(!other.snapshot().contains(window->id));

        close(*window);
        QTRY_VERIFY(!m_windows->snapshot().contains(window->id));
        QVERIFY(!m_windows->activate(window->id));
    }

    // Focus moves as asked and a bystander keeps its state; sway has no minimised state and ignores
    // the request, which is answered as refused instead of pretended.
    void windowActions_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::newRow("Wayland program") << "xdg_shell";
        QTest::newRow("X11 program through XWayland") << "xwayland";
    }

    void windowActions()
    {
        QFETCH(QString, shell);
        const std::optional<DesktopWindows::Window> target = open(shell);
        QVERIFY2(target, qPrintable(m_sway.log()));
        const std::optional<DesktopWindows::Window> bystander = open(QStringLiteral("xdg_shell"));
        QVERIFY(bystander);
        QTRY_COMPARE(m_windows->snapshot().active, std::optional(bystander->id));

        QVERIFY(m_windows->activate(target->id));
        DesktopWindows::Snapshot snapshot = m_windows->snapshot();
        QCOMPARE(snapshot.active, std::optional(target->id));
        QVERIFY(!snapshot.find(bystander->id)->minimised);

        QVERIFY(!m_windows->minimise(target->id));
        snapshot = m_windows->snapshot();
        QVERIFY(!snapshot.find(target->id)->minimised);
        QCOMPARE(snapshot.active, std::optional(target->id));
        // A shown window is already as a restore asks.
        QVERIFY(m_windows->restoreQuietly(target->id));
        QCOMPARE(m_windows->snapshot().active, std::optional(target->id));

        QVERIFY(m_windows->activate(bystander->id));
        snapshot = m_windows->snapshot();
        QCOMPARE(snapshot.active, std::optional(bystander->id));
        QVERIFY(snapshot.contains(target->id));
        QVERIFY(!snapshot.find(target->id)->minimised);
        close(*target);
        close(*bystander);
    }

    void noSuchWindow_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("never listed") << "0.999999";
        QTest::newRow("sway's container id") << "4";
        QTest::newRow("empty") << "";
    }

    void noSuchWindow()
    {
        QFETCH(QString, id);
        const std::optional<DesktopWindows::Window> bystander = open(QStringLiteral("xdg_shell"));
        QVERIFY(bystander);
        QVERIFY(!m_windows->minimise(id));
        QVERIFY(!m_windows->restoreQuietly(id));
        QVERIFY(!m_windows->activate(id));
        const DesktopWindows::Snapshot snapshot = m_windows->snapshot();
        QCOMPARE(snapshot.active, std::optional(bystander->id));
        QVERIFY(!snapshot.find(bystander->id)->minimised);
        close(*bystander);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    int status = 0;
    {
        TestWlrToplevelFaults faults;
        status |= QTest::qExec(&faults, argc, argv);
        TestWlrToplevelAnswers answers;
        status |= QTest::qExec(&answers, argc, argv);
    }
    if (const QString missing = WaylandSession::missing(WaylandSession::Compositor::sway, {"foot", "xterm"});
        !missing.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(missing));
        return status;
    }
    WaylandSession sway(WaylandSession::Compositor::sway);
    if (const QString failure = sway.start(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    {
        TestWlrToplevelSway test(&sway);
        status |= QTest::qExec(&test, argc, argv);
    }
    sway.shutDown();
    return status;
}
#include "tst_wlrtoplevel.moc"
