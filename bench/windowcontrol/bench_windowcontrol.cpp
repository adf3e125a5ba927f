// Window control end to end on one backend (x11, kwin or sway, the first argument), on a private
// session of its own: ten windows of the terminal used there (xterm on X11 through openbox,
// Konsole on KWin, foot on sway) opened through the terminal adapter, then one snapshot of the
// window system, and all ten parked then all ten restored quietly the way a pause and a resume do
// it: one window after the other through the session driver, which hands each adjust to the
// automation's worker. Figures are the median and the worst of the runs, and the longest time the
// main thread was held: by one adjust call before it handed back control, and between two turns
// of its event loop. Run: bench_windowcontrol x11|kwin|sway [runs] (default 10); prints a table
// row prefixed "row" for bench/windowcontrol/run. A Release build gives the figures to compare.
#include "platform/linux/DesktopSession.h"
#include "platform/linux/HostPrograms.h"
#include "platform/linux/TerminalAdapter.h"
#include "platform/linux/WindowBackends.h"
#include "platform/linux/X11Desktop.h"
#include "support/PrivateDesktop.h"
#include "support/TaskOutcome.h"
#include "support/WaylandSession.h"
#include "windows/LinuxSessionWindows.h"
#include "windows/WindowAutomation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int windowCount = 10;

struct Figures {
    std::vector<double> milliseconds;
    void add(const QElapsedTimer &timer) { milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6); }
    double median()
    {
        std::sort(milliseconds.begin(), milliseconds.end());
        return milliseconds.at(milliseconds.size() / 2);
    }
    double worst() const { return *std::max_element(milliseconds.begin(), milliseconds.end()); }
};

