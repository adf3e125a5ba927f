// Window control and the break key on a real headless sway: a Wayland program (foot) and an X11
// one (xterm through XWayland) listed with their facts, parked in the scratchpad and brought back
// without taking the focus from a bystander, focused; Ctrl+Alt+B typed on a virtual keyboard
// reaches the key's owner; the quick panel, a native Wayland window of this process, is brought to
// the front after a press. This process talks to the session as it is (root on CI), as the
// application would.
#include "platform/linux/SwayBreakKey.h"
#include "platform/linux/SwayTree.h"
#include "platform/linux/SwayWindows.h"
#include "platform/linux/WindowBackends.h"
#include "support/WaylandSession.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The window titled title, once sway lists it.
std::optional<DesktopWindows::Window> awaitTitled(const SwayWindows &windows, const QString &title)
{
    std::optional<DesktopWindows::Window> found;
    eventually([&] {
        for (const DesktopWindows::Window &window : windows.snapshot().windows) {
            if (window.title == title)
                found = window;
        }
        return found.has_value();
    });
    return found;
}

QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

} // namespace

class TestSwayWindows : public QObject {
    Q_OBJECT

public:
    explicit TestSwayWindows(WaylandSession *sway) : m_sway(*sway) {}

private:
    WaylandSession &m_sway;
    std::unique_ptr<SwayWindows> m_windows;
    int m_serial = 0;

    // Starts a program whose window is titled uniquely; the window, once listed.
    std::optional<DesktopWindows::Window> open(const QString &shell, QString *title = nullptr)
    {
        const QString name = QStringLiteral("window-%1").arg(++m_serial);
        if (shell == QLatin1String("xwayland"))
            m_sway.spawn({QStringLiteral("xterm"), QStringLiteral("-class"), QStringLiteral("CorvaneTestX"),
                          QStringLiteral("-name"), QStringLiteral("corvanetestx"), QStringLiteral("-title"), name});
        else
            m_sway.spawn({QStringLiteral("foot"), QStringLiteral("--app-id=corvane.test.native"),
                          QStringLiteral("--title=") + name});
        if (title)
            *title = name;
        return awaitTitled(*m_windows, name);
    }

    SwayTree tree() const
    {
        SwayIpc ipc(m_sway.swaySocket());
        return SwayTree(ipc.tree());
    }

    void close(const DesktopWindows::Window &window)
    {
        SwayIpc(m_sway.swaySocket()).runCommand(QStringLiteral("[con_id=%1] kill").arg(window.id));
    }

private slots:
    void initTestCase() { m_windows = std::make_unique<SwayWindows>(m_sway.swaySocket()); }

