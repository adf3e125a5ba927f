// The whole road on a headless Wayland desktop with the real host programs, once on KWin and once
// on sway: a shelf with a folder, two pages and a terminal command resumes through the real
// driver (each item in a native Wayland window), True Pause parks exactly those windows and no
// bystander (an XWayland xterm and a native foot or Konsole), a second resume brings back the same windows
// without opening new ones, a window the user closed is opened anew, and the front-window readers
// see the front terminal's folder and the front browser's page.
//
// Run without arguments, the program runs itself once per compositor: the Qt platform and the
// session bus are fixed once per process.
#include "capture/BrowserCaptureService.h"
#include "capture/CaptureContext.h"
#include "capture/FolderCaptureService.h"
#include "library/LibraryFile.h"
#include "platform/linux/LinuxHostAdapter.h"
#include "platform/linux/LinuxHosts.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "support/PageServer.h"
#include "support/PrivateDesktop.h"
#include "support/WaylandSession.h"
#include "windows/LinuxSessionWindows.h"
#include "windows/WindowAutomation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

constexpr int transitionLimit = 120000;

using Compositor = WaylandSession::Compositor;

} // namespace

class TestWaylandEndToEnd : public QObject {
    Q_OBJECT

public:
    explicit TestWaylandEndToEnd(WaylandSession *session) : m_wayland(*session), m_compositor(session->compositor()) {}

private:
    using Window = DesktopWindows::Window;

    static QString windowOf(const ManagedWindow &window) { return window.identifier.section(QLatin1Char('|'), 0, 0); }

    Project project() const
    {
        for (const Project &candidate : m_store->projects()) {
            if (candidate.id == m_projectID)
                return candidate;
        }
        return {};
    }
    Continuity continuity() const { return project().continuity.value_or(Continuity{}); }

    QString feedback() const
    {
        const auto found = m_store->sessionFeedback().find(m_projectID);
        return found == m_store->sessionFeedback().end() ? QString() : found->second;
    }

    bool finishTransition() const
    {
        return QTest::qWaitFor([this] { return !m_store->isRestoring(); }, transitionLimit);
    }

    DesktopWindows::Snapshot snapshot() const { return m_hosts->windows().snapshot(); }

    QSet<QString> windowIds() const
    {
        const QList<QString> ids = snapshot().ids();
        return QSet<QString>(ids.begin(), ids.end());
    }

