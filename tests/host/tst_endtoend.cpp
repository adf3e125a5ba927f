// The whole road on a private X server with openbox and the real host programs: a store over a
// library file resumes a project (file manager, two browser windows, a terminal running a
// command), pauses it (its windows are minimised), resumes it again (the same windows come
// back, none is opened anew), and the capture service reads the open pages back from the
// browser's session. With learning on, what the user opens next becomes suggestions after one
// scan, and a commit made after a pause shows among the changes since then.
#include "capture/BrowserCaptureService.h"
#include "capture/CaptureContext.h"
#include "capture/FolderCaptureService.h"
#include "continuity/Checkpoints.h"
#include "learning/ShelfLearning.h"
#include "library/LibraryFile.h"
#include "platform/linux/LinuxHostAdapter.h"
#include "platform/linux/LinuxHosts.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/X11Desktop.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "support/PageServer.h"
#include "support/PrivateDesktop.h"
#include "windows/LinuxSessionWindows.h"
#include "windows/WindowAutomation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Each resume or pause waits up to 90 s here; a resume starts a file manager, two browser windows
// and a terminal, and the browser alone may wait 40 s for its window.
constexpr int transitionLimit = 90000;

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private:
    // What the X server itself says about a client window, apart from the window manager's hints.
    static QByteArray mapState(X11Desktop::WindowId window)
    {
        // Asks xwininfo for the window's Map State, such as "IsViewable", and waits at most 3 s;
        // mid(10) drops the 10 characters of "Map State:". A timeout or a missing line gives an
        // empty array.
        QProcess xwininfo;
        xwininfo.start("xwininfo", {"-id", QString::number(window)});
        if (!xwininfo.waitForFinished(3000))
            return {};
        for (const QByteArray &line : xwininfo.readAllStandardOutput().split('\n')) {
            if (line.trimmed().startsWith("Map State:"))
                return line.trimmed().mid(10).trimmed();
        }
        return {};
    }

    static X11Desktop::WindowId windowOf(const ManagedWindow &window)
    {
        // Only the part before the first '|' is taken as the X window number; "4194307|rest" gives
        // 4194307, and an identifier without '|' is used whole.
        return X11Desktop::WindowId(window.identifier.section(QLatin1Char('|'), 0, 0).toUInt());
    }

    Continuity continuity() const
    {
        for (const Project &project : m_store->projects()) {
            if (project.id == m_projectID)
                return project.continuity.value_or(Continuity{});
        }
        return {};
    }

    QString feedback() const
    {
        const auto found = m_store->sessionFeedback().find(m_projectID);
        return found == m_store->sessionFeedback().end() ? QString() : found->second;
    }

    bool finishTransition() const
    {
        // Used after both resumes and pauses, since each passes through the store's restoring
        // state.
        return QTest::qWaitFor([this] { return !m_store->isRestoring(); }, transitionLimit);
    }

    // Windows of the three host programs, by what the window manager lists.
    QSet<X11Desktop::WindowId> clientWindows() const
    {
        // Every window the window manager lists, as a set, so its order does not matter; equal
        // sets before and after a step mean no window was opened or closed.
        const QList<X11Desktop::WindowId> list = m_hosts->desktop().clientList();
        return QSet<X11Desktop::WindowId>(list.begin(), list.end());
    }

    Project project() const
    {
        // A default Project comes back when this test's project is not in the store.
        for (const Project &candidate : m_store->projects()) {
            if (candidate.id == m_projectID)
                return candidate;
        }
        return {};
    }

    static bool runGit(const QString &folder, const QStringList &arguments)
    {
        QProcess git;
        git.setWorkingDirectory(folder);
        // Identity and unsigned commits are given on the command line, so commits work without any
        // git configuration of the user.
        git.start(QStringLiteral("git"), QStringList{"-c", "user.name=Corvane Test", "-c",
                                                     "user.email=test@corvane.invalid", "-c", "commit.gpgsign=false"} +
                                             arguments);
        // Succeeds only for a git that finishes within 15 s, exits normally and returns code 0.
        return git.waitForFinished(15000) && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0;
    }

    QStringList markerLines() const
    {
        // The project's command appends one "started" line to this file each time it runs, so the
        // number of lines counts the runs; a missing file gives an empty list.
        QFile marker(m_work.filePath("Atlas/started.txt"));
        if (!marker.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(marker.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    PrivateDesktop m_privateDesktop;
    QTemporaryDir m_work;
    // Holds the chromium wrapper; its folder is put first on PATH in initTestCase.
    QTemporaryDir m_shims;
    PageServer m_pages;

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
    // Set only once the first resume has opened all four windows; the later tests skip without it,
    // since they build on those windows.
    bool m_browserOpened = false;
    // The user's own terminal from the learning test, killed in cleanup.
    QProcess m_userTerminal;

private slots:
    void initTestCase()
    {
        // A QSKIP in initTestCase skips every test of the class when one of the programs is not
        // installed.
        if (const QString missing = PrivateDesktop::missing({"xwininfo", "xterm", "pcmanfm", "chromium", "git"});
            !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(m_work.isValid() && m_shims.isValid());

        // The browser is found on PATH like any other; this one runs quietly, offline, and as
        // root where the sandbox cannot start.
        const QString chromium = m_shims.filePath("chromium");
        QFile shim(chromium);
        QVERIFY(shim.open(QIODevice::WriteOnly));
        // The real chromium is looked up before PATH is changed, so the wrapper execs the
        // installed browser and not itself.
        shim.write("#!/bin/sh\nexec " + QFile::encodeName(QStandardPaths::findExecutable("chromium")) +
                   " --no-sandbox --no-first-run --disable-background-networking --disable-component-update"
                   " --disable-sync --disable-gpu --disable-quic --password-store=basic \"$@\"\n");
        shim.close();
        QVERIFY(shim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Prepended, so any lookup of chromium from here on finds the wrapper first.
        qputenv("PATH", QFile::encodeName(m_shims.path()) + ":" + qgetenv("PATH"));

        // An empty string means the private desktop started; otherwise it holds the reason it did
        // not.
        const QString failure = m_privateDesktop.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QVERIFY(m_pages.start());

        // The hosts are built after PATH changed, so any program lookup they make sees the
        // wrapper.
        m_hosts = std::make_unique<LinuxHosts>();
        QVERIFY(m_hosts->desktop().isAvailable());
        const std::map<WindowHost, HostAdapter *> adapters = m_hosts->adapters();
        for (const WindowHost host : {WindowHost::fileManager, WindowHost::chromium, WindowHost::terminal})
            QVERIFY2(adapters.count(host), qPrintable(WindowHosts::displayName(host) + " has no program"));
        // A browser's first start on a busy machine takes a while.
        if (auto *browser = dynamic_cast<LinuxHostAdapter *>(adapters.at(WindowHost::chromium)))
            browser->setWindowWait(std::chrono::seconds(40));

        m_automation = std::make_unique<WindowAutomation>();
        m_driver = std::make_unique<LinuxSessionWindows>(adapters, &m_workspace, m_hosts->defaultBrowser(),
                                                         m_automation.get());
        // Both capture services work over the same adapter map as the window driver.
        m_tabs = std::make_unique<BrowserCaptureService>(adapters);
        m_folders = std::make_unique<FolderCaptureService>(adapters);

        // The project: a folder, two pages and a command that runs in a terminal window.
        const QString folder = m_work.filePath("Atlas");
        QVERIFY(QDir().mkpath(folder));
        // A working tree, so that a pause records the folder's commit.
        QVERIFY(runGit(folder, {"init", "-q"}));
        QVERIFY(runGit(folder, {"commit", "-q", "--allow-empty", "-m", "Start"}));
        Project project;
        project.name = QStringLiteral("Atlas");
        project.symbol = QStringLiteral("folder.fill");
        FolderItem atlas;
        atlas.name = QStringLiteral("Atlas");
        atlas.path = folder;
        atlas.symbol = QStringLiteral("folder.fill");
        project.folders = {atlas};
        // Two pages of the local page server; each link's title is the address's last segment,
        // "first" or "second", and each opens on resume.
        m_addresses = {m_pages.address(QStringLiteral("first")), m_pages.address(QStringLiteral("second"))};
        for (const QString &address : std::as_const(m_addresses)) {
            LinkItem link;
            link.title = address.section(QLatin1Char('/'), -1);
            link.url = address;
            // The browser recorded for every link; the capture test later expects this same name
            // on links read back from chromium.
            link.browser = QStringLiteral("Google Chrome");
            link.symbol = QStringLiteral("globe");
            link.openOnResume = true;
            project.links.push_back(link);
        }
        CommandItem command;
        command.title = QStringLiteral("Start notes");
        // Runs in the project folder, so its marker lands in Atlas/started.txt; the first resume
        // asks to confirm it, and the test expects exactly one prompt, titled "Start notes".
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

        // Unlike a bare store, this one gets the tab and folder capture services, which the
        // capture and learning tests use.
        AppStore::Services services{.pasteboard = &m_pasteboard,
                                    .workspace = &m_workspace,
                                    .prompts = &m_prompts,
                                    .tabs = m_tabs.get(),
                                    .folders = m_folders.get()};
        m_store = std::make_unique<AppStore>(library, services);
        m_session = new SessionController(m_store.get(), m_driver.get());
        QVERIFY(!m_store->libraryUnavailable());
        // The library's selected project has to be this one, since the session's resume and pause
        // act on the selection.
        QCOMPARE(m_store->selectedProjectID(), std::optional<QUuid>(m_projectID));
    }

    void cleanupTestCase()
    {
        // The user's terminal is stopped first, then the application from the top down, before the
        // private desktop goes.
        m_userTerminal.kill();
        m_userTerminal.waitForFinished(3000);
        m_store.reset();
        m_driver.reset();
        m_automation.reset();
        m_hosts.reset();
        m_privateDesktop.shutDown();
    }

    void resumePauseAndResumeAgain()
    {
        X11Desktop &desktop = m_hosts->desktop();

        // First resume: every item opens in a window of its own, recorded for the project.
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
        m_browserOpened = true;

        QSet<X11Desktop::WindowId> ids;
        for (const ManagedWindow &window : opened.windows) {
            const X11Desktop::WindowId id = windowOf(window);
            ids.insert(id);
            QVERIFY(!window.parked);
            QVERIFY2(desktop.exists(id), qPrintable(window.identifier));
            QVERIFY2(!desktop.isHidden(id), qPrintable(window.identifier));
            // Besides the application's own reading, the X server has to report each window as
            // viewable within 5 s.
            QVERIFY(eventually([&] { return mapState(id) == "IsViewable"; }, 5000));
        }
        // Four distinct window numbers, so no two items share one window.
        QCOMPARE(ids.size(), qsizetype(4));
        const QSet<X11Desktop::WindowId> clientsAfterOpen = clientWindows();

        // True Pause: the same windows are minimised and remembered as parked.
        m_session->pauseSelectedProject();
        QVERIFY(finishTransition());
        const Continuity paused = continuity();
        QVERIFY2(!paused.active, qPrintable(feedback()));
        QCOMPARE(paused.windows.size(), opened.windows.size());
        for (const ManagedWindow &window : paused.windows) {
            const X11Desktop::WindowId id = windowOf(window);
            QVERIFY(ids.contains(id));
            QVERIFY2(window.parked, qPrintable(window.identifier));
            QVERIFY2(desktop.exists(id), qPrintable(window.identifier));
            QVERIFY2(desktop.isHidden(id), qPrintable(window.identifier));
            // A parked window has to stop being viewable on the server, as well as being hidden by
            // the application's reading.
            QVERIFY(eventually([&] { return mapState(id) != "IsViewable"; }, 5000));
        }

        // Second resume: the parked windows come back; nothing new opens and the command does
        // not run again.
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        QVERIFY(finishTransition());
        const Continuity restored = continuity();
        QVERIFY2(restored.active, qPrintable(feedback()));
        QSet<QString> before;
        for (const ManagedWindow &window : opened.windows)
            before.insert(window.identifier);
        QSet<QString> after;
        for (const ManagedWindow &window : restored.windows) {
            after.insert(window.identifier);
            const X11Desktop::WindowId id = windowOf(window);
            QVERIFY2(!window.parked, qPrintable(window.identifier));
            QVERIFY2(!desktop.isHidden(id), qPrintable(window.identifier));
            QVERIFY(eventually([&] { return mapState(id) == "IsViewable"; }, 5000));
        }
        // The same identifiers as after the first resume, and the same set of client windows, so
        // every window was brought back and none was opened.
        QCOMPARE(after, before);
        QCOMPARE(clientWindows(), clientsAfterOpen);
        // Still one confirmation and one marker line, so the command neither asked again nor ran
        // again.
        QCOMPARE(m_prompts.confirmedTitles, QStringList{"Start notes"});
        QCOMPARE(markerLines(), QStringList{"started"});
        // The fake workspace opened no address or folder, so every item went through the real host
        // programs.
        QVERIFY(m_workspace.openedURLs.isEmpty());
        QVERIFY(m_workspace.openedFolders.isEmpty());
    }

    void restartReusesWhatIsStillOpen()
    {
        if (!m_browserOpened)
            QSKIP("the windows were not opened");

        // Each window is recorded with the process that owns it, as the desktop tells.
        const Continuity before = continuity();
        QVERIFY(before.active);
        for (const ManagedWindow &window : before.windows) {
            QVERIFY2(window.owner, qPrintable(window.identifier));
            const auto pid = m_hosts->desktop().pid(windowOf(window));
            // The pid and the start ticks are recorded together; a process that later gets the
            // same pid has another start time.
            QCOMPARE(std::optional<qint64>(window.owner->pid), pid);
            const auto info = ProcessTable::stat(window.owner->pid);
            QVERIFY(info);
            QCOMPARE(window.owner->started, info->startTicks);
        }
        const QSet<X11Desktop::WindowId> clientsBefore = clientWindows();
        const QStringList confirmedBefore = m_prompts.confirmedTitles;
        const QStringList markersBefore = markerLines();

        // Quit and start again: every part of the application is made anew from the library alone.
        const QString library = m_work.filePath("Library/Corvane/shelf.json");
        // Everything is written to the library before the store goes, since the rebuilt
        // application reads only that file.
        QVERIFY(m_store->flush());
        // Same teardown as at the end of the run: the store, with its session controller, before
        // the driver, the automation and the capture services, and the hosts last.
        m_store.reset();
        m_session = nullptr;
        m_driver.reset();
        m_automation.reset();
        m_tabs.reset();
        m_folders.reset();
        m_hosts.reset();
        m_hosts = std::make_unique<LinuxHosts>();
        QVERIFY(m_hosts->desktop().isAvailable());
        m_automation = std::make_unique<WindowAutomation>();
        m_driver = std::make_unique<LinuxSessionWindows>(m_hosts->adapters(), &m_workspace, m_hosts->defaultBrowser(),
                                                         m_automation.get());
        m_tabs = std::make_unique<BrowserCaptureService>(m_hosts->adapters());
        m_folders = std::make_unique<FolderCaptureService>(m_hosts->adapters());
        AppStore::Services services{.pasteboard = &m_pasteboard,
                                    .workspace = &m_workspace,
                                    .prompts = &m_prompts,
                                    .tabs = m_tabs.get(),
                                    .folders = m_folders.get()};
        m_store = std::make_unique<AppStore>(library, services);
        m_session = new SessionController(m_store.get(), m_driver.get());
        QVERIFY(!m_store->libraryUnavailable());
        // The rebuilt store reads back the very window records the old one held.
        QCOMPARE(continuity().windows, before.windows);

        // The resume finds every window still open: nothing opens, nothing is asked, nothing reruns.
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        QVERIFY(finishTransition());
        // Only the plain message, so the resume reported nothing opened, skipped or left behind.
        QCOMPARE(feedback(), QStringLiteral("Project resumed."));
        QSet<QString> identifiers;
        for (const ManagedWindow &window : before.windows)
            identifiers.insert(window.identifier);
        QSet<QString> after;
        for (const ManagedWindow &window : continuity().windows)
            after.insert(window.identifier);
        QCOMPARE(after, identifiers);
        QCOMPARE(clientWindows(), clientsBefore);
        QCOMPARE(m_prompts.confirmedTitles, confirmedBefore);
        QCOMPARE(markerLines(), markersBefore);

        // And the new run parks them as the old one did.
        m_session->pauseSelectedProject();
        QVERIFY(finishTransition());
        for (const ManagedWindow &window : continuity().windows) {
            QVERIFY2(window.parked, qPrintable(window.identifier));
            QVERIFY2(m_hosts->desktop().isHidden(windowOf(window)), qPrintable(window.identifier));
        }
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        QVERIFY(finishTransition());
        QCOMPARE(feedback(), QStringLiteral("Project resumed."));
        QCOMPARE(clientWindows(), clientsBefore);
    }

    void captureReadsTheOpenPages()
    {
        if (!m_browserOpened)
            QSKIP("the browser windows were not opened");

        // The browser writes its session log a little after a page loads.
        std::vector<LinkItem> links;
        // Sorted, so the comparison ignores the order in which the browser lists its tabs.
        auto addresses = [&links] {
            QStringList urls;
            for (const LinkItem &link : links)
                urls.append(link.url);
            urls.sort();
            return urls;
        };
        QStringList expected = m_addresses;
        expected.sort();
        // Polls the real capture for up to 30 s until exactly the two shelf pages come back; the
        // failure message shows the last addresses seen.
        QVERIFY2(eventually(
                     [&] {
                         links = m_tabs->captureOpenTabs();
                         return addresses() == expected;
                     },
                     30000),
                 qPrintable(addresses().join(", ")));
        for (const LinkItem &link : links) {
            QCOMPARE(link.browser, std::optional<QString>("Google Chrome"));
            QCOMPARE(link.symbol, QStringLiteral("globe"));
            QCOMPARE(link.openOnResume, std::optional<bool>(true));
            // The title is the page's once the browser recorded it, else the address.
            const QString pageTitle =
                link.url.endsWith("/first") ? QStringLiteral("First Shelf Page") : QStringLiteral("Second Shelf Page");
            // Either title is accepted, since the capture can run before the browser has recorded
            // the page's title.
            QVERIFY2(link.title == pageTitle || link.title == link.url, qPrintable(link.title));
        }

        // The capture command over the real service finds both pages already on the shelf.
        const std::vector<LinkItem> savedLinks = [this] {
            for (const Project &project : m_store->projects()) {
                if (project.id == m_projectID)
                    return project.links;
            }
            return std::vector<LinkItem>();
        }();
        // Running the store's capture action on pages already on the shelf must only report that,
        // leaving the project's links unchanged, with no duplicates added.
        m_store->actions().captureOpenBrowserTabs();
        QCOMPARE(m_store->toast().value_or(ToastMessage{}).text, QStringLiteral("Open tabs are already saved"));
        for (const Project &project : m_store->projects()) {
            if (project.id == m_projectID)
                QCOMPARE(project.links, savedLinks);
        }

        // The front window of the browser is one of the two; nothing fails here. The terminal the
        // resume opened may add its folder.
        const CaptureContext::Result front =
            QCoro::waitFor(CaptureContext(m_hosts->adapters(), m_automation.get()).openContext());
        QVERIFY2(front.second.isEmpty(), qPrintable(front.second.join("; ")));
        std::vector<Suggestion> tabs;
        for (const Suggestion &candidate : front.first) {
            if (candidate.kind == Suggestion::Kind::tab)
                tabs.push_back(candidate);
            else
                QVERIFY2(QFileInfo(candidate.value).isDir(), qPrintable(candidate.value));
        }
        // Only the front browser window is read, so exactly one tab shows, one of the two shelf
        // pages; anything else has to be an existing folder.
        QCOMPARE(tabs.size(), size_t(1));
        QCOMPARE(tabs[0].browser, std::optional<QString>("Google Chrome"));
        QVERIFY2(m_addresses.contains(tabs[0].value), qPrintable(tabs[0].value));
    }

    void learningSuggestsWhatIsOpen()
    {
        if (!m_browserOpened)
            QSKIP("the browser windows were not opened");

        // The user opens a terminal in a folder inside the shelf's folder and a third page of
        // the same site, each in a window of its own.
        const QString drafts = m_work.filePath("Atlas/drafts");
        QVERIFY(QDir().mkpath(drafts));
        // Canonical, since the folder suggestion is compared to this exact path, with any links in
        // the temporary folder resolved.
        const QString draftsPath = QFileInfo(drafts).canonicalFilePath();
        m_userTerminal.setWorkingDirectory(drafts);
        // The shell's working folder is drafts, the folder the check below expects to be
        // suggested.
        m_userTerminal.start(QStringLiteral("xterm"), {"-e", "/bin/sh"});
        QVERIFY(m_userTerminal.waitForStarted(5000));
        const QString third = m_pages.address(QStringLiteral("third"));
        // Started through the wrapper on PATH, in a new browser window, so the third page is in a
        // front window of its own.
        QVERIFY(QProcess::startDetached(QStringLiteral("chromium"), {"--new-window", third}));

        // Both show through the front-window reader once the windows are up and the browser
        // logged the page.
        auto seen = [&](const std::vector<Suggestion> &candidates) {
            bool folder = false;
            bool tab = false;
            for (const Suggestion &candidate : candidates) {
                folder |= candidate.kind == Suggestion::Kind::folder && candidate.value == draftsPath;
                tab |= candidate.kind == Suggestion::Kind::tab && candidate.value == third;
            }
            return folder && tab;
        };
        QStringList lastSeen;
        // Polls the front-window reader for up to 40 s; lastSeen keeps the last suggestions and
        // errors for the failure message.
        QVERIFY2(eventually(
                     [&] {
                         const CaptureContext::Result front =
                             QCoro::waitFor(CaptureContext(m_hosts->adapters(), m_automation.get()).openContext());
                         lastSeen.clear();
                         for (const Suggestion &candidate : front.first)
                             lastSeen.append(candidate.value);
                         lastSeen += front.second;
                         return seen(front.first);
                     },
                     40000),
                 qPrintable(lastSeen.join(", ")));

        // Switching learning on scans at once; that one scan makes both suggestions.
        ShelfLearning learning(
            m_store.get(), [this] { return CaptureContext(m_hosts->adapters(), m_automation.get()).openContext(); });
        auto scanned = [this] { return QTest::qWaitFor([this] { return !m_store->scanningProject(); }, 30000); };
        learning.setLearning(true, m_projectID);
        // Switching learning on starts the scan at once, so the project is already marked as
        // scanning when the call returns.
        QCOMPARE(m_store->scanningProject(), std::optional<QUuid>(m_projectID));
        QVERIFY(scanned());
        const std::vector<Suggestion> suggestions = project().continuity.value_or(Continuity{}).suggestions;
        QVERIFY2(seen(suggestions),
                 qPrintable(m_store->scanFeedback().count(m_projectID) ? m_store->scanFeedback().at(m_projectID)
                                                                       : QString()));
        Suggestion folder;
        Suggestion tab;
        // Picks out the two suggestions by value; seen has already shown both are present.
        for (const Suggestion &suggestion : suggestions) {
            if (suggestion.value == draftsPath)
                folder = suggestion;
            if (suggestion.value == third)
                tab = suggestion;
        }
        QCOMPARE(tab.browser, std::optional<QString>("Google Chrome"));

        // Accepting puts the folder on the shelf; dismissing hides the page for good.
        learning.review(folder, m_projectID, ShelfLearning::Decision::accept);
        learning.review(tab, m_projectID, ShelfLearning::Decision::dismiss);
        const Project reviewed = project();
        QVERIFY(std::any_of(reviewed.folders.begin(), reviewed.folders.end(),
                            [&](const FolderItem &item) { return item.path == draftsPath; }));
        // Accepting adds the folder to the shelf's folders; dismissing records the page's
        // suggestion id among the dismissed.
        QVERIFY(reviewed.continuity->dismissed.contains(tab.id()));

        // A new scan must offer neither again: the folder is on the shelf now and the page is
        // dismissed.
        learning.startScan(m_projectID);
        QVERIFY(scanned());
        for (const Suggestion &suggestion : project().continuity.value_or(Continuity{}).suggestions)
            QVERIFY2(suggestion.value != third && suggestion.value != draftsPath, qPrintable(suggestion.value));
        learning.setLearning(false, m_projectID);
    }

    void briefShowsACommitMadeAfterThePause()
    {
        if (!m_browserOpened)
            QSKIP("the browser windows were not opened");
        // The pause records a checkpoint of the project; right after it, nothing has changed since
        // that checkpoint.
        m_session->pauseSelectedProject();
        QVERIFY(finishTransition());
        const Continuity paused = continuity();
        QVERIFY2(!paused.active && paused.checkpoint, qPrintable(feedback()));
        QVERIFY(Checkpoints::changes(Checkpoints::capture(project()), *paused.checkpoint).isEmpty());

        // One new commit in the project's working tree has to show as a single change naming the
        // Atlas folder.
        QVERIFY(runGit(m_work.filePath("Atlas"), {"commit", "-q", "--allow-empty", "-m", "Draft the outline"}));
        const QStringList changes = Checkpoints::changes(Checkpoints::capture(project()), *paused.checkpoint);
        QVERIFY2(changes.size() == 1 && changes.first().contains(QLatin1String("Atlas")),
                 qPrintable(changes.join("; ")));
    }
};

// Runs on a core application; every window checked here belongs to another process on the private
// X server.
QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
