// Corvane on a private session bus: the D-Bus interface answered by a running application, and the
// `corvane` command line talking to it from another process.
#include "BundleInfo.h"
#include "capture/CaptureContext.h"
#include "jobs/ManagedJobs.h"
#include "library/LibraryFile.h"
#include "platform/linux/DesktopNotifications.h"
#include "session/QuickPanel.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "support/IsolatedHome.h"
#include "support/PrivateSession.h"
#include "support/RecordingDriver.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/CorvaneService.h"
#include "ui/main/WorkspaceWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Builds each fixture project from a name and a fixed symbol; every other field is whatever a
// default-constructed Project holds. The tests later find these projects by id in the library
// file, so they rely on each call producing a distinct id.
Project project(const QString &name)
{
    Project result;
    result.name = name;
    result.symbol = QStringLiteral("folder.fill");
    return result;
}

// Stands in for the desktop's notification server and remembers what it was asked to show.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One record per Notify call, holding only the fields the announcement test compares; the
    // replaces-id, actions and timeout arguments are not kept.
    struct Shown {
        QString application;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    // Kept in arrival order, so front() is the first notification received while the server was
    // registered.
    QList<Shown> shown;

public slots:
    // Follows the parameter order of the freedesktop Notify method: app name, replaces id, icon,
    // summary, body, actions, hints, expiry timeout. The unnamed parameters are accepted only so
    // the exported signature matches what a sender calls. Exported as a scriptable slot under the
    // interface named in Q_CLASSINFO.
    Q_SCRIPTABLE uint Notify(const QString &application, uint, const QString &icon, const QString &summary,
                             const QString &body, const QStringList &, const QVariantMap &hints, int)
    {
        shown.append({application, icon, summary, body, hints});
        // The id handed back is the list size after appending, so the first notification gets 1
        // and the second gets 2; no call ever answers 0.
        return uint(shown.size());
    }
};

} // namespace

// One CorvaneApp and one published CorvaneService serve every test, built once in initTestCase.
// QTest runs the private slots in declaration order against that same store, so each test starts
// from the state the earlier ones left: which project is active or selected, and what was added or
// removed. Several tests end with a Pause for that reason.
class TestCorvaneService : public QObject {
    Q_OBJECT

private:
    // Optional so the isolated home is created first in initTestCase and destroyed last in
    // cleanupTestCase, after everything that reads or writes under it.
    std::optional<IsolatedHome> m_home;
    // The fakes are handed to the app by pointer in initTestCase; cleanupTestCase resets the app
    // explicitly, so they outlive it.
    FakePasteboard m_pasteboard;
    FakeWorkspace m_workspace;
    FakeUserPrompts m_prompts;
    // Window driver the app uses; tests change its delay and read openedTitles().
    RecordingDriver m_driver;
    // Held by pointer so the app is built only after the library file exists, and so
    // cleanupTestCase can tear down the service before the app it points at.
    std::unique_ptr<CorvaneApp> m_app;
    std::unique_ptr<CorvaneService> m_service;
    // Written to the library in this order. "atlas" matches two of these names and "archive"
    // matches one, which the resume and refusal rows depend on.
    Project m_rebrand = project(QStringLiteral("Atlas Rebrand"));
    Project m_archive = project(QStringLiteral("Atlas Archive"));
    Project m_film = project(QStringLiteral("Weekend Film"));

    // Only valid once m_home has been emplaced.
    QString libraryPath() const { return m_home->dataHome() + QStringLiteral("/Corvane/shelf.json"); }