    QStringList markerLines() const
    {
        QFile marker(m_work.filePath("Atlas/started.txt"));
        if (!marker.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(marker.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Whether every recorded window is listed, parked (minimised) or not as asked.
    QString windowsDisagree(const Continuity &recorded, bool parked) const
    {
        const DesktopWindows::Snapshot now = snapshot();
        for (const ManagedWindow &window : recorded.windows) {
            const Window *shown = now.find(windowOf(window));
            if (!shown)
                return window.identifier + QStringLiteral(" is not listed");
            if (shown->minimised != parked || window.parked != parked)
                return window.identifier + (parked ? QStringLiteral(" is not parked") : QStringLiteral(" is parked"));
        }
        return {};
    }

    QString bystandersDisagree() const
    {
        const DesktopWindows::Snapshot now = snapshot();
        for (const QString &id : m_bystanders) {
            const Window *window = now.find(id);
            if (!window)
                return QStringLiteral("the bystander %1 is gone").arg(id);
            if (window->minimised)
                return window->title + QStringLiteral(" was parked");
        }
        return {};
    }

    // Ends the program that shows window, as closing its last window would.
    bool closeWindow(const QString &id) const
    {
        const DesktopWindows::Snapshot now = snapshot();
        const Window *window = now.find(id);
        if (!window || !window->pid || ::kill(pid_t(*window->pid), SIGTERM) != 0)
            return false;
        return eventually([&] { return !snapshot().contains(id); }, 15000);
    }

    WaylandSession &m_wayland;
    Compositor m_compositor;
    QTemporaryDir m_work;
    QTemporaryDir m_shims;
    PageServer m_pages;
    QString m_xBystanderTitle;
    QString m_nativeBystanderTitle;
    QStringList m_bystanders;

    std::unique_ptr<LinuxHosts> m_hosts;
    std::unique_ptr<WindowAutomation> m_automation;
    std::unique_ptr<LinuxSessionWindows> m_driver;
    std::unique_ptr<BrowserCaptureService> m_tabs;
    std::unique_ptr<FolderCaptureService> m_folders;
    FakePasteboard m_pasteboard;
    FakeWorkspace m_workspace;
    FakeUserPrompts m_prompts;
    std::unique_ptr<AppStore> m_store;
    SessionController *m_session = nullptr; // a child of the store
    QUuid m_projectID;
    QStringList m_addresses;
    bool m_opened = false;

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid() && m_shims.isValid());
        m_xBystanderTitle = QStringLiteral("X bystander");
        m_nativeBystanderTitle = QStringLiteral("Native bystander");

        // The browser runs quietly, offline, and without the sandbox that cannot start here; how it
        // reaches the display is left to the product.
        const QString chromium = m_shims.filePath("chromium");
        QFile shim(chromium);
        QVERIFY(shim.open(QIODevice::WriteOnly));
        shim.write("#!/bin/sh\nexec " + QFile::encodeName(QStandardPaths::findExecutable("chromium")) +
                   " --no-sandbox --no-first-run --disable-background-networking --disable-component-update"
                   " --disable-sync --disable-gpu --disable-quic --password-store=basic \"$@\"\n");
        shim.close();
        QVERIFY(shim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The session's terminal is Konsole, native on both, whatever Debian's alternative names here.
        QVERIFY(QFile::link(QStandardPaths::findExecutable("konsole"), m_shims.filePath("x-terminal-emulator")));
        qputenv("PATH", QFile::encodeName(m_shims.path()) + ":" + qgetenv("PATH"));

        QVERIFY(m_pages.start());

        m_wayland.spawn({QStringLiteral("xterm"), QStringLiteral("-T"), m_xBystanderTitle});
        // foot shows no window on a KWin without input devices; a Konsole of its own is native there
        // and, being the shelf's terminal program too, must still not be taken for the shelf's.
        if (m_compositor == Compositor::kwin)
            m_wayland.spawn({QStringLiteral("konsole"), QStringLiteral("--separate")});
        else
            m_wayland.spawn({QStringLiteral("foot"), QStringLiteral("--title"), m_nativeBystanderTitle});

        const DesktopSession session = DesktopSession::live();
        QCOMPARE(session.type, DesktopSession::Type::wayland);
        QCOMPARE(session.route.name,
                 m_compositor == Compositor::kwin ? QStringLiteral("kwin") : QStringLiteral("sway"));
        m_hosts = std::make_unique<LinuxHosts>(session);
        QVERIFY(m_hosts->windows().isAvailable());
        // The bystanders are all the session shows before the resume: one XWayland, one native.
        QVERIFY2(eventually([this] { return snapshot().windows.size() == 2; }, 30000),
                 qPrintable(QString::number(snapshot().windows.size()) + " windows"));
        const DesktopWindows::Snapshot shown = snapshot();
        for (const Window &window : shown.windows)
            m_bystanders.append(window.id);
        QVERIFY(shown.windows.at(0).xwayland != shown.windows.at(1).xwayland);

        const std::map<WindowHost, HostAdapter *> adapters = m_hosts->adapters();
        for (const WindowHost host : {WindowHost::fileManager, WindowHost::chromium, WindowHost::terminal})
            QVERIFY2(adapters.count(host), qPrintable(WindowHosts::displayName(host) + " has no program"));
        for (const WindowHost host : {WindowHost::fileManager, WindowHost::chromium, WindowHost::terminal}) {
            if (auto *adapter = dynamic_cast<LinuxHostAdapter *>(adapters.at(host)))
                adapter->setWindowWait(std::chrono::seconds(40));
        }
        // Debian 12's file manager of choice runs on X11 only: a Wayland session must pick one that
        // shows a native window.
        QCOMPARE(dynamic_cast<LinuxHostAdapter *>(adapters.at(WindowHost::fileManager))->program().name,
                 QStringLiteral("thunar"));

        m_automation = std::make_unique<WindowAutomation>();
        m_driver = std::make_unique<LinuxSessionWindows>(adapters, &m_workspace, m_hosts->defaultBrowser(),
                                                         m_automation.get());
        m_tabs = std::make_unique<BrowserCaptureService>(adapters);
        m_folders = std::make_unique<FolderCaptureService>(adapters);

        const QString folder = m_work.filePath("Atlas");
        QVERIFY(QDir().mkpath(folder));
        Project project;
        project.name = QStringLiteral("Atlas");
        project.symbol = QStringLiteral("folder.fill");
        FolderItem atlas;
        atlas.name = QStringLiteral("Atlas");
        atlas.path = folder;
        atlas.symbol = QStringLiteral("folder.fill");
        project.folders = {atlas};
        m_addresses = {m_pages.address(QStringLiteral("first")), m_pages.address(QStringLiteral("second"))};
        for (const QString &address : std::as_const(m_addresses)) {
            LinkItem link;
            link.title = address.section(QLatin1Char('/'), -1);
            link.url = address;
            link.browser = QStringLiteral("Google Chrome");
            link.symbol = QStringLiteral("globe");
            link.openOnResume = true;
            project.links.push_back(link);
        }
        CommandItem command;
        command.title = QStringLiteral("Start notes");
        command.command = QStringLiteral("echo started >> started.txt");
        command.workingDirectory = folder;
        command.runOnRestore = true;
        command.managedJob = false;
        project.commands = {command};
        m_projectID = project.id;

        const QString library = m_work.filePath("Library/Corvane/shelf.json");
        QVERIFY(QDir().mkpath(QFileInfo(library).absolutePath()));
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LibraryFile::encode(PersistedState{{project}, project.id, AppSettings{}}));
        file.close();

        AppStore::Services services{.pasteboard = &m_pasteboard,
                                    .workspace = &m_workspace,
                                    .prompts = &m_prompts,
                                    .tabs = m_tabs.get(),
                                    .folders = m_folders.get()};
        m_store = std::make_unique<AppStore>(library, services);
        m_session = new SessionController(m_store.get(), m_driver.get());
        QVERIFY(!m_store->libraryUnavailable());
    }

    void cleanupTestCase()
    {
        // The programs the resumes started run as this process does, outside the compositor's
        // own children.
        if (m_store) {
            for (const ManagedWindow &window : continuity().windows) {
                if (window.owner)
                    ::kill(pid_t(window.owner->pid), SIGTERM);
            }
        }
        m_store.reset();
        m_driver.reset();
        m_automation.reset();
        m_hosts.reset();
        m_wayland.stopPrograms();
    }

    void resumePauseAndResumeAgain()
    {
        const QSet<QString> bystanders = windowIds();

        // First resume: every item opens in a native window of its own, recorded for the project.
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        QVERIFY(finishTransition());
        const Continuity opened = continuity();
        QVERIFY2(opened.active, qPrintable(feedback()));
        QCOMPARE(m_prompts.confirmedTitles, QStringList{"Start notes"});
        QVERIFY(eventually([this] { return markerLines() == QStringList{"started"}; }, 15000));

        QMap<WindowHost, int> hosts;
        for (const ManagedWindow &window : opened.windows)
            ++hosts[window.host];
        const QMap<WindowHost, int> expectedHosts{
            {WindowHost::fileManager, 1}, {WindowHost::chromium, 2}, {WindowHost::terminal, 1}};
        QVERIFY2(hosts == expectedHosts, qPrintable(feedback()));
        m_opened = true;

        QSet<QString> ids;
        const DesktopWindows::Snapshot afterOpen = snapshot();
        for (const ManagedWindow &window : opened.windows) {
            const Window *shown = afterOpen.find(windowOf(window));
            QVERIFY2(shown, qPrintable(window.identifier));
            QVERIFY2(!shown->xwayland, qPrintable(shown->windowClass.className + " runs under XWayland"));
            QVERIFY2(!bystanders.contains(shown->id), qPrintable(shown->title));
            ids.insert(shown->id);
        }
        QCOMPARE(ids.size(), qsizetype(4));
        QVERIFY(windowsDisagree(opened, false).isEmpty());
        const QSet<QString> listedAfterOpen = windowIds();

        // True Pause: exactly those windows are parked.
        m_session->pauseSelectedProject();
        QVERIFY(finishTransition());
        const Continuity paused = continuity();
        QVERIFY2(!paused.active, qPrintable(feedback()));
        QCOMPARE(paused.windows.size(), opened.windows.size());
        QVERIFY2(eventually([&] { return windowsDisagree(paused, true).isEmpty(); }, 5000),
                 qPrintable(windowsDisagree(paused, true)));
        QVERIFY2(bystandersDisagree().isEmpty(), qPrintable(bystandersDisagree()));

        // Second resume: the same windows come back; nothing opens and the command does not rerun.
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        QVERIFY(finishTransition());
        const Continuity restored = continuity();
        QVERIFY2(restored.active, qPrintable(feedback()));
        QSet<QString> before;
        for (const ManagedWindow &window : opened.windows)
            before.insert(window.identifier);
        QSet<QString> after;
        for (const ManagedWindow &window : restored.windows)
            after.insert(window.identifier);
        QCOMPARE(after, before);
        QVERIFY2(eventually([&] { return windowsDisagree(restored, false).isEmpty(); }, 5000),
                 qPrintable(windowsDisagree(restored, false)));
        QCOMPARE(windowIds(), listedAfterOpen);
        QCOMPARE(m_prompts.confirmedTitles, QStringList{"Start notes"});
        QCOMPARE(markerLines(), QStringList{"started"});
        QVERIFY(m_workspace.openedURLs.isEmpty());
        QVERIFY(m_workspace.openedFolders.isEmpty());
    }

    void frontWindowIsRead_data()
    {
        QTest::addColumn<WindowHost>("host");
        QTest::newRow("terminal") << WindowHost::terminal;
        QTest::newRow("browser") << WindowHost::chromium;
    }

    void frontWindowIsRead()
    {
        if (!m_opened)
            QSKIP("the windows were not opened");
        QFETCH(WindowHost, host);
        const QString folder = QFileInfo(m_work.filePath("Atlas")).canonicalFilePath();
        HostAdapter *adapter = m_hosts->adapters().at(host);
        for (const ManagedWindow &window : continuity().windows) {
            if (window.host != host)
                continue;
            // Each program's own reader, on the window just brought to the front: the capture
            // service's folders from the file manager and the terminal would stand in for each
            // other. (Thunar publishes no locations, so its front folder is not read on any
            // desktop.) The browser writes its session log a little after a page loads.
            QVERIFY(m_hosts->windows().activate(windowOf(window)));
            QStringList seen;
            QString failure;
            const bool found = eventually(
                [&] {
                    try {
                        seen.clear();
                        if (host == WindowHost::chromium) {
                            for (const CapturedTab &tab : adapter->tabs(WindowReach::front))
                                seen.append(tab.url);
                            return seen.size() == 1 && m_addresses.contains(seen.first());
                        }
                        seen = adapter->folders(WindowReach::front);
                        return seen == QStringList{folder};
                    } catch (const std::exception &error) {
                        failure = QString::fromUtf8(error.what());
                        return false;
                    }
                },
                30000);
            QVERIFY2(found, qPrintable(seen.join(", ") + " " + failure));

            // The capture service reads the same front window without a problem.
            const CaptureContext::Result front =
                QCoro::waitFor(CaptureContext(m_hosts->adapters(), m_automation.get()).openContext());
            QVERIFY2(front.second.isEmpty(), qPrintable(front.second.join("; ")));
            QVERIFY(std::any_of(front.first.begin(), front.first.end(),
                                [&](const Suggestion &suggestion) { return seen.contains(suggestion.value); }));
            return;
        }
        QFAIL("no window of that program was recorded");
    }

    void closedWindowIsReopened()
    {
        if (!m_opened)
            QSKIP("the windows were not opened");
        const Continuity before = continuity();
        QVERIFY(before.active);
        const auto closed = std::find_if(before.windows.begin(), before.windows.end(), [](const ManagedWindow &window) {
            return window.host == WindowHost::fileManager;
        });
        QVERIFY(closed != before.windows.end());
        QVERIFY(closeWindow(windowOf(*closed)));

        m_session->pauseSelectedProject();
        QVERIFY(finishTransition());
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        QVERIFY(finishTransition());
        const Continuity after = continuity();
        QVERIFY2(after.active, qPrintable(feedback()));

        // The others are the same windows; the folder is in a window of its own again.
        QSet<QString> kept;
        QString reopened;
        for (const ManagedWindow &window : after.windows) {
            if (window.host == WindowHost::fileManager)
                reopened = window.identifier;
            else
                kept.insert(window.identifier);
        }
        QSet<QString> others;
        for (const ManagedWindow &window : before.windows) {
            if (window.host != WindowHost::fileManager)
                others.insert(window.identifier);
        }
        QCOMPARE(kept, others);
        QVERIFY2(!reopened.isEmpty(), qPrintable(feedback()));
        QVERIFY(reopened != closed->identifier);
        const DesktopWindows::Snapshot now = snapshot();
        const Window *shown = now.find(
            windowOf(*std::find_if(after.windows.begin(), after.windows.end(),
                                   [&](const ManagedWindow &window) { return window.identifier == reopened; })));
        QVERIFY(shown && !shown->minimised && !shown->xwayland);
        QVERIFY(windowsDisagree(after, false).isEmpty());
        QVERIFY2(bystandersDisagree().isEmpty(), qPrintable(bystandersDisagree()));
        QCOMPARE(markerLines(), QStringList{"started"});
    }
};

int main(int argc, char *argv[])
{
    // "kwin" or "sway" first runs that compositor's pass; without it, each pass in a process of its own.
    if (argc > 1 && (qstrcmp(argv[1], "kwin") == 0 || qstrcmp(argv[1], "sway") == 0)) {
        const Compositor compositor = qstrcmp(argv[1], "kwin") == 0 ? Compositor::kwin : Compositor::sway;
        argv[1] = argv[0];
        return execOnWaylandSession<TestWaylandEndToEnd>(argc - 1, argv + 1, compositor,
                                                         {"thunar", "konsole", "foot", "xterm", "chromium"});
    }
    int status = 0;
    for (const char *compositor : {"kwin", "sway"}) {
        std::printf("=== %s ===\n", compositor);
        std::fflush(stdout);
        QStringList arguments{QString::fromLatin1(compositor)};
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        QProcess pass;
        pass.setProcessChannelMode(QProcess::ForwardedChannels);
        pass.start(QString::fromLocal8Bit(argv[0]), arguments);
        if (!pass.waitForStarted(10000) || !pass.waitForFinished(-1) || pass.exitStatus() != QProcess::NormalExit ||
            pass.exitCode() != 0)
            status = 1;
    }
    return status;
}

#include "tst_waylandendtoend.moc"
