// Firefox as a new user meets it, on a private X server with openbox and a private session bus:
// Firefox is the default browser, a shelf with two pages resumes into two managed Firefox
// windows, True Pause minimises them, the next resume brings the same windows back, capture
// reads the open tabs with their titles (never a private window's), and a browser that quit or
// restarted leaves its recorded windows missing.
#include "capture/BrowserCaptureService.h"
#include "capture/CaptureContext.h"
#include "capture/FolderCaptureService.h"
#include "library/LibraryFile.h"
#include "platform/linux/FirefoxAdapter.h"
#include "platform/linux/FirefoxSession.h"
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

constexpr int transitionLimit = 120000;

// Quiet, offline and fast to write its session: no first-run pages, no telemetry or updates,
// and no restore of a session a killed browser left behind.
const char *const testPreferences[] = {
    R"(user_pref("browser.sessionstore.interval", 1000);)",
    R"(user_pref("browser.sessionstore.resume_from_crash", false);)",
    R"(user_pref("toolkit.startup.max_resumed_crashes", -1);)",
    R"(user_pref("datareporting.policy.firstRunURL", "");)",
    R"(user_pref("datareporting.policy.dataSubmissionEnabled", false);)",
    R"(user_pref("datareporting.healthreport.uploadEnabled", false);)",
    R"(user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);)",
    R"(user_pref("toolkit.telemetry.enabled", false);)",
    R"(user_pref("browser.startup.homepage_override.mstone", "ignore");)",
    R"(user_pref("browser.aboutwelcome.enabled", false);)",
    R"(user_pref("browser.shell.checkDefaultBrowser", false);)",
    R"(user_pref("browser.startup.page", 0);)",
    R"(user_pref("browser.newtabpage.enabled", false);)",
    R"(user_pref("app.update.enabled", false);)",
    R"(user_pref("app.update.auto", false);)",
    R"(user_pref("extensions.update.enabled", false);)",
    R"(user_pref("browser.safebrowsing.malware.enabled", false);)",
    R"(user_pref("browser.safebrowsing.phishing.enabled", false);)",
    R"(user_pref("network.captive-portal-service.enabled", false);)",
    R"(user_pref("network.connectivity-service.enabled", false);)",
    R"(user_pref("browser.tabs.warnOnClose", false);)",
};

X11Desktop::WindowId windowOf(const ManagedWindow &window)
{
    return X11Desktop::WindowId(window.identifier.toUInt());
}

} // namespace

class TestFirefoxHost : public QObject {
    Q_OBJECT

private:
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
        return QTest::qWaitFor([this] { return !m_store->isRestoring(); }, transitionLimit);
    }

    QSet<X11Desktop::WindowId> clientWindows() const
    {
        const QList<X11Desktop::WindowId> list = m_hosts->desktop().clientList();
        return QSet<X11Desktop::WindowId>(list.begin(), list.end());
    }

    FirefoxAdapter *firefox() const
    {
        return dynamic_cast<FirefoxAdapter *>(m_hosts->adapters().at(WindowHost::firefox));
    }

    // The browser's main process: the one every Firefox window names as its own.
    std::optional<qint64> mainPid() const
    {
        const auto main = ProcessTable::oldest([](const ProcessTable::Process &process) {
            return QFileInfo(process.executable).fileName().startsWith("firefox") &&
                   !process.arguments.contains("-contentproc");
        });
        return main ? std::optional<qint64>(main->pid) : std::nullopt;
    }

    // Runs the browser (the shim) as a user at a prompt would. It hands the address to the
    // running browser and ends; one that cannot reach the browser would wait for ever.
    bool runBrowser(const QStringList &arguments)
    {
        QProcess browser;
        browser.start(m_program, arguments);
        if (browser.waitForFinished(30000))
            return browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0;
        browser.kill();
        browser.waitForFinished(5000);
        return false;
    }

    PrivateDesktop m_privateDesktop;
    QTemporaryDir m_work;
    QTemporaryDir m_shims;
    QTemporaryDir m_profile;
    PageServer m_pages;
    QString m_program; // the shim, by the name of the installed Firefox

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
    std::vector<ManagedWindow> m_opened;

