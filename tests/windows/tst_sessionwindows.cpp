// The window driver against scripted hosts: what it opens where, what it sends, how it reads
// the answers, and what it does when a host restarted or refused to be controlled.
#include "support/FakeHostAdapter.h"
#include "support/FakeWorkspace.h"
#include "support/TaskOutcome.h"
#include "support/WorkingDirectoryCases.h"
#include "windows/LinuxSessionWindows.h"
#include "windows/WindowAutomation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

// Drives LinuxSessionWindows against scripted FakeHostAdapter hosts and a FakeWorkspace desktop.
// The tests check which host or the desktop receives each saved item, what arguments reach the
// host, how open and adjust answers become windows, changes or SessionErrors, and when a window no
// longer counts as the recorded one. Each test starts from init, which builds one fake per
// WindowHost with its own process start and a driver over all of them; a test that needs a host
// absent rebuilds the driver with a shorter list. The injected wait records each delay and runs
// the duringWait hook, so retries cost no time and a test can change a host between the driver's
// two looks. The metatype declarations let these types serve as QTest data columns.
Q_DECLARE_METATYPE(WindowHost)
Q_DECLARE_METATYPE(std::optional<WindowHost>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(SessionWindows::Change)
Q_DECLARE_METATYPE(WindowChange)
Q_DECLARE_METATYPE(AdjustRequest)
Q_DECLARE_METATYPE(std::optional<WindowOwner>)
Q_DECLARE_METATYPE(OpenedWindow)
Q_DECLARE_METATYPE(FakeHostAdapter::OpenReply)
Q_DECLARE_METATYPE(QList<FakeHostAdapter::AdjustReply>)

namespace {

using SessionWindows::Change;
using namespace std::chrono_literals;

// Nothing was handed to the desktop to open.
bool nothingOpened(const FakeWorkspace &workspace)
{
    return workspace.openedURLs.isEmpty() && workspace.openedFiles.isEmpty() && workspace.openedFolders.isEmpty();
}

// Every host open call's second argument must match this: a blank page whose fragment is a fixed
// prefix followed by an uppercase hex UUID, so each open carries a marker of its own (see
// everyOpenGetsAFreshMarker).
const QRegularExpression
    markerPattern(QStringLiteral("^about:blank#shelf-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

// The fixed title shows up in failure text: linkOpenedBySystemCanFail expects "Couldn’t open
// Release notes". An empty browser means the system default decides which host, if any, opens it.
LinkItem makeLink(const QString &url, std::optional<QString> browser = std::nullopt)
{
    LinkItem link;
    link.title = QStringLiteral("Release notes");
    link.url = url;
    link.browser = std::move(browser);
    return link;
}

// Without a working directory the command reaches the terminal unchanged; with one, the driver
// puts a quoted cd in front (see commandRunsInTerminal_data).
CommandItem makeCommand(const QString &text, std::optional<QString> directory = std::nullopt)
{
    CommandItem command;
    command.title = QStringLiteral("Tests");
    command.command = text;
    command.workingDirectory = std::move(directory);
    return command;
}

// The fixed name is what the "Folder unavailable: Sources" failures quote.
FolderItem makeFolder(const QString &path)
{
    FolderItem folder;
    folder.name = QStringLiteral("Sources");
    folder.path = path;
    return folder;
}

// Builds a window as if the driver had opened it earlier. Adjusting compares launch with the
// host's current process start, so passing the host's processStart() makes it look like the same
// run. resource is a fresh id on each call.
ManagedWindow makeWindow(WindowHost host, const QString &identifier, Timestamp launch,
                         std::optional<QString> folderPath = std::nullopt)
{
    ManagedWindow window;
    window.resource = Uuid::fresh();
    window.host = host;
    window.identifier = identifier;
    window.launch = launch;
    window.folderPath = std::move(folderPath);
    return window;
}

} // namespace

// QTest runs each private slot as a test, calling init before it and cleanup after it; a slot
// named X_data supplies the rows that X reads with QFETCH.
class TestSessionWindows : public QObject {
    Q_OBJECT

    // Safari is left out on purpose in some tests; every test gets fresh hosts.
    std::map<WindowHost, std::unique_ptr<FakeHostAdapter>> hosts;
    // Stands in for the desktop: it records openedURLs, openedFiles and openedFolders, and its
    // answer field decides whether a system open succeeds.
    FakeWorkspace workspace;
    // The driver's default-browser callback reads this at call time, so a test can set it after
    // makeDriver. Empty means the system default is not one of the known hosts.
    std::optional<WindowHost> defaultBrowser;
    // Every delay the driver asked to wait for, in order; tests count retries from its length.
    QList<std::chrono::milliseconds> waits;
    // Runs inside each wait, so a test can change a fake host between the driver's first and
    // second look at it.
    std::function<void()> duringWait;
    std::unique_ptr<WindowAutomation> automation;
    // Rebuilt by makeDriver. The adapters and automation stay owned by this fixture and reach the
    // driver only as raw pointers.
    std::unique_ptr<LinuxSessionWindows> driver;
    // Shared by all rows of a test; tests make their own files and folders inside it.
    QTemporaryDir temp;

    // hosts.at throws for a host that is not in the map; init fills in every WindowHost, so
    // lookups succeed in every test.
    FakeHostAdapter &host(WindowHost which) { return *hosts.at(which); }

    // The default hands the driver every host. A shorter list stands for a desktop where the
    // others are not installed, but their fakes still exist and still count in hostCalls.
    void makeDriver(const QList<WindowHost> &present = WindowHosts::allCases())
    {
        std::map<WindowHost, HostAdapter *> adapters;
        // Only pointers are passed; the FakeHostAdapter objects stay owned by hosts.
        for (const WindowHost which : present)
            adapters[which] = hosts.at(which).get();
        // Both callbacks capture this, so the driver must not outlive the fixture; cleanup resets
        // it first.
        driver = std::make_unique<LinuxSessionWindows>(
            adapters, &workspace, [this](const QUrl &) { return defaultBrowser; }, automation.get(),
            [this](std::chrono::milliseconds delay) -> QCoro::Task<> {
                // Completes at once instead of sleeping, so retry paths take no real time. The
                // recorded delay is what the tests compare with LinuxSessionWindows::retryDelay.
                waits.append(delay);
                if (duringWait)
                    duringWait();
                co_return;
            });
    }

    // Counts open and adjust requests on every fake, including hosts left out of the driver, so a
    // result of 0 proves that no host was contacted.
    int hostCalls() const
    {
        int calls = 0;
        for (const auto &[which, adapter] : hosts)
            calls += adapter->openCalls().size() + adapter->adjustCalls().size();
        return calls;
    }

private slots:
    // Each host gets a process start of 700000000.25 plus its enum value. No two hosts share a
    // start, so a window made for one host never matches another host's run by launch.
    void init()
    {
        hosts.clear();
        for (const WindowHost which : WindowHosts::allCases())
            hosts[which] = std::make_unique<FakeHostAdapter>(700000000.25 + int(which));
        // A new workspace clears the recorded opens and resets its answer.
        workspace = FakeWorkspace();
        defaultBrowser.reset();
        waits.clear();
        duringWait = nullptr;
        // Created before makeDriver, which hands the driver this object's pointer.
        automation = std::make_unique<WindowAutomation>();
        makeDriver();
    }

    void cleanup()
    {
        // The driver goes first because it was given automation's raw pointer, which must stay
        // valid until the driver is gone.
        driver.reset();
        automation.reset();
    }

    // Only http and https addresses are accepted. Each row is some other or unusable address and
    // must fail before any host or desktop call.
    void linkWithoutWebAddressOpensNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file transfer") << QStringLiteral("ftp://files.example.com/build.zip");
        QTest::newRow("no scheme") << QStringLiteral("example.com/docs");
        QTest::newRow("mail") << QStringLiteral("mailto:team@example.com");
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)");
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("empty") << QString();
        // The space in the host name means the URL does not parse.
        QTest::newRow("does not parse") << QStringLiteral("https://exa mple.com/");
        // Begins like https but is a different scheme, so a prefix match would not be enough to
        // reject it.
        QTest::newRow("scheme lookalike") << QStringLiteral("httpsx://example.com/");
    }
    void linkWithoutWebAddressOpensNothing()
    {
        QFETCH(QString, url);
        // The default is a known host, so the failure cannot come from a missing default.
        defaultBrowser = WindowHost::chromium;
        const auto outcome = finish(driver->open(RestoreAction::link(makeLink(url))));
        const auto error = outcome.errorAs<SessionError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), SessionError::Kind::message);
        QCOMPARE(error->description(), QStringLiteral("This browser tab needs an HTTP or HTTPS address."));
        QCOMPARE(hostCalls(), 0);
        QVERIFY(nothingOpened(workspace));
    }

    // Columns: the saved browser name, the system default host, and the host expected to open the
    // link. No expected host means the desktop opens the URL and nothing is managed.
    void linkGoesToItsBrowser_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<QString>>("browser");
        QTest::addColumn<std::optional<WindowHost>>("systemDefault");
        QTest::addColumn<std::optional<WindowHost>>("expected"); // none: opened by the system

        const auto none = std::optional<QString>();
        const QString url = QStringLiteral("https://example.com/notes?page=2#top");
        QTest::newRow("named Chrome") << url << std::optional<QString>(QStringLiteral("Google Chrome"))
                                      << std::optional(WindowHost::firefox) << std::optional(WindowHost::chromium);
        QTest::newRow("named Safari") << url << std::optional<QString>(QStringLiteral("Safari"))
                                      << std::optional(WindowHost::chromium) << std::optional(WindowHost::firefox);
        // The Firefox role is stored as safari: links captured from Firefox name it.
        QTest::newRow("named Firefox") << url << std::optional<QString>(QStringLiteral("Firefox"))
                                       << std::optional(WindowHost::chromium) << std::optional(WindowHost::firefox);
        QTest::newRow("named Chromium") << url << std::optional<QString>(QStringLiteral("Chromium"))
                                        << std::optional(WindowHost::firefox) << std::optional(WindowHost::chromium);
        // The short name maps to the same host as the long one.
        QTest::newRow("named Chrome, short")
            << url << std::optional<QString>(QStringLiteral("Chrome")) << std::optional(WindowHost::firefox)
            << std::optional(WindowHost::chromium);
        // A named browser that is not a known host goes to the system even though the default is a
        // known host; the default is consulted only when no browser is named.
        QTest::newRow("third browser, default Firefox")
            << url << std::optional<QString>(QStringLiteral("Epiphany")) << std::optional(WindowHost::firefox)
            << std::optional<WindowHost>();
        // Names match exactly, case included: a lowercase spelling of a known name counts as
        // unknown and goes to the system.
        QTest::newRow("browser name is exact") << url << std::optional<QString>(QStringLiteral("google chrome"))
                                               << std::optional(WindowHost::chromium) << std::optional<WindowHost>();
        QTest::newRow("default Chrome") << url << none << std::optional(WindowHost::chromium)
                                        << std::optional(WindowHost::chromium);
        QTest::newRow("default Safari") << url << none << std::optional(WindowHost::firefox)
                                        << std::optional(WindowHost::firefox);
        // No name is saved and the default is a program the driver can't control, so the desktop
        // opens the link.
        QTest::newRow("default is another program")
            << url << none << std::optional<WindowHost>() << std::optional<WindowHost>();
        // The scheme is matched without regard to case.
        QTest::newRow("plain http, scheme in capitals")
            << QStringLiteral("HTTP://example.com/") << none << std::optional(WindowHost::chromium)
            << std::optional(WindowHost::chromium);
    }
    void linkGoesToItsBrowser()
    {
        QFETCH(QString, url);
        QFETCH(std::optional<QString>, browser);
        QFETCH(std::optional<WindowHost>, systemDefault);
        QFETCH(std::optional<WindowHost>, expected);

        defaultBrowser = systemDefault;
        // The expected host answers the open with window id 4711. Nothing is queued when the
        // desktop should handle the link, so an unexpected host call would get no scripted answer.
        if (expected)
            host(*expected).queueOpen(QStringLiteral("4711"));
        const LinkItem link = makeLink(url, browser);
        const auto outcome = finish(driver->open(RestoreAction::link(link)));
        QVERIFY(!outcome.error);

        if (!expected) {
            // Success with no window means there is nothing to manage.
            QCOMPARE(*outcome.value, std::nullopt);
            QCOMPARE(hostCalls(), 0);
            QCOMPARE(workspace.openedURLs, QList<QUrl>{QUrl(url)});
            return;
        }
        QVERIFY(nothingOpened(workspace));
        const std::optional<ManagedWindow> window = *outcome.value;
        QVERIFY(window);
        // The window's resource is the saved link's id, which ties the restored window back to its
        // item.
        QCOMPARE(window->resource, link.id);
        QCOMPARE(window->host, *expected);
        QCOMPARE(window->identifier, QStringLiteral("4711"));
        // launch records the host's process start at opening time; later adjusts compare against
        // it.
        QCOMPARE(window->launch, *host(*expected).processStart());
        QCOMPARE(window->parked, false);
        QCOMPARE(window->folderPath, std::nullopt);

        // Exactly one open with two arguments: the URL and the marker page.
        const auto calls = host(*expected).openCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].size(), 2);
        // Compared as QUrl values, so the string only has to describe the same URL.
        QCOMPARE(QUrl(calls[0][0]), QUrl(url));
        QVERIFY2(markerPattern.match(calls[0][1]).hasMatch(), qPrintable(calls[0][1]));
    }

    void linkOpenedBySystemCanFail()
    {
        // The system open fails. The named browser is no known host, so the link goes to the
        // desktop, and that failure becomes an error quoting the link's title.
        workspace.answer = false;
        const auto outcome = finish(driver->open(
            RestoreAction::link(makeLink(QStringLiteral("https://example.com/"), QStringLiteral("Epiphany")))));
        const auto error = outcome.errorAs<SessionError>();
        QVERIFY(error);
        QCOMPARE(error->description(), QStringLiteral("Couldn’t open Release notes"));
    }

    void linkForHostWithoutAdapterIsOpenedBySystem()
    {
        // No Safari on this desktop: a link marked for it still opens, unmanaged.
        makeDriver({WindowHost::fileManager, WindowHost::chromium, WindowHost::terminal});
        // The adapter the saved name points to is absent from this driver, so the desktop opens
        // the URL and the result holds no window.
        const QString url = QStringLiteral("https://example.com/safari-only");
        const auto outcome = finish(driver->open(RestoreAction::link(makeLink(url, QStringLiteral("Safari")))));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, std::nullopt);
        QCOMPARE(workspace.openedURLs, QList<QUrl>{QUrl(url)});
        QCOMPARE(hostCalls(), 0);
    }

    // Two opens of the same action, with two answers queued; their markers must differ, so each
    // open can be told apart even for one item.
    void everyOpenGetsAFreshMarker()
    {
        host(WindowHost::chromium).queueOpen(QStringLiteral("1"));
        host(WindowHost::chromium).queueOpen(QStringLiteral("2"));
        const RestoreAction action =
            RestoreAction::link(makeLink(QStringLiteral("https://example.com/"), QStringLiteral("Google Chrome")));
        QVERIFY(!finish(driver->open(action)).error);
        QVERIFY(!finish(driver->open(action)).error);
        const auto calls = host(WindowHost::chromium).openCalls();
        QCOMPARE(calls.size(), 2);
        QVERIFY(markerPattern.match(calls[0][1]).hasMatch());
        QVERIFY(markerPattern.match(calls[1][1]).hasMatch());
        QVERIFY(calls[0][1] != calls[1][1]);
    }

    // Columns: command text, saved directory, and the exact shell line the terminal should
    // receive. With a directory the line is cd -- 'dir' && command. Each quote inside dir closes
    // the quoted string, adds an escaped quote and reopens it, so /tmp/it's becomes
    // '/tmp/it'\''s'.
    void commandRunsInTerminal_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<std::optional<QString>>("directory");
        QTest::addColumn<QString>("line");

        QTest::newRow("quote in directory")
            << QStringLiteral("make test") << std::optional<QString>(QStringLiteral("/tmp/it's"))
            << QStringLiteral("cd -- '/tmp/it'\\''s' && make test");
        QTest::newRow("several quotes") << QStringLiteral("ls") << std::optional<QString>(QStringLiteral("/a'b'c"))
                                        << QStringLiteral("cd -- '/a'\\''b'\\''c' && ls");
        // A relative directory is made absolute against the current directory before quoting.
        // Single quotes keep $, backquotes and spaces literal, and -- stops cd from reading a
        // leading dash as an option.
        QTest::newRow("spaces, dollar, backquote and dash stay inert")
            << QStringLiteral("npm start") << std::optional<QString>(QStringLiteral("-rf /x y/$HOME/`id`"))
            << QStringLiteral("cd -- '") + QDir::currentPath() + QStringLiteral("/-rf /x y/$HOME/`id`' && npm start");
        // Without a directory nothing is put in front and nothing is quoted.
        QTest::newRow("no directory: command as it is")
            << QStringLiteral("echo 'hi' && ls \"$PWD\"") << std::optional<QString>()
            << QStringLiteral("echo 'hi' && ls \"$PWD\"");
        // Only the directory is quoted; the command's own quoting passes through unchanged.
        QTest::newRow("command text never escaped")
            << QStringLiteral("grep -r 'it'\\''s' .") << std::optional<QString>(QStringLiteral("/src"))
            << QStringLiteral("cd -- '/src' && grep -r 'it'\\''s' .");
    }
    void commandRunsInTerminal()
    {
        QFETCH(QString, command);
        QFETCH(std::optional<QString>, directory);
        QFETCH(QString, line);

        // The terminal answers with a window id and a tty; the driver stores them joined as
        // 31|/dev/pts/4.
        host(WindowHost::terminal).queueOpen(QStringLiteral("31"), QStringLiteral("/dev/pts/4"));
        const CommandItem saved = makeCommand(command, directory);
        const auto outcome = finish(driver->open(RestoreAction::command(saved)));
        QVERIFY(!outcome.error);
        const auto calls = host(WindowHost::terminal).openCalls();
        QCOMPARE(calls.size(), 1);
        // The first argument is the whole shell line and the second is the marker.
        QCOMPARE(calls[0][0], line);
        QVERIFY(markerPattern.match(calls[0][1]).hasMatch());

        const std::optional<ManagedWindow> window = *outcome.value;
        QVERIFY(window);
        QCOMPARE(window->resource, saved.id);
        QCOMPARE(window->host, WindowHost::terminal);
        QCOMPARE(window->identifier, QStringLiteral("31|/dev/pts/4"));
        QCOMPARE(window->folderPath, std::nullopt);
    }

    void commandWithNulRunsNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<std::optional<QString>>("directory");
        QTest::addColumn<QString>("failure");

        // Cut at the NUL, the first would delete all of ~/data.
        QTest::newRow("in the command") << QStringLiteral("rm -rf ~/data") + QChar(0) + QStringLiteral("/cache")
                                        << std::optional<QString>()
                                        << QStringLiteral("This command contains a NUL character and was not run.");
        // A NUL in the directory is refused too, with its own message, before any cd line is
        // built.
        QTest::newRow("in the working directory")
            << QStringLiteral("rm -rf build") << std::optional<QString>(QStringLiteral("/home") + QChar(0) + "/me/x")
            << QStringLiteral("This command’s working directory contains a NUL character, so the command was not run.");
    }
    void commandWithNulRunsNothing()
    {
        QFETCH(QString, command);
        QFETCH(std::optional<QString>, directory);
        QFETCH(QString, failure);

        // An answer is queued so that a host call, if one were made, would succeed and be
        // recorded; hostCalls must still be 0.
        host(WindowHost::terminal).queueOpen(QStringLiteral("31"), QStringLiteral("/dev/pts/4"));
        const auto outcome = finish(driver->open(RestoreAction::command(makeCommand(command, directory))));
        const auto error = outcome.errorAs<SessionError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), SessionError::Kind::message);
        QCOMPARE(error->description(), failure);
        QCOMPARE(hostCalls(), 0);
        QVERIFY(nothingOpened(workspace));
    }

    // Rows come from WorkingDirectoryCases: a saved directory, the folder pwd should end up in,
    // and a refusal text that is empty when the command should run.
    void workingDirectoryIsTakenLiterally_data() { WorkingDirectoryCases::addRows(); }
    void workingDirectoryIsTakenLiterally()
    {
        QFETCH(std::optional<QString>, directory);
        QFETCH(QString, expected);
        QFETCH(QString, refusal);
        const QString root = temp.path();
        QVERIFY(WorkingDirectoryCases::makeFolders(root));
        const QString saved = QDir::currentPath();
        // Relative directories resolve against the process's current directory, so the test moves
        // into root/current before opening.
        QVERIFY(QDir::setCurrent(root + QStringLiteral("/current")));

        host(WindowHost::terminal).queueOpen(QStringLiteral("31"), QStringLiteral("/dev/pts/4"));
        const CommandItem command =
            makeCommand(QStringLiteral("pwd -P"), WorkingDirectoryCases::saved(directory, root));
        const auto outcome = finish(driver->open(RestoreAction::command(command)));
        // Restored before any check, because a failed QVERIFY returns at once and would leave the
        // current directory changed for later tests.
        QDir::setCurrent(saved);

        // A refused directory must fail with its own text and contact no host.
        if (!refusal.isEmpty()) {
            const auto error = outcome.errorAs<SessionError>();
            QVERIFY(error);
            QCOMPARE(error->description(), refusal);
            QCOMPARE(hostCalls(), 0);
            return;
        }
        QVERIFY(!outcome.error);
        const auto calls = host(WindowHost::terminal).openCalls();
        QCOMPARE(calls.size(), 1);
        // The terminal's shell starts where a terminal program started by us starts (our own
        // directory), with whatever OLDPWD and CDPATH the user's environment has.
        const QString line = calls[0][0];
        // The generated line is run for real in each shell that is installed. pwd -P must print
        // the canonical expected folder, which shows the cd reached the literal path. Missing
        // shells are skipped.
        for (const QString &shell : {QStringLiteral("/bin/sh"), QStringLiteral("/bin/bash")}) {
            if (!QFileInfo(shell).isExecutable())
                continue;
            QProcess process;
            process.setWorkingDirectory(root + QStringLiteral("/current"));
            process.setProcessEnvironment(WorkingDirectoryCases::misleadingEnvironment(root));
            process.start(shell, {QStringLiteral("-c"), line});
            // The ten-second limit makes a hung shell fail the test instead of blocking it.
            QVERIFY(process.waitForFinished(10000));
            QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                     QFileInfo(root + u'/' + expected).canonicalFilePath() + u'\n');
        }
    }

    // Columns: the host's answer to open, whether the host still reports a process start
    // afterwards, the id expected to be managed, and the expected failure.
    void openAnswerIsRead_data()
    {
        QTest::addColumn<OpenedWindow>("answer");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("identifier"); // empty: nothing to manage
        QTest::addColumn<QString>("failure");

        const QString unidentified = QStringLiteral("Couldn’t identify the new project window.");
        const OpenedWindow window88 = WindowIdentity{QStringLiteral("88"), {}};
        QTest::newRow("window id") << window88 << true << QStringLiteral("88") << QString();
        // An empty OpenedWindow means the item went into a window the host already had: success,
        // with nothing to manage.
        QTest::newRow("went into an existing window") << OpenedWindow() << true << QString() << QString();
        // An identity without an id can't be managed, so it is a failure.
        QTest::newRow("a window without an id") << OpenedWindow(WindowIdentity{}) << true << QString() << unidentified;
        // A valid id still fails when the host's process start can no longer be read.
        QTest::newRow("host gone by now") << window88 << false << QString() << unidentified;
    }
    void openAnswerIsRead()
    {
        QFETCH(OpenedWindow, answer);
        QFETCH(bool, running);
        QFETCH(QString, identifier);
        QFETCH(QString, failure);

        // The saved browser name sends this link to the host whose calls are checked below.
        host(WindowHost::firefox).queueOpen(answer);
        if (!running)
            host(WindowHost::firefox).setProcessStart(std::nullopt);
        const auto outcome = finish(driver->open(
            RestoreAction::link(makeLink(QStringLiteral("https://example.com/"), QStringLiteral("Safari")))));
        QCOMPARE(host(WindowHost::firefox).openCalls().size(), 1);
        if (!failure.isEmpty()) {
            const auto error = outcome.errorAs<SessionError>();
            QVERIFY(error);
            QCOMPARE(error->description(), failure);
            return;
        }
        QVERIFY(!outcome.error);
        if (identifier.isEmpty()) {
            QCOMPARE(*outcome.value, std::nullopt);
        } else {
            QVERIFY(*outcome.value);
            QCOMPARE((*outcome.value)->identifier, identifier);
        }
        QVERIFY(nothingOpened(workspace));
    }

    void openRecordsTheWindowsOwner_data()
    {
        QTest::addColumn<std::optional<WindowOwner>>("owner");
        QTest::newRow("owner known") << std::optional(WindowOwner{4242, 91000});
        QTest::newRow("owner unknown") << std::optional<WindowOwner>();
    }
    void openRecordsTheWindowsOwner()
    {
        QFETCH(std::optional<WindowOwner>, owner);
        FakeHostAdapter &terminal = host(WindowHost::terminal);
        terminal.queueOpen(QStringLiteral("7"), QStringLiteral("/dev/pts/3"));
        // Owners are told by window id; the tty is no part of it.
        terminal.setWindowOwner(QStringLiteral("7"), owner);
        // A decoy owner stored under the full identifier. A lookup by 7|/dev/pts/3 would record
        // {1, 1} and fail the comparison.
        terminal.setWindowOwner(QStringLiteral("7|/dev/pts/3"), WindowOwner{1, 1});
        const auto outcome = finish(driver->open(RestoreAction::command(makeCommand(QStringLiteral("make")))));
        QVERIFY(!outcome.error);
        QVERIFY(*outcome.value);
        // An unknown owner is recorded as empty, not treated as a failure.
        QCOMPARE((*outcome.value)->owner, owner);
        QCOMPARE((*outcome.value)->launch, *terminal.processStart());
    }

    // Columns: the window's owner now (empty when the window is gone), how far the host's start
    // has moved since it was recorded, and the expected adjust result.
    void recordedOwnerDecides_data()
    {
        QTest::addColumn<std::optional<WindowOwner>>("ownerNow"); // none: the window is gone
        QTest::addColumn<double>("hostStartShift");
        QTest::addColumn<Change>("expected");

        using O = std::optional<WindowOwner>;
        const WindowOwner recorded{4242, 91000};
        // The host's start is read from the boot time, which moves when the clock is set.
        QTest::newRow("same owner, host start read differently") << O(recorded) << 1.0 << Change::changed;
        QTest::newRow("same owner, same host start") << O(recorded) << 0.0 << Change::changed;
        // Changing either owner field alone, the second here and the first in the next row, makes
        // it another window: the result is missing and no adjust is sent.
        QTest::newRow("pid reused by a later process") << O(WindowOwner{4242, 91500}) << 0.0 << Change::missing;
        QTest::newRow("window id reused by another process") << O(WindowOwner{5150, 91000}) << 0.0 << Change::missing;
        QTest::newRow("window gone") << O() << 0.0 << Change::missing;
    }
    void recordedOwnerDecides()
    {
        QFETCH(std::optional<WindowOwner>, ownerNow);
        QFETCH(double, hostStartShift);
        QFETCH(Change, expected);

        FakeHostAdapter &terminal = host(WindowHost::terminal);
        const Timestamp recordedStart = *terminal.processStart();
        // A shift of 1.0 moves the start to recordedStart + 1. With a recorded owner that still
        // matches, the result stays changed, so the owner decides, not the start.
        terminal.setProcessStart(recordedStart + hostStartShift);
        terminal.setWindowOwner(QStringLiteral("7"), ownerNow);
        // If an adjust is sent it reports changed; the call count below shows whether it was sent.
        terminal.queueAdjust(Change::changed);
        ManagedWindow window = makeWindow(WindowHost::terminal, QStringLiteral("7|/dev/pts/3"), recordedStart);
        window.owner = WindowOwner{4242, 91000};

        const auto outcome = finish(driver->adjust(window, WindowChange::restoreQuietly));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, expected);
        // A window that is no longer the recorded one is never touched.
        QCOMPARE(terminal.adjustCalls().size(), expected == Change::changed ? 1 : 0);
    }

    void folderOpensInFileManager()
    {
        // Saved through a symbolic link: the window remembers where it really is.
        const QString real = temp.path() + QStringLiteral("/real project");
        const QString linked = temp.path() + QStringLiteral("/linked");
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QFile::link(real, linked));

        // The file manager answers with window id 1234.
        host(WindowHost::fileManager).queueOpen(QStringLiteral("1234"));
        const FolderItem folder = makeFolder(linked);
        const auto outcome = finish(driver->open(RestoreAction::folder(folder)));
        QVERIFY(!outcome.error);
        const std::optional<ManagedWindow> window = *outcome.value;
        QVERIFY(window);
        QCOMPARE(window->resource, folder.id);
        QCOMPARE(window->host, WindowHost::fileManager);
        QCOMPARE(window->identifier, QStringLiteral("1234"));
        QCOMPARE(window->launch, *host(WindowHost::fileManager).processStart());
        // folderPath holds the canonical target of the link, while the host was given the path
        // exactly as saved.
        QCOMPARE(window->folderPath, std::optional(QFileInfo(real).canonicalFilePath()));
        QCOMPARE(host(WindowHost::fileManager).openCalls().value(0).value(0), linked);
    }

    // Saved folders are relative names that look like options. The host, and the desktop fallback
    // after a refusal, must both get them made absolute under the current directory.
    void folderReachesHostsAsAbsolutePath_data()
    {
        QTest::addColumn<QString>("saved"); // relative to the application's directory
        QTest::addColumn<bool>("hostRefuses");
        QTest::newRow("looks like an option, to the file manager") << QStringLiteral("--profile=evil") << false;
        QTest::newRow("looks like an option, to the system") << QStringLiteral("--profile=evil") << true;
        QTest::newRow("short option") << QStringLiteral("-n") << false;
        QTest::newRow("plain relative") << QStringLiteral("Sources") << false;
    }
    void folderReachesHostsAsAbsolutePath()
    {
        QFETCH(QString, saved);
        QFETCH(bool, hostRefuses);
        QVERIFY(QDir(temp.path()).mkpath(saved));
        const QString current = QDir::currentPath();
        QVERIFY(QDir::setCurrent(temp.path()));
        // Either a refusal, which hands the folder to the desktop, or a window id.
        host(WindowHost::fileManager)
            .queueOpen(hostRefuses ? FakeHostAdapter::OpenReply(HostFailure::refused())
                                   : FakeHostAdapter::OpenReply(WindowIdentity{"1234", {}}));
        const auto outcome = finish(driver->open(RestoreAction::folder(makeFolder(saved))));
        // Restored before any check, as in workingDirectoryIsTakenLiterally.
        QDir::setCurrent(current);

        QVERIFY(!outcome.error);
        // For example, -n saved while the current directory is the temp folder T reaches the host
        // as T/-n, which no argument parser reads as an option.
        const QString absolute = temp.path() + u'/' + saved;
        QCOMPARE(host(WindowHost::fileManager).openCalls().value(0).value(0), absolute);
        QCOMPARE(workspace.openedFolders, hostRefuses ? QStringList{absolute} : QStringList());
    }

    // Each row names an item that can't be opened. The driver must report it without contacting a
    // host or opening anything through the desktop; viewer false rebuilds the driver without the
    // viewer host.
    void unavailableItemsFailBeforeAnyHost_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("relativePath"); // under the temp folder
        QTest::addColumn<bool>("systemOpens");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("viewer"); // whether a document viewer host is there

        QTest::newRow("folder missing") << "folder"
                                        << "nowhere" << true << "Folder unavailable: Sources" << true;
        // notes.txt exists as a regular file, created below, so a folder pointing at it fails.
        QTest::newRow("folder is a file") << "folder"
                                          << "notes.txt" << true << "Folder unavailable: Sources" << true;
        // An empty relative path becomes a null QString, not the temp folder itself.
        QTest::newRow("folder path empty") << "folder"
                                           << "" << true << "Folder unavailable: Sources" << true;
        QTest::newRow("document missing") << "document"
                                          << "gone.pdf" << true << "Document unavailable: Floor plan" << true;
        // An existing file that the system refuses, with no viewer host to try first, is also
        // reported as unavailable.
        QTest::newRow("document the system cannot open, no viewer")
            << "document"
            << "notes.txt" << false << "Document unavailable: Floor plan" << false;
    }
    void unavailableItemsFailBeforeAnyHost()
    {
        QFETCH(QString, kind);
        QFETCH(QString, relativePath);
        QFETCH(bool, systemOpens);
        QFETCH(QString, failure);
        QFETCH(bool, viewer);
        if (!viewer)
            makeDriver({WindowHost::fileManager, WindowHost::chromium, WindowHost::firefox, WindowHost::terminal});

        // Made in every row so the "is a file" and "system cannot open" rows have a real file to
        // point at.
        QFile file(temp.path() + QStringLiteral("/notes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString path = relativePath.isEmpty() ? QString() : temp.path() + u'/' + relativePath;
        workspace.answer = systemOpens;

        // A folder action unless the row asks for a document, which replaces it.
        RestoreAction action = RestoreAction::folder(makeFolder(path));
        if (kind == QLatin1String("document")) {
            DocumentItem document;
            document.name = QStringLiteral("Floor plan");
            document.path = path;
            action = RestoreAction::document(document);
        }
        const auto outcome = finish(driver->open(action));
        const auto error = outcome.errorAs<SessionError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), SessionError::Kind::message);
        QCOMPARE(error->description(), failure);
        QCOMPARE(hostCalls(), 0);
        QVERIFY(workspace.openedFolders.isEmpty() && workspace.openedURLs.isEmpty());
    }

    // Without a viewer host an existing document goes straight to the desktop and is not managed.
    void documentWithoutViewerOpensBySystem()
    {
        makeDriver({WindowHost::fileManager, WindowHost::chromium, WindowHost::firefox, WindowHost::terminal});
        const QString path = temp.path() + QStringLiteral("/paper.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DocumentItem document;
        document.name = QStringLiteral("Paper");
        document.path = path;
        const auto outcome = finish(driver->open(RestoreAction::document(document)));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, std::nullopt);
        QCOMPARE(workspace.openedFiles, QStringList{path});
        QCOMPARE(hostCalls(), 0);
    }

    // Columns: the viewer's answer, the owner known for window 77, the id expected to be managed,
    // and whether the desktop should open the file.
    void documentOpensInViewer_data()
    {
        QTest::addColumn<FakeHostAdapter::OpenReply>("reply");
        QTest::addColumn<std::optional<WindowOwner>>("owner");
        QTest::addColumn<QString>("identifier"); // empty: open, but not managed
        QTest::addColumn<bool>("bySystem");

        using O = std::optional<WindowOwner>;
        const WindowOwner zathura{5001, 88123};
        const FakeHostAdapter::OpenReply window77 = OpenedWindow(WindowIdentity{QStringLiteral("77"), {}});
        QTest::newRow("its window, owner known") << window77 << O(zathura) << "77" << false;
        // Without the owner a later window with the same id could be taken for it.
        QTest::newRow("its window, owner unknown") << window77 << O() << "" << false;
        // An open that reports no window succeeds but leaves nothing to manage.
        QTest::newRow("no window of it told")
            << FakeHostAdapter::OpenReply(OpenedWindow()) << O(zathura) << "" << false;
        // A refusal is not an error here; the file is handed to the desktop instead.
        QTest::newRow("viewer refused") << FakeHostAdapter::OpenReply(
                                               HostFailure::refused(QStringLiteral("no display")))
                                        << O(zathura) << "" << true;
    }
    void documentOpensInViewer()
    {
        QFETCH(FakeHostAdapter::OpenReply, reply);
        QFETCH(std::optional<WindowOwner>, owner);
        QFETCH(QString, identifier);
        QFETCH(bool, bySystem);

        const QString path = temp.path() + QStringLiteral("/paper.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        FakeHostAdapter &viewer = host(WindowHost::viewer);
        viewer.queueOpen(reply);
        // The owner is stored under id 77, the id the viewer reports in the first two rows.
        viewer.setWindowOwner(QStringLiteral("77"), owner);
        DocumentItem document;
        document.id = Uuid::fresh();
        document.name = QStringLiteral("Paper");
        document.path = path;

        const auto outcome = finish(driver->open(RestoreAction::document(document)));
        QVERIFY(!outcome.error);
        // In every row the viewer gets the document path as its first argument, even when it then
        // refuses.
        QCOMPARE(viewer.openCalls().value(0).value(0), path);
        QCOMPARE(workspace.openedFiles, bySystem ? QStringList{path} : QStringList());
        if (identifier.isEmpty()) {
            QCOMPARE(*outcome.value, std::nullopt);
            return;
        }
        QVERIFY(*outcome.value);
        const ManagedWindow &window = **outcome.value;
        QCOMPARE(window.host, WindowHost::viewer);
        QCOMPARE(window.resource, document.id);
        QCOMPARE(window.identifier, identifier);
        QCOMPARE(window.owner, owner);
        QCOMPARE(window.launch, *viewer.processStart());
        QVERIFY(!window.parked);
        QCOMPARE(window.folderPath, std::nullopt);
    }

    void viewerWindowIsKnownByItsOwnerOnly_data()
    {
        QTest::addColumn<std::optional<WindowOwner>>("recorded");
        QTest::addColumn<Change>("expected");
        using O = std::optional<WindowOwner>;
        QTest::newRow("owner recorded and unchanged") << O(WindowOwner{5001, 88123}) << Change::changed;
        // The role's start time never changes, so it cannot tell one viewer window from the next.
        QTest::newRow("no owner recorded") << O() << Change::missing;
    }
    void viewerWindowIsKnownByItsOwnerOnly()
    {
        QFETCH(std::optional<WindowOwner>, recorded);
        QFETCH(Change, expected);
        FakeHostAdapter &viewer = host(WindowHost::viewer);
        // The window with id 77 currently has this owner.
        viewer.setWindowOwner(QStringLiteral("77"), WindowOwner{5001, 88123});
        viewer.queueAdjust(Change::changed);
        // launch equals the viewer's current start, yet that alone does not identify the window
        // without a recorded owner.
        ManagedWindow window = makeWindow(WindowHost::viewer, QStringLiteral("77"), *viewer.processStart());
        window.owner = recorded;
        const auto outcome = finish(driver->adjust(window, WindowChange::park));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, expected);
        QCOMPARE(viewer.adjustCalls().size(), expected == Change::changed ? 1 : 0);
    }

    // Every host refuses. Folders and links then fall back to the desktop and succeed unmanaged,
    // while a command has no fallback and fails with a permission error naming the terminal.
    void refusedHostFallsBackToSystem_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("systemOpens");
        QTest::addColumn<QString>("failure"); // empty: opened, unmanaged

        const QString finderDenied =
            QStringLiteral("The file manager refused Corvane’s window request. Windows can be managed only in an "
                           "X11 session that Corvane runs in.");
        QTest::newRow("folder") << "folder" << true << QString();
        QTest::newRow("link") << "link" << true << QString();
        QTest::newRow("command") << "command" << true
                                 << QStringLiteral("The terminal refused Corvane’s window request. Windows can be "
                                                   "managed only in an X11 session that Corvane runs in.");
        // When the desktop also fails to open the folder, the host's refusal is what gets
        // reported, as a permission error.
        QTest::newRow("folder, system open fails too") << "folder" << false << finderDenied;
    }
    void refusedHostFallsBackToSystem()
    {
        QFETCH(QString, kind);
        QFETCH(bool, systemOpens);
        QFETCH(QString, failure);

        workspace.answer = systemOpens;
        // Every fake refuses, whichever host the action picks.
        for (auto &[which, adapter] : hosts)
            adapter->queueOpen(HostFailure::refused());
        const QString url = QStringLiteral("https://example.com/board");
        RestoreAction action = RestoreAction::folder(makeFolder(temp.path()));
        if (kind == QLatin1String("link"))
            action = RestoreAction::link(makeLink(url, QStringLiteral("Google Chrome")));
        else if (kind == QLatin1String("command"))
            action = RestoreAction::command(makeCommand(QStringLiteral("make")));

        const auto outcome = finish(driver->open(action));
        if (!failure.isEmpty()) {
            const auto error = outcome.errorAs<SessionError>();
            QVERIFY(error);
            QCOMPARE(error->kind(), SessionError::Kind::permission);
            QCOMPARE(error->description(), failure);
        } else {
            QVERIFY(!outcome.error);
            QCOMPARE(*outcome.value, std::nullopt);
        }
        // Only the fallback for the chosen kind was used; a refused command opens nothing at all.
        if (kind == QLatin1String("folder"))
            QCOMPARE(workspace.openedFolders, QStringList{temp.path()});
        else if (kind == QLatin1String("link"))
            QCOMPARE(workspace.openedURLs, QList<QUrl>{QUrl(url)});
        else
            QVERIFY(nothingOpened(workspace));
    }

    // A host that failed, unlike one that refused, gives a message error with the host's own text
    // appended, and the desktop is not tried.
    void hostFailureIsNotRetriedBySystem()
    {
        host(WindowHost::fileManager).queueOpen(HostFailure::failed(QStringLiteral("execution error: no such window")));
        const auto outcome = finish(driver->open(RestoreAction::folder(makeFolder(temp.path()))));
        const auto error = outcome.errorAs<SessionError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), SessionError::Kind::message);
        QCOMPARE(
            error->description(),
            QStringLiteral("The file manager could not complete the window request. execution error: no such window"));
        QVERIFY(nothingOpened(workspace));
    }

    // Columns: the window's host, stored identifier and folder path, the change, and the exact
    // request the adapter should receive. The identifier is split at its first bar into a window
    // id and the rest; with no bar the whole identifier fills both places, and a missing folder
    // path becomes an empty string.
    void adjustSendsItsRequest_data()
    {
        QTest::addColumn<WindowHost>("windowHost");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<std::optional<QString>>("folderPath");
        QTest::addColumn<WindowChange>("change");
        QTest::addColumn<AdjustRequest>("request");

        const auto noPath = std::optional<QString>();
        QTest::newRow("terminal park") << WindowHost::terminal << "31|/dev/pts/4" << noPath << WindowChange::park
                                       << AdjustRequest{"31", WindowChange::park, "", "/dev/pts/4"};
        QTest::newRow("terminal id without tty")
            << WindowHost::terminal << "31" << noPath << WindowChange::restoreQuietly
            << AdjustRequest{"31", WindowChange::restoreQuietly, "", "31"};
        // A leading bar leaves an empty id, so the text after the bar is used for both places.
        QTest::newRow("leading bar dropped") << WindowHost::terminal << "|/dev/pts/4" << noPath << WindowChange::inspect
                                             << AdjustRequest{"/dev/pts/4", WindowChange::inspect, "", "/dev/pts/4"};
        // Later bars stay in the second part: 31|a|b gives 31 and a|b.
        QTest::newRow("split at the first bar only") << WindowHost::terminal << "31|a|b" << noPath << WindowChange::park
                                                     << AdjustRequest{"31", WindowChange::park, "", "a|b"};
        // Even an empty identifier is sent, not refused.
        QTest::newRow("empty identifier") << WindowHost::chromium << "" << noPath << WindowChange::park
                                          << AdjustRequest{"", WindowChange::park, "", ""};
        QTest::newRow("finder with its folder")
            << WindowHost::fileManager << "1234" << std::optional<QString>(QStringLiteral("/home/me/src"))
            << WindowChange::park << AdjustRequest{"1234", WindowChange::park, "/home/me/src", "1234"};
        QTest::newRow("focus") << WindowHost::firefox << "77" << noPath << WindowChange::focus
                               << AdjustRequest{"77", WindowChange::focus, "", "77"};
    }
    void adjustSendsItsRequest()
    {
        QFETCH(WindowHost, windowHost);
        QFETCH(QString, identifier);
        QFETCH(std::optional<QString>, folderPath);
        QFETCH(WindowChange, change);
        QFETCH(AdjustRequest, request);

        FakeHostAdapter &adapter = host(windowHost);
        // Launch is set to the host's current start, so the window counts as the same run and
        // exactly one adjust goes out.
        adapter.queueAdjust(Change::changed);
        const ManagedWindow window = makeWindow(windowHost, identifier, *adapter.processStart(), folderPath);
        const auto outcome = finish(driver->adjust(window, change));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, Change::changed);
        QCOMPARE(adapter.adjustCalls(), QList<AdjustRequest>{request});
    }

    // Answers are served in order. A first missing answer leads to a second try after one wait of
    // retryDelay, and the second answer is final; any other first answer ends it at once.
    void adjustReadsAnswers_data()
    {
        QTest::addColumn<QList<FakeHostAdapter::AdjustReply>>("answers");
        QTest::addColumn<Change>("expected");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("failure");

        using L = QList<FakeHostAdapter::AdjustReply>;
        QTest::newRow("changed") << L{Change::changed} << Change::changed << 1 << QString();
        QTest::newRow("untouched") << L{Change::untouched} << Change::untouched << 1 << QString();
        // Two missing answers mean two calls, one wait, and a result of missing.
        QTest::newRow("missing twice") << L{Change::missing, Change::missing} << Change::missing << 2 << QString();
        QTest::newRow("found on the second try")
            << L{Change::missing, Change::changed} << Change::changed << 2 << QString();
        QTest::newRow("untouched on the second try")
            << L{Change::missing, Change::untouched} << Change::untouched << 2 << QString();
        // A failure on the retry becomes an error whose text names the browser.
        QTest::newRow("a failure on the second try")
            << L{Change::missing, HostFailure::failed(QStringLiteral("window manager gone"))} << Change::missing << 2
            << QStringLiteral("The browser could not complete the window request. window manager gone");
    }
    void adjustReadsAnswers()
    {
        QFETCH(QList<FakeHostAdapter::AdjustReply>, answers);
        QFETCH(Change, expected);
        QFETCH(int, calls);
        QFETCH(QString, failure);

        FakeHostAdapter &adapter = host(WindowHost::chromium);
        for (const FakeHostAdapter::AdjustReply &answer : answers)
            adapter.queueAdjust(answer);
        const ManagedWindow window = makeWindow(WindowHost::chromium, QStringLiteral("9"), *adapter.processStart());
        const auto outcome = finish(driver->adjust(window, WindowChange::park));

        // The fake serves queued answers one per call, so the count shows whether the driver asked
        // a second time.
        QCOMPARE(adapter.adjustCalls().size(), calls);
        // A retry always waits first, and only a "missing" answer is retried.
        QCOMPARE(waits, QList<std::chrono::milliseconds>(calls - 1, LinuxSessionWindows::retryDelay));
        if (!failure.isEmpty()) {
            const auto error = outcome.errorAs<SessionError>();
            QVERIFY(error);
            QCOMPARE(error->description(), failure);
            return;
        }
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, expected);
    }

    // A refusal while adjusting is a permission error carrying the host's display name as payload.
    // It is not retried, so no wait is recorded.
    void adjustFailurePassesOn()
    {
        FakeHostAdapter &adapter = host(WindowHost::terminal);
        adapter.queueAdjust(HostFailure::refused());
        const ManagedWindow window =
            makeWindow(WindowHost::terminal, QStringLiteral("3|/dev/pts/1"), *adapter.processStart());
        const auto outcome = finish(driver->adjust(window, WindowChange::park));
        const auto error = outcome.errorAs<SessionError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), SessionError::Kind::permission);
        QCOMPARE(error->payload(), QStringLiteral("The terminal"));
        QCOMPARE(adapter.adjustCalls().size(), 1);
        QVERIFY(waits.isEmpty());
    }

    // Columns: whether the driver has an adapter for the host, the host's process start now and
    // after the wait (empty means not running), the expected result, and how many adjusts are
    // sent.
    void hostNotTheSameProcess_data()
    {
        QTest::addColumn<bool>("hasAdapter");
        QTest::addColumn<std::optional<double>>("startNow"); // none: not running
        QTest::addColumn<std::optional<double>>("startAfterWait");
        QTest::addColumn<Change>("expected");
        QTest::addColumn<int>("calls");

        // Differs from every start that init assigns, so each row sets the start it needs.
        const double recorded = 600000000.125;
        using T = std::optional<double>;
        // A start 30 seconds later is a new run: the window is missing and is never adjusted.
        QTest::newRow("restarted") << true << T(recorded + 30) << T(recorded + 30) << Change::missing << 0;
        QTest::newRow("quit") << true << T() << T() << Change::missing << 0;
        // Starts are compared exactly; even 0.000001 apart counts as another run.
        QTest::newRow("differs by a microsecond")
            << true << T(recorded + 0.000001) << T(recorded + 0.000001) << Change::missing << 0;
        // Without an adapter the window can't belong to a known run, even though the start
        // matches.
        QTest::newRow("no adapter for the host") << false << T(recorded) << T(recorded) << Change::missing << 0;
        // Briefly unreadable, then the same run again: the window is still ours.
        QTest::newRow("back after the wait") << true << T() << T(recorded) << Change::changed << 1;
    }
    void hostNotTheSameProcess()
    {
        QFETCH(bool, hasAdapter);
        QFETCH(std::optional<double>, startNow);
        QFETCH(std::optional<double>, startAfterWait);
        QFETCH(Change, expected);
        QFETCH(int, calls);

        const double recorded = 600000000.125;
        if (!hasAdapter)
            makeDriver({WindowHost::fileManager, WindowHost::chromium, WindowHost::terminal});
        FakeHostAdapter &adapter = host(WindowHost::firefox);
        adapter.setProcessStart(startNow);
        adapter.queueAdjust(Change::changed);
        // Applied during the driver's wait, so the second look at the host's start sees
        // startAfterWait.
        duringWait = [&] { adapter.setProcessStart(startAfterWait); };

        const auto outcome = finish(driver->adjust(makeWindow(WindowHost::firefox, QStringLiteral("5"), recorded),
                                                   WindowChange::restoreQuietly));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, expected);
        QCOMPARE(adapter.adjustCalls().size(), calls);
        // Every row waits exactly once before answering, including the ones that end as missing.
        QCOMPARE(waits, QList<std::chrono::milliseconds>{LinuxSessionWindows::retryDelay});
    }

    // No wait function is given ({}), so the driver falls back to its own timer, and finish must
    // still return a result.
    void restartedHostWithRealWait()
    {
        // The default wait runs on a timer of its own; the answer still comes without any script.
        LinuxSessionWindows plain({{WindowHost::chromium, &host(WindowHost::chromium)}}, &workspace, {},
                                  automation.get());
        // A launch of 1.0 matches no start that init assigns, so the window is missing and no
        // adjust is sent.
        const ManagedWindow window = makeWindow(WindowHost::chromium, QStringLiteral("9"), 1.0);
        const auto outcome = finish(plain.adjust(window, WindowChange::park));
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, Change::missing);
        QCOMPARE(hostCalls(), 0);
    }
};

// Creates a QCoreApplication without a GUI; its event loop is what the timer-based wait in
// restartedHostWithRealWait runs on.
QTEST_GUILESS_MAIN(TestSessionWindows)
#include "tst_sessionwindows.moc"