    // Sends one method call to the published service and returns the raw reply message.
    QDBusMessage call(const QString &method, const QVariantList &arguments = {})
    {
        // A connection of its own, apart from the one the service is published on, so the request
        // goes out over the bus and comes back as an outside client's would. Later calls with the
        // same connection name reuse it.
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
        QDBusMessage message =
            QDBusMessage::createMethodCall(CorvaneService::serviceName(), CorvaneService::objectPath(),
                                           QString::fromLatin1(CorvaneService::interfaceName), method);
        message.setArguments(arguments);
        // Asynchronous because the service answers from this same thread. A blocking call would
        // stall the event loop that must produce the reply.
        QDBusPendingCall pending = client.asyncCall(message, 60000);
        // The answer comes from this very process, so its events must keep flowing meanwhile.
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 60000))
            return {};
        // Reached only once the call has finished. On a timeout a default QDBusMessage is returned
        // instead; its type is InvalidMessage, so callers treat it as a failure.
        return pending.reply();
    }

    // Service methods reply with a success flag and a message. An error reply or a timeout becomes
    // false with the text prefixed by "error: ", so a test that expects a particular refusal fails
    // and shows the bus error. Missing arguments convert to false and an empty string.
    std::pair<bool, QString> answer(const QString &method, const QVariantList &arguments = {})
    {
        const QDBusMessage reply = call(method, arguments);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {false, QStringLiteral("error: ") + reply.errorMessage()};
        return {reply.arguments().value(0).toBool(), reply.arguments().value(1).toString()};
    }

    // The project as the library file holds it once the store has written it.
    std::optional<Project> storedProject(const QUuid &id) const
    {
        // Flushing first makes changes the store still holds in memory reach the file before it is
        // read. A failed flush, an unreadable or undecodable file, or an id that is not present
        // all give nullopt.
        if (!m_app->store()->flush())
            return std::nullopt;
        QFile file(libraryPath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const std::optional<PersistedState> state = LibraryFile::decode(file.readAll());
        // When decoding fails, the empty vector makes the loop run zero times and the function
        // falls through to nullopt. The temporary lives for the whole loop.
        for (const Project &candidate : state ? state->projects : std::vector<Project>()) {
            if (candidate.id == id)
                return candidate;
        }
        return std::nullopt;
    }

    // Same as answer(), but it also returns the third reply argument as a raw QVariant, because
    // its type depends on the method: JSON text for ShowProject, the new id for NewProject.
    std::tuple<bool, QString, QVariant> answer3(const QString &method, const QVariantList &arguments)
    {
        const QDBusMessage reply = call(method, arguments);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {false, QStringLiteral("error: ") + reply.errorMessage(), QVariant()};
        return {reply.arguments().value(0).toBool(), reply.arguments().value(1).toString(), reply.arguments().value(2)};
    }

    // Reads the file as it is, without flushing first. A missing file, undecodable contents, an
    // unknown id, or a project with no continuity all yield a default Continuity, whose flags then
    // read as false.
    Continuity stored(const QUuid &id) const
    {
        QFile file(libraryPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const std::optional<PersistedState> state = LibraryFile::decode(file.readAll());
        for (const Project &candidate : state ? state->projects : std::vector<Project>()) {
            if (candidate.id == id)
                return candidate.continuity.value_or(Continuity{});
        }
        return {};
    }

    // Runs `corvane ARGUMENTS` without blocking the application it talks to.
    std::pair<int, QString> runCommand(const QStringList &arguments, const QString &workingDirectory = QString())
    {
        // Each call runs a fresh process; the helper returns the exit code and everything the
        // process printed.
        QProcess process;
        // Merged so the returned text holds stdout and stderr together, in the order written;
        // refusal tests compare it whole.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Lets relative paths given to the command be checked against a known directory; an empty
        // value keeps this process's own directory.
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        // CORVANE_EXECUTABLE is a compile-time definition naming the binary under test.
        process.start(QStringLiteral(CORVANE_EXECUTABLE), arguments);
        // The wait pumps this process's events, because the child's requests are answered over
        // D-Bus by this very process. A plain waitForFinished would block that answer until the
        // timeout. Failing to start within 5 s, or running past 60 s, gives -1 with empty text.
        if (!process.waitForStarted(5000) ||
            !QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
            return {-1, QString()};
        // A crash also reports -1, so a test expecting 0, 1 or 2 fails on it.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAll())};
    }

private slots:
    // Seeds the library file before the app exists, so the app loads three projects, with m_film's
    // id in the state's second field. The fakes are then injected, the service is published, and a
    // second publish attempt is checked to fail.
    void initTestCase()
    {
        m_home.emplace();
        // The home is fresh, so the Corvane folder under its data directory has to be made before
        // the file can be written.
        QVERIFY(QDir().mkpath(QFileInfo(libraryPath()).absolutePath()));
        QFile file(libraryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LibraryFile::encode(PersistedState{{m_rebrand, m_archive, m_film}, m_film.id, AppSettings{}}));
        file.close();

        // The fakes take the place of the pasteboard, workspace, prompts and window driver, so the
        // tests touch none of the desktop's real ones.
        CorvaneApp::Environment environment;
        environment.libraryPath = libraryPath();
        environment.services.pasteboard = &m_pasteboard;
        environment.services.workspace = &m_workspace;
        environment.services.prompts = &m_prompts;
        environment.windowDriver = &m_driver;
        // A no-op, so anything in the app that asks to exit cannot end the test process.
        environment.exit = [](int) {};
        // The real sender, which goes out on the session bus. aJobThatEndsUnseenIsAnnounced
        // registers its own server under the notification name to receive what it sends.
        environment.notify = &DesktopNotifications::send;
        // What a capture finds open: a folder, a page, and a page no shelf takes.
        environment.openContext = []() -> QCoro::Task<CaptureContext::Result> {
            // Four open items: a folder, two pages, and a blank page with no title. capturePrints
            // expects three of them to be offered, the first two ticked and the third not.
            co_return CaptureContext::Result{
                {Suggestion{Suggestion::Kind::folder, QStringLiteral("/home/me/atlas"), QStringLiteral("atlas"),
                            std::nullopt, QString()},
                 Suggestion{Suggestion::Kind::tab, QStringLiteral("https://atlas.example/board"),
                            QStringLiteral("Atlas board"), QStringLiteral("firefox"), QString()},
                 Suggestion{Suggestion::Kind::tab, QStringLiteral("https://news.example/"), QStringLiteral("News"),
                            QStringLiteral("firefox"), QString()},
                 Suggestion{Suggestion::Kind::tab, QStringLiteral("about:blank"), QString(), std::nullopt, QString()}},
                {}};
        };
        m_app = std::make_unique<CorvaneApp>(std::move(environment));
        // Without a loaded library, every later test would run against a store that has none of
        // the three projects.
        QVERIFY(!m_app->store()->libraryUnavailable());
        // The service answers for the app the tests drive directly, so a change made over the bus
        // is visible through m_app->store().
        m_service = std::make_unique<CorvaneService>(m_app.get());
        // Published on the default session connection; call() reaches it through a separate one.
        QVERIFY(m_service->publish(QDBusConnection::sessionBus()));
        // A second copy cannot take the name.
        CorvaneService second(m_app.get());
        // A connection of its own makes this claim on the service name compete with the first
        // owner, the way another process would. The refusal is what the command-line handover
        // tests depend on.
        QVERIFY(!second.publish(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"))));
    }

    // Teardown in reverse order of use: the service refers to the app, and the app writes under
    // the isolated home, so the home goes last.
    void cleanupTestCase()
    {
        m_service.reset();
        m_app.reset();
        m_home.reset();
    }

    // Checks the wire form of ListProjects: an array of structs with two strings and two booleans,
    // in library order, with each id given without braces.
    void listsTheProjects()
    {
        const QDBusMessage reply = call(QStringLiteral("ListProjects"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.signature(), QStringLiteral("a(ssbb)"));
        QList<ProjectSummary> projects;
        // Unpacks the array through QDBusArgument streaming into ProjectSummary values.
        reply.arguments().value(0).value<QDBusArgument>() >> projects;
        QStringList names;
        for (const ProjectSummary &summary : projects)
            names.append(summary.name);
        QCOMPARE(names, (QStringList{"Atlas Rebrand", "Atlas Archive", "Weekend Film"}));
        // Ids cross the bus as brace-less strings, the same form resume by id and the command line
        // accept.
        QCOMPARE(projects[0].id, m_rebrand.id.toString(QUuid::WithoutBraces));
    }

    // Each row asks Resume for a name or id. "busy" sets the store's restoring flag for the
    // duration of the call. "resumed" is the expected project name, and "message" is a prefix of
    // the refusal text when the call is refused.
    void resume_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("resumed"); // name, or empty when refused
        QTest::addColumn<QString>("message"); // part of the answer when refused

        // Matching ignores case: "weekend FILM" resumes "Weekend Film".
        QTest::newRow("by name, any case") << "weekend FILM" << false << "Weekend Film"
                                           << "";
        QTest::newRow("by id") << m_rebrand.id.toString(QUuid::WithoutBraces) << false << "Atlas Rebrand"
                               << "";
        // A word found inside only one name is enough; "archive" occurs only in "Atlas Archive".
        QTest::newRow("by the one name holding it") << "archive" << false << "Atlas Archive"
                                                    << "";
        // "atlas" occurs in two names, so the refusal lists the candidates, starting with Atlas
        // Rebrand followed by an opening parenthesis.
        QTest::newRow("several match") << "atlas" << false << ""
                                       << "“atlas” matches several projects:\nAtlas Rebrand (";
        QTest::newRow("none matches") << "Moonbase" << false << ""
                                      << "No project is named “Moonbase”.";
        QTest::newRow("blank") << "  " << false << ""
                               << "Name a project to resume.";
        // One character past CorvaneService::maxNameLength.
        QTest::newRow("longer than a name can be")
            << QString(CorvaneService::maxNameLength + 1, u'x') << false << ""
            << "The project’s name or id is too long (more than 32,767 characters).";
        // The right name, but refused because the store is mid-switch; nothing may change.
        QTest::newRow("during a switch") << "Weekend Film" << true << ""
                                         << "Corvane is switching projects. Try again when it has finished.";
    }

    // Rows run in order and share the store, so each accepted row leaves its project active for
    // the next. A refused row must leave the active id exactly as it was.
    void resume()
    {
        QFETCH(QString, asked);
        QFETCH(bool, busy);
        QFETCH(QString, resumed);
        QFETCH(QString, message);

        AppStore *store = m_app->store();
        const std::optional<QUuid> activeBefore = store->activeID();
        // The flag is set only around the call.
        store->setIsRestoring(busy);
        const auto [ok, text] = answer(QStringLiteral("Resume"), {asked});
        // Cleared before any check, so a failing comparison that returns early cannot leave the
        // store marked as restoring for later rows and tests.
        store->setIsRestoring(false);

        QCOMPARE(ok, !resumed.isEmpty());
        if (resumed.isEmpty()) {
            // Only the start is compared, because ambiguity messages go on to list every
            // candidate.
            QVERIFY2(text.startsWith(message), qPrintable(text));
            QCOMPARE(store->activeID(), activeBefore);
            return;
        }
        const Project *active = store->selectedProject();
        QVERIFY(active);
        QCOMPARE(active->name, resumed);
        QCOMPARE(store->activeID(), std::optional(active->id));
        // Reads the library file, so this checks that the active flag was also persisted, not only
        // held in memory.
        QVERIFY(stored(active->id).active);
    }

    // One project taken through a break and back. Resume it, break with a note (which leaves
    // nothing active), refuse a second break and a pause, return, refuse a second return, and
    // finally pause so that later tests start with no project active.
    void breakAndReturn()
    {
        AppStore *store = m_app->store();
        QVERIFY(answer(QStringLiteral("Resume"), {QStringLiteral("Atlas Rebrand")}).first);

        // The note includes non-ASCII text, which must survive the bus and the library file
        // unchanged.
        const auto [paused, pausedText] = answer(QStringLiteral("Break"), {QStringLiteral("back after lunch 🍜")});
        QVERIFY2(paused, qPrintable(pausedText));
        QCOMPARE(pausedText, QStringLiteral("Paused · checkpoint saved."));
        const Continuity onBreak = stored(m_rebrand.id);
        QVERIFY(!onBreak.active);
        // The marker stores the note and has its third field set while the break is pending;
        // Return clears that field rather than removing the marker.
        QCOMPARE(onBreak.returnMarker,
                 std::optional(ReturnMarker{QStringLiteral("back after lunch 🍜"), std::nullopt, true}));

        const auto [again, againText] = answer(QStringLiteral("Break"), {QStringLiteral("again")});
        QVERIFY(!again);
        QCOMPARE(againText, QStringLiteral("Atlas Rebrand is already on a break. Return to it first."));
        // Break leaves no project active, so there is nothing for Pause to act on.
        const auto [pausedNothing, nothingText] = answer(QStringLiteral("Pause"));
        QVERIFY(!pausedNothing);
        QCOMPARE(nothingText, QStringLiteral("No project is active."));

        const auto [back, backText] = answer(QStringLiteral("Return"));
        QVERIFY2(back, qPrintable(backText));
        QCOMPARE(store->activeID(), std::optional(m_rebrand.id));
        // Dereferenced without a check because the marker is still present after Return; only its
        // pending flag turns false.
        QVERIFY(!stored(m_rebrand.id).returnMarker->pending);
        const auto [noBreak, noBreakText] = answer(QStringLiteral("Return"));
        QVERIFY(!noBreak);
        QCOMPARE(noBreakText, QStringLiteral("No project is on a break."));

        // Leaves the project paused and inactive in the file, which later tests assume.
        QVERIFY(answer(QStringLiteral("Pause")).first);
        QVERIFY(!stored(m_rebrand.id).active);
    }

    // A note far past the limit, sent both over the bus and through the command line, must be
    // refused with the same words. The active project must stay Weekend Film, and no return marker
    // may be written.
    void aHugeNoteIsRefused()
    {
        AppStore *store = m_app->store();
        QVERIFY(answer(QStringLiteral("Resume"), {QStringLiteral("Weekend Film")}).first);
        // The limit text in this message also appears in the resume table.
        const QString refusal = QStringLiteral("The note is too long (more than 32,767 characters).");

        // 1024 × 1024 = 1,048,576 characters, which also makes the call carry a large message over
        // the bus.
        const auto [paused, text] = answer(QStringLiteral("Break"), {QString(1024 * 1024, u'n')});
        QVERIFY(!paused);
        QCOMPARE(text, refusal);
        QCOMPARE(store->activeID(), std::optional(m_film.id));
        QVERIFY(!stored(m_film.id).returnMarker);

        // The command line refuses it the same way, with the same words.
        const auto [status, output] =
            runCommand({QStringLiteral("break"), QString(QuickPanel::maxNoteLength + 1, u'n')});
        // Status 1 is the command line relaying the app's own refusal, as opposed to 2 for a usage
        // error.
        QCOMPARE(status, 1);
        // The command line prints the service's refusal plus a newline, nothing more.
        QCOMPARE(output, refusal + u'\n');
        QCOMPARE(store->activeID(), std::optional(m_film.id));
        // Pausing ends the test with no project active.
        QVERIFY(answer(QStringLiteral("Pause")).first);
    }

    // An answered call lets go of everything that waited for it; nothing holding the call stays
    // queued for the two-minute limit, so a long run of resumes and pauses does not pile up.
    void answeredCallsLeaveNothingQueued()
    {
        // Counts pending single-shot timers. It relies on Qt parenting them to the thread's event
        // dispatcher under the class name QSingleShotTimer, so the total is the number of children
        // with that name.
        const auto queuedSingleShots = [] {
            int count = 0;
            const QList<QObject *> queued = QAbstractEventDispatcher::instance()->findChildren<QObject *>();
            for (const QObject *object : queued)
                count += qstrcmp(object->metaObject()->className(), "QSingleShotTimer") == 0 ? 1 : 0;
            return count;
        };
        // A window to park makes each pause wait for the host, so its answer comes once it settles.
        m_driver.delay = std::chrono::milliseconds(20);
        // Resets the delay when the test leaves, by any path, so later tests run with an immediate
        // driver.
        const auto restore = qScopeGuard([this] { m_driver.delay = std::chrono::milliseconds(0); });
        // A window placed in the archive's continuity each round, so every pause has something to
        // park.
        ManagedWindow window;
        window.resource = QUuid::createUuid();
        window.identifier = QStringLiteral("archive-window");
        // Lets timers left over from earlier tests fire before the baseline is taken.
        QTest::qWait(50); // timers of the start fire before the count
        // The baseline that the final count is compared against.
        const int before = queuedSingleShots();
        // If the count grows by five or more, at least one timer per answered pair was left
        // behind, and the check below fails. Smaller growth is tolerated.
        constexpr int pairs = 5;
        for (int i = 0; i < pairs; ++i) {
            const auto [resumed, resumedText] = answer(QStringLiteral("Resume"), {QStringLiteral("Atlas Archive")});
            QVERIFY2(resumed, qPrintable(resumedText));
            // Set after each resume so that the pause which follows finds the window in the
            // continuity.
            m_app->store()->editSession(m_archive.id,
                                        [&window](Continuity &continuity) { continuity.windows = {window}; });
            const auto [paused, pausedText] = answer(QStringLiteral("Pause"));
            QVERIFY2(paused, qPrintable(pausedText));
        }
        // Waits the same 50 ms as before the baseline, so only timers that outlive that span are
        // counted.
        QTest::qWait(50); // as long as before the first count: what is left stays queued
        // Growth since the baseline.
        const int grown = queuedSingleShots() - before;
        QVERIFY2(grown < pairs,
                 qPrintable(QStringLiteral("%1 timers still queued after %2 answered pairs").arg(grown).arg(pairs)));
    }

    // Two rows: with every window hidden, the job's failure must be announced; with the windows
    // shown, it must not.
    void aJobThatEndsUnseenIsAnnounced_data()
    {
        QTest::addColumn<bool>("windowShown");
        QTest::newRow("no window on screen") << false;
        QTest::newRow("the window shows it") << true;
    }

    // Registers a notification server on the private bus, so the app's real notification sender
    // reaches it. It then starts a managed job that exits with status 3 under Weekend Film.
    void aJobThatEndsUnseenIsAnnounced()
    {
        QFETCH(bool, windowShown);
        // A separate named connection owns the notification name, as the desktop's server would.
        QDBusConnection serverBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications"));
        NotificationServer server;
        QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportScriptableSlots));
        QVERIFY(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        // Releases the name and object when the test function returns, so the next row can
        // register again.
        const auto cleanup = qScopeGuard([&] {
            serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            serverBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        });
        // Every window gets the row's visibility.
        for (WorkspaceWindow *window : m_app->windows())
            window->setVisible(windowShown);

        CommandItem command;
        command.title = QStringLiteral("Render preview");
        // A shell command that fails at once with status 3; the body of the notification must
        // report that status.
        command.command = QStringLiteral("exit 3");
        command.workingDirectory = QDir::tempPath();
        command.managedJob = true;
        // The job is keyed by Weekend Film's id and the command's id.
        m_app->store()->jobs().start(command, ManagedJobs::Key{m_film.id, command.id});

        if (windowShown) {
            // Once the job list is empty, the job has ended and been removed. Only from then is
            // the absence of a notification meaningful; the extra 300 ms gives a late one a chance
            // to arrive.
            QVERIFY(QTest::qWaitFor([&] { return m_app->store()->jobs().jobs().empty(); }, 10000));
            QTest::qWait(300); // time for a notification that must not come
            QVERIFY(server.shown.isEmpty());
            return;
        }
        // The first notification after the job ends must name the app, carry the bundle identifier
        // both as icon and as desktop-entry hint, use the project name as summary, and report the
        // command title and exit status in the body.
        QVERIFY(QTest::qWaitFor([&] { return !server.shown.isEmpty(); }, 10000));
        const NotificationServer::Shown note = server.shown.front();
        QCOMPARE(note.application, QStringLiteral("Corvane"));
        QCOMPARE(note.icon, BundleInfo::identifier());
        QCOMPARE(note.summary, QStringLiteral("Weekend Film"));
        QCOMPARE(note.body, QStringLiteral("Render preview exited with status 3"));
        QCOMPARE(note.hints.value(QStringLiteral("desktop-entry")).toString(), BundleInfo::identifier());
    }

    // A shelf built, read and torn down from a terminal, as a script would.
    void aShelfFromTheCommandLine()
    {
        // Serves as the working directory for every command below, so relative arguments such as
        // "site" resolve under it.
        QTemporaryDir work;
        QVERIFY(QDir().mkpath(work.path() + QStringLiteral("/site")));
        const auto run = [&](const QStringList &arguments) { return runCommand(arguments, work.path()); };

        // The name arrives as two words and is stored joined by one space. The command prints the
        // new id, which is also selected afterwards.
        const auto [made, madeText] = run({"new", "Tax", "2026", "--subtitle", "Receipts and forms"});
        QCOMPARE(made, 0);
        const QUuid projectID(madeText.trimmed());
        QVERIFY2(!projectID.isNull(), qPrintable(madeText));
        QCOMPARE(m_app->store()->selectedProjectID(), std::optional(projectID));

        // Without --project, into the selected project: the one just made.
        const auto [folderStatus, folderID] = run({"add", "folder", "site"});
        QCOMPARE(folderStatus, 0);
        const auto [linkStatus, linkID] =
            run({"add", "link", "tax.example/forms", "--browser", "firefox", "--manual", "--project", "tax 2026"});
        QCOMPARE(linkStatus, 0);
        // --background makes the command a managed job that runs on restore, --no-suspend keeps it
        // running through a pause, and --workdir is resolved against the working directory like
        // the folder path.
        const auto [commandStatus, commandID] = run({"add", "command", "python3 -m http.server", "--background",
                                                     "--no-suspend", "--workdir", "site", "--title", "Serve"});
        QCOMPARE(commandStatus, 0);
        // Without --background or --title: not a managed job, no run on restore, and the title
        // defaults to the command text.
        const auto [terminalStatus, terminalID] = run({"add", "command", "htop", "--manual"});
        QCOMPARE(terminalStatus, 0);
        // A leading "~/" is expanded to the home directory.
        const auto [documentStatus, documentID] = run({"add", "document", "~/forms/1040.pdf"});
        QCOMPARE(documentStatus, 0);

        // storedProject flushes first, so everything below is checked in its saved form.
        const std::optional<Project> saved = storedProject(projectID);
        QVERIFY(saved);
        QCOMPARE(saved->name, QStringLiteral("Tax 2026"));
        QCOMPARE(saved->subtitle, QStringLiteral("Receipts and forms"));
        QCOMPARE(saved->folders.size(), size_t(1));
        QCOMPARE(saved->folders[0].id, QUuid(folderID.trimmed()));
        QCOMPARE(saved->folders[0].path, work.path() + QStringLiteral("/site"));
        QCOMPARE(saved->folders[0].name, QStringLiteral("site"));
        QCOMPARE(saved->links.size(), size_t(1));
        QCOMPARE(saved->links[0].url, QStringLiteral("https://tax.example/forms"));
        QCOMPARE(saved->links[0].browser, std::optional(QStringLiteral("firefox")));
        QVERIFY(!saved->links[0].opensOnResume());
        // Commands are stored in the order they were added.
        QCOMPARE(saved->commands.size(), size_t(2));
        const CommandItem &serve = saved->commands[0];
        QCOMPARE(serve.title, QStringLiteral("Serve"));
        QCOMPARE(serve.workingDirectory, std::optional(work.path() + QStringLiteral("/site")));
        QVERIFY(serve.isManagedJob());
        QVERIFY(!serve.suspendsOnPause());
        QVERIFY(serve.runOnRestore);
        const CommandItem &terminal = saved->commands[1];
        QCOMPARE(terminal.title, QStringLiteral("htop"));
        QVERIFY(!terminal.isManagedJob());
        QVERIFY(!terminal.runOnRestore);
        // Left out of the file unless it says something.
        QVERIFY(!terminal.suspendOnPause);
        QCOMPARE(saved->documents.size(), size_t(1));
        QCOMPARE(saved->documents[0].path, QDir::homePath() + QStringLiteral("/forms/1040.pdf"));

        // The shelf as JSON, with the same values and the documented keys.
        const auto [shown, shownText] = run({"show", "tax", "--json"});
        QCOMPARE(shown, 0);
        // QJsonObject::keys() returns its keys sorted, so each expected key list is written in
        // alphabetical order.
        QJsonParseError error{};
        const QJsonObject shelf = QJsonDocument::fromJson(shownText.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(shownText));
        QCOMPARE(shelf.keys(), (QStringList{"active", "focusNote", "id", "items", "name", "onBreak", "subtitle"}));
        QCOMPARE(shelf.value("id").toString(), projectID.toString(QUuid::WithoutBraces));
        QCOMPARE(shelf.value("subtitle").toString(), QStringLiteral("Receipts and forms"));
        // Indexes items by kind followed by title; for example, kind "folder" and title "site"
        // give "foldersite". A link's title is its full URL.
        QMap<QString, QJsonObject> items;
        for (const QJsonValue &item : shelf.value("items").toArray())
            items.insert(item.toObject().value("kind").toString() + item.toObject().value("title").toString(),
                         item.toObject());
        QCOMPARE(items.keys(), (QStringList{"commandServe", "commandhtop", "document1040.pdf", "foldersite",
                                            "linkhttps://tax.example/forms"}));
        const QJsonObject link = items["linkhttps://tax.example/forms"];
        // A link carries browser and openOnResume keys beside the id, job, kind, title and value
        // common to all items.
        QCOMPARE(link.keys(), (QStringList{"browser", "id", "job", "kind", "openOnResume", "title", "value"}));
        QCOMPARE(link.value("browser").toString(), QStringLiteral("firefox"));
        // The default of true makes a missing key fail the comparison instead of passing as false.
        QCOMPARE(link.value("openOnResume").toBool(true), false);
        const QJsonObject command = items["commandServe"];
        QCOMPARE(command.keys(), (QStringList{"background", "id", "job", "kind", "runOnResume", "suspendOnPause",
                                              "title", "value", "workingDirectory"}));
        QCOMPARE(command.value("suspendOnPause").toBool(true), false);
        // "none" because the command was added but never started.
        QCOMPARE(command.value("job").toString(), QStringLiteral("none"));
        // A command with no working directory has the key present and null, not missing.
        QCOMPARE(items["commandhtop"].value("workingDirectory").type(), QJsonValue::Null);
        const QJsonObject document = items["document1040.pdf"];
        QCOMPARE(document.keys(), (QStringList{"id", "job", "kind", "spot", "title", "value"}));
        // Same convention for a document: the spot key is present and null.
        QCOMPARE(document.value("spot").type(), QJsonValue::Null);
        // A folder carries only the common keys.
        QCOMPARE(items["foldersite"].keys(), (QStringList{"id", "job", "kind", "title", "value"}));

        // One entry per project in the store, with fewer keys than show.
        const auto [listed, listText] = run({"list", "--json"});
        QCOMPARE(listed, 0);
        const QJsonArray list = QJsonDocument::fromJson(listText.toUtf8()).array();
        QCOMPARE(list.size(), qsizetype(m_app->store()->projects().size()));
        QCOMPARE(list.first().toObject().keys(), (QStringList{"active", "id", "name", "onBreak"}));
        // The newest project is listed first.
        QCOMPARE(list.first().toObject().value("name").toString(), QStringLiteral("Tax 2026"));

        // Removing an item takes it off the shelf, in whichever project it is.
        m_app->store()->select(m_film.id);
        // The id printed by "add" ends in a newline, hence the trim.
        const auto [removed, removedText] = run({"remove", linkID.trimmed()});
        QCOMPARE(removed, 0);
        // The project no longer has any link.
        QVERIFY(storedProject(projectID)->links.empty());

        // Deleting needs --yes, and says why.
        const auto [unconfirmed, unconfirmedText] = run({"delete", "Tax 2026"});
        QCOMPARE(unconfirmed, 2);
        QCOMPARE(unconfirmedText, QStringLiteral("Deleting a project cannot be undone. Add --yes to delete “Tax "
                                                 "2026”. See “corvane help delete”.\n"));
        QVERIFY(storedProject(projectID));
        // With --yes the project leaves the file while the others remain.
        const auto [deleted, deletedText] = run({"delete", "Tax 2026", "--yes"});
        QCOMPARE(deleted, 0);
        QVERIFY(!storedProject(projectID));
        QVERIFY(storedProject(m_film.id));
        // The selection was elsewhere and stays there.
        QCOMPARE(m_app->store()->selectedProjectID(), std::optional(m_film.id));
    }

    // Refused with the window's words, and nothing changes.
    void refusals_data()
    {
        // Each row names a service method, the arguments it is sent over the bus, and a prefix of
        // the refusal it must give.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("message");

        const QString film = QStringLiteral("Weekend Film");
        QTest::newRow("an unknown project")
            << "AddFolder" << QVariantList{"Moonbase", "/srv", ""} << "No project is named “Moonbase”.";
        // Ambiguous names are refused the same way for adding items as for Resume.
        QTest::newRow("an ambiguous name") << "AddDocument" << QVariantList{"atlas", "/a.pdf", ""}
                                           << "“atlas” matches several projects:\nAtlas Rebrand (";
        QTest::newRow("an empty path") << "AddFolder" << QVariantList{film, "", ""} << "Enter a path.";
        QTest::newRow("a blank URL") << "AddLink" << QVariantList{film, "  ", "", "", false} << "Enter a URL.";
        // One character past the limit the message states, and likewise for the titles and names
        // below.
        QTest::newRow("an over-long URL") << "AddLink" << QVariantList{film, QString(32769, u'u'), "", "", false}
                                          << "The URL is too long (more than 32,768 characters).";
        QTest::newRow("an over-long title") << "AddFolder" << QVariantList{film, "/srv", QString(1025, u't')}
                                            << "The name is too long (more than 1,024 characters).";
        // AddCommand with the first flag clear and the second set: a command kept running through
        // a pause has to run in the background.
        QTest::newRow("keep running in a terminal")
            << "AddCommand" << QVariantList{film, "htop", "", "", false, true, false}
            << "Only a command that runs in the background can keep running through True Pause.";
        QTest::newRow("a blank project name") << "NewProject" << QVariantList{" ", ""} << "Enter a name.";
        QTest::newRow("an over-long project name") << "NewProject" << QVariantList{QString(32768, u'n'), ""}
                                                   << "The name is too long (more than 32,767 characters).";
        // A well-formed id that matches no item, and below, a string that is no id at all; both
        // get the same message.
        QTest::newRow("remove an unknown id") << "RemoveItem" << QVariantList{"0b7e3c4e-0000-4000-8000-000000000000"}
                                              << "No item has the id “0b7e3c4e-0000-4000-8000-000000000000”.";
        QTest::newRow("remove what is no id")
            << "RemoveItem" << QVariantList{"Weekend Film"} << "No item has the id “Weekend Film”.";
        QTest::newRow("open an unknown id") << "OpenItem" << QVariantList{"0b7e3c4e-0000-4000-8000-000000000000"}
                                            << "No item has the id “0b7e3c4e-0000-4000-8000-000000000000”.";
        QTest::newRow("delete an unknown project")
            << "DeleteProject" << QVariantList{"Moonbase"} << "No project is named “Moonbase”.";
        QTest::newRow("show an ambiguous name")
            << "ShowProject" << QVariantList{"atlas"} << "“atlas” matches several projects:";
        // Over the bus, Export accepts only an absolute path.
        QTest::newRow("export to a relative path")
            << "Export" << QVariantList{"copy.json"} << "Give the file to write as an absolute path.";
    }

    // A refusal must change nothing. The file is flushed and copied before the call, then flushed
    // and compared byte for byte afterwards, and the project count must be the same.
    void refusals()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, message);
        // Flushing first makes the snapshot include anything earlier tests left pending in memory.
        QVERIFY(m_app->store()->flush());
        QFile before(libraryPath());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        // Taken before the call and compared after it.
        const size_t projects = m_app->store()->projects().size();

        // The third reply value is not used for refusals.
        const auto [ok, text, value] = answer3(method, arguments);
        QVERIFY(!ok);
        QVERIFY2(text.startsWith(message), qPrintable(text));
        QCOMPARE(m_app->store()->projects().size(), projects);
        // Flushing again means any change the refused call made in memory would show up in the
        // file comparison.
        QVERIFY(m_app->store()->flush());
        QFile after(libraryPath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }

    // The command line's own refusals: a usage error (2) or the app's message (1).
    void commandLineRefusals_data()
    {
        // Each row gives the command's arguments, the expected exit status, and the whole expected
        // output, trailing newline included.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        // The folder path looks like an option, so the command line rejects it with status 2
        // before asking the app.
        QTest::newRow("a folder path that is an option")
            << QStringList{"add", "folder", "--x"} << 2
            << "“--x” is not an option; put “--” before a value that starts with “-”. See “corvane help add”.\n";
        QTest::newRow("remove an unknown id")
            << QStringList{"remove", "nothing-here"} << 1 << "No item has the id “nothing-here”.\n";
        QTest::newRow("add to an unknown project")
            << QStringList{"add", "link", "x.org", "--project", "Moonbase"} << 1 << "No project is named “Moonbase”.\n";
        // An empty link reaches the app, which refuses it; the command line relays that with
        // status 1.
        QTest::newRow("an empty link") << QStringList{"add", "link", ""} << 1 << "Enter a URL.\n";
    }

    // The output is compared in full, and the project count must not change.
    void commandLineRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        const size_t projects = m_app->store()->projects().size();
        const auto [ran, text] = runCommand(arguments);
        QCOMPARE(ran, status);
        QCOMPARE(text, output);
        QCOMPARE(m_app->store()->projects().size(), projects);
    }

    // The library itself is never the copy, whatever the path that names it.
    void exportRefusesTheLibrary_data()
    {
        // Six ways of naming the library file itself as the export target.
        QTest::addColumn<QString>("how");
        QTest::newRow("the library") << "itself";
        QTest::newRow("through ..") << "dots";
        QTest::newRow("through a link") << "link";
        QTest::newRow("through a linked folder") << "folder link";
        QTest::newRow("a hard link") << "hard link";
        QTest::newRow("its backup") << "backup";
    }

    // Builds the row's target path, then runs "export" to it. The command must exit 1 with the
    // same sentence, leave the library bytes untouched, and leave the library as a regular file
    // rather than a link.
    void exportRefusesTheLibrary()
    {
        QFETCH(QString, how);
        // Holds the links, so they are removed when the test ends; removing a link does not remove
        // the library it points to.
        QTemporaryDir links;
        const QString library = libraryPath();
        const QFileInfo info(library);
        QString target = library;
        if (how == QLatin1String("dots")) {
            // For example, a library under <data>/Corvane becomes
            // <data>/Corvane/../Corvane/shelf.json, which is the same file.
            target = info.absolutePath() + QStringLiteral("/../") + info.dir().dirName() + u'/' + info.fileName();
        } else if (how == QLatin1String("link")) {
            target = links.filePath(QStringLiteral("library.json"));
            QVERIFY(QFile::link(library, target));
        } else if (how == QLatin1String("folder link")) {
            // The link points at the folder, and the target reaches the library through it.
            QVERIFY(QFile::link(info.absolutePath(), links.filePath(QStringLiteral("data"))));
            target = links.filePath(QStringLiteral("data/")) + info.fileName();
        } else if (how == QLatin1String("hard link")) {
            target = links.filePath(QStringLiteral("hard.json"));
            // A hard link shares the library's inode, so the two paths differ even after resolving
            // symbolic links. link() returns 0 on success.
            QCOMPARE(::link(QFile::encodeName(library).constData(), QFile::encodeName(target).constData()), 0);
        } else if (how == QLatin1String("backup")) {
            // The library's name with ".backup" appended; this file need not exist for the row.
            target = library + QStringLiteral(".backup");
        }
        QVERIFY(m_app->store()->flush());
        QFile before(library);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();

        const auto [status, text] = runCommand({QStringLiteral("export"), target});
        QCOMPARE(status, 1);
        QCOMPARE(text, QStringLiteral("Choose a separate file for your recovery copy.\n"));
        QFile after(library);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        // The file must still be a regular file and not a symbolic link.
        QVERIFY(QFileInfo(library).isFile() && !QFileInfo(library).isSymLink());
    }

    void exportWritesTheWholeLibrary()
    {
        QTemporaryDir folder;
        // A relative name, run from a temporary folder; the copy is expected to appear in that
        // folder.
        const auto [status, text] = runCommand({QStringLiteral("export"), QStringLiteral("copy.json")}, folder.path());
        QCOMPARE(status, 0);
        QFile copy(folder.filePath(QStringLiteral("copy.json")));
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(text));
        // The copy has to decode as a complete library.
        const std::optional<PersistedState> state = LibraryFile::decode(copy.readAll());
        QVERIFY(state);
        QStringList exported;
        for (const Project &project : state->projects)
            exported.append(project.name);
        QStringList inStore;
        for (const Project &project : m_app->store()->projects())
            inStore.append(project.name);
        // Same projects in the same order as the store holds them.
        QCOMPARE(exported, inStore);
    }

    // What a capture would offer, and nothing made.
    void capturePrints()
    {
        // Taken before the capture, so the check at the end shows that printing created no
        // project.
        const size_t projects = m_app->store()->projects().size();
        // With --print, the capture writes one JSON object per line of output and creates no
        // project.
        const auto [status, text] = runCommand({QStringLiteral("capture"), QStringLiteral("--print")});
        QCOMPARE(status, 0);
        QStringList lines = text.split(u'\n');
        // The output ends in a newline, so splitting leaves an empty last element, which is
        // removed here.
        QCOMPARE(lines.takeLast(), QString());
        QList<QJsonObject> offered;
        for (const QString &line : lines) {
            QJsonParseError error{};
            offered.append(QJsonDocument::fromJson(line.toUtf8(), &error).object());
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
        }
        // Four items were open when the capture looked; three are offered.
        QCOMPARE(offered.size(), 3);
        QCOMPARE(offered[0],
                 (QJsonObject{{"kind", "folder"}, {"title", "atlas"}, {"value", "/home/me/atlas"}, {"ticked", true}}));
        QCOMPARE(offered[1], (QJsonObject{{"kind", "link"},
                                          {"title", "Atlas board"},
                                          {"value", "https://atlas.example/board"},
                                          {"ticked", true}}));
        // Unticked; the default of true makes a missing key fail.
        QCOMPARE(offered[2].value("ticked").toBool(true), false);
        QCOMPARE(m_app->store()->projects().size(), projects);
    }

    // A click on the card: the item opens and its project becomes the active one; an item that
    // cannot be opened switches nothing.
    void opensAnItem()
    {
        // A folder that exists, which can be opened.
        QTemporaryDir footage;
        QVERIFY(footage.isValid());
        FolderItem folder{Uuid::fresh(), QStringLiteral("Footage"), footage.path(), QStringLiteral("folder.fill")};
        // A path below it that does not exist, so opening this item must fail.
        FolderItem gone{Uuid::fresh(), QStringLiteral("Gone"), footage.path() + QStringLiteral("/gone"),
                        QStringLiteral("folder.fill")};
        // Both folders are put on Weekend Film's neighbour, Atlas Archive, while Weekend Film is
        // selected. This shows that opening an item activates its own project.
        QVERIFY(m_app->store()->updateProject(m_archive.id, [&](Project &project) {
            project.folders = {folder, gone};
        }));
        m_app->store()->select(m_film.id);
        const std::optional<QUuid> activeBefore = m_app->store()->activeID();
        // Counted beforehand, so only the open done here is measured.
        const qsizetype openedBefore = m_driver.openedTitles().count(QStringLiteral("Footage"));

        // The refusal names the item and the missing folder, the active project does not change,
        // and the driver opens nothing.
        const auto [refused, why] = runCommand({QStringLiteral("open"), gone.id.toString(QUuid::WithoutBraces)});
        QCOMPARE(refused, 1);
        QVERIFY2(why.startsWith(QStringLiteral("Couldn’t open Gone: there is no folder at ")), qPrintable(why));
        QCOMPARE(m_app->store()->activeID(), activeBefore);
        QCOMPARE(m_driver.openedTitles().count(QStringLiteral("Gone")), 0);

        // The open succeeds: the driver sees one more open of "Footage", and Atlas Archive becomes
        // the active project.
        const auto [status, text] = runCommand({QStringLiteral("open"), folder.id.toString(QUuid::WithoutBraces)});
        QCOMPARE(status, 0);
        QVERIFY2(text.startsWith(QStringLiteral("Opened Footage")), qPrintable(text));
        QCOMPARE(m_driver.openedTitles().count(QStringLiteral("Footage")), openedBefore + 1);
        QCOMPARE(m_app->store()->activeID(), std::optional(m_archive.id));
        // Pausing ends the test with no project active.
        QVERIFY(answer(QStringLiteral("Pause")).first);
    }

    // A job marked to keep running is left running by True Pause; the others are suspended. A
    // command removed from its shelf takes its job with it.
    void jobsThroughPauseAndRemove()
    {
        AppStore *store = m_app->store();
        QString message;
        QString keepID;
        QString suspendID;
        // Called on the service object directly rather than over the bus; the message and new item
        // id come back through the last two reference arguments. The sixth argument is set for
        // "Keep" and clear for "Suspend".
        QVERIFY(m_service->AddCommand(m_film.name, QStringLiteral("sleep 60"), QStringLiteral("Keep"), QString(), true,
                                      true, true, message, keepID));
        QVERIFY(m_service->AddCommand(m_film.name, QStringLiteral("sleep 60"), QStringLiteral("Suspend"), QString(),
                                      true, false, true, message, suspendID));
        // Read back from the file to get the saved CommandItem values that jobs are started from.
        const std::optional<Project> film = storedProject(m_film.id);
        QVERIFY(film);
        const ManagedJobs::Key keep{m_film.id, QUuid(keepID)};
        const ManagedJobs::Key suspend{m_film.id, QUuid(suspendID)};
        // Makes Weekend Film active, so the Pause below acts on it.
        QVERIFY(answer(QStringLiteral("Resume"), {m_film.name}).first);
        // Starts only the two commands added above.
        for (const CommandItem &command : film->commands) {
            if (command.id == keep.command || command.id == suspend.command)
                store->jobs().start(command, ManagedJobs::Key{m_film.id, command.id});
        }
        QVERIFY(store->jobs().jobs().contains(keep) && store->jobs().jobs().contains(suspend));

        QVERIFY(answer(QStringLiteral("Pause")).first);
        // After Pause, the job marked to keep running is not paused and the other one is.
        QVERIFY(!store->jobs().jobs().at(keep).paused);
        QVERIFY(store->jobs().jobs().at(suspend).paused);

        // The third reply value is the project as JSON text, in the same form as "show --json".
        const auto [shown, shownText, json] = answer3(QStringLiteral("ShowProject"), {m_film.name});
        QVERIFY2(shown, qPrintable(shownText));
        QMap<QString, QString> jobs;
        for (const QJsonValue &item :
             QJsonDocument::fromJson(json.toString().toUtf8()).object().value("items").toArray())
            jobs.insert(item.toObject().value("id").toString(), item.toObject().value("job").toString());
        // Each item's job state is reported next to its id: "running" for the kept job and
        // "suspended" for the paused one.
        QCOMPARE(jobs.value(keepID), QStringLiteral("running"));
        QCOMPARE(jobs.value(suspendID), QStringLiteral("suspended"));

        // Removing each command over the bus must also end its job.
        for (const QString &id : {keepID, suspendID}) {
            const auto [removed, removedText] = answer(QStringLiteral("RemoveItem"), {id});
            QVERIFY2(removed, qPrintable(removedText));
        }
        // The job list must empty within ten seconds.
        QVERIFY(QTest::qWaitFor([&] { return store->jobs().jobs().empty(); }, 10000));
    }

    void deleteStopsTheProjectsJobs()
    {
        AppStore *store = m_app->store();
        // NewProject returns the new project's id as its third reply value.
        const auto [made, madeText, projectID] =
            answer3(QStringLiteral("NewProject"), {QStringLiteral("Doomed Web"), QString()});
        QVERIFY2(made, qPrintable(madeText));
        QString message;
        QString serveID;
        // Adds a command to the new project through the service object directly, with the sixth
        // argument clear and the others set.
        QVERIFY(m_service->AddCommand(QStringLiteral("Doomed Web"), QStringLiteral("sleep 300"),
                                      QStringLiteral("Dev server"), QString(), true, false, true, message, serveID));
        // The key pairs the new project's id with the command's id.
        const ManagedJobs::Key key{QUuid(projectID.toString()), QUuid(serveID)};
        const std::optional<Project> project = storedProject(key.project);
        QVERIFY(project && project->commands.size() == 1);
        store->jobs().start(project->commands.front(), key);
        // The job's pid is used as a process group id: kill with its negative addresses every
        // process in the group.
        const pid_t group = store->jobs().jobs().at(key).pid;

        const auto [deleted, deletedText] = answer(QStringLiteral("DeleteProject"), {QStringLiteral("Doomed Web")});
        QVERIFY2(deleted, qPrintable(deletedText));
        // The reply names the background job that was stopped.
        QCOMPARE(deletedText, QStringLiteral("Project removed. Its background job “Dev server” was stopped."));
        // Signal 0 only tests for existence. Failure with ESRCH means no process is left in the
        // group, so the job and anything it spawned are gone.
        QVERIFY(QTest::qWaitFor([&] { return ::kill(-group, 0) != 0 && errno == ESRCH; }, 10000));
        // The job is also gone from the store's job list.
        QVERIFY(!store->jobs().jobs().contains(key));
    }

    void commandLine()
    {
        // "list" prints one project per line, with the id and the name separated by a tab.
        const auto [listed, listing] = runCommand({QStringLiteral("list")});
        QCOMPARE(listed, 0);
        QVERIFY2(listing.contains(m_film.id.toString(QUuid::WithoutBraces) + QStringLiteral("\tWeekend Film")),
                 qPrintable(listing));

        // Separate words are joined into one name, so "Weekend" and "Film" resume Weekend Film.
        const auto [resumed, resumeText] =
            runCommand({QStringLiteral("resume"), QStringLiteral("Weekend"), QStringLiteral("Film")});
        QCOMPARE(resumed, 0);
        QCOMPARE(m_app->store()->activeID(), std::optional(m_film.id));

        // "atlas" is ambiguous: exit 1, with the candidates listed.
        const auto [refused, refusal] = runCommand({QStringLiteral("resume"), QStringLiteral("atlas")});
        QCOMPARE(refused, 1);
        QVERIFY2(refusal.contains(QStringLiteral("Atlas Archive")), qPrintable(refusal));

        // A second start hands over to this copy and ends at once.
        const int windowsBefore = int(m_app->windows().size());
        // No arguments means a plain start; with this copy already serving, it hands over and
        // exits 0 without opening another window.
        const auto [started, startText] = runCommand({});
        QVERIFY2(started == 0, qPrintable(startText));
        QCOMPARE(int(m_app->windows().size()), windowsBefore);
    }

    // Several commands at once with no Corvane running: one copy comes up, the others step aside,
    // and every command gets its answer from the one.
    void concurrentStartsLeaveOneCopy()
    {
        // A separate private session with its own two-project library, so no Corvane copy is
        // running there yet.
        PrivateSession session(LibraryFile::encode(PersistedState{{m_rebrand, m_film}, m_film.id, AppSettings{}}));
        QVERIFY(session.ready());
        // Four "list" commands are started together in that session.
        std::vector<std::unique_ptr<QProcess>> commands;
        for (int index = 0; index < 4; ++index) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(session.environment());
            process->setProcessChannelMode(QProcess::MergedChannels);
            process->start(QStringLiteral(CORVANE_EXECUTABLE), {QStringLiteral("list")});
            commands.push_back(std::move(process));
        }
        // Blocking waits are fine here: these commands talk to the copy in the private session,
        // not to this process.
        for (const auto &process : commands) {
            QVERIFY(process->waitForFinished(60000));
            const QString output = QString::fromUtf8(process->readAll());
            QCOMPARE(process->exitCode(), 0);
            // Every command, including any that raced to start the app, prints the same listing.
            QVERIFY2(output.contains(m_film.id.toString(QUuid::WithoutBraces) + QStringLiteral("\tWeekend Film")),
                     qPrintable(output));
        }
        // A copy that lost ends at once; give it time to, then none may be left over.
        QTRY_COMPARE_WITH_TIMEOUT(session.copies().size(), 1, 10000);
        // Waits a further half second, so a late second copy would show up in the count.
        QTest::qWait(500);
        QCOMPARE(session.copies().size(), 1);
    }

    // A command that had to start Corvane ends when it has answered, even when its caller reads
    // its output to the end.
    void aCapturedCommandEnds()
    {
        // Same private setup as above: a two-project library and no copy running yet.
        PrivateSession session(LibraryFile::encode(PersistedState{{m_rebrand, m_film}, m_film.id, AppSettings{}}));
        QVERIFY(session.ready());
        QProcess shell;
        shell.setProcessEnvironment(session.environment());
        // Command substitution waits until every holder of the output pipe has closed it. If the
        // copy the command started kept that pipe open, the shell would never finish. $0 is the
        // executable path passed after the script, so the path is never spliced into the script
        // text.
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("listing=$(\"$0\" list) && printf '%s\\n' \"$listing\""),
                     QStringLiteral(CORVANE_EXECUTABLE)});
        QVERIFY(shell.waitForStarted(5000));
        // Fails the test with this message if the shell never finishes.
        QVERIFY2(shell.waitForFinished(60000), "the command substitution never saw the end of the output");
        QCOMPARE(shell.exitCode(), 0);
        const QString output = QString::fromUtf8(shell.readAllStandardOutput());
        const QString expected = m_rebrand.id.toString(QUuid::WithoutBraces) + QStringLiteral("\tAtlas Rebrand\n") +
                                 m_film.id.toString(QUuid::WithoutBraces) + QStringLiteral("\tWeekend Film\n");
        QCOMPARE(output, expected);
        // The command started exactly one copy.
        QCOMPARE(session.copies().size(), 1);
    }
};