private slots:
    void initTestCase()
    {
        const std::optional<HostProgram> installed = HostPrograms::firefox();
        if (!installed) {
            if (qgetenv("CI") == "true")
                QFAIL("firefox-esr is missing, and CI installs every host program");
            QSKIP("firefox-esr is not installed");
        }
        QVERIFY(m_work.isValid() && m_shims.isValid() && m_profile.isValid());

        // A throw-away profile, chosen by a shim that stands where the browser is found on PATH;
        // the adapter learns the profile from the running browser's command line.
        QFile preferences(m_profile.filePath("user.js"));
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        for (const char *line : testPreferences)
            preferences.write(QByteArray(line) + "\n");
        preferences.close();
        m_program = m_shims.filePath(installed->name);
        QFile shim(m_program);
        QVERIFY(shim.open(QIODevice::WriteOnly));
        shim.write("#!/bin/sh\nexec " + QFile::encodeName(installed->executable) + " --profile '" +
                   QFile::encodeName(m_profile.path()) + "' \"$@\"\n");
        shim.close();
        QVERIFY(shim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(m_shims.path()) + ":" + qgetenv("PATH"));

        PRIVATE_DESKTOP_START(m_privateDesktop, "dbus-daemon");

        // A running Firefox takes further addresses over the session bus; the test has its own.
        const QString noBus = m_privateDesktop.startSessionBus();
        QVERIFY2(noBus.isEmpty(), qPrintable(noBus));

        // Firefox is this user's default browser.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(QDir().mkpath(config));
        QFile mimeApps(config + "/mimeapps.list");
        QVERIFY(mimeApps.open(QIODevice::WriteOnly));
        QByteArray desktopId;
        for (const QString &name : HostPrograms::firefoxNames()) {
            if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name + ".desktop").isEmpty())
                desktopId = name.toUtf8() + ".desktop";
        }
        QVERIFY2(!desktopId.isEmpty(), "Firefox has no desktop entry");
        mimeApps.write("[Default Applications]\nx-scheme-handler/http=" + desktopId +
                       "\nx-scheme-handler/https=" + desktopId + "\ntext/html=" + desktopId + "\n");
        mimeApps.close();

        QVERIFY(m_pages.start());

        m_hosts = std::make_unique<LinuxHosts>();
        QVERIFY(m_hosts->desktop().isAvailable());
        QVERIFY2(firefox(), "the Firefox role has no Firefox");
        QCOMPARE(firefox()->program().executable, m_program);
        // A first start on a busy machine takes a while.
        firefox()->setWindowWait(std::chrono::seconds(60));
        QVERIFY(!firefox()->isRunning());

        m_automation = std::make_unique<WindowAutomation>();
        m_driver = std::make_unique<LinuxSessionWindows>(m_hosts->adapters(), &m_workspace, m_hosts->defaultBrowser(),
                                                         m_automation.get());
        m_tabs = std::make_unique<BrowserCaptureService>(m_hosts->adapters());
        m_folders = std::make_unique<FolderCaptureService>(m_hosts->adapters());

        // One page names Firefox; the other names no browser and goes to the default one.
        Project project;
        project.name = QStringLiteral("Atlas");
        project.symbol = QStringLiteral("folder.fill");
        m_addresses = {m_pages.address("first"), m_pages.address("second")};
        for (const QString &address : std::as_const(m_addresses)) {
            LinkItem link;
            link.title = address.section(QLatin1Char('/'), -1);
            link.url = address;
            if (address.endsWith("first"))
                link.browser = QStringLiteral("Firefox");
            link.symbol = QStringLiteral("safari.fill");
            link.openOnResume = true;
            project.links.push_back(link);
        }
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
        m_store.reset();
        m_driver.reset();
        m_automation.reset();
        m_hosts.reset();
        m_privateDesktop.shutDown();
    }

    void firefoxIsTheDefaultBrowser()
    {
        QCOMPARE(m_hosts->defaultBrowser()(QUrl(m_pages.address("any"))), std::optional(WindowHost::firefox));
    }

    void resumeParkAndResumeAgain()
    {
        X11Desktop &desktop = m_hosts->desktop();

        // First resume: each page opens in a Firefox window of its own, recorded for the project.
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        QVERIFY(finishTransition());
        const Continuity opened = continuity();
        QVERIFY2(opened.active, qPrintable(feedback()));
        QCOMPARE(opened.windows.size(), size_t(2));
        QVERIFY2(m_workspace.openedURLs.isEmpty(), "a page went to the system instead of Firefox");

        const auto pid = mainPid();
        QVERIFY(pid);
        QSet<X11Desktop::WindowId> ids;
        for (const ManagedWindow &window : opened.windows) {
            const X11Desktop::WindowId id = windowOf(window);
            ids.insert(id);
            QCOMPARE(window.host, WindowHost::firefox);
            QVERIFY(!window.parked);
            QCOMPARE(window.folderPath, std::nullopt);
            // The browser's own window, of its main process, stamped with that process's start.
            QCOMPARE(desktop.windowClass(id)->instance, QStringLiteral("Navigator"));
            QCOMPARE(desktop.pid(id), pid);
            QCOMPARE(std::optional<Timestamp>(window.launch), ProcessTable::processStart(*pid));
            QVERIFY2(!desktop.isHidden(id), qPrintable(window.identifier));
        }
        QCOMPARE(ids.size(), qsizetype(2));
        m_opened = opened.windows;
        const QSet<X11Desktop::WindowId> clientsAfterOpen = clientWindows();

        // As a user would, pause once the pages are there: a window still loading may show itself
        // again when its page arrives, minimised or not.
        for (const ManagedWindow &window : opened.windows) {
            QVERIFY2(eventually([&] { return desktop.title(windowOf(window)).contains(" Shelf Page"); }, 30000),
                     qPrintable(desktop.title(windowOf(window))));
        }
        QVERIFY(eventually(
            [&] {
                QStringList all;
                for (const CapturedTab &tab : firefox()->tabs(WindowReach::every))
                    all.append(tab.url);
                return all.contains(m_addresses[0]) && all.contains(m_addresses[1]);
            },
            30000));

        // True Pause: the same windows are minimised and remembered as parked.
        m_session->pauseSelectedProject();
        QVERIFY(finishTransition());
        const Continuity paused = continuity();
        QVERIFY2(!paused.active, qPrintable(feedback()));
        QCOMPARE(paused.windows.size(), size_t(2));
        for (const ManagedWindow &window : paused.windows) {
            QVERIFY(ids.contains(windowOf(window)));
            QVERIFY2(window.parked, qPrintable(window.identifier));
            QVERIFY2(desktop.isHidden(windowOf(window)), qPrintable(window.identifier));
        }

        // Second resume: the parked windows come back and nothing new opens.
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        QVERIFY(finishTransition());
        const Continuity restored = continuity();
        QVERIFY2(restored.active, qPrintable(feedback()));
        QSet<X11Desktop::WindowId> after;
        for (const ManagedWindow &window : restored.windows) {
            after.insert(windowOf(window));
            QVERIFY2(!window.parked, qPrintable(window.identifier));
            QVERIFY2(!desktop.isHidden(windowOf(window)), qPrintable(window.identifier));
        }
        QCOMPARE(after, ids);
        QCOMPARE(clientWindows(), clientsAfterOpen);
        QVERIFY(m_workspace.openedURLs.isEmpty());
    }

    void captureReadsTheOpenTabsWithTheirTitles()
    {
        if (m_opened.empty())
            QSKIP("the Firefox windows were not opened");

        // A private window's page must never be read. A page opened after it makes the browser
        // write its session again, with the private window open.
        const QString secret = m_pages.address("secret");
        const QString third = m_pages.address("third");
        QSet<X11Desktop::WindowId> before = clientWindows();
        QVERIFY(runBrowser({"--private-window", secret}));
        QVERIFY(eventually([&] { return clientWindows().size() > before.size(); }, 30000));
        before = clientWindows();
        QVERIFY(runBrowser({"--new-window", third}));
        QVERIFY(eventually([&] { return clientWindows().size() > before.size(); }, 30000));

        // The session file catches up within a few seconds of a change.
        std::vector<LinkItem> links;
        auto described = [&links] {
            QStringList lines;
            for (const LinkItem &link : links)
                lines.append(link.title + " " + link.url);
            lines.sort();
            return lines;
        };
        QStringList expected;
        for (const QString &address : m_addresses + QStringList{third})
            expected.append(PageServer::titleOf(address.section('/', -1)) + " " + address);
        expected.sort();
        QVERIFY2(eventually(
                     [&] {
                         links = m_tabs->captureOpenTabs();
                         return described() == expected;
                     },
                     60000),
                 qPrintable(described().join(", ")));
        for (const LinkItem &link : links) {
            QCOMPARE(link.browser, std::optional<QString>("Firefox"));
            QCOMPARE(link.symbol, QStringLiteral("safari.fill"));
            QCOMPARE(link.openOnResume, std::optional<bool>(true));
        }

        // Learning and capture drafts read the front window: the one Firefox selected last, with
        // its title.
        const CaptureContext::Result front =
            QCoro::waitFor(CaptureContext(m_hosts->adapters(), m_automation.get()).openContext());
        QVERIFY2(front.second.isEmpty(), qPrintable(front.second.join("; ")));
        QCOMPARE(front.first.size(), size_t(1));
        const Suggestion &tab = front.first[0];
        QCOMPARE(tab.kind, Suggestion::Kind::tab);
        QCOMPARE(tab.browser, std::optional<QString>("Firefox"));
        QCOMPARE(tab.value, third);
        QCOMPARE(tab.title, QStringLiteral("Third Shelf Page"));
    }

    void pageInAnExistingWindowIsUnmanaged()
    {
        if (m_opened.empty())
            QSKIP("the Firefox windows were not opened");
        // Standing in for a browser that puts the page into a window it already has: no window
        // appears, and the browser still runs.
        QStringList launched;
        const ProgramLauncher quiet = [&](const QString &, const QStringList &arguments) -> qint64 {
            launched = arguments;
            return 0;
        };
        FirefoxAdapter sameBrowser(&m_hosts->windows(), firefox()->program(), {}, {}, quiet);
        sameBrowser.setWindowWait(std::chrono::milliseconds(500));
        QCOMPARE(sameBrowser.open({m_pages.address("fourth"), "about:blank#shelf-1"}), OpenedWindow());
        QCOMPARE(launched, (QStringList{"--new-window", m_pages.address("fourth")}));
    }

    void restartedBrowserLeavesItsWindowsMissing()
    {
        if (m_opened.empty())
            QSKIP("the Firefox windows were not opened");
        using SessionWindows::Change;
        const ManagedWindow old = m_opened.front();
        QCOMPARE(QCoro::waitFor(m_driver->adjust(old, WindowChange::inspect)), Change::untouched);

        const auto pid = mainPid();
        QVERIFY(pid);
        PrivateDesktop::stop(pid_t(*pid));
        QVERIFY(eventually([&] { return !firefox()->isRunning(); }, 30000));
        QCOMPARE(QCoro::waitFor(m_driver->adjust(old, WindowChange::focus)), Change::missing);

        // A new run of the browser is not the run the window belonged to, even if an id comes back.
        LinkItem link;
        link.title = "again";
        link.url = m_pages.address("again");
        link.browser = "Firefox";
        const auto reopened = QCoro::waitFor(m_driver->open(RestoreAction::link(link)));
        QVERIFY(reopened);
        QVERIFY(reopened->launch != old.launch);
        QCOMPARE(QCoro::waitFor(m_driver->adjust(old, WindowChange::restoreQuietly)), Change::missing);
        // The new run's window is managed as the first one was; focus brings it back to the front.
        X11Desktop &desktop = m_hosts->desktop();
        QCOMPARE(QCoro::waitFor(m_driver->adjust(*reopened, WindowChange::park)), Change::changed);
        QVERIFY(desktop.isHidden(windowOf(*reopened)));
        QCOMPARE(QCoro::waitFor(m_driver->adjust(*reopened, WindowChange::focus)), Change::changed);
        QVERIFY(!desktop.isHidden(windowOf(*reopened)));
        QCOMPARE(desktop.activeWindow(), std::optional<X11Desktop::WindowId>(windowOf(*reopened)));
    }
};

QTEST_GUILESS_MAIN(TestFirefoxHost)
#include "tst_firefoxhost.moc"
