// Corvane on a private session bus: the D-Bus interface answered by a running application, and the
// `corvane` command line talking to it from another process.
#include "BundleInfo.h"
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
    struct Shown {
        QString application;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Shown> shown;

public slots:
    Q_SCRIPTABLE uint Notify(const QString &application, uint, const QString &icon, const QString &summary,
                             const QString &body, const QStringList &, const QVariantMap &hints, int)
    {
        shown.append({application, icon, summary, body, hints});
        return uint(shown.size());
    }
};

// A session of its own where no Corvane runs yet: a bus, a home and a runtime folder. Ends every
// copy of Corvane that came up on its bus, and the bus.
class FreshSession {
public:
    explicit FreshSession(const PersistedState &library)
    {
        for (const char *folder : {"/.local/share/Corvane", "/.config", "/.cache", "/.local/state", "/runtime"})
            QDir().mkpath(m_home.path() + QLatin1String(folder));
        QFile::setPermissions(m_home.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile file(m_home.path() + QStringLiteral("/.local/share/Corvane/shelf.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(LibraryFile::encode(library));
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (m_bus.waitForStarted(5000) && QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 10000))
            m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/.local/share"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/.cache"));
        m_environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.path() + QStringLiteral("/.local/state"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path() + QStringLiteral("/runtime"));
    }

    ~FreshSession()
    {
        const QList<pid_t> running = copies();
        for (const pid_t pid : running)
            ::kill(pid, SIGTERM);
        if (!QTest::qWaitFor([&] { return copies().isEmpty(); }, 20000)) {
            for (const pid_t pid : copies())
                ::kill(pid, SIGKILL);
        }
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    bool ready() const { return !m_address.isEmpty(); }
    const QProcessEnvironment &environment() const { return m_environment; }

    // The processes of the Corvane executable on this session's bus.
    QList<pid_t> copies() const
    {
        QList<pid_t> found;
        const QByteArray marker = "DBUS_SESSION_BUS_ADDRESS=" + m_address.toUtf8();
        const QString executable = QFileInfo(QStringLiteral(CORVANE_EXECUTABLE)).canonicalFilePath();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            const pid_t pid = pid_t(entry.toInt(&numeric));
            if (!numeric || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != executable)
                continue;
            QFile variables(QStringLiteral("/proc/%1/environ").arg(pid));
            if (variables.open(QIODevice::ReadOnly) && variables.readAll().split('\0').contains(marker))
                found.append(pid);
        }
        return found;
    }

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QString m_address;
    QProcessEnvironment m_environment;
};

} // namespace

class TestCorvaneService : public QObject {
    Q_OBJECT

private:
    std::optional<IsolatedHome> m_home;
    FakePasteboard m_pasteboard;
    FakeWorkspace m_workspace;
    FakeUserPrompts m_prompts;
    RecordingDriver m_driver;
    std::unique_ptr<CorvaneApp> m_app;
    std::unique_ptr<CorvaneService> m_service;
    Project m_rebrand = project(QStringLiteral("Atlas Rebrand"));
    Project m_archive = project(QStringLiteral("Atlas Archive"));
    Project m_film = project(QStringLiteral("Weekend Film"));

    QString libraryPath() const { return m_home->dataHome() + QStringLiteral("/Corvane/shelf.json"); }

    QDBusMessage call(const QString &method, const QVariantList &arguments = {})
    {
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
        QDBusMessage message =
            QDBusMessage::createMethodCall(CorvaneService::serviceName(), CorvaneService::objectPath(),
                                           QString::fromLatin1(CorvaneService::interfaceName), method);
        message.setArguments(arguments);
        QDBusPendingCall pending = client.asyncCall(message, 60000);
        // The answer comes from this very process, so its events must keep flowing meanwhile.
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 60000))
            return {};
        return pending.reply();
    }

    std::pair<bool, QString> answer(const QString &method, const QVariantList &arguments = {})
    {
        const QDBusMessage reply = call(method, arguments);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {false, QStringLiteral("error: ") + reply.errorMessage()};
        return {reply.arguments().value(0).toBool(), reply.arguments().value(1).toString()};
    }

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
    std::pair<int, QString> runCommand(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(CORVANE_EXECUTABLE), arguments);
        if (!process.waitForStarted(5000) ||
            !QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
            return {-1, QString()};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAll())};
    }