// The longest gap between two turns of the main thread's event loop while it runs.
class LoopWatch {
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_clock.nsecsElapsed()) / 1e6);
            m_clock.restart();
        });
    }
    void start()
    {
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

std::optional<HostProgram> terminalNamed(const QString &name)
{
    std::optional<HostProgram> program = HostPrograms::known(name);
    if (!program) {
        // Not one of the terminals the application picks by itself; driven as xterm is (-e).
        program = HostProgram{HostProgram::Kind::terminal, name, name, {}, {name}};
    }
    program->executable = QStandardPaths::findExecutable(name);
    if (program->executable.isEmpty())
        return std::nullopt;
    return program;
}

// Parks (or restores) every window, one after the other as the session controller does, and
// notes how long each call held the caller before it returned its task.
QCoro::Task<bool> adjustAll(LinuxSessionWindows &driver, const std::vector<ManagedWindow> &windows, WindowChange change,
                            Figures &callBlocks)
{
    for (const ManagedWindow &window : windows) {
        QElapsedTimer held;
        held.start();
        QCoro::Task<SessionWindows::Change> adjusting = driver.adjust(window, change);
        callBlocks.add(held);
        if (co_await std::move(adjusting) != SessionWindows::Change::changed)
            co_return false;
    }
    co_return true;
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_windowcontrol: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString backend = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    if (backend != QLatin1String("x11") && backend != QLatin1String("kwin") && backend != QLatin1String("sway"))
        return fail("usage: bench_windowcontrol x11|kwin|sway [runs]");

    // The session first: the backend is chosen from what the session offers, as at start.
    std::optional<PrivateDesktop> x11Session;
    std::optional<WaylandSession> waylandSession;
    std::unique_ptr<X11Desktop> x11;
    QString terminalName;
    QString missing;
    QString failure;
    if (backend == QLatin1String("x11")) {
        terminalName = QStringLiteral("xterm");
        if ((missing = PrivateDesktop::missing({"xterm"})).isEmpty()) {
            x11Session.emplace();
            failure = x11Session->start();
            qunsetenv("WAYLAND_DISPLAY");
        }
    } else {
        const auto compositor =
            backend == QLatin1String("kwin") ? WaylandSession::Compositor::kwin : WaylandSession::Compositor::sway;
        terminalName = backend == QLatin1String("kwin") ? QStringLiteral("konsole") : QStringLiteral("foot");
        if ((missing = WaylandSession::missing(compositor, {qPrintable(terminalName)})).isEmpty()) {
            waylandSession.emplace(compositor);
            failure = waylandSession->start();
        }
    }
    if (!missing.isEmpty()) {
        std::printf("SKIP %s: %s\n", qPrintable(backend), qPrintable(missing));
        return 0;
    }
    if (!failure.isEmpty())
        return fail(qPrintable(failure));

    const DesktopSession session = DesktopSession::live();
    if (session.type == DesktopSession::Type::x11)
        x11 = std::make_unique<X11Desktop>(qgetenv("DISPLAY"));
    // The backend the session offers, as chosen at start.
    std::unique_ptr<DesktopWindows> windows = WindowBackends::windowsFor(session, x11.get());
    if (session.route.name != backend)
        return fail("the session did not offer the backend asked for");
    if (!windows->isAvailable())
        return fail("the session's windows cannot be reached");
    const std::optional<HostProgram> program = terminalNamed(terminalName);
    if (!program)
        return fail("the terminal is not installed");
    TerminalAdapter terminal(windows.get(), *program);
    WindowAutomation automation;
    LinuxSessionWindows driver({{WindowHost::terminal, &terminal}}, nullptr, {}, &automation);

    // The windows a resume would have opened, recorded as the driver records them.
    std::vector<ManagedWindow> managed;
    for (int index = 0; index < windowCount; ++index) {
        // On the host's own worker, as a resume opens it.
        const TaskOutcome<OpenedWindow> opening = finish(automation.open(WindowHost::terminal, [&terminal, index] {
            return terminal.open({QStringLiteral("printf 'window %1\\n'").arg(index)});
        }));
        if (const std::optional<QString> error = opening.failure())
            return fail(qPrintable(*error));
        const OpenedWindow opened = opening.value.value_or(std::nullopt);
        if (!opened)
            return fail("a terminal window was not identified");
        ManagedWindow window;
        window.resource = QUuid::createUuid();
        window.host = WindowHost::terminal;
        window.identifier = opened->identifier();
        window.launch = terminal.processStart().value_or(0);
        window.owner = terminal.windowOwner(opened->window);
        managed.push_back(window);
    }

    Figures snapshots, parks, restores, callBlocks;
    bool asked = true;
    // A snapshot blocks its caller by design: it is timed on the automation's worker, where the
    // application asks for it, outside the event loop's watch.
    finish(automation.call(WindowHost::terminal, [&] {
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const qsizetype listed = windows->snapshot().windows.size();
            snapshots.add(timer);
            asked &= listed >= windowCount;
        }
        return true;
    }));
    if (!asked)
        return fail("a snapshot missed windows");

    LoopWatch loop;
    const auto timed = [&]() -> QCoro::Task<> {
        for (int run = 0; run < runs && asked; ++run) {
            QElapsedTimer timer;
            timer.start();
            asked &= co_await adjustAll(driver, managed, WindowChange::park, callBlocks);
            parks.add(timer);
            timer.start();
            asked &= co_await adjustAll(driver, managed, WindowChange::restoreQuietly, callBlocks);
            restores.add(timer);
        }
    };
    loop.start();
    const TaskOutcome<void> outcome = finish(timed());
    loop.stop();
    if (const std::optional<QString> error = outcome.failure())
        return fail(qPrintable(*error));
    if (!asked || parks.milliseconds.empty())
        return fail("a window was not parked or restored as asked");

    std::printf("%s, %d %s windows, %d runs (ms)\n", qPrintable(backend), windowCount, qPrintable(terminalName), runs);
    std::printf("row %s %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", qPrintable(backend), snapshots.median(),
                snapshots.worst(), parks.median(), parks.worst(), restores.median(), restores.worst(),
                callBlocks.worst(), loop.longest());
    windows.reset();
    if (waylandSession)
        waylandSession->shutDown();
    if (x11Session)
        x11Session->shutDown();
    return 0;
}