// When not already on a private bus, the test runs itself again under dbus-run-session, so that it
// never touches the user's bus. The environment variable marks the second run.
int main(int argc, char *argv[])
{
    // The whole test runs on a bus of its own, never on the user's.
    if (qEnvironmentVariable("CORVANE_PRIVATE_BUS") != QLatin1String("1")) {
        // Without dbus-run-session, the test reports a skip and exits 0. Under CI, which installs
        // the tool, it fails instead.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()) {
            if (qgetenv("CI") == "true") {
                std::fprintf(stderr, "dbus-run-session is missing, and CI installs it\n");
                return 1;
            }
            std::printf("SKIP: dbus-run-session is needed for the D-Bus test\n");
            return 0;
        }
        // Set before the exec, so the child inherits it and does not run itself again.
        qputenv("CORVANE_PRIVATE_BUS", "1");
        // Argument list for execvp: the tool, "--", then this process's own arguments starting
        // with argv[0], ending in the null pointer execvp needs. The const_casts only fit string
        // literals to its char * parameter type.
        std::vector<char *> arguments{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
        for (int index = 0; index < argc; ++index)
            arguments.push_back(argv[index]);
        arguments.push_back(nullptr);
        ::execvp("dbus-run-session", arguments.data());
        // execvp returns only when it fails, so reaching this line means the tool could not be
        // run.
        std::perror("dbus-run-session");
        return 1;
    }
    // A QApplication rather than a core one, because the app creates widget windows. The original
    // arguments reach qExec, so test function names and options passed to the first run still
    // apply.
    QApplication application(argc, argv);
    TestCorvaneService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_corvaneservice.moc"