private slots:
    void initTestCase()
    {
        m_home.emplace();
        QVERIFY(QDir().mkpath(QFileInfo(libraryPath()).absolutePath()));
        QFile file(libraryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LibraryFile::encode(PersistedState{{m_rebrand, m_archive, m_film}, m_film.id, AppSettings{}}));
        file.close();

        CorvaneApp::Environment environment;
        environment.libraryPath = libraryPath();
        environment.services.pasteboard = &m_pasteboard;
        environment.services.workspace = &m_workspace;
        environment.services.prompts = &m_prompts;
        environment.windowDriver = &m_driver;
        environment.exit = [](int) {};
        environment.notify = &DesktopNotifications::send;
        m_app = std::make_unique<CorvaneApp>(std::move(environment));
        QVERIFY(!m_app->store()->libraryUnavailable());
        m_service = std::make_unique<CorvaneService>(m_app.get());
        QVERIFY(m_service->publish(QDBusConnection::sessionBus()));
        // A second copy cannot take the name.
        CorvaneService second(m_app.get());
        QVERIFY(!second.publish(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"))));
    }

    void cleanupTestCase()
    {
        m_service.reset();
        m_app.reset();
        m_home.reset();
    }

    void listsTheProjects()
    {
        const QDBusMessage reply = call(QStringLiteral("ListProjects"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.signature(), QStringLiteral("a(ssbb)"));
        QList<ProjectSummary> projects;
        reply.arguments().value(0).value<QDBusArgument>() >> projects;
        QStringList names;
        for (const ProjectSummary &summary : projects)
            names.append(summary.name);
        QCOMPARE(names, (QStringList{"Atlas Rebrand", "Atlas Archive", "Weekend Film"}));
        QCOMPARE(projects[0].id, m_rebrand.id.toString(QUuid::WithoutBraces));
    }

    void resume_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("resumed"); // name, or empty when refused
        QTest::addColumn<QString>("message"); // part of the answer when refused

        QTest::newRow("by name, any case") << "weekend FILM" << false << "Weekend Film"
                                           << "";
        QTest::newRow("by id") << m_rebrand.id.toString(QUuid::WithoutBraces) << false << "Atlas Rebrand"
                               << "";
        QTest::newRow("by the one name holding it") << "archive" << false << "Atlas Archive"
                                                    << "";
        QTest::newRow("several match") << "atlas" << false << ""
                                       << "“atlas” matches several projects:\nAtlas Rebrand (";
        QTest::newRow("none matches") << "Moonbase" << false << ""
                                      << "No project is named “Moonbase”.";
        QTest::newRow("blank") << "  " << false << ""
                               << "Name a project to resume.";
        QTest::newRow("longer than a name can be")
            << QString(CorvaneService::maxNameLength + 1, u'x') << false << ""
            << "The project’s name or id is too long (more than 32,767 characters).";
        QTest::newRow("during a switch") << "Weekend Film" << true << ""
                                         << "Corvane is switching projects. Try again when it has finished.";
    }

    void resume()
    {
        QFETCH(QString, asked);
        QFETCH(bool, busy);
        QFETCH(QString, resumed);
        QFETCH(QString, message);

        AppStore *store = m_app->store();
        const std::optional<QUuid> activeBefore = store->activeID();
        store->setIsRestoring(busy);
        const auto [ok, text] = answer(QStringLiteral("Resume"), {asked});
        store->setIsRestoring(false);

        QCOMPARE(ok, !resumed.isEmpty());
        if (resumed.isEmpty()) {
            QVERIFY2(text.startsWith(message), qPrintable(text));
            QCOMPARE(store->activeID(), activeBefore);
            return;
        }
        const std::optional<Project> active = store->selectedProject();
        QVERIFY(active);
        QCOMPARE(active->name, resumed);
        QCOMPARE(store->activeID(), std::optional(active->id));
        QVERIFY(stored(active->id).active);
    }

    void breakAndReturn()
    {
        AppStore *store = m_app->store();
        QVERIFY(answer(QStringLiteral("Resume"), {QStringLiteral("Atlas Rebrand")}).first);

        const auto [paused, pausedText] = answer(QStringLiteral("Break"), {QStringLiteral("back after lunch 🍜")});
        QVERIFY2(paused, qPrintable(pausedText));
        QCOMPARE(pausedText, QStringLiteral("Paused · checkpoint saved."));
        const Continuity onBreak = stored(m_rebrand.id);
        QVERIFY(!onBreak.active);
        QCOMPARE(onBreak.returnMarker,
                 std::optional(ReturnMarker{QStringLiteral("back after lunch 🍜"), std::nullopt, true}));

        const auto [again, againText] = answer(QStringLiteral("Break"), {QStringLiteral("again")});
        QVERIFY(!again);
        QCOMPARE(againText, QStringLiteral("Atlas Rebrand is already on a break. Return to it first."));
        const auto [pausedNothing, nothingText] = answer(QStringLiteral("Pause"));
        QVERIFY(!pausedNothing);
        QCOMPARE(nothingText, QStringLiteral("No project is active."));

        const auto [back, backText] = answer(QStringLiteral("Return"));
        QVERIFY2(back, qPrintable(backText));
        QCOMPARE(store->activeID(), std::optional(m_rebrand.id));
        QVERIFY(!stored(m_rebrand.id).returnMarker->pending);
        const auto [noBreak, noBreakText] = answer(QStringLiteral("Return"));
        QVERIFY(!noBreak);
        QCOMPARE(noBreakText, QStringLiteral("No project is on a break."));

        QVERIFY(answer(QStringLiteral("Pause")).first);
        QVERIFY(!stored(m_rebrand.id).active);
    }

    void aHugeNoteIsRefused()
    {
        AppStore *store = m_app->store();
        QVERIFY(answer(QStringLiteral("Resume"), {QStringLiteral("Weekend Film")}).first);
        const QString refusal = QStringLiteral("The note is too long (more than 32,767 characters).");

        const auto [paused, text] = answer(QStringLiteral("Break"), {QString(1024 * 1024, u'n')});
        QVERIFY(!paused);
        QCOMPARE(text, refusal);
        QCOMPARE(store->activeID(), std::optional(m_film.id));
        QVERIFY(!stored(m_film.id).returnMarker);

        // The command line refuses it the same way, with the same words.
        const auto [status, output] =
            runCommand({QStringLiteral("break"), QString(QuickPanel::maxNoteLength + 1, u'n')});
        QCOMPARE(status, 1);
        QCOMPARE(output, refusal + u'\n');
        QCOMPARE(store->activeID(), std::optional(m_film.id));
        QVERIFY(answer(QStringLiteral("Pause")).first);
    }

    // An answered call lets go of everything that waited for it; nothing holding the call stays
    // queued for the two-minute limit, so a long run of resumes and pauses does not pile up.
    void answeredCallsLeaveNothingQueued()
    {
        const auto queuedSingleShots = [] {
            int count = 0;
            const QList<QObject *> queued = QAbstractEventDispatcher::instance()->findChildren<QObject *>();
            for (const QObject *object : queued)
                count += qstrcmp(object->metaObject()->className(), "QSingleShotTimer") == 0 ? 1 : 0;
            return count;
        };
        // A window to park makes each pause wait for the host, so its answer comes once it settles.
        m_driver.delay = std::chrono::milliseconds(20);
        const auto restore = qScopeGuard([this] { m_driver.delay = std::chrono::milliseconds(0); });
        ManagedWindow window;
        window.resource = QUuid::createUuid();
        window.identifier = QStringLiteral("archive-window");
        QTest::qWait(50);
        const int before = queuedSingleShots();
        constexpr int pairs = 5;
        for (int i = 0; i < pairs; ++i) {
            const auto [resumed, resumedText] = answer(QStringLiteral("Resume"), {QStringLiteral("Atlas Archive")});
            QVERIFY2(resumed, qPrintable(resumedText));
            m_app->store()->editSession(m_archive.id,
                                        [&window](Continuity &continuity) { continuity.windows = {window}; });
            const auto [paused, pausedText] = answer(QStringLiteral("Pause"));
            QVERIFY2(paused, qPrintable(pausedText));
        }
        QTest::qWait(50);
        const int grown = queuedSingleShots() - before;
        QVERIFY2(grown < pairs,
                 qPrintable(QStringLiteral("%1 timers still queued after %2 answered pairs").arg(grown).arg(pairs)));
    }

    void aJobThatEndsUnseenIsAnnounced_data()
    {
        QTest::addColumn<bool>("windowShown");
        QTest::newRow("no window on screen") << false;
        QTest::newRow("the window shows it") << true;
    }

    void aJobThatEndsUnseenIsAnnounced()
    {
        QFETCH(bool, windowShown);
        QDBusConnection serverBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications"));
        NotificationServer server;
        QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportScriptableSlots));
        QVERIFY(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        const auto cleanup = qScopeGuard([&] {
            serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            serverBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        });
        for (WorkspaceWindow *window : m_app->windows())
            window->setVisible(windowShown);

        CommandItem command;
        command.title = QStringLiteral("Render preview");
        command.command = QStringLiteral("exit 3");
        command.workingDirectory = QDir::tempPath();
        command.managedJob = true;
        m_app->store()->jobs().start(command, ManagedJobs::Key{m_film.id, command.id});

        if (windowShown) {
            QVERIFY(QTest::qWaitFor([&] { return m_app->store()->jobs().jobs().empty(); }, 10000));
            QTest::qWait(300);
            QVERIFY(server.shown.isEmpty());
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return !server.shown.isEmpty(); }, 10000));
        const NotificationServer::Shown note = server.shown.front();
        QCOMPARE(note.application, QStringLiteral("Corvane"));
        QCOMPARE(note.icon, BundleInfo::identifier());
        QCOMPARE(note.summary, QStringLiteral("Weekend Film"));
        QCOMPARE(note.body, QStringLiteral("Render preview exited with status 3"));
        QCOMPARE(note.hints.value(QStringLiteral("desktop-entry")).toString(), BundleInfo::identifier());
    }

    void commandLine()
    {
        const auto [listed, listing] = runCommand({QStringLiteral("list")});
        QCOMPARE(listed, 0);
        QVERIFY2(listing.contains(m_film.id.toString(QUuid::WithoutBraces) + QStringLiteral("\tWeekend Film")),
                 qPrintable(listing));

        const auto [resumed, resumeText] =
            runCommand({QStringLiteral("resume"), QStringLiteral("Weekend"), QStringLiteral("Film")});
        QCOMPARE(resumed, 0);
        QCOMPARE(m_app->store()->activeID(), std::optional(m_film.id));

        const auto [refused, refusal] = runCommand({QStringLiteral("resume"), QStringLiteral("atlas")});
        QCOMPARE(refused, 1);
        QVERIFY2(refusal.contains(QStringLiteral("Atlas Archive")), qPrintable(refusal));

        // A second start hands over to this copy and ends at once.
        const int windowsBefore = int(m_app->windows().size());
        const auto [started, startText] = runCommand({});
        QVERIFY2(started == 0, qPrintable(startText));
        QCOMPARE(int(m_app->windows().size()), windowsBefore);
    }

    // Several commands at once with no Corvane running: one copy comes up, the others step aside,
    // and every command gets its answer from the one.
    void concurrentStartsLeaveOneCopy()
    {
        FreshSession session(PersistedState{{m_rebrand, m_film}, m_film.id, AppSettings{}});
        QVERIFY(session.ready());
        std::vector<std::unique_ptr<QProcess>> commands;
        for (int index = 0; index < 4; ++index) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(session.environment());
            process->setProcessChannelMode(QProcess::MergedChannels);
            process->start(QStringLiteral(CORVANE_EXECUTABLE), {QStringLiteral("list")});
            commands.push_back(std::move(process));
        }
        for (const auto &process : commands) {
            QVERIFY(process->waitForFinished(60000));
            const QString output = QString::fromUtf8(process->readAll());
            QCOMPARE(process->exitCode(), 0);
            QVERIFY2(output.contains(m_film.id.toString(QUuid::WithoutBraces) + QStringLiteral("\tWeekend Film")),
                     qPrintable(output));
        }
        // A copy that lost ends at once; give it time to, then none may be left over.
        QTRY_COMPARE_WITH_TIMEOUT(session.copies().size(), 1, 10000);
        QTest::qWait(500);
        QCOMPARE(session.copies().size(), 1);
    }

    // A command that had to start Corvane ends when it has answered, even when its caller reads
    // its output to the end.
    void aCapturedCommandEnds()
    {
        FreshSession session(PersistedState{{m_rebrand, m_film}, m_film.id, AppSettings{}});
        QVERIFY(session.ready());
        QProcess shell;
        shell.setProcessEnvironment(session.environment());
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("listing=$(\"$0\" list) && printf '%s\\n' \"$listing\""),
                     QStringLiteral(CORVANE_EXECUTABLE)});
        QVERIFY(shell.waitForStarted(5000));
        QVERIFY2(shell.waitForFinished(60000), "the command substitution never saw the end of the output");
        QCOMPARE(shell.exitCode(), 0);
        const QString output = QString::fromUtf8(shell.readAllStandardOutput());
        const QString expected = m_rebrand.id.toString(QUuid::WithoutBraces) + QStringLiteral("\tAtlas Rebrand\n") +
                                 m_film.id.toString(QUuid::WithoutBraces) + QStringLiteral("\tWeekend Film\n");
        QCOMPARE(output, expected);
        QCOMPARE(session.copies().size(), 1);
    }
};

int main(int argc, char *argv[])
{
    // The whole test runs on a bus of its own, never on the user's.
    if (qEnvironmentVariable("CORVANE_PRIVATE_BUS") != QLatin1String("1")) {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()) {
            if (qgetenv("CI") == "true") {
                std::fprintf(stderr, "dbus-run-session is missing, and CI installs it\n");
                return 1;
            }
            std::printf("SKIP: dbus-run-session is needed for the D-Bus test\n");
            return 0;
        }
        qputenv("CORVANE_PRIVATE_BUS", "1");
        std::vector<char *> arguments{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
        for (int index = 0; index < argc; ++index)
            arguments.push_back(argv[index]);
        arguments.push_back(nullptr);
        ::execvp("dbus-run-session", arguments.data());
        std::perror("dbus-run-session");
        return 1;
    }
    QApplication application(argc, argv);
    TestCorvaneService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_corvaneservice.moc"
