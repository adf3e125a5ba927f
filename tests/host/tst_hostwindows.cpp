// The host adapters against real programs on a private X server with openbox: open a window,
// find it, park it, restore it, focus it, and lose it when its program goes away.
#include "platform/linux/ChromiumAdapter.h"
#include "platform/linux/FileManagerAdapter.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/TerminalAdapter.h"
#include "platform/linux/UnavailableHostAdapter.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11Windows.h"
#include "support/FakeWorkspace.h"
#include "support/PrivateDesktop.h"
#include "windows/LinuxSessionWindows.h"
#include "windows/WindowAutomation.h"

#include <QCoroTask>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

using SessionWindows::Change;

// The window id an open answered; "" when it answered none.
QString windowOf(const OpenedWindow &opened)
{
    // An empty result gives "", whose toUInt() is 0, and the callers check for that 0.
    return opened ? opened->window : QString();
}

// A session read while the browser is still starting: for a moment only its encrypted log may
// exist, which the adapter rightly reports; the plain one follows, so a wait simply reads again.
std::vector<CapturedTab> sessionTabs(ChromiumAdapter &adapter, WindowReach reach)
{
    try {
        // Any SessionError becomes an empty list, so a permanently unreadable session also reads
        // as empty, and an eventually() poll then simply times out.
        return adapter.tabs(reach);
    } catch (const SessionError &) {
        return {};
    }
}

bool showsPage(const std::vector<CapturedTab> &tabs, const QString &url)
{
    // URLs are compared as exact strings, so they must match the fully encoded form used when the
    // page was opened.
    return std::any_of(tabs.begin(), tabs.end(), [&url](const CapturedTab &tab) { return tab.url == url; });
}

// Forwards to an adapter and notes when its open has answered.
class NotingAdapter final : public HostAdapter {
public:
    // Only a reference is held, so the wrapped adapter must outlive this one.
    explicit NotingAdapter(HostAdapter &inner) : m_inner(inner) {}

    // The flag is atomic because it is set on the thread that runs the open and read by a launcher
    // running on another worker.
    std::atomic<bool> openAnswered{false};

    OpenedWindow open(const QStringList &arguments) override
    {
        OpenedWindow opened = m_inner.open(arguments);
        // The flag is set only after the inner open returns; if that open throws, the flag stays
        // false.
        openAnswered = true;
        return opened;
    }
    Change adjust(const AdjustRequest &request) override { return m_inner.adjust(request); }
    bool isRunning() const override { return m_inner.isRunning(); }
    std::optional<Timestamp> processStart() const override { return m_inner.processStart(); }

private:
    HostAdapter &m_inner;
};

} // namespace

class TestHostWindows : public QObject {
    Q_OBJECT

private:
    ProgramLauncher launcher()
    {
        return [this](const QString &program, const QStringList &arguments) -> qint64 {
            // Each program is spawned inside the private desktop, and its result is passed back as
            // the launch result.
            return m_privateDesktop.spawn(QStringList{program} + arguments);
        };
    }

    static std::optional<HostProgram> installed(const QString &name)
    {
        auto program = HostPrograms::known(name);
        // Only a program that is known and also found on PATH counts as installed.
        if (program)
            program->executable = HostPrograms::findOnPath(name, qEnvironmentVariable("PATH"));
        if (!program || program->executable.isEmpty())
            return std::nullopt;
        return program;
    }

    // Parks, restores and focuses window through adapter, checking the desktop after each.
    void cycle(LinuxHostAdapter &adapter, const AdjustRequest &base)
    {
        // The window field holds the X window id as a decimal string.
        const auto window = X11Desktop::WindowId(base.window.toUInt());
        auto with = [&](WindowChange change) {
            // Each step copies base and changes only the change field.
            AdjustRequest request = base;
            request.change = change;
            return adapter.adjust(request);
        };
        QCOMPARE(with(WindowChange::inspect), Change::untouched);
        QCOMPARE(with(WindowChange::park), Change::changed);
        QVERIFY(m_desktop->isHidden(window));
        // Parking is idempotent: a second park reports untouched, and the window stays hidden.
        QCOMPARE(with(WindowChange::park), Change::untouched);
        QVERIFY(m_desktop->isHidden(window));
        QCOMPARE(with(WindowChange::restoreQuietly), Change::changed);
        QVERIFY(!m_desktop->isHidden(window));
        // The window is parked again so that focus can be seen to unhide it as well as activate
        // it.
        QCOMPARE(with(WindowChange::park), Change::changed);
        QCOMPARE(with(WindowChange::focus), Change::changed);
        QVERIFY(!m_desktop->isHidden(window));
        QCOMPARE(m_desktop->activeWindow(), std::optional<X11Desktop::WindowId>(window));
    }

