// The terminals people use, on a private X server with openbox: xterm and Konsole (a process
// per window) and GNOME Terminal (every window belongs to gnome-terminal-server). A command's
// window is found, parked and restored; a terminal of the same program opened before is never
// taken or moved; a closed window is missing; a terminal slow to start is still found.
#include "platform/linux/ProcessTable.h"
#include "platform/linux/TerminalAdapter.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11Windows.h"
#include "support/PrivateDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

using SessionWindows::Change;
using WindowId = X11Desktop::WindowId;

namespace {

// How a launch is held back, as a loaded machine would.
enum class Start {
    stopped, // stopped at once, continued after a while
    busy,    // a wrapper that burns CPU for a while before it becomes the terminal
};

constexpr int holdMs = 4000;

std::optional<HostProgram> installed(const QString &name)
{
    auto program = HostPrograms::known(name);
    if (program)
        program->executable = HostPrograms::findOnPath(name, qEnvironmentVariable("PATH"));
    if (!program || program->executable.isEmpty())
        return std::nullopt;
    return program;
}

// Whether a process with tty as its terminal descends from owner: the shell the window shows.
bool ttyServedBy(const QString &tty, qint64 owner)
{
    struct stat info {};
    if (::stat(QFile::encodeName(tty).constData(), &info) != 0)
        return false;
    const qint64 wanted = ProcessTable::ttyNumber(major(info.st_rdev), minor(info.st_rdev));
    for (const ProcessTable::Stat &process : ProcessTable::stats()) {
        if (process.ttyNumber != wanted)
            continue;
        for (auto up = std::optional<ProcessTable::Stat>(process); up && up->pid > 1;
             up = ProcessTable::stat(up->parent)) {
            if (up->pid == owner)
                return true;
        }
    }
    return false;
}

// As the user closes a window: Alt+F4, which openbox turns into a close request to the window.
bool closeWindow(X11Desktop &desktop, WindowId window)
{
    return desktop.activate(window) && QProcess::execute("xdotool", {"key", "alt+F4"}) == 0;
}

QString failureOf(TerminalAdapter &adapter, const QString &line)
{
    try {
        adapter.open({line, "about:blank#shelf-T"});
    } catch (const HostFailure &failure) {
        return failure.detail();
    }
    return {};
}

} // namespace

class TestTerminals : public QObject {
    Q_OBJECT

private:
    ProgramLauncher launcher(QList<qint64> *launched = nullptr)
    {
        return [this, launched](const QString &program, const QStringList &arguments) -> qint64 {
            const pid_t pid = m_privateDesktop.spawn(QStringList{program} + arguments);
            if (launched)
                launched->append(pid);
            return pid;
        };
    }

    // The windows on the desktop now.
    QList<WindowId> windows() const { return m_desktop->clientList(); }

    // Starts the program by hand, as the user would, and answers its window.
    std::optional<WindowId> openBystander(const HostProgram &program)
    {
        const QList<WindowId> before = windows();
        m_privateDesktop.spawn({program.executable});
        std::optional<WindowId> found;
        eventually(
            [&] {
                for (const WindowId window : windows()) {
                    if (!before.contains(window))
                        found = window;
                }
                return found.has_value();
            },
            60000);
        return found;
    }

    PrivateDesktop m_privateDesktop;
    std::optional<X11Desktop> m_desktop;
    std::optional<X11Windows> m_windows;

private slots:
    void initTestCase()
    {
        PRIVATE_DESKTOP_START(m_privateDesktop, "xdotool");
        // The test runs offscreen; Konsole, a Qt program, is to show its windows on the desktop.
        qputenv("QT_QPA_PLATFORM", "xcb");
        // GNOME Terminal reaches its server over the session bus; Konsole registers there too.
        const QString bus = m_privateDesktop.startSessionBus();
        QVERIFY2(bus.isEmpty(), qPrintable(bus));
        m_desktop.emplace();
        m_windows.emplace(&*m_desktop);
        QVERIFY(m_desktop->isAvailable());
    }

    void cleanup()
    {
        // gnome-terminal-server is the bus's child, not ours: ending the windows' owners ends it.
        for (const WindowId window : windows()) {
            if (const auto pid = m_desktop->pid(window))
                ::kill(pid_t(*pid), SIGTERM);
        }
        eventually([&] { return windows().isEmpty(); });
        m_privateDesktop.stopPrograms();
    }

    void cleanupTestCase()
    {
        m_windows.reset();
        m_desktop.reset();
        m_privateDesktop.shutDown();
    }

    void opensParksAndRestoresItsOwnWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("windowProcess"); // the program whose pid the window carries
        QTest::addColumn<bool>("ownProcess");       // the window is the launched process's
        QTest::addColumn<QByteArray>("konsolerc");  // the user's Konsole settings
        QTest::newRow("xterm") << "xterm"
                               << "xterm" << true << QByteArray();
        QTest::newRow("konsole") << "konsole"
                                 << "konsole" << true << QByteArray();
        // Set, Konsole hands a new window to the one running, unless told to keep it apart.
        QTest::newRow("konsole, one process for all")
            << "konsole"
            << "konsole" << true << QByteArray("[KonsoleWindow]\nUseSingleInstance=true\n");
        QTest::newRow("gnome-terminal") << "gnome-terminal"
                                        << "gnome-terminal-server" << false << QByteArray();
    }

    void opensParksAndRestoresItsOwnWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, windowProcess);
        QFETCH(bool, ownProcess);
        QFETCH(QByteArray, konsolerc);
        if (programMissing(qPrintable(name)))
            QSKIP(qPrintable(name + " is not installed"));
        const auto program = installed(name);
        QVERIFY(program);
        QFile settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/konsolerc");
        if (konsolerc.isEmpty()) {
            settings.remove();
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
            QVERIFY(settings.open(QIODevice::WriteOnly));
            QCOMPARE(settings.write(konsolerc), konsolerc.size());
            settings.close();
        }

        const auto bystander = openBystander(*program);
        QVERIFY2(bystander, "the terminal opened by hand shows no window");
        QVERIFY(m_desktop->activate(*bystander));

        QList<qint64> launched;
        TerminalAdapter adapter(&*m_windows, *program, launcher(&launched));
        adapter.setWindowWait(std::chrono::seconds(30));
        OpenedWindow opened;
        try {
            opened = adapter.open({"echo ready", "about:blank#shelf-A"});
        } catch (const HostFailure &failure) {
            QFAIL(qPrintable(failure.detail()));
        }
        QVERIFY(opened);
        QVERIFY(opened->terminal.startsWith("/dev/pts/"));
        const WindowId window = opened->window.toUInt();
        QVERIFY(window != *bystander);
        QVERIFY(m_desktop->exists(window));

        // The owner the adapter reports is the process behind the window, at its start.
        const auto pid = m_desktop->pid(window);
        QVERIFY(pid);
        const auto owner = adapter.windowOwner(opened->window);
        QVERIFY(owner);
        QCOMPARE(owner->pid, *pid);
        QCOMPARE(owner->started, ProcessTable::stat(*pid)->startTicks);
        QCOMPARE(QFileInfo(ProcessTable::process(*pid)->executable).fileName(), windowProcess);
        QCOMPARE(launched.size(), 1);
        QCOMPARE(*pid == launched[0], ownProcess);
        // The tty reported is the one whose shell the window shows, and it is in use.
        QVERIFY(ttyServedBy(opened->terminal, *pid));
        QVERIFY(ProcessTable::terminalInUse(opened->terminal));

        const AdjustRequest ours{opened->window, WindowChange::inspect, "", opened->terminal};
        auto with = [&](WindowChange change) {
            AdjustRequest request = ours;
            request.change = change;
            return adapter.adjust(request);
        };
        QCOMPARE(with(WindowChange::park), Change::changed);
        QVERIFY(m_desktop->isHidden(window));
        QVERIFY(!m_desktop->isHidden(*bystander));
        QCOMPARE(with(WindowChange::park), Change::untouched);
        QVERIFY(m_desktop->activate(*bystander));
        QCOMPARE(with(WindowChange::restoreQuietly), Change::changed);
        QVERIFY(!m_desktop->isHidden(window));
        QCOMPARE(m_desktop->activeWindow(), std::optional<WindowId>(*bystander));
        // The bystander's id with our tty is not ours to move.
        QCOMPARE(adapter.adjust({QString::number(*bystander), WindowChange::park, "", "/dev/pts/99999"}),
                 Change::missing);
        QVERIFY(!m_desktop->isHidden(*bystander));

        // The user closes the window: it is missing, the bystander lives on.
        QVERIFY(closeWindow(*m_desktop, window));
        QVERIFY(eventually([&] { return !m_desktop->exists(window); }));
        QCOMPARE(with(WindowChange::inspect), Change::missing);
        QCOMPARE(with(WindowChange::restoreQuietly), Change::missing);
        QVERIFY(m_desktop->exists(*bystander));
        QVERIFY(!m_desktop->isHidden(*bystander));
    }

    void findsATerminalSlowToStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Start>("start");
        QTest::newRow("xterm stopped") << "xterm" << Start::stopped;
        QTest::newRow("xterm behind a busy wrapper") << "xterm" << Start::busy;
        QTest::newRow("konsole stopped") << "konsole" << Start::stopped;
        QTest::newRow("gnome-terminal stopped") << "gnome-terminal" << Start::stopped;
    }

    void findsATerminalSlowToStart()
    {
        QFETCH(QString, name);
        QFETCH(Start, start);
        if (programMissing(qPrintable(name)))
            QSKIP(qPrintable(name + " is not installed"));
        const auto program = installed(name);
        QVERIFY(program);

        std::thread continuer;
        const ProgramLauncher slow = [&](const QString &executable, const QStringList &arguments) -> qint64 {
            if (start == Start::busy) {
                return m_privateDesktop.spawn(
                    QStringList{
                        "bash", "-c", // SECONDS counts whole seconds: one more makes the hold at least holdMs.
                        QStringLiteral("while (( SECONDS < %1 )); do :; done; exec \"$@\"").arg(holdMs / 1000 + 1),
                        "slow-start", executable} +
                    arguments);
            }
            const pid_t pid = m_privateDesktop.spawn(QStringList{executable} + arguments);
            ::kill(pid, SIGSTOP);
            continuer = std::thread([pid] {
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                ::kill(pid, SIGCONT);
            });
            return pid;
        };
        TerminalAdapter adapter(&*m_windows, *program, slow);
        // Far less than the hold: a fixed wait of this length gives up on the terminal.
        adapter.setWindowWait(std::chrono::milliseconds(1500));
        QElapsedTimer clock;
        clock.start();
        OpenedWindow opened;
        try {
            opened = adapter.open({"echo ready", "about:blank#shelf-S"});
        } catch (const HostFailure &failure) {
            if (continuer.joinable())
                continuer.join();
            QFAIL(qPrintable(failure.detail()));
        }
        if (continuer.joinable())
            continuer.join();
        QVERIFY(opened);
        QVERIFY(clock.elapsed() >= holdMs); // the window came only after the hold
        QVERIFY(m_desktop->exists(opened->window.toUInt()));
        QVERIFY(ProcessTable::terminalInUse(opened->terminal));
    }

    void givesUpOnATerminalThatEnds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("wrapper"); // what runs instead of the terminal
        QTest::addColumn<bool>("bystander");      // a window of the program is open already
        QTest::addColumn<QString>("detail");
        QTest::newRow("xterm fails") << "xterm" << QStringList{"sh", "-c", "exit 3"} << false
                                     << "XTerm closed before its window appeared.";
        QTest::newRow("xterm killed") << "xterm" << QStringList{"sh", "-c", "kill -9 $$"} << true
                                      << "XTerm closed before its window appeared.";
        // The server goes on running the bystander's window; the launch failing is what counts.
        QTest::newRow("gnome-terminal refuses") << "gnome-terminal" << QStringList{"gnome-terminal", "--no-such-option"}
                                                << true << "Terminal closed before its window appeared.";
    }

    void givesUpOnATerminalThatEnds()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, wrapper);
        QFETCH(bool, bystander);
        QFETCH(QString, detail);
        if (programMissing(qPrintable(name)))
            QSKIP(qPrintable(name + " is not installed"));
        const auto program = installed(name);
        QVERIFY(program);
        const auto before = bystander ? openBystander(*program) : std::nullopt;
        QCOMPARE(before.has_value(), bystander);

        const ProgramLauncher ending = [&](const QString &, const QStringList &) -> qint64 {
            return m_privateDesktop.spawn(wrapper);
        };
        TerminalAdapter adapter(&*m_windows, *program, ending);
        // Longer than the guard below: only noticing the end answers in time.
        adapter.setWindowWait(std::chrono::seconds(90));
        QElapsedTimer clock;
        clock.start();
        const QString failure = failureOf(adapter, "echo never");
        QVERIFY2(clock.elapsed() < 45000, "the open waited although the launch had ended");
        QCOMPARE(failure, detail);
        if (before)
            QVERIFY(m_desktop->exists(*before));
    }
};

QTEST_GUILESS_MAIN(TestTerminals)
#include "tst_terminals.moc"