    void listsWindows_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("program");
        QTest::newRow("Wayland program") << "xdg_shell"
                                         << "corvane.test.native"
                                         << "corvane.test.native"
                                         << "foot";
        QTest::newRow("X11 program through XWayland") << "xwayland"
                                                      << "corvanetestx"
                                                      << "CorvaneTestX"
                                                      << "xterm";
    }

    void listsWindows()
    {
        QFETCH(QString, shell);
        QFETCH(QString, instance);
        QFETCH(QString, className);
        QFETCH(QString, program);
        QVERIFY(m_windows->isAvailable());
        QString title;
        const std::optional<DesktopWindows::Window> window = open(shell, &title);
        QVERIFY2(window, qPrintable(m_sway.log()));
        QVERIFY(SwayWindows::conId(window->id));
        QVERIFY(window->pid);
        QCOMPARE(programOf(*window->pid), program);
        QCOMPARE(window->windowClass, (DesktopWindows::WindowClass{instance, className}));
        QCOMPARE(window->title, title);
        QCOMPARE(window->xwayland, shell == QLatin1String("xwayland"));
        QVERIFY(!window->minimised);
        // sway focuses a new window; the snapshot names it active and puts it on top.
        const DesktopWindows::Snapshot snapshot = m_windows->snapshot();
        QCOMPARE(snapshot.active, window->id);
        QCOMPARE(snapshot.windows.last().id, window->id);
        close(*window);
    }

    // Park, restore quietly, focus: each as asked, the focus where the user left it, and a
    // bystander window untouched.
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
        QCOMPARE(m_windows->snapshot().active, bystander->id);
        const QString workspace = tree().find(*SwayWindows::conId(bystander->id))->workspace;

        QVERIFY(m_windows->minimise(target->id));
        DesktopWindows::Snapshot snapshot = m_windows->snapshot();
        QVERIFY(snapshot.find(target->id)->minimised);
        QVERIFY(tree().find(*SwayWindows::conId(target->id))->parked);
        QVERIFY(!snapshot.find(bystander->id)->minimised);
        QCOMPARE(snapshot.active, bystander->id);
        QVERIFY(m_windows->minimise(target->id)); // already parked: stays so

        QVERIFY(m_windows->restoreQuietly(target->id));
        snapshot = m_windows->snapshot();
        QVERIFY(!snapshot.find(target->id)->minimised);
        QCOMPARE(snapshot.active, bystander->id);
        const SwayTree::Window restored = *tree().find(*SwayWindows::conId(target->id));
        QCOMPARE(restored.workspace, workspace);
        QVERIFY(!restored.floating);
        // A shown window asked to come back stays shown (sway's scratchpad toggle would hide it).
        QVERIFY(m_windows->restoreQuietly(target->id));
        QVERIFY(!m_windows->snapshot().find(target->id)->minimised);

        QVERIFY(m_windows->minimise(target->id));
        QVERIFY(m_windows->activate(target->id));
        snapshot = m_windows->snapshot();
        QCOMPARE(snapshot.active, target->id);
        QVERIFY(!snapshot.find(target->id)->minimised);

        QVERIFY(m_windows->activate(bystander->id));
        snapshot = m_windows->snapshot();
        QCOMPARE(snapshot.active, bystander->id);
        QVERIFY(!snapshot.find(bystander->id)->minimised);
        QCOMPARE(tree().find(*SwayWindows::conId(bystander->id))->workspace, workspace);
        close(*target);
        close(*bystander);
    }

    void noSuchWindow_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("no container by that number") << "999999";
        QTest::newRow("not a number") << "0x1f";
        QTest::newRow("criteria smuggled in") << "1] kill; [con_id=1";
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
        QVERIFY(snapshot.contains(bystander->id));
        QVERIFY(!snapshot.find(bystander->id)->minimised);
        close(*bystander);
    }

    // The key typed on a virtual keyboard runs the binding, and the press reaches the owner; an
    // other combination does not; released, the binding is gone from sway.
    void breakKey()
    {
        SwayBreakKey key(m_sway.swaySocket());
        int presses = 0;
        QVERIFY(key.claim([&presses] { ++presses; }));
        QVERIFY(m_sway.typeKeys({"-M", "ctrl", "-M", "alt", "c", "-m", "alt", "-m", "ctrl"}));
        QVERIFY(m_sway.typeKeys({"-M", "ctrl", "-M", "alt", "b", "-m", "alt", "-m", "ctrl"}));
        QTRY_COMPARE(presses, 1);
        QVERIFY(m_sway.typeKeys({"-M", "ctrl", "-M", "alt", "b", "-m", "alt", "-m", "ctrl"}));
        QTRY_COMPARE(presses, 2);

        key.release();
        QVERIFY(!key.isClaimed());
        QString refused;
        try {
            SwayIpc(m_sway.swaySocket()).runCommand(QStringLiteral("unbindsym Ctrl+Mod1+b"));
        } catch (const SwayIpcError &error) {
            refused = error.description();
        }
        QVERIFY2(refused.contains(QLatin1String("Could not find binding")), qPrintable(refused));
        QVERIFY(m_sway.typeKeys({"-M", "ctrl", "-M", "alt", "b", "-m", "alt", "-m", "ctrl"}));
        QTest::qWait(200);
        QCOMPARE(presses, 2);
    }

    // The panel shown while another window has the focus comes to the front when asked.
    void panelToFront()
    {
        QWidget panel;
        panel.setWindowTitle(QStringLiteral("Corvane quick panel %1").arg(++m_serial));
        panel.resize(320, 200);
        panel.show();
        const std::optional<DesktopWindows::Window> shown = awaitTitled(*m_windows, panel.windowTitle());
        QVERIFY(shown);
        QCOMPARE(shown->pid, QCoreApplication::applicationPid());
        const std::optional<DesktopWindows::Window> bystander = open(QStringLiteral("xdg_shell"));
        QVERIFY(bystander);
        QVERIFY(m_windows->activate(bystander->id));

        // Asked off the main thread, as the application asks: the panel keeps painting meanwhile.
        QFuture<bool> focused = QtConcurrent::run(
            [this, title = panel.windowTitle()] { return WindowBackends::activateOwnWindow(*m_windows, title); });
        QVERIFY(QTest::qWaitFor([&] { return focused.isFinished(); }, 5000));
        QVERIFY(focused.result());
        QCOMPARE(m_windows->snapshot().active, std::optional(shown->id));
        close(*bystander);
    }
};

int main(int argc, char *argv[])
{
    return execOnWaylandSession<TestSwayWindows>(argc, argv, WaylandSession::Compositor::sway,
                                                 {"foot", "xterm", "wtype"});
}
#include "tst_swaywindows.moc"