    // Members are destroyed in reverse order, but cleanupTestCase resets them explicitly so the X
    // connections close before the server shuts down.
    PrivateDesktop m_privateDesktop;
    std::optional<X11Desktop> m_desktop;
    std::optional<X11Windows> m_windows;

private slots:
    void initTestCase()
    {
        PRIVATE_DESKTOP_START(m_privateDesktop);
        // The desktop connection is made only after the private desktop has started.
        m_desktop.emplace();
        // m_windows keeps a pointer to m_desktop, so it must be reset first.
        m_windows.emplace(&*m_desktop);
        QVERIFY(m_desktop->isAvailable());
    }

    void cleanupTestCase()
    {
        m_windows.reset();
        m_desktop.reset();
        m_privateDesktop.shutDown();
    }

    void noDisplayMeansUnavailable()
    {
        // A display that does not exist, as under Wayland without Xwayland: nothing hangs.
        X11Desktop nowhere(":4095");
        QVERIFY(!nowhere.isAvailable());
        // Each call on the missing display returns empty or false instead of blocking.
        QVERIFY(nowhere.clientList().isEmpty());
        QVERIFY(!nowhere.iconify(1));
        QVERIFY(!nowhere.activate(1));

        const QByteArray saved = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        X11Windows unset;
        qputenv("DISPLAY", saved);
        QVERIFY(!unset.isAvailable());

        const auto xterm = installed("xterm");
        // Without xterm, the rest of the test returns and still passes.
        if (!xterm)
            return;
        TerminalAdapter adapter(&unset, *xterm, launcher());
        QCOMPARE(adapter.adjust({"123", WindowChange::focus, "", "/dev/pts/0"}), Change::missing);
    }

    void serverTimeAdvances()
    {
        const auto first = m_desktop->serverTime();
        QThread::msleep(30);
        const auto second = m_desktop->serverTime();
        QVERIFY(first != 0);
        // The server time must be nonzero and must grow across the 30 ms sleep.
        QVERIFY(second > first);
    }

    void terminalWindowCycle()
    {
        const auto xterm = installed("xterm");
        if (programMissing("xterm"))
            QSKIP("xterm is not installed");
        QVERIFY(xterm);
        TerminalAdapter adapter(&*m_windows, *xterm, launcher());
        // Before any open, the adapter reports nothing running.
        QVERIFY(!adapter.isRunning());

        // The line arrives as one argument: quotes, spaces and a semicolon survive as typed.
        QTemporaryDir work;
        // The apostrophe and the space in the folder name test how shellLine quotes the working
        // directory.
        const QString folder = work.filePath("it's here");
        QVERIFY(QDir().mkpath(folder));
        CommandItem command;
        // The marker records $PWD and then appends "done", so it proves both where the line ran
        // and that it ran to the end.
        command.command = "printf '%s\\n' \"$PWD\" > marker.txt; echo done >> marker.txt";
        command.workingDirectory = folder;
        const QString line = LinuxSessionWindows::shellLine(command);

        const OpenedWindow opened = adapter.open({line, "about:blank#shelf-X"});
        QVERIFY(opened);
        // The opened window is identified by its X window id and its terminal device.
        const QStringList identifier{opened->window, opened->terminal};
        QVERIFY(identifier[1].startsWith("/dev/pts/"));
        const auto window = X11Desktop::WindowId(identifier[0].toUInt());
        QVERIFY(m_desktop->exists(window));
        QVERIFY(m_desktop->windowClass(window));
        QCOMPARE(m_desktop->windowClass(window)->className, QStringLiteral("XTerm"));
        QVERIFY(!m_desktop->title(window).isEmpty()); // xterm sets only WM_NAME

        QByteArray written;
        // The marker is written asynchronously, so it is polled; on failure the message shows the
        // line and whatever was last read.
        QVERIFY2(eventually([&] {
                     QFile marker(folder + "/marker.txt");
                     written = marker.open(QIODevice::ReadOnly) ? marker.readAll() : QByteArray();
                     return written == (folder + "\ndone\n").toUtf8();
                 }),
                 (line + " wrote: " + written).toUtf8().constData());
        // After the line the interactive shell keeps the tty.
        QVERIFY(ProcessTable::terminalInUse(identifier[1]));
        QVERIFY(adapter.isRunning());
        QVERIFY(adapter.processStart());

        // The third field is left empty for terminals; the file manager test passes its folder
        // there.
        const AdjustRequest base{identifier[0], WindowChange::inspect, "", identifier[1]};
        cycle(adapter, base);

        // The same window id with another tty is not our window.
        QCOMPARE(adapter.adjust({identifier[0], WindowChange::inspect, "", "/dev/pts/99999"}), Change::missing);

        // A second terminal: restoring without activating leaves the focus where it is.
        const OpenedWindow second = adapter.open({"true", "about:blank#shelf-Y"});
        // The tty files went with their opens.
        QCOMPARE(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                     .entryList({QStringLiteral("corvane-tty-*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
        QVERIFY(second);
        const QStringList other{second->window, second->terminal};
        // The second terminal must have its own window and its own tty.
        QVERIFY(other[0] != identifier[0]);
        QVERIFY(other[1] != identifier[1]);
        // Parking the second window, focusing the first and then quietly restoring the second
        // checks that restoreQuietly unhides without taking focus.
        QCOMPARE(adapter.adjust({other[0], WindowChange::park, "", other[1]}), Change::changed);
        QCOMPARE(adapter.adjust({identifier[0], WindowChange::focus, "", identifier[1]}), Change::changed);
        QCOMPARE(adapter.adjust({other[0], WindowChange::restoreQuietly, "", other[1]}), Change::changed);
        QVERIFY(!m_desktop->isHidden(X11Desktop::WindowId(other[0].toUInt())));
        QCOMPARE(m_desktop->activeWindow(), std::optional<X11Desktop::WindowId>(window));

        // The terminal goes away: its window is missing.
        const auto pid = m_desktop->pid(window);
        QVERIFY(pid);
        // The first terminal's process is stopped, and its window must then disappear.
        PrivateDesktop::stop(pid_t(*pid));
        QVERIFY(eventually([&] { return !m_desktop->exists(window); }));
        QCOMPARE(adapter.adjust(base), Change::missing);
        // isRunning turns false only once the other terminal is stopped too.
        PrivateDesktop::stop(pid_t(*m_desktop->pid(X11Desktop::WindowId(other[0].toUInt()))));
        QVERIFY(eventually([&] { return !adapter.isRunning(); }));
        QVERIFY(!adapter.processStart());
    }

    void fileManagerWindowCycle()
    {
        const auto pcmanfm = installed("pcmanfm");
        if (programMissing("pcmanfm"))
            QSKIP("pcmanfm is not installed");
        QVERIFY(pcmanfm);
        FileManagerAdapter adapter(&*m_windows, *pcmanfm, launcher());
        QTemporaryDir work;
        // The space in the name checks that the folder reaches pcmanfm as one argument; the window
        // title is expected to be this base name.
        const QString first = work.filePath("Alpha Project");
        const QString second = work.filePath("beta");
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));

        const QString firstId = windowOf(adapter.open({first, "about:blank#shelf-1"}));
        const auto window = X11Desktop::WindowId(firstId.toUInt());
        QVERIFY2(window != 0, qPrintable(firstId));
        // pcmanfm sets its title after the window appears, so the title is polled.
        QVERIFY(eventually([&] { return m_desktop->title(window) == QStringLiteral("Alpha Project"); }));

        // The window's own process is the one whose start identifies this run.
        const auto pid = m_desktop->pid(window);
        QVERIFY(pid);
        QCOMPARE(adapter.processStart(), ProcessTable::processStart(*pid));

        // A second folder through the running instance still gets a window of its own.
        const QString secondId = windowOf(adapter.open({second, "about:blank#shelf-2"}));
        QVERIFY(secondId.toUInt() != 0);
        QVERIFY(secondId != firstId);
        // Both windows belong to the same pcmanfm process.
        QCOMPARE(m_desktop->pid(X11Desktop::WindowId(secondId.toUInt())), pid);

        // For the file manager, the window id doubles as the identifier and the folder fills the
        // third field.
        cycle(adapter, {firstId, WindowChange::inspect, first, firstId});

        PrivateDesktop::stop(pid_t(*pid));
        QVERIFY(eventually([&] { return !m_desktop->exists(window); }));
        QVERIFY(!adapter.isRunning());
        QVERIFY(!adapter.processStart());
        // Once the process is gone, focusing reports missing.
        QCOMPARE(adapter.adjust({firstId, WindowChange::focus, first, firstId}), Change::missing);
    }

    void browserWindowCycle()
    {
        const auto chromium = installed("chromium");
        if (programMissing("chromium"))
            QSKIP("chromium is not installed");
        QVERIFY(chromium);
        QTemporaryDir profile;
        QTemporaryDir pages;
        // Writes a local page with a known title and returns its file URL, fully encoded so it
        // matches what the session log holds.
        auto page = [&](const QString &name, const QString &title) {
            const QString path = pages.filePath(name);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("<html><head><title>" + title.toUtf8() + "</title></head><body>page</body></html>");
            return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        };
        const QString firstUrl = page("first.html", "First Shelf Page");
        const QString secondUrl = page("second.html", "Second Shelf Page");

        // Running as root needs --no-sandbox; the rest keeps the browser quiet and offline.
        const QStringList flags{"--no-sandbox",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--disable-gpu",
                                "--disable-quic",
                                "--password-store=basic"};
        ChromiumAdapter adapter(&*m_windows, *chromium, profile.path(), flags, launcher());
        // A generous window wait leaves room for a slow first browser start.
        adapter.setWindowWait(std::chrono::seconds(40));
        QVERIFY(!adapter.isRunning());
        // A fresh profile has no session files, so reading tabs gives an empty list without an
        // error.
        QVERIFY(adapter.tabs(WindowReach::front).empty());

        const QString firstId = windowOf(adapter.open({firstUrl, "about:blank#shelf-1"}));
        const auto window = X11Desktop::WindowId(firstId.toUInt());
        QVERIFY2(window != 0, qPrintable(firstId));
        // The window class instance contains the profile path, which ties the window to this
        // profile's browser.
        QVERIFY(m_desktop->windowClass(window)->instance.contains(profile.path()));
        const auto pid = m_desktop->pid(window);
        QVERIFY(pid);
        QCOMPARE(adapter.processStart(), ProcessTable::processStart(*pid));

        const QString secondId = windowOf(adapter.open({secondUrl, "about:blank#shelf-2"}));
        QVERIFY(secondId.toUInt() != 0);
        QVERIFY(secondId != firstId);

        // The session log catches up within a few seconds; the newest window is in front.
        std::vector<CapturedTab> front;
        // The 30 s poll allows for the session log catching up and for the encrypted-only phase
        // handled by sessionTabs.
        QVERIFY(eventually(
            [&] {
                front = sessionTabs(adapter, WindowReach::front);
                return showsPage(front, secondUrl);
            },
            30000));
        // The front reach covers only the newest window, which holds a single tab.
        QCOMPARE(front.size(), size_t(1));
        QCOMPARE(front[0].url, secondUrl);
        // The title comes from History once the browser wrote it, else it is the address.
        QVERIFY(front[0].title == "Second Shelf Page" || front[0].title == secondUrl);
        // The every reach must cover both windows.
        QVERIFY(eventually([&] {
            const std::vector<CapturedTab> all = sessionTabs(adapter, WindowReach::every);
            return showsPage(all, firstUrl) && showsPage(all, secondUrl);
        }));

        cycle(adapter, {firstId, WindowChange::inspect, "", firstId});

        // A page that lands in a window that was already there (here: the launch opens nothing
        // new) is unmanaged while the browser runs, and a failure once it is gone.
        QStringList quietLaunches;
        // A launcher that opens nothing, so no new window ever appears; it records the arguments
        // for the profile check.
        const ProgramLauncher quiet = [&](const QString &, const QStringList &arguments) -> qint64 {
            quietLaunches += arguments;
            return 0;
        };
        ChromiumAdapter sameBrowser(&*m_windows, *chromium, profile.path(), flags, quiet);
        // A short wait, since no new window will come.
        sameBrowser.setWindowWait(std::chrono::milliseconds(500));
        QCOMPARE(sameBrowser.open({secondUrl, "about:blank#shelf-3"}), OpenedWindow());
        // The profile path is passed cleaned, inside a --user-data-dir option.
        QVERIFY(quietLaunches.contains("--user-data-dir=" + QDir::cleanPath(profile.path())));

        PrivateDesktop::stop(pid_t(*pid));
        QVERIFY(eventually([&] { return !m_desktop->exists(window); }));
        QVERIFY(!adapter.isRunning());
        QVERIFY(!adapter.processStart());
        QCOMPARE(adapter.adjust({firstId, WindowChange::inspect, "", firstId}), Change::missing);
        // With the browser gone, the same open that found no window is now a failure.
        QVERIFY_THROWS_EXCEPTION(HostFailure, sameBrowser.open({secondUrl, "about:blank#shelf-4"}));
    }

    // The window driver over the real terminal: a command's window is recorded with the run it
    // belongs to, parked, and reported missing once its terminal is gone.
    void driverManagesATerminalWindow()
    {
        const auto xterm = installed("xterm");
        if (programMissing("xterm"))
            QSKIP("xterm is not installed");
        QVERIFY(xterm);
        TerminalAdapter terminal(&*m_windows, *xterm, launcher());
        // An adapter that is never available is registered for the firefox host.
        UnavailableHostAdapter safari;
        FakeWorkspace workspace;
        WindowAutomation automation;
        LinuxSessionWindows driver({{WindowHost::terminal, &terminal}, {WindowHost::firefox, &safari}}, &workspace, {},
                                   &automation);

        CommandItem command;
        command.title = "Shell";
        command.command = "echo ready";
        // waitFor runs the coroutine to completion and returns its result.
        const auto window = QCoro::waitFor(driver.open(RestoreAction::command(command)));
        QVERIFY(window);
        QCOMPARE(window->host, WindowHost::terminal);
        // The window is recorded with the id of the command it came from.
        QCOMPARE(window->resource, command.id);
        QVERIFY(!window->parked);
        // The launch time stored in the window must equal the terminal's process start.
        QCOMPARE(std::optional<Timestamp>(window->launch), terminal.processStart());
        // The driver's identifier has two parts joined by '|': the window id, then the terminal.
        const QStringList pieces = window->identifier.split('|');
        QCOMPARE(pieces.size(), 2);
        const auto id = X11Desktop::WindowId(pieces[0].toUInt());

        using SessionWindows::Change;
        QCOMPARE(QCoro::waitFor(driver.adjust(*window, WindowChange::park)), Change::changed);
        QVERIFY(m_desktop->isHidden(id));
        // As in cycle(), a second park reports untouched.
        QCOMPARE(QCoro::waitFor(driver.adjust(*window, WindowChange::park)), Change::untouched);
        QCOMPARE(QCoro::waitFor(driver.adjust(*window, WindowChange::focus)), Change::changed);
        QCOMPARE(m_desktop->activeWindow(), std::optional<X11Desktop::WindowId>(id));

        PrivateDesktop::stop(pid_t(*m_desktop->pid(id)));
        QVERIFY(eventually([&] { return !m_desktop->exists(id); }));
        // Once the terminal process is gone, the driver reports its window missing.
        QCOMPARE(QCoro::waitFor(driver.adjust(*window, WindowChange::inspect)), Change::missing);

        // Safari is never there: a page meant for it opens through the system, unmanaged.
        LinkItem link;
        link.title = "Docs";
        link.url = "https://example.org/docs";
        link.browser = "Safari";
        // Because the browser is not available, the driver returns no managed window, and the URL
        // goes to the workspace instead.
        QCOMPARE(QCoro::waitFor(driver.open(RestoreAction::link(link))), std::optional<ManagedWindow>());
        QCOMPARE(workspace.openedURLs, QList<QUrl>{QUrl("https://example.org/docs")});
    }

    // Two programs opened together through one driver: each open takes its own program's window,
    // though the other program's window appears while it waits. The file manager only starts once
    // the terminal's window is there, so that window is the first new one its open sees.
    void opensTogetherTakeTheirOwnWindows()
    {
        const auto xterm = installed("xterm");
        const auto pcmanfm = installed("pcmanfm");
        if (programMissing("xterm") || programMissing("pcmanfm"))
            QSKIP("xterm and pcmanfm are needed");
        QVERIFY(xterm && pcmanfm);

        // The opens start programs from two workers at once.
        const QList<X11Desktop::WindowId> existing = m_desktop->clientList();
        QMutex spawning;
        std::optional<NotingAdapter> terminalNotes;
        std::atomic<bool> filesStartedEarly{false};
        const ProgramLauncher launching = [&](const QString &program, const QStringList &arguments) -> qint64 {
            if (program == pcmanfm->executable) {
                // filesStartedEarly records whether the file manager's launch began while the
                // terminal's open had not yet answered.
                filesStartedEarly = !terminalNotes->openAnswered;
                QDeadlineTimer deadline(5000);
                // Any change in the client list ends the wait, and the wait ends after 5 s in any
                // case.
                while (m_desktop->clientList() == existing && !deadline.hasExpired())
                    QThread::msleep(10);
            }
            // The lock lets only one spawn run at a time across the two workers.
            QMutexLocker lock(&spawning);
            return m_privateDesktop.spawn(QStringList{program} + arguments);
        };
        TerminalAdapter terminal(&*m_windows, *xterm, launching);
        // The wrapper goes to the driver, so openAnswered tracks the driver's own terminal open.
        terminalNotes.emplace(terminal);
        FileManagerAdapter files(&*m_windows, *pcmanfm, launching);
        FakeWorkspace workspace;
        WindowAutomation automation;
        LinuxSessionWindows driver({{WindowHost::terminal, &*terminalNotes}, {WindowHost::fileManager, &files}},
                                   &workspace, {}, &automation);

        QTemporaryDir work;
        FolderItem folder;
        folder.name = "Gamma";
        folder.path = work.filePath("Gamma");
        QVERIFY(QDir().mkpath(folder.path));
        CommandItem command;
        command.title = "Shell";
        command.command = "echo ready";

        // Both opens are started before either is awaited, so they overlap.
        auto terminalOpen = driver.open(RestoreAction::command(command));
        auto folderOpen = driver.open(RestoreAction::folder(folder));
        const std::optional<ManagedWindow> terminalWindow = QCoro::waitFor(std::move(terminalOpen));
        const std::optional<ManagedWindow> folderWindow = QCoro::waitFor(std::move(folderOpen));
        QVERIFY(terminalWindow && folderWindow);
        // The file manager's open did not wait for the terminal's open to end.
        QVERIFY(filesStartedEarly);

        // Maps a managed window to the file name of its process's executable, via the window id
        // before '|' and its pid; the result is "" when either lookup fails.
        const auto ownerOf = [this](const ManagedWindow &window) -> QString {
            const auto pid = m_desktop->pid(X11Desktop::WindowId(window.identifier.section('|', 0, 0).toUInt()));
            const auto process = pid ? ProcessTable::process(*pid) : std::nullopt;
            return process ? QFileInfo(process->executable).fileName() : QString();
        };
        QCOMPARE(ownerOf(*terminalWindow), QStringLiteral("xterm"));
        QCOMPARE(ownerOf(*folderWindow), QStringLiteral("pcmanfm"));
        // The folder path is recorded in canonical form.
        QCOMPARE(folderWindow->folderPath, std::optional<QString>(QFileInfo(folder.path).canonicalFilePath()));

        for (const ManagedWindow &window : {*terminalWindow, *folderWindow}) {
            const auto id = X11Desktop::WindowId(window.identifier.section('|', 0, 0).toUInt());
            // Both programs are stopped and their windows must disappear, so no window is left for
            // later tests.
            PrivateDesktop::stop(pid_t(*m_desktop->pid(id)));
            QVERIFY(eventually([&] { return !m_desktop->exists(id); }));
        }
    }

    void encryptedOnlySessionsCannotBeRead()
    {
        QTemporaryDir profile;
        // Only the encrypted sessions directory exists; there is no plain session log beside it.
        QVERIFY(QDir().mkpath(profile.filePath("Default/Sessions_Encrypted")));
        QFile log(profile.filePath("Default/Sessions_Encrypted/Session_1"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write(QByteArray("SNSS\x05\x00\x00\x00v10", 11));
        log.close();
        auto program = HostPrograms::known("chromium");
        // No launcher is passed, because this adapter only reads the profile.
        ChromiumAdapter adapter(&*m_windows, *program, profile.path());
        try {
            adapter.tabs(WindowReach::front);
            QFAIL("reading an encrypted session succeeded");
        } catch (const SessionError &error) {
            // The user-facing message must match exactly, including its typographic apostrophes.
            QCOMPARE(error.description(),
                     QStringLiteral("Chromium’s open tabs are stored encrypted and can’t be read."));
        }
    }
};

// As in the launch tests, this runs without a GUI application.
QTEST_GUILESS_MAIN(TestHostWindows)
#include "tst_hostwindows.moc"
