// Resume, single opens, True Pause and breaks, run against a store on a real library file, a
// scripted window driver, real folders and documents, and real background jobs. The test process
// is a subreaper, so everything a job leaves behind is reaped in cleanup().
#include "base/Errors.h"
#include "jobs/ManagedJobs.h"
#include "ports/OpenDocumentObserver.h"
#include "session/QuickPanel.h"
#include "session/RestorePlan.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "store/StoreHarness.h"
#include "support/ChildReaper.h"
#include "support/FakeHostAdapter.h"
#include "support/FakeQuickPanelPresenter.h"
#include "support/FakeSpotReaderHost.h"
#include "support/RecordingDriver.h"
#include "windows/LinuxSessionWindows.h"
#include "windows/WindowAutomation.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

// Milliseconds to wait for a transition to end, for jobs to be reaped and for the longer QTRY
// waits.
constexpr int waitLimit = 15000;
// The symbol names a toast carries for success and for a warning; tests compare whole ToastMessage
// values against them.
const QString success = QStringLiteral("checkmark.circle.fill");
const QString warning = QStringLiteral("exclamationmark.triangle");

FolderItem folderItem(const QString &name, const QString &path)
{
    FolderItem item;
    item.name = name;
    item.path = path;
    item.symbol = QStringLiteral("folder.fill");
    return item;
}

LinkItem linkItem(const QString &title)
{
    LinkItem item;
    item.title = title;
    item.url = QStringLiteral("https://example.com/") + title;
    item.symbol = QStringLiteral("globe");
    return item;
}

DocumentItem documentItem(const QString &name, const QString &path, std::optional<DocumentSpot> spot = std::nullopt)
{
    DocumentItem item;
    item.name = name;
    item.path = path;
    item.spot = std::move(spot);
    return item;
}

CommandItem commandItem(const QString &title, bool runOnRestore, bool managed = false,
                        const QString &text = QStringLiteral("sleep 300"))
{
    CommandItem item;
    item.title = title;
    item.command = text;
    item.runOnRestore = runOnRestore;
    item.managedJob = managed;
    return item;
}

// Builds a saved window with a fixed launch value; the host defaults to chromium unless a test
// names another.
ManagedWindow windowFor(const QUuid &resource, const QString &identifier, bool parked,
                        WindowHost host = WindowHost::chromium)
{
    ManagedWindow window;
    window.resource = resource;
    window.host = host;
    window.identifier = identifier;
    window.launch = 500;
    window.parked = parked;
    return window;
}

Continuity activeContinuity(bool active = true)
{
    Continuity continuity;
    continuity.active = active;
    return continuity;
}

// Reads the state letter from /proc/<pid>/stat. It follows the space after the last ')', because
// the command name inside the parentheses may itself contain ')'. 'T' means stopped, and '?' means
// the file could not be read or was too short.
char processState(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() ? '?' : text.at(close + 2);
}

// Documents that other programs hold open, as told to the test; remembers whether it was asked
// on the main thread.
class HeldDocuments : public OpenDocumentObserver {
public:
    // fails makes heldOpen() throw after counting the call, so "cannot tell" is still counted as
    // asked.
    explicit HeldDocuments(QStringList held, bool fails = false) : m_held(std::move(held)), m_fails(fails) {}
    QStringList paths() override { return m_held; }
    // Each call is counted, and separately counted when it runs on the application's main thread;
    // the tests require that count to stay zero.
    QStringList heldOpen() override
    {
        ++calls;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onMainThread;
        if (m_fails)
            throw std::runtime_error("process table unreadable");
        return m_held;
    }
    // Atomic because heldOpen() may run on another thread while the test reads the counts.
    std::atomic<int> calls = 0;
    std::atomic<int> onMainThread = 0;

private:
    const QStringList m_held;
    const bool m_fails;
};

// A store with every session port connected to a fake that records what it was asked.
struct Fixture {
    StoreHarness harness;
    RecordingDriver driver;
    FakeSpotReaderHost readers;
    FakeQuickPanelPresenter panel;
    // Ids of documents the session reports as opened through the shelf, in order.
    QList<QUuid> recordedOpens;
    QList<QUuid> scans;
    // One entry per scan request, telling whether a transition was still running at that moment.
    QList<bool> restoringWhenScanned;
    // Number of times the document observation coroutine ran; observationFails makes it throw
    // instead of finishing.
    int observations = 0;
    bool observationFails = false;
    std::unique_ptr<AppStore> store;
    SessionController *session = nullptr; // a child of the store

    // With an empty name this returns the shelf folder with a trailing slash.
    QString shelfPath(const QString &name) const { return harness.dir.path() + QStringLiteral("/shelf/") + name; }
    QString makeFolder(const QString &name) const
    {
        const QString path = shelfPath(name);
        QDir().mkpath(path);
        return path;
    }
    QString makeFile(const QString &name) const
    {
        const QString path = shelfPath(name);
        StoreHarness::write(path, QByteArray("text\n"));
        return path;
    }

    // Writes the state as the library, opens a store on it and creates the session, with the
    // recording driver or with none. It then connects every port to its fake; each test must call
    // it once before using store or session.
    void start(const PersistedState &state, bool withDriver = true)
    {
        QVERIFY(harness.writeLibrary(state));
        store = std::make_unique<AppStore>(harness.libraryPath(), harness.services());
        QVERIFY(!store->libraryUnavailable());
        // Without a driver, the session falls back to the harness workspace, as
        // withoutWindowDriver checks.
        session = new SessionController(store.get(), withDriver ? &driver : nullptr);

        session->setSpotReaders(&readers);
        session->setQuickPanel(&panel);
        QObject::connect(session, &SessionController::shelfDocumentOpened,
                         [this](const DocumentItem &document, QUuid, Timestamp) { recordedOpens.append(document.id); });
        // The observation runs during a pause and is counted; throwing makes the pause break off
        // with no reason given.
        session->setDocumentObservation([this]() -> QCoro::Task<> {
            ++observations;
            if (observationFails)
                throw std::runtime_error("observation broke off");
            co_return;
        });
        QObject::connect(session, &SessionController::shelfScanWanted, [this](QUuid id) {
            scans.append(id);
            restoringWhenScanned.append(store->isRestoring());
        });
    }

    bool idle() const
    {
        // False when the transition has not ended within waitLimit, so callers wrap it in QVERIFY.
        return QTest::qWaitFor([this] { return !store->isRestoring(); }, waitLimit);
    }
    Continuity continuity(const QUuid &id) const
    {
        const std::optional<Project> project = findProject(*store, id);
        // An absent project or continuity reads as an empty Continuity, so tests can compare
        // against Continuity{} directly.
        return project && project->continuity ? *project->continuity : Continuity{};
    }
    QString feedback(const QUuid &id) const
    {
        const auto it = store->sessionFeedback().find(id);
        // An empty string when the project has no feedback entry.
        return it == store->sessionFeedback().end() ? QString() : it->second;
    }
    // Another program writes a different library: the store's next save is refused.
    bool breakSaving()
    {
        // The library on disk now holds only one project named "Elsewhere", no longer the state
        // the store last saved.
        PersistedState other;
        other.projects = {makeProject(QStringLiteral("Elsewhere"))};
        return harness.writeLibrary(other);
    }
    // The job's process id, after starting the command as a job of the project.
    pid_t startJob(const QUuid &project, const CommandItem &command, bool paused)
    {
        // The store stops a job whose command is on no shelf; the command goes on first.
        store->updateProject(project, [&](Project &changed) {
            // The command is added only if no item has its id yet, so calling this twice with one
            // command adds it once.
            if (std::none_of(changed.commands.begin(), changed.commands.end(),
                             [&](const CommandItem &item) { return item.id == command.id; }))
                changed.commands.push_back(command);
        });
        const ManagedJobs::Key key{project, command.id};
        store->jobs().start(command, key);
        // Pausing right after starting leaves the process stopped; tests wait for state 'T' before
        // relying on it.
        if (paused)
            store->jobs().pause(key);
        // at() throws if the table holds no job for the key, so a failed start does not pass
        // unnoticed.
        return store->jobs().jobs().at(key).pid;
    }
};

} // namespace

// Each test gets a new Fixture from init(); cleanup() kills every job's process group and reaps
// all children before the next test starts.
class ResumeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusedWhileBusy_data();
    void refusedWhileBusy();
    void transitionEndsInOrder();
    void failingOutgoingPauseStopsTheSwitch_data();
    void failingOutgoingPauseStopsTheSwitch();
    void resultLine_data();
    void resultLine();
    void commands_data();
    void commands();
    void opensRunSideBySide_data();
    void opensRunSideBySide();
    void confirmationsOneAtATime_data();
    void confirmationsOneAtATime();
    void pausedJobsContinue_data();
    void pausedJobsContinue();
    void jobLeftByAnEarlierRunIsContinuedNotRestarted();
    void savedWindows_data();
    void savedWindows();
    void documentHeldOpenElsewhere_data();
    void documentHeldOpenElsewhere();
    void heldOpenIsReadOncePerResume();
    void windowsOpenBeforeARestart_data();
    void windowsOpenBeforeARestart();
    void returnMarkerAfterResume_data();
    void returnMarkerAfterResume();
    void returnFromBreak_data();
    void returnFromBreak();
    void breakOrReturnAction_data();
    void breakOrReturnAction();
    void breakPromptStartsAtTheLastWork_data();
    void breakPromptStartsAtTheLastWork();
    void learningStartsAScanOnceTheResumeEnded_data();
    void learningStartsAScanOnceTheResumeEnded();
    void openResource_data();
    void openResource();
    void runningJobIsNotOpenedAgain();
    void openingChecksTheItemBeforeSwitching_data();
    void openingChecksTheItemBeforeSwitching();
    void withoutWindowDriver();
    void truePauseDoesNothingUnlessSelectedIsActive_data();
    void truePauseDoesNothingUnlessSelectedIsActive();
    void pause_data();
    void pause();
    void pauseFailures_data();
    void pauseFailures();
    void pauseIgnoresAVanishedJob();
    void breakRefusals_data();
    void breakRefusals();
    void breakLeavesAMarker_data();
    void breakLeavesAMarker();
    void breakWithFailingPause_data();
    void breakWithFailingPause();
    void breakThatCannotBeSavedSaysSo();
    void breakNoteIsBounded();
    void toastIsCut_data();
    void toastIsCut();

private:
    std::unique_ptr<Fixture> f;
};

void ResumeTest::initTestCase()
{
    // Run once before any job starts, so that processes a job leaves behind become children of
    // this process and can be reaped.
    QVERIFY(ChildReaper::adopt());
}

void ResumeTest::init()
{
    f = std::make_unique<Fixture>();
    QVERIFY(f->harness.dir.isValid());
}

void ResumeTest::cleanup()
{
    // A negative pid sends SIGKILL to the job's whole process group, not just its leader.
    if (f && f->store) {
        for (const auto &[key, job] : f->store->jobs().jobs())
            ::kill(-job.pid, SIGKILL);
    }
    // The fixture, and with it the store and session, goes before reaping, so nothing starts new
    // processes while reapAll() waits.
    f.reset();
    QVERIFY2(ChildReaper::reapAll(std::chrono::milliseconds(waitLimit)), "child processes could not be reaped");
}

// ---------------------------------------------------------------- transitions

enum class Busy { restoring, libraryUnavailable };
enum class Operation { resume, openItem, pause, takeBreak };

void ResumeTest::refusedWhileBusy_data()
{
    // Rows are the cross product of the two busy reasons and the four operations, eight in all,
    // each named as "<operation> <reason>".
    QTest::addColumn<int>("busy");
    QTest::addColumn<int>("operation");
    const std::pair<Busy, const char *> reasons[] = {{Busy::restoring, "while another transition runs"},
                                                     {Busy::libraryUnavailable, "while the library is unavailable"}};
    const std::pair<Operation, const char *> operations[] = {{Operation::resume, "resume"},
                                                             {Operation::openItem, "open item"},
                                                             {Operation::pause, "pause"},
                                                             {Operation::takeBreak, "break"}};
    for (const auto &[busy, reason] : reasons) {
        for (const auto &[operation, name] : operations)
            QTest::addRow("%s %s", name, reason) << int(busy) << int(operation);
    }
}

void ResumeTest::refusedWhileBusy()
{
    QFETCH(int, busy);
    QFETCH(int, operation);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
    project.continuity = activeContinuity();
    project.continuity->windows = {
        windowFor(project.folders[0].id, QStringLiteral("w1"), false, WindowHost::fileManager)};
    f->start(PersistedState{{project}, project.id, {}});
    // A snapshot of every project, compared afterwards to prove that the refused call changed
    // nothing.
    const std::vector<Project> before = f->store->projects();

    // beginTransition() claims the store for a transition that this test never ends; the other
    // reason marks the library unavailable.
    if (Busy(busy) == Busy::restoring)
        QVERIFY(f->session->beginTransition());
    else
        f->store->setLibraryUnavailable(true);
    // Taken after the busy state is set, so the checks below see that state and not the idle one.
    const bool restoringBefore = f->store->isRestoring();
    const double progressBefore = f->store->restoreProgress();

    QList<bool> completions;
    switch (Operation(operation)) {
    case Operation::resume:
        f->session->restoreSelectedProject(SessionController::ReturnPanel::shown);
        break;
    case Operation::openItem:
        f->session->openResource(RestoreAction::folder(project.folders[0]), SessionController::SpotEditing::asSaved);
        break;
    case Operation::pause:
        f->session->pauseSelectedProject();
        break;
    case Operation::takeBreak:
        // takeBreak returns a task; its bool result arrives through QCoro::connect into
        // completions.
        QCoro::connect(f->session->takeBreak(project.id, QStringLiteral("later"), std::nullopt), this,
                       [&completions](bool ok) { completions.append(ok); });
        break;
    }
    // Refused: nothing may start later either.
    QTest::qWait(100);

    // None of the ports was used: no open, no window change, no feedback, no toast, no return
    // panel and no observation.
    QVERIFY(f->driver.opened.isEmpty());
    QVERIFY(f->driver.adjusted.isEmpty());
    QCOMPARE(f->store->projects(), before);
    QVERIFY(f->store->sessionFeedback().empty());
    QCOMPARE(f->store->toast(), std::nullopt);
    QVERIFY(f->panel.returns.isEmpty());
    QCOMPARE(f->observations, 0);
    // The transition that was already running is not ended by the refused one.
    QCOMPARE(f->store->isRestoring(), restoringBefore);
    QCOMPARE(f->store->restoreProgress(), progressBefore);
    // A refused break still completes, and completes with false.
    if (Operation(operation) == Operation::takeBreak)
        QCOMPARE(completions, QList<bool>{false});
}

void ResumeTest::transitionEndsInOrder()
{
    Project project = makeProject(QStringLiteral("Atlas"));
    project.links = {linkItem(QStringLiteral("Board")), linkItem(QStringLiteral("Wiki"))};
    f->start(PersistedState{{project}, project.id, {}});
    // Each fake open takes 5 ms, so the steps of the transition happen one after another instead
    // of at once.
    f->driver.delay = std::chrono::milliseconds(5);

    QList<double> progress;
    QStringList events;
    connect(f->store.get(), &AppStore::restoreProgressChanged, this,
            [&] { progress.append(f->store->restoreProgress()); });
    bool savedAtEnd = false;
    connect(f->store.get(), &AppStore::isRestoringChanged, this, [&] {
        // Each change of the restoring flag is logged together with the progress value at that
        // moment.
        events.append(
            QStringLiteral("restoring %1 at %2").arg(f->store->isRestoring()).arg(f->store->restoreProgress()));
        if (!f->store->isRestoring()) {
            // Runs right after the transition's own code returns, well before a delayed save would.
            QTimer::singleShot(0, this, [&] { savedAtEnd = f->harness.readLibrary() == stateOf(*f->store); });
        }
    });

    f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());
    // savedAtEnd is set by a queued call, so it is polled instead of read at once.
    QTRY_VERIFY(!events.isEmpty() && savedAtEnd);

    // The two links each add 0.5 to the progress, from 0 to 1, and the end of the transition
    // reports 1 once more.
    QCOMPARE(progress, (QList<double>{0, 0.5, 1, 1}));
    QCOMPARE(events, (QStringList{QStringLiteral("restoring 1 at 0"), QStringLiteral("restoring 0 at 1")}));
    QVERIFY(f->continuity(project.id).active);
    // Each opened link is recorded as one window of the project.
    QCOMPARE(f->continuity(project.id).windows.size(), size_t(2));
}

enum class OutgoingFailure { window, save, observation };

void ResumeTest::failingOutgoingPauseStopsTheSwitch_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("expected");
    // Each failure message starts with "Switch paused." and is reported against the incoming
    // project.
    QTest::newRow("a window cannot be minimised")
        << int(OutgoingFailure::window)
        << QStringLiteral(
               "Switch paused. Pause incomplete. The browser could not complete the window request. refused");
    QTest::newRow("the checkpoint cannot be saved")
        << int(OutgoingFailure::save)
        << QStringLiteral("Switch paused. Corvane could not save the checkpoint. Retry saving before switching.");
    // The outgoing project's earlier "Project resumed." would say nothing about this failure.
    QTest::newRow("the pause breaks off without a reason")
        << int(OutgoingFailure::observation) << QStringLiteral("Switch paused. Check the outgoing project.");
}

void ResumeTest::failingOutgoingPauseStopsTheSwitch()
{
    QFETCH(int, failure);
    QFETCH(QString, expected);

    Project outgoing = makeProject(QStringLiteral("Outgoing"));
    outgoing.links = {linkItem(QStringLiteral("Board"))};
    outgoing.continuity = activeContinuity();
    outgoing.continuity->windows = {windowFor(outgoing.links[0].id, QStringLiteral("out-1"), false)};
    Project incoming = makeProject(QStringLiteral("Incoming"));
    incoming.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
    f->start(PersistedState{{outgoing, incoming}, incoming.id, {}});
    // Feedback is put on the outgoing project first, to show that the failure is reported against
    // the incoming project instead.
    f->store->setSessionFeedback({{outgoing.id, QStringLiteral("Project resumed.")}});

    switch (OutgoingFailure(failure)) {
    case OutgoingFailure::window:
        f->driver.adjustFailures[QStringLiteral("out-1")] =
            QStringLiteral("The browser could not complete the window request. refused");
        break;
    case OutgoingFailure::save:
        QVERIFY(f->breakSaving());
        break;
    case OutgoingFailure::observation:
        f->observationFails = true;
        break;
    }

    // The selected project is the incoming one, so resuming it has to pause the active outgoing
    // project first.
    f->session->restoreSelectedProject(SessionController::ReturnPanel::shown);
    QVERIFY(f->idle());

    QCOMPARE(f->feedback(incoming.id), expected);
    QCOMPARE(f->store->toast(), std::optional(ToastMessage{expected, warning}));
    // The outgoing project stays active and the incoming one is not activated: nothing is opened,
    // and the outgoing window is still not parked.
    QCOMPARE(f->store->activeID(), std::optional(outgoing.id));
    QVERIFY(!f->continuity(incoming.id).active);
    QVERIFY(f->driver.opened.isEmpty());
    QCOMPARE(f->continuity(outgoing.id).windows.front().parked, false);
    // The return panel is still shown for the incoming project, and the progress still ends at 1.
    QCOMPARE(f->panel.returns, QList<QUuid>{incoming.id});
    QCOMPARE(f->store->restoreProgress(), 1.0);
}

// ---------------------------------------------------------------- resuming

enum class Shelf { missingOnly, twoUnmanagedLinks, allManaged, problemAndUnmanaged, documents };

void ResumeTest::resultLine_data()
{
    // shelf picks a project layout; expected is the feedback line, progress the values seen,
    // opened the titles the driver opened, and windows the number recorded.
    QTest::addColumn<int>("shelf");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QList<double>>("progress");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<int>("windows");

    // Missing items are skipped without moving the progress bar.
    QTest::newRow("only missing items") << int(Shelf::missingOnly)
                                        << QStringLiteral("Drafts is unavailable.\nOutline.md is unavailable.") << false
                                        << QList<double>{0, 1} << QStringList{} << 0;
    QTest::newRow("two links a browser opened on its own")
        << int(Shelf::twoUnmanagedLinks)
        << QStringLiteral("Resumed · True Pause leaves 2 externally opened item(s) on screen.") << true
        << QList<double>{0, 0.5, 1, 1} << QStringList{QStringLiteral("Board"), QStringLiteral("Wiki")} << 0;
    QTest::newRow("everything in managed windows")
        << int(Shelf::allManaged) << QStringLiteral("Project resumed.") << true << QList<double>{0, 0.5, 1, 1}
        << QStringList{QStringLiteral("Src"), QStringLiteral("Board")} << 2;
    // A failure replaces the note about externally opened items, and the toast gets the warning
    // symbol.
    QTest::newRow("a problem outweighs unmanaged items")
        << int(Shelf::problemAndUnmanaged) << QStringLiteral("Folder unavailable: Src") << false
        << QList<double>{0, 0.5, 1, 1} << QStringList{QStringLiteral("Src"), QStringLiteral("Board")} << 0;
    // The pinned document goes to the spot reader, not the driver, while the plain one is opened
    // by the driver and counted as external.
    QTest::newRow("a pinned document in the reader, a plain one outside")
        << int(Shelf::documents) << QStringLiteral("Resumed · True Pause leaves 1 externally opened item(s) on screen.")
        << true << QList<double>{0, 0.5, 1, 1} << QStringList{QStringLiteral("Plain.txt")} << 0;
}

void ResumeTest::resultLine()
{
    QFETCH(int, shelf);
    QFETCH(QString, expected);
    QFETCH(bool, succeeded);
    QFETCH(QList<double>, progress);
    QFETCH(QStringList, opened);
    QFETCH(int, windows);

    Project project = makeProject(QStringLiteral("Atlas"));
    QList<QUuid> recorded;
    switch (Shelf(shelf)) {
    case Shelf::missingOnly:
        project.folders = {folderItem(QStringLiteral("Drafts"), f->shelfPath(QStringLiteral("gone")))};
        project.documents = {documentItem(QStringLiteral("Outline.md"), f->shelfPath(QStringLiteral("gone.md")))};
        break;
    case Shelf::twoUnmanagedLinks:
        project.links = {linkItem(QStringLiteral("Board")), linkItem(QStringLiteral("Wiki"))};
        // The fake driver opens these ids without a window, so they count as opened externally and
        // leave no recorded window.
        f->driver.unmanaged = {project.links[0].id, project.links[1].id};
        break;
    case Shelf::allManaged:
        project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
        project.links = {linkItem(QStringLiteral("Board"))};
        break;
    case Shelf::problemAndUnmanaged:
        project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
        project.links = {linkItem(QStringLiteral("Board"))};
        // The fake driver answers this item's open with the given error text.
        f->driver.openFailures[project.folders[0].id] = QStringLiteral("Folder unavailable: Src");
        f->driver.unmanaged = {project.links[0].id};
        break;
    case Shelf::documents:
        project.documents = {documentItem(QStringLiteral("Pinned.pdf"), f->makeFile(QStringLiteral("pinned.pdf")),
                                          DocumentSpot{DocumentSpot::Position::page(3), QString()}),
                             documentItem(QStringLiteral("Plain.txt"), f->makeFile(QStringLiteral("plain.txt")))};
        // Both documents are expected to be reported as opened through the shelf, the pinned one
        // included.
        recorded = {project.documents[0].id, project.documents[1].id};
        break;
    }
    f->start(PersistedState{{project}, project.id, {}});
    QList<double> seen;
    connect(f->store.get(), &AppStore::restoreProgressChanged, this, [&] { seen.append(f->store->restoreProgress()); });

    f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());

    QCOMPARE(f->feedback(project.id), expected);
    QCOMPARE(f->store->toast(), std::optional(ToastMessage{expected, succeeded ? success : warning}));
    QCOMPARE(seen, progress);
    QCOMPARE(f->driver.openedTitles(), opened);
    QCOMPARE(f->continuity(project.id).windows.size(), size_t(windows));
    QCOMPARE(f->recordedOpens, recorded);
    // The project becomes active even when nothing could be opened.
    QVERIFY(f->continuity(project.id).active);
    if (Shelf(shelf) == Shelf::documents) {
        QCOMPARE(f->readers.shown, (QList<FakeSpotReaderHost::Key>{{project.id, project.documents[0].id}}));
    }
}

void ResumeTest::commands_data()
{
    // confirm is the setting, run the answer to the question, managed whether the command runs as
    // a background job, and asked whether a question is expected. job says whether a job must
    // exist at the end.
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("managed");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<bool>("job");
    QTest::addColumn<QString>("expected");

    const QString src = QStringLiteral("Src");
    const QString docs = QStringLiteral("Docs");
    const QString build = QStringLiteral("Build");
    const QString resumed = QStringLiteral("Project resumed.");
    QTest::newRow("no confirmation asked")
        << false << false << false << false << QStringList{src, docs, build} << false << resumed;
    QTest::newRow("confirmed, in a terminal")
        << true << true << false << true << QStringList{src, docs, build} << false << resumed;
    QTest::newRow("skipped, the rest still opens")
        << true << false << false << true << QStringList{src, docs} << false << QStringLiteral("Skipped Build");
    // A confirmed background command starts a job instead of a terminal, so "Build" is not among
    // the opened titles.
    QTest::newRow("confirmed, as a background job")
        << true << true << true << true << QStringList{src, docs} << true << resumed;
    QTest::newRow("skipped background job never starts")
        << true << false << true << true << QStringList{src, docs} << false << QStringLiteral("Skipped Build");
}

void ResumeTest::commands()
{
    QFETCH(bool, confirm);
    QFETCH(bool, run);
    QFETCH(bool, managed);
    QFETCH(bool, asked);
    QFETCH(QStringList, opened);
    QFETCH(bool, job);
    QFETCH(QString, expected);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
    project.links = {linkItem(QStringLiteral("Docs"))};
    project.commands = {commandItem(QStringLiteral("Build"), true, managed)};
    AppSettings settings;
    settings.confirmBeforeRunningCommands = confirm;
    f->start(PersistedState{{project}, project.id, settings});
    // The fake prompt answers every confirmation with this value.
    f->harness.prompts.runCommands = run;

    f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());

    QCOMPARE(f->harness.prompts.confirmedTitles, asked ? QStringList{QStringLiteral("Build")} : QStringList{});
    // The question shows the command line itself, so the user knows what would run.
    QCOMPARE(f->harness.prompts.confirmedCommandLines,
             asked ? QStringList{project.commands[0].command} : QStringList{});
    QCOMPARE(f->driver.openedTitles(), opened);
    const ManagedJobs::Key key{project.id, project.commands[0].id};
    // A job exists only for a managed command that was confirmed or needed no confirmation.
    QCOMPARE(f->store->jobs().jobs().contains(key), job);
    if (job)
        QVERIFY(!f->store->jobs().jobs().at(key).paused);
    QCOMPARE(f->feedback(project.id), expected);
}

void ResumeTest::opensRunSideBySide_data()
{
    // answerOrder lists shelf positions in the order their opens are released; failing lists the
    // positions whose opens fail.
    QTest::addColumn<QList<int>>("answerOrder"); // shelf positions, in the order their hosts answer
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<QString>("expected");

    const QString resumed = QStringLiteral("Project resumed.");
    QTest::newRow("answers in shelf order") << QList<int>{0, 1, 2} << QList<int>{} << resumed;
    QTest::newRow("last answers first") << QList<int>{2, 1, 0} << QList<int>{} << resumed;
    QTest::newRow("middle answers first") << QList<int>{1, 2, 0} << QList<int>{} << resumed;
    QTest::newRow("a later failure answers first")
        << QList<int>{2, 1, 0} << QList<int>{0, 2} << QStringLiteral("Src failed\nBuild failed");
}

void ResumeTest::opensRunSideBySide()
{
    QFETCH(QList<int>, answerOrder);
    QFETCH(QList<int>, failing);
    QFETCH(QString, expected);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
    project.links = {linkItem(QStringLiteral("Board"))};
    project.commands = {commandItem(QStringLiteral("Build"), true)};
    const QList<QUuid> shelf{project.folders[0].id, project.links[0].id, project.commands[0].id};
    AppSettings settings;
    settings.confirmBeforeRunningCommands = false;
    f->start(PersistedState{{project}, project.id, settings});
    // A failing position gets a message built from its title, such as "Src failed".
    for (int position : failing)
        f->driver.openFailures[shelf[position]] = QStringList{"Src", "Board", "Build"}[position] + " failed";
    for (const QUuid &id : shelf)
        f->driver.openGate.hold(id.toString());
    QList<double> seen;
    connect(f->store.get(), &AppStore::restoreProgressChanged, this, [&] { seen.append(f->store->restoreProgress()); });

    f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);

    // Every item's open starts while none has answered yet.
    QTRY_COMPARE(f->driver.startedTitles(),
                 (QStringList{QStringLiteral("Src"), QStringLiteral("Board"), QStringLiteral("Build")}));
    QVERIFY(f->driver.opened.isEmpty());
    QVERIFY(f->store->isRestoring());

    // Answers are applied in shelf order: an item that answers early waits for those before it.
    QSet<int> answered;
    for (int position : answerOrder) {
        answered.insert(position);
        f->driver.openGate.release(shelf[position].toString());
        // Waits until the driver has answered as many opens as have been released.
        QTRY_COMPARE(f->driver.opened.size(), answered.size());
        // applied is the length of the answered run that starts at position 0. With the order 2,
        // 1, 0 it stays 0 after releasing 2 and after releasing 1, then becomes 3.
        int applied = 0;
        while (applied < shelf.size() && answered.contains(applied))
            ++applied;
        QList<QUuid> recorded;
        for (const ManagedWindow &window : f->continuity(project.id).windows)
            recorded.append(window.resource);
        // Only applied positions that did not fail have a window, in shelf order.
        QList<QUuid> expectedWindows;
        for (int i = 0; i < applied; ++i) {
            if (!failing.contains(i))
                expectedWindows.append(shelf[i]);
        }
        QCOMPARE(recorded, expectedWindows);
        // Progress counts applied items out of three, not answered ones.
        QCOMPARE(f->store->restoreProgress(), double(applied) / 3.0);
    }

    QVERIFY(f->idle());
    // Failure lines follow shelf order, so "Src failed" comes first even though Build answered
    // first.
    QCOMPARE(f->feedback(project.id), expected);
    // The same sequence for every row: progress moves one item at a time even when several items
    // apply at once.
    QCOMPARE(seen, (QList<double>{0, 1.0 / 3.0, 2.0 / 3.0, 1, 1}));
}

void ResumeTest::confirmationsOneAtATime_data()
{
    QTest::addColumn<QStringList>("declined");

    QTest::newRow("all confirmed") << QStringList{};
    QTest::newRow("the middle one declined") << QStringList{QStringLiteral("Serve")};
    QTest::newRow("first and last declined") << QStringList{QStringLiteral("Build"), QStringLiteral("Watch")};
}

void ResumeTest::confirmationsOneAtATime()
{
    QFETCH(QStringList, declined);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
    const QStringList commands{QStringLiteral("Build"), QStringLiteral("Serve"), QStringLiteral("Watch")};
    for (const QString &title : commands)
        project.commands.push_back(commandItem(title, true));
    f->start(PersistedState{{project}, project.id, AppSettings{}});
    FakeUserPrompts &prompts = f->harness.prompts;
    // These titles are answered no; every other question is answered yes.
    prompts.declinedTitles = std::set<QString>(declined.begin(), declined.end());
    for (const QString &title : commands)
        prompts.answerGate.hold(title);

    f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);

    // The folder opens while the user thinks about the first command; the next question waits
    // for the answer to this one, and a declined command opens nothing.
    QTRY_COMPARE(prompts.confirmedTitles, QStringList{QStringLiteral("Build")});
    // Only the folder has started while the first question waits for its answer.
    QStringList started{QStringLiteral("Src")};
    QCOMPARE(f->driver.startedTitles(), started);
    for (qsizetype i = 0; i < commands.size(); ++i) {
        // No further question while this one is unanswered.
        QTest::qWait(20);
        // Exactly i + 1 questions have been asked: the next one is not put while this one is open.
        QCOMPARE(prompts.confirmedTitles, commands.first(i + 1));
        prompts.answerGate.release(commands[i]);
        if (!declined.contains(commands[i]))
            started.append(commands[i]);
        // After the answer, the next question follows; the last answer has none after it.
        if (i + 1 < commands.size())
            QTRY_COMPARE(prompts.confirmedTitles, commands.first(i + 2));
    }
    QVERIFY(f->idle());

    // The highest number of questions open at the same time must be one.
    QCOMPARE(prompts.mostOpenQuestions, 1);
    QCOMPARE(f->driver.startedTitles(), started);
    QStringList recorded;
    // The windows are matched to opened actions by id, so their titles must follow the order the
    // items started in, without the declined commands.
    for (const ManagedWindow &window : f->continuity(project.id).windows) {
        for (const RestoreAction &action : std::as_const(f->driver.opened)) {
            if (action.id() == window.resource)
                recorded.append(action.title());
        }
    }
    QCOMPARE(recorded, started);
    QStringList skipped;
    for (const QString &title : declined)
        skipped.append(QStringLiteral("Skipped ") + title);
    // Each declined command adds a "Skipped <title>" line in shelf order; with none declined the
    // result is the plain success line.
    QCOMPARE(f->feedback(project.id), skipped.isEmpty() ? QStringLiteral("Project resumed.") : skipped.join(u'\n'));
}

void ResumeTest::pausedJobsContinue_data()
{
    QTest::addColumn<bool>("explicitOpen");
    QTest::newRow("resume") << false;
    QTest::newRow("opening one item") << true;
}

void ResumeTest::pausedJobsContinue()
{
    QFETCH(bool, explicitOpen);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
    project.commands = {commandItem(QStringLiteral("Server"), true, true)};
    AppSettings settings;
    settings.confirmBeforeRunningCommands = true;
    f->start(PersistedState{{project}, project.id, settings});
    // The command is marked and confirmation is on, so a fresh start would ask first; the job is
    // already there and paused.
    const pid_t pid = f->startJob(project.id, project.commands[0], true);
    // The process must be stopped before the session runs, or the check that it continues would
    // prove nothing.
    QTRY_COMPARE(processState(pid), 'T');

    // Opening a single item continues the project's paused jobs just as a full resume does.
    if (explicitOpen)
        f->session->openResource(RestoreAction::folder(project.folders[0]), SessionController::SpotEditing::asSaved);
    else
        f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());

    // Continued, not started a second time, and not asked about.
    const ManagedJobs::Key key{project.id, project.commands[0].id};
    QCOMPARE(f->store->jobs().jobs().size(), size_t(1));
    // The same process id shows that the job was continued, not started again.
    QCOMPARE(f->store->jobs().jobs().at(key).pid, pid);
    QVERIFY(!f->store->jobs().jobs().at(key).paused);
    QTRY_VERIFY(processState(pid) != 'T');
    QVERIFY(f->harness.prompts.confirmedTitles.isEmpty());
    QCOMPARE(f->driver.openedTitles(), QStringList{QStringLiteral("Src")});
}

void ResumeTest::jobLeftByAnEarlierRunIsContinuedNotRestarted()
{
    // The job records go to a runtime folder of this test's own.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const std::optional<QByteArray> savedRuntime =
        qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt;
    // The job records go to a temporary runtime folder; the scope guard puts the old value back,
    // or removes it, however the test ends.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restoreRuntime = qScopeGuard([&savedRuntime] {
        if (savedRuntime)
            qputenv("XDG_RUNTIME_DIR", *savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });

    Project project = makeProject(QStringLiteral("Atlas"));
    project.commands = {commandItem(QStringLiteral("Server"), true, true)};
    AppSettings settings;
    settings.confirmBeforeRunningCommands = true;
    const ManagedJobs::Key key{project.id, project.commands[0].id};

    // An earlier run with the same library paused the job and then ended without a word.
    pid_t pid = 0;
    {
        // A separate job table in a Logs folder beside the library file, standing for the earlier
        // run.
        ManagedJobs earlier(QFileInfo(f->harness.libraryPath()).absolutePath() + QStringLiteral("/Logs"));
        earlier.start(project.commands[0], key);
        earlier.pause(key);
        // The table goes out of scope right after this, while its process is left stopped.
        pid = earlier.jobs().at(key).pid;
    }
    QTRY_COMPARE(processState(pid), 'T');

    f->start(PersistedState{{project}, project.id, settings});
    // The new store finds the earlier run's job and reads it as paused before anything is resumed.
    QVERIFY(f->store->jobs().jobs().contains(key));
    QVERIFY(f->store->jobs().jobs().at(key).paused);
    f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());

    // Continued, not started a second time, and not asked about.
    QCOMPARE(f->store->jobs().jobs().size(), size_t(1));
    QCOMPARE(f->store->jobs().jobs().at(key).pid, pid);
    QVERIFY(!f->store->jobs().jobs().at(key).paused);
    QTRY_VERIFY(processState(pid) != 'T');
    QVERIFY(f->harness.prompts.confirmedTitles.isEmpty());
}

enum class Holder { thisDocument, throughALink, anotherDocument, cannotTell };

void ResumeTest::documentHeldOpenElsewhere_data()
{
    // holder says what the observer reports as held open; explicitOpen opens the item alone
    // instead of resuming; asked says whether the observer is expected to be called.
    QTest::addColumn<int>("holder");
    QTest::addColumn<bool>("explicitOpen");
    QTest::addColumn<bool>("savedWindow"); // a recorded viewer window that is still there
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("asked");

    const QString leftAlone = QStringLiteral("Resumed · True Pause leaves 1 externally opened item(s) on screen.");
    const QStringList paper{QStringLiteral("Paper.pdf")};
    QTest::newRow("resume leaves a document another program shows")
        << int(Holder::thisDocument) << false << false << QStringList{} << leftAlone << true;
    QTest::newRow("the same file under another name")
        << int(Holder::throughALink) << false << false << QStringList{} << leftAlone << true;
    QTest::newRow("another document held")
        << int(Holder::anotherDocument) << false << false << paper << leftAlone << true;
    // When the observer throws, the resume opens the document anyway and still reports it as
    // external.
    QTest::newRow("the observer cannot tell")
        << int(Holder::cannotTell) << false << false << paper << leftAlone << true;
    // The user asked for this one item: it opens even beside another copy.
    QTest::newRow("an explicit open still opens") << int(Holder::thisDocument) << true << false << paper
                                                  << QStringLiteral("Opened Paper.pdf externally. True Pause will "
                                                                    "leave it on screen.")
                                                  << false;
    // With a saved window for the document, the window is restored and the observer is never
    // asked.
    QTest::newRow("its own window is restored, not looked for")
        << int(Holder::thisDocument) << false << true << QStringList{} << QStringLiteral("Project resumed.") << false;
}

void ResumeTest::documentHeldOpenElsewhere()
{
    QFETCH(int, holder);
    QFETCH(bool, explicitOpen);
    QFETCH(bool, savedWindow);
    QFETCH(QStringList, opened);
    QFETCH(QString, expected);
    QFETCH(bool, asked);

    Project project = makeProject(QStringLiteral("Atlas"));
    const QString path = f->makeFile(QStringLiteral("paper.pdf"));
    project.documents = {documentItem(QStringLiteral("Paper.pdf"), path)};
    project.continuity = Continuity{};
    if (savedWindow)
        project.continuity->windows = {
            windowFor(project.documents[0].id, QStringLiteral("viewer-1"), true, WindowHost::viewer)};
    QStringList held;
    switch (Holder(holder)) {
    case Holder::thisDocument:
    case Holder::cannotTell:
        held = {path};
        break;
    case Holder::throughALink: {
        const QString link = f->shelfPath(QStringLiteral("current.pdf"));
        // The held list names only the link, and the row expects the document to be left alone, so
        // paths are compared as files, not as strings.
        QVERIFY(QFile::link(path, link));
        held = {link};
        break;
    }
    case Holder::anotherDocument:
        held = {f->makeFile(QStringLiteral("other.pdf"))};
        break;
    }
    // Only the cannot-tell row gives an observer that throws.
    auto observer = std::make_shared<HeldDocuments>(held, Holder(holder) == Holder::cannotTell);
    f->start(PersistedState{{project}, project.id, {}});
    f->session->setOpenDocuments(observer);

    if (explicitOpen)
        QVERIFY(f->session->openResource(RestoreAction::document(project.documents[0]),
                                         SessionController::SpotEditing::asSaved));
    else
        f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());

    QCOMPARE(f->driver.openedTitles(), opened);
    QCOMPARE(f->feedback(project.id), expected);
    QCOMPARE(observer->calls > 0, asked);
    // The observer is only ever asked off the main thread.
    QCOMPARE(observer->onMainThread.load(), 0);
    // Only a document the shelf showed counts as opened through it.
    QCOMPARE(f->recordedOpens.isEmpty(), opened.isEmpty() && !savedWindow);
}

void ResumeTest::heldOpenIsReadOncePerResume()
{
    Project project = makeProject(QStringLiteral("Atlas"));
    const QString held = f->makeFile(QStringLiteral("held.pdf"));
    project.documents = {documentItem(QStringLiteral("One.pdf"), f->makeFile(QStringLiteral("one.pdf"))),
                         documentItem(QStringLiteral("Held.pdf"), held),
                         documentItem(QStringLiteral("Two.pdf"), f->makeFile(QStringLiteral("two.pdf")))};
    auto observer = std::make_shared<HeldDocuments>(QStringList{held});
    f->start(PersistedState{{project}, project.id, {}});
    f->session->setOpenDocuments(observer);

    f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());

    // One pass over the running programs answers for every document of the resume.
    QCOMPARE(observer->calls.load(), 1);
    // The held one is left to its program; the viewers of the others are not told apart either.
    QCOMPARE(f->driver.openedTitles(), (QStringList{QStringLiteral("One.pdf"), QStringLiteral("Two.pdf")}));
    QCOMPARE(f->feedback(project.id),
             QStringLiteral("Resumed · True Pause leaves 3 externally opened item(s) on screen."));
}

void ResumeTest::savedWindows_data()
{
    QTest::addColumn<bool>("explicitOpen");
    QTest::addColumn<bool>("parked");
    // answer is the driver's reply for window "old", change the adjustment the session asks for,
    // and windowAfter the identifier recorded at the end.
    QTest::addColumn<int>("answer");
    QTest::addColumn<WindowChange>("change");
    QTest::addColumn<QString>("windowAfter");
    QTest::addColumn<QString>("expected");

    using SessionWindows::Change;
    const QString resumed = QStringLiteral("Project resumed.");
    const QString opened = QStringLiteral("Opened Board");
    QTest::newRow("resume restores a parked window without activating it")
        << false << true << int(Change::changed) << WindowChange::restoreQuietly << QStringLiteral("old") << resumed;
    QTest::newRow("an explicit open brings a parked window to the front")
        << true << true << int(Change::changed) << WindowChange::focus << QStringLiteral("old") << opened;
    QTest::newRow("resume keeps a window shared with other tabs")
        << false << false << int(Change::untouched) << WindowChange::inspect << QStringLiteral("old") << resumed;
    // When the saved window is shared, an explicit open asks the driver for a new window, "new-1",
    // and records it in place of the old one.
    QTest::newRow("an explicit open gives a shared window's item its own window")
        << true << false << int(Change::untouched) << WindowChange::focus << QStringLiteral("new-1") << opened;
    // A missing reply means the host restarted: the window is forgotten and the item opened again.
    QTest::newRow("resume replaces a window of a restarted host")
        << false << true << int(Change::missing) << WindowChange::restoreQuietly << QStringLiteral("new-1") << resumed;
    QTest::newRow("an explicit open replaces a window of a restarted host")
        << true << true << int(Change::missing) << WindowChange::focus << QStringLiteral("new-1") << opened;
}

void ResumeTest::savedWindows()
{
    QFETCH(bool, explicitOpen);
    QFETCH(bool, parked);
    QFETCH(int, answer);
    QFETCH(WindowChange, change);
    QFETCH(QString, windowAfter);
    QFETCH(QString, expected);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.links = {linkItem(QStringLiteral("Board"))};
    project.continuity = Continuity{};
    project.continuity->windows = {windowFor(project.links[0].id, QStringLiteral("old"), parked)};
    f->start(PersistedState{{project}, project.id, {}});
    // Whenever it is asked to adjust "old", the fake driver answers with this change.
    f->driver.answers[QStringLiteral("old")] = SessionWindows::Change(answer);

    if (explicitOpen)
        f->session->openResource(RestoreAction::link(project.links[0]), SessionController::SpotEditing::asSaved);
    else
        f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());

    // Exactly one adjustment, always of the saved window "old".
    QCOMPARE(f->driver.adjusted.size(), 1);
    const RecordingDriver::Adjustment &adjustment = f->driver.adjusted.front();
    QCOMPARE(adjustment.window.identifier, QStringLiteral("old"));
    QCOMPARE(adjustment.change, change);
    const bool reopened = windowAfter != QLatin1String("old");
    QCOMPARE(f->driver.openedTitles(), reopened ? QStringList{QStringLiteral("Board")} : QStringList{});

    const std::vector<ManagedWindow> windows = f->continuity(project.id).windows;
    QCOMPARE(windows.size(), size_t(1));
    QCOMPARE(windows.front().identifier, windowAfter);
    // In every row the window ends up not parked.
    QCOMPARE(windows.front().parked, false);
    QCOMPARE(f->feedback(project.id), expected);
}

void ResumeTest::returnMarkerAfterResume_data()
{
    // problem makes the link fail to open; showPanel asks for the return view at the end of the
    // resume.
    QTest::addColumn<bool>("problem");
    QTest::addColumn<bool>("showPanel");
    QTest::newRow("clean, with the return view") << false << true;
    QTest::newRow("clean, without the return view") << false << false;
    QTest::newRow("with a problem, with the return view") << true << true;
    QTest::newRow("with a problem, without the return view") << true << false;
}

void ResumeTest::returnMarkerAfterResume()
{
    QFETCH(bool, problem);
    QFETCH(bool, showPanel);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.links = {linkItem(QStringLiteral("Board"))};
    project.continuity = Continuity{};
    // The marker is pending and points at the link.
    project.continuity->returnMarker = ReturnMarker{QStringLiteral("halfway"), project.links[0].id, true};
    f->start(PersistedState{{project}, project.id, {}});
    if (problem)
        f->driver.openFailures[project.links[0].id] = QStringLiteral("Couldn’t open Board");
    QList<bool> pendingWhenShown;
    // Reads the marker at the moment the return view is shown.
    f->panel.onShowReturn = [&](QUuid id) { pendingWhenShown.append(f->continuity(id).returnMarker->pending); };

    f->session->restoreSelectedProject(showPanel ? SessionController::ReturnPanel::shown
                                                 : SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());

    // The note and target stay, and the marker stays pending only when the resume had a problem.
    const ReturnMarker expected{QStringLiteral("halfway"), project.links[0].id, problem};
    QCOMPARE(f->continuity(project.id).returnMarker, std::optional(expected));
    // A project counts as interrupted only while its marker is pending.
    QCOMPARE(f->session->interruptedProject().has_value(), problem);
    // The return view reads the marker as the resume left it.
    QCOMPARE(pendingWhenShown, showPanel ? QList<bool>{problem} : QList<bool>{});
    // The library on disk holds the same marker.
    QCOMPARE(f->harness.readLibrary()->projects.front().continuity->returnMarker, std::optional(expected));
}

enum class ReturnSetup { pending, nothingPending, busy };

void ResumeTest::returnFromBreak_data()
{
    QTest::addColumn<int>("setup");
    QTest::newRow("returns to the interrupted project") << int(ReturnSetup::pending);
    QTest::newRow("nothing pending") << int(ReturnSetup::nothingPending);
    QTest::newRow("while a transition runs") << int(ReturnSetup::busy);
}

void ResumeTest::returnFromBreak()
{
    QFETCH(int, setup);

    Project current = makeProject(QStringLiteral("Current"));
    current.continuity = activeContinuity();
    Project interrupted = makeProject(QStringLiteral("Interrupted"));
    interrupted.links = {linkItem(QStringLiteral("Board"))};
    interrupted.continuity = Continuity{};
    // The marker is pending in every case except "nothing pending".
    interrupted.continuity->returnMarker =
        ReturnMarker{QStringLiteral("halfway"), std::nullopt, ReturnSetup(setup) != ReturnSetup::nothingPending};
    f->start(PersistedState{{current, interrupted}, current.id, {}});
    // A section other than the overview is selected, so that the return can be seen to reset it.
    f->store->setSelectedSection(ProjectSection::documents);
    if (ReturnSetup(setup) == ReturnSetup::busy)
        QVERIFY(f->session->beginTransition());

    f->session->returnFromBreak(SessionController::ReturnPanel::shown);
    // Waiting would time out while the test's own transition holds the store.
    if (ReturnSetup(setup) != ReturnSetup::busy)
        QVERIFY(f->idle());

    // With nothing pending, or while busy, the selection, the active project and every port stay
    // untouched.
    if (ReturnSetup(setup) != ReturnSetup::pending) {
        // Nothing to return to: nothing may start later either.
        QTest::qWait(50);
        QCOMPARE(f->store->selectedProjectID(), std::optional(current.id));
        QCOMPARE(f->store->activeID(), std::optional(current.id));
        QVERIFY(f->driver.opened.isEmpty());
        QVERIFY(f->panel.returns.isEmpty());
        QVERIFY(f->store->sessionFeedback().empty());
        return;
    }
    QTRY_COMPARE(f->panel.returns, QList<QUuid>{interrupted.id});
    QCOMPARE(f->store->selectedProjectID(), std::optional(interrupted.id));
    QCOMPARE(f->store->selectedSection(), ProjectSection::overview);
    QCOMPARE(f->store->activeID(), std::optional(interrupted.id));
    // The current project was paused before switching, as its feedback shows.
    QVERIFY(!f->continuity(current.id).active);
    QCOMPARE(f->feedback(current.id), QStringLiteral("Paused · checkpoint saved."));
    // The note is kept and the marker is no longer pending, so no project counts as interrupted.
    QCOMPARE(f->continuity(interrupted.id).returnMarker,
             std::optional(ReturnMarker{QStringLiteral("halfway"), std::nullopt, false}));
    QCOMPARE(f->session->interruptedProject(), std::nullopt);
    QCOMPARE(f->panel.returns, QList<QUuid>{interrupted.id});
}

enum class PanelSetup { plain, unavailable, busy, nothingChosen, selectedOnly, promptShown, reviewShown, interrupted };

void ResumeTest::breakOrReturnAction_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("expected"); // prompt:NAME, forward, return:NAME or nothing
    QTest::newRow("the active project, not the selected one") << int(PanelSetup::plain) << "prompt:Current";
    QTest::newRow("the selected project when none is active") << int(PanelSetup::selectedOnly) << "prompt:Other";
    QTest::newRow("library unavailable") << int(PanelSetup::unavailable) << "nothing";
    QTest::newRow("while a transition runs") << int(PanelSetup::busy) << "nothing";
    QTest::newRow("no project to break from") << int(PanelSetup::nothingChosen) << "nothing";
    QTest::newRow("a prompt on screen comes forward as it is") << int(PanelSetup::promptShown) << "forward";
    QTest::newRow("a capture review gives way to the prompt") << int(PanelSetup::reviewShown) << "prompt:Current";
    QTest::newRow("a pending marker returns instead") << int(PanelSetup::interrupted) << "return:Other";
}

void ResumeTest::breakOrReturnAction()
{
    QFETCH(int, setup);
    QFETCH(QString, expected);

    Project current = makeProject(QStringLiteral("Current"));
    // Current is active except in the selected-only row; Other is the selected project throughout.
    current.continuity = activeContinuity(PanelSetup(setup) != PanelSetup::selectedOnly);
    Project other = makeProject(QStringLiteral("Other"));
    if (PanelSetup(setup) == PanelSetup::interrupted) {
        other.continuity = Continuity{};
        other.continuity->returnMarker = ReturnMarker{QStringLiteral("back soon"), std::nullopt, true};
    }
    f->start(PersistedState{{current, other}, other.id, {}});
    // The quick panel under test, built over the store, the session and the fake presenter.
    QuickPanel panel(f->store.get(), f->session, &f->panel);
    switch (PanelSetup(setup)) {
    case PanelSetup::unavailable:
        // Garbage written over the library makes the reload fail, so the store reports the library
        // as unavailable.
        StoreHarness::write(f->harness.libraryPath(), "unreadable");
        f->store->loadLibrary();
        QVERIFY(f->store->libraryUnavailable());
        break;
    case PanelSetup::busy:
        QVERIFY(f->session->beginTransition());
        break;
    case PanelSetup::nothingChosen:
        f->store->updateProject(current.id, [](Project &project) { project.continuity->active = false; });
        f->store->setSelectedProjectID(std::nullopt);
        break;
    case PanelSetup::promptShown:
        // A first call shows a prompt, so the call under test finds one already on screen.
        panel.interruptOrReturn();
        QCOMPARE(f->panel.prompts.size(), 1);
        break;
    case PanelSetup::reviewShown:
        panel.capture();
        QCOMPARE(f->panel.reviews, 1);
        break;
    default:
        break;
    }
    // Prompts shown during setup are left out of what the checks compare.
    const QList<Project> promptsBefore = f->panel.prompts;

    panel.interruptOrReturn();
    // Returning starts a resume, so the test waits for it to end before reading the panel.
    if (PanelSetup(setup) == PanelSetup::interrupted)
        QVERIFY(f->idle());

    const QList<Project> newPrompts = f->panel.prompts.mid(promptsBefore.size());
    QStringList seen;
    for (const Project &project : newPrompts)
        seen.append(QStringLiteral("prompt:") + project.name);
    if (f->panel.forwards > 0)
        seen.append(QStringLiteral("forward"));
    for (const QUuid &id : std::as_const(f->panel.returns))
        seen.append(QStringLiteral("return:") + findProject(*f->store, id)->name);
    QCOMPARE(seen.join(QLatin1Char(',')), expected == QLatin1String("nothing") ? QString() : expected);
    // The capture review is dismissed once before the prompt is shown.
    if (PanelSetup(setup) == PanelSetup::reviewShown)
        QCOMPARE(f->panel.dismissals, 1);
}

void ResumeTest::breakPromptStartsAtTheLastWork_data()
{
    QTest::addColumn<bool>("withItems");
    // Both columns index the same list, which holds the document, then the link, then the folder.
    QTest::addColumn<int>("lastWork"); // index into documents, links, folders; -1 none; 9 an unknown id
    QTest::addColumn<int>("expected"); // same indexes; -1 no target
    QTest::newRow("the item opened last") << true << 2 << 2;
    QTest::newRow("no last item: the first, documents before links") << true << -1 << 0;
    QTest::newRow("a last item no longer on the shelf") << true << 9 << 0;
    QTest::newRow("no work items") << false << -1 << -1;
}

void ResumeTest::breakPromptStartsAtTheLastWork()
{
    QFETCH(bool, withItems);
    QFETCH(int, lastWork);
    QFETCH(int, expected);
    Project project = makeProject(QStringLiteral("Atlas"));
    QList<QUuid> ids;
    if (withItems) {
        project.links = {linkItem(QStringLiteral("Board"))};
        project.documents = {documentItem(QStringLiteral("Plan"), QStringLiteral("/tmp/plan.txt"))};
        project.folders = {folderItem(QStringLiteral("Atlas"), QStringLiteral("/tmp"))};
        ids = {project.documents[0].id, project.links[0].id, project.folders[0].id};
    }
    if (lastWork >= 0) {
        project.continuity = Continuity{};
        // An index beyond the list stands for an id that is on no shelf, so a fresh one is used.
        project.continuity->lastWorkID = lastWork < ids.size() ? ids[lastWork] : QUuid::createUuid();
    }
    // initialTarget prefers the last work item while it is still on the shelf, otherwise the first
    // work item, documents first; with no items there is no target.
    QCOMPARE(QuickPanel::initialTarget(project), expected < 0 ? std::nullopt : std::optional<QUuid>(ids[expected]));
}

void ResumeTest::learningStartsAScanOnceTheResumeEnded_data()
{
    QTest::addColumn<bool>("learning");
    QTest::newRow("learning on") << true;
    QTest::newRow("learning off") << false;
}

void ResumeTest::learningStartsAScanOnceTheResumeEnded()
{
    QFETCH(bool, learning);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.links = {linkItem(QStringLiteral("Board"))};
    project.continuity = Continuity{};
    project.continuity->learning = learning;
    f->start(PersistedState{{project}, project.id, {}});

    f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());

    // A scan refuses to run during a transition, so it must come after this one ended.
    if (learning) {
        QTRY_COMPARE(f->scans, QList<QUuid>{project.id});
    } else {
        QTest::qWait(50); // time for a scan that must not come
        QCOMPARE(f->scans, QList<QUuid>{});
    }
    // Any scan requested must come when the store no longer reports a transition.
    QCOMPARE(f->restoringWhenScanned, learning ? QList<bool>{false} : QList<bool>{});
}

// ---------------------------------------------------------------- opening one item

enum class Item { folder, unmanagedLink, command, pinnedDocument, documentForSpotEditing, failing, failingLongReason };

void ResumeTest::openResource_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("succeeded");

    // 51 characters of text followed by 160 'x': 211 in all, longer than the 140 a toast keeps.
    const QString longReason =
        QStringLiteral("The browser could not complete the window request. ") + QString(160, QLatin1Char('x'));
    QTest::newRow("folder in a managed window")
        << int(Item::folder) << QStringLiteral("Opened Src") << QStringLiteral("Opened Src") << true;
    const QString external = QStringLiteral("Opened Board externally. True Pause will leave it on screen.");
    QTest::newRow("link opened by the browser on its own") << int(Item::unmanagedLink) << external << external << true;
    // Opening a command does not make it the last work item; the previous one stays.
    QTest::newRow("command keeps the last work item")
        << int(Item::command) << QStringLiteral("Opened Build") << QStringLiteral("Opened Build") << true;
    QTest::newRow("pinned document in the reader") << int(Item::pinnedDocument) << QStringLiteral("Opened Paper.pdf")
                                                   << QStringLiteral("Opened Paper.pdf") << true;
    QTest::newRow("document without a pin, to edit its spot")
        << int(Item::documentForSpotEditing) << QStringLiteral("Opened Notes.txt") << QStringLiteral("Opened Notes.txt")
        << true;
    QTest::newRow("failure is the result") << int(Item::failing) << QStringLiteral("Folder unavailable: Src")
                                           << QStringLiteral("Folder unavailable: Src") << false;
    QTest::newRow("a long failure is cut for the toast")
        << int(Item::failingLongReason) << longReason << longReason.left(140) << false;
}

void ResumeTest::openResource()
{
    QFETCH(int, item);
    QFETCH(QString, expected);
    QFETCH(QString, toast);
    QFETCH(bool, succeeded);

    Project other = makeProject(QStringLiteral("Other"));
    // Another project is active, so every open here has to pause it first.
    other.continuity = activeContinuity();
    Project project = makeProject(QStringLiteral("Atlas"));
    project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
    project.links = {linkItem(QStringLiteral("Board"))};
    project.commands = {commandItem(QStringLiteral("Build"), false)};
    project.documents = {documentItem(QStringLiteral("Paper.pdf"), f->makeFile(QStringLiteral("paper.pdf")),
                                      DocumentSpot{DocumentSpot::Position::page(2), QString()}),
                         documentItem(QStringLiteral("Notes.txt"), f->makeFile(QStringLiteral("notes.txt")))};
    // An id that matches no item, kept as the last work item before the open.
    const QUuid previousWork = Uuid::fresh();
    project.continuity = Continuity{};
    project.continuity->lastWorkID = previousWork;
    f->start(PersistedState{{other, project}, project.id, {}});

    std::optional<RestoreAction> action;
    bool editSpot = false;
    switch (Item(item)) {
    case Item::folder:
        action = RestoreAction::folder(project.folders[0]);
        break;
    case Item::unmanagedLink:
        action = RestoreAction::link(project.links[0]);
        f->driver.unmanaged = {project.links[0].id};
        break;
    case Item::command:
        action = RestoreAction::command(project.commands[0]);
        break;
    case Item::pinnedDocument:
        action = RestoreAction::document(project.documents[0]);
        break;
    case Item::documentForSpotEditing:
        action = RestoreAction::document(project.documents[1]);
        editSpot = true;
        break;
    case Item::failing:
        action = RestoreAction::folder(project.folders[0]);
        // The reason the fake driver gives is the one the feedback must show.
        f->driver.openFailures[project.folders[0].id] = expected;
        break;
    case Item::failingLongReason:
        action = RestoreAction::folder(project.folders[0]);
        f->driver.openFailures[project.folders[0].id] = expected;
        break;
    }

    f->session->openResource(*action,
                             editSpot ? SessionController::SpotEditing::edit : SessionController::SpotEditing::asSaved);
    QVERIFY(f->idle());

    QCOMPARE(f->feedback(project.id), expected);
    QCOMPARE(f->store->toast(), std::optional(ToastMessage{toast, succeeded ? success : warning}));
    // The other project was put away first, and this one stays active even when the open failed.
    QCOMPARE(f->store->activeID(), std::optional(project.id));
    // The other project was paused as a normal pause, checkpoint saved.
    QCOMPARE(f->feedback(other.id), QStringLiteral("Paused · checkpoint saved."));

    const Continuity continuity = f->continuity(project.id);
    const bool isDocument = action->kind() == RestoreAction::Kind::document;
    if (succeeded) {
        QCOMPARE(continuity.lastAction, std::optional(QStringLiteral("Opened ") + action->title()));
        // A successful open records "Opened <title>" and makes the item the last work item, except
        // for a command, which leaves the previous one.
        const QUuid work = action->kind() == RestoreAction::Kind::command ? previousWork : action->id();
        QCOMPARE(continuity.lastWorkID, std::optional(work));
    } else {
        QCOMPARE(continuity.lastAction, std::nullopt);
        // A failed open changes neither the last action nor the last work item.
        QCOMPARE(continuity.lastWorkID, std::optional(previousWork));
    }
    // Documents are reported as shelf opens, shown in the spot reader and never handed to the
    // driver; every other kind goes to the driver.
    QCOMPARE(f->recordedOpens, isDocument ? QList<QUuid>{action->id()} : QList<QUuid>{});
    QList<FakeSpotReaderHost::Key> shown;
    if (isDocument)
        shown.append({project.id, action->id()});
    QCOMPARE(f->readers.shown, shown);
    QCOMPARE(f->driver.opened.isEmpty(), isDocument);
}

// Without a driver nothing is managed: items go to the desktop, saved windows stay as recorded,
// and a pause owns up to the windows it could not minimise.
enum class Saved {
    missingFolder,
    fileForFolder,
    missingDocument,
    folderForDocument,
    otherScheme,
    malformedAddress,
    folder
};

void ResumeTest::openingChecksTheItemBeforeSwitching_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<bool>("otherActive");
    // A refusal ends with " Other stays active." only while the other project is active.
    QTest::addColumn<QString>("refusal"); // "{shelf}" stands for the shelf folder; empty: it opens

    QTest::newRow("missing folder")
        << int(Saved::missingFolder) << true
        << QStringLiteral("Couldn’t open Src: there is no folder at {shelf}/gone. Other stays active.");
    QTest::newRow("missing folder, no project active")
        << int(Saved::missingFolder) << false
        << QStringLiteral("Couldn’t open Src: there is no folder at {shelf}/gone.");
    QTest::newRow("a file where a folder is expected")
        << int(Saved::fileForFolder) << true
        << QStringLiteral("Couldn’t open Src: {shelf}/notes.txt is a file, not a folder. Other stays active.");
    QTest::newRow("missing document")
        << int(Saved::missingDocument) << true
        << QStringLiteral("Couldn’t open Paper.pdf: there is no file at {shelf}/paper.pdf. Other stays active.");
    QTest::newRow("a folder where a document is expected")
        << int(Saved::folderForDocument) << true
        << QStringLiteral("Couldn’t open Paper.pdf: {shelf}/src is a folder, not a document. Other stays active.");
    QTest::newRow("address of another kind")
        << int(Saved::otherScheme) << true
        << QStringLiteral("Couldn’t open Board: “ftp://example.com/board” is not an HTTP or HTTPS address. "
                          "Other stays active.");
    QTest::newRow("malformed address")
        << int(Saved::malformedAddress) << true
        << QStringLiteral("Couldn’t open Board: “https://exa mple.com/” is not an HTTP or HTTPS address. "
                          "Other stays active.");
    QTest::newRow("an existing folder opens") << int(Saved::folder) << true << QString();
}

void ResumeTest::openingChecksTheItemBeforeSwitching()
{
    QFETCH(int, saved);
    QFETCH(bool, otherActive);
    QFETCH(QString, refusal);
    // The trailing slash is cut so that "{shelf}/gone" becomes the real path.
    refusal.replace(QStringLiteral("{shelf}"), f->shelfPath(QString()).chopped(1));

    // The active project has a window on screen and a job running; the other one a suspended job.
    Project other = makeProject(QStringLiteral("Other"));
    other.commands = {commandItem(QStringLiteral("Watch"), false, true)};
    Project project = makeProject(QStringLiteral("Atlas"));
    project.commands = {commandItem(QStringLiteral("Server"), false, true)};
    // In the second row no project is active, so the refusal has nothing to keep active.
    other.continuity = activeContinuity(otherActive);
    other.continuity->windows = {windowFor(other.commands[0].id, QStringLiteral("w-other"), false)};

    std::optional<RestoreAction> action;
    switch (Saved(saved)) {
    case Saved::missingFolder:
        action = RestoreAction::folder(folderItem(QStringLiteral("Src"), f->shelfPath(QStringLiteral("gone"))));
        break;
    case Saved::fileForFolder:
        action = RestoreAction::folder(folderItem(QStringLiteral("Src"), f->makeFile(QStringLiteral("notes.txt"))));
        break;
    case Saved::missingDocument:
        action = RestoreAction::document(
            documentItem(QStringLiteral("Paper.pdf"), f->shelfPath(QStringLiteral("paper.pdf"))));
        break;
    case Saved::folderForDocument:
        action =
            RestoreAction::document(documentItem(QStringLiteral("Paper.pdf"), f->makeFolder(QStringLiteral("src"))));
        break;
    case Saved::otherScheme:
    case Saved::malformedAddress: {
        LinkItem link = linkItem(QStringLiteral("Board"));
        link.url = Saved(saved) == Saved::otherScheme ? QStringLiteral("ftp://example.com/board")
                                                      : QStringLiteral("https://exa mple.com/");
        action = RestoreAction::link(link);
        break;
    }
    case Saved::folder:
        action = RestoreAction::folder(folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src"))));
        break;
    }
    // Puts the item on the shelf list of its own kind; the branches cover folders, documents and
    // links, the only kinds built above.
    std::visit(
        [&project](const auto &item) {
            using Item = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<Item, FolderItem>)
                project.folders = {item};
            else if constexpr (std::is_same_v<Item, DocumentItem>)
                project.documents = {item};
            else if constexpr (std::is_same_v<Item, LinkItem>)
                project.links = {item};
        },
        action->value);

    f->start(PersistedState{{other, project}, project.id, {}});
    const pid_t running = f->startJob(other.id, other.commands[0], false);
    const pid_t suspended = f->startJob(project.id, project.commands[0], true);
    QTRY_COMPARE(processState(suspended), 'T');
    // The scan generation before the call; a refused open must not move it.
    const int generation = f->store->scanGeneration();

    const bool started = f->session->openResource(*action, SessionController::SpotEditing::asSaved);
    QVERIFY(f->idle());
    const ManagedJobs::Key otherJob{other.id, other.commands[0].id};
    const ManagedJobs::Key projectJob{project.id, project.commands[0].id};

    if (refusal.isEmpty()) {
        // What a refusal must not do, done by an open that goes ahead.
        QVERIFY(started);
        QCOMPARE(f->store->activeID(), std::optional(project.id));
        // An open that goes ahead parks the other project's window, pauses its job and continues
        // this project's job.
        QCOMPARE(f->driver.adjustedIdentifiers(), QStringList{QStringLiteral("w-other")});
        QVERIFY(f->store->jobs().jobs().at(otherJob).paused);
        QVERIFY(!f->store->jobs().jobs().at(projectJob).paused);
        QCOMPARE(f->driver.openedTitles(), QStringList{action->title()});
        return;
    }

    // Nothing was paused, observed, continued or opened, and no switch even began.
    QCOMPARE(f->store->activeID(), otherActive ? std::optional(other.id) : std::nullopt);
    // The other project's continuity is exactly what was written, so no pause even began.
    QCOMPARE(f->continuity(other.id), *other.continuity);
    QCOMPARE(f->feedback(other.id), QString());
    QCOMPARE(f->observations, 0);
    QVERIFY(f->driver.adjusted.isEmpty());
    QVERIFY(f->driver.startedOpens.isEmpty());
    QVERIFY(f->readers.shown.isEmpty());
    QVERIFY(!f->store->jobs().jobs().at(otherJob).paused);
    QVERIFY(processState(running) != 'T');
    QVERIFY(f->store->jobs().jobs().at(projectJob).paused);
    QCOMPARE(processState(suspended), 'T');
    QCOMPARE(f->continuity(project.id), Continuity{});
    QCOMPARE(f->store->scanGeneration(), generation);
    QVERIFY(!started);

    QCOMPARE(f->feedback(project.id), refusal);
    // The toast gets the first 140 characters of the refusal.
    QCOMPARE(f->store->toast(), std::optional(ToastMessage{refusal.left(140), warning}));
}

void ResumeTest::withoutWindowDriver()
{
    Project project = makeProject(QStringLiteral("Atlas"));
    project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
    LinkItem page = linkItem(QStringLiteral("Board"));
    LinkItem script = linkItem(QStringLiteral("Script"));
    // A link that is not an HTTP or HTTPS address, which the desktop fallback refuses.
    script.url = QStringLiteral("javascript:alert(1)");
    project.links = {page, script};
    project.commands = {commandItem(QStringLiteral("Build"), true)};
    project.continuity = Continuity{};
    project.continuity->windows = {windowFor(page.id, QStringLiteral("old"), false)};
    AppSettings settings;
    settings.confirmBeforeRunningCommands = false;
    // No driver: folders and links go to the harness workspace, and saved windows are not
    // adjusted.
    f->start(PersistedState{{project}, project.id, settings}, false);

    f->session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QVERIFY(f->idle());

    // Only the existing folder and the page link reach the desktop; the script link and the
    // command do not.
    QCOMPARE(f->harness.workspace.openedFolders, QStringList{project.folders[0].path});
    QCOMPARE(f->harness.workspace.openedURLs, QList<QUrl>{QUrl(page.url)});
    QCOMPARE(f->feedback(project.id),
             QStringLiteral("This browser tab needs an HTTP or HTTPS address.\nCouldn’t open Build"));
    // The saved window stays exactly as recorded.
    QCOMPARE(f->continuity(project.id).windows, project.continuity->windows);

    f->session->pauseSelectedProject();
    QVERIFY(f->idle());
    // Without a driver the saved window cannot be minimised, so it is counted as left as found.
    QCOMPARE(f->feedback(project.id),
             QStringLiteral("Paused · 1 shared or already minimized window(s) left as found."));
    QCOMPARE(f->continuity(project.id).windows, project.continuity->windows);
    // The pause still ends the project's active state.
    QCOMPARE(f->store->activeID(), std::nullopt);
}

// ---------------------------------------------------------------- pausing

void ResumeTest::truePauseDoesNothingUnlessSelectedIsActive_data()
{
    QTest::addColumn<bool>("otherActive");
    QTest::newRow("no project active") << false;
    QTest::newRow("another project active") << true;
}

void ResumeTest::truePauseDoesNothingUnlessSelectedIsActive()
{
    QFETCH(bool, otherActive);

    Project selected = makeProject(QStringLiteral("Selected"));
    selected.links = {linkItem(QStringLiteral("Board"))};
    selected.continuity = Continuity{};
    selected.continuity->windows = {windowFor(selected.links[0].id, QStringLiteral("w1"), false)};
    Project other = makeProject(QStringLiteral("Other"));
    // Either no project or another project is active, never the selected one.
    other.continuity = activeContinuity(otherActive);
    f->start(PersistedState{{selected, other}, selected.id, {}});
    const std::vector<Project> before = f->store->projects();

    f->session->pauseSelectedProject();
    // Refused: nothing may start later either.
    QTest::qWait(100);

    // Nothing started: no transition, no project change, no window change, no feedback and no
    // observation.
    QVERIFY(!f->store->isRestoring());
    QCOMPARE(f->store->projects(), before);
    QVERIFY(f->driver.adjusted.isEmpty());
    QVERIFY(f->store->sessionFeedback().empty());
    QCOMPARE(f->observations, 0);
}

enum class PauseWindows { allParked, sharedChrome, hostQuit };

void ResumeTest::pause_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<QStringList>("adjusted");
    QTest::addColumn<QStringList>("windowsAfter"); // identifier, "+" when parked
    QTest::addColumn<QString>("expected");

    QTest::newRow("every window already parked")
        << int(PauseWindows::allParked) << QStringList{} << QStringList{QStringLiteral("w1+"), QStringLiteral("w2+")}
        << QStringLiteral("Paused · checkpoint saved.");
    // An untouched reply leaves w1 unparked and counts it in the feedback, while w2 is parked.
    QTest::newRow("a Chrome window with other tabs is left as found")
        << int(PauseWindows::sharedChrome) << QStringList{QStringLiteral("w1"), QStringLiteral("w2")}
        << QStringList{QStringLiteral("w1"), QStringLiteral("w2+")}
        << QStringLiteral("Paused · 1 shared or already minimized window(s) left as found.");
    // A missing reply drops w1 from the windows, and it is not counted.
    QTest::newRow("a window whose host quit is forgotten, not counted")
        << int(PauseWindows::hostQuit) << QStringList{QStringLiteral("w1"), QStringLiteral("w2")}
        << QStringList{QStringLiteral("w2+")} << QStringLiteral("Paused · checkpoint saved.");
}

void ResumeTest::pause()
{
    QFETCH(int, windows);
    QFETCH(QStringList, adjusted);
    QFETCH(QStringList, windowsAfter);
    QFETCH(QString, expected);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.links = {linkItem(QStringLiteral("Board")), linkItem(QStringLiteral("Wiki"))};
    project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
    project.continuity = activeContinuity();
    const bool parked = PauseWindows(windows) == PauseWindows::allParked;
    project.continuity->windows = {windowFor(project.links[0].id, QStringLiteral("w1"), parked),
                                   windowFor(project.links[1].id, QStringLiteral("w2"), parked)};
    f->start(PersistedState{{project}, project.id, {}});
    if (PauseWindows(windows) == PauseWindows::sharedChrome)
        f->driver.answers[QStringLiteral("w1")] = SessionWindows::Change::untouched;
    if (PauseWindows(windows) == PauseWindows::hostQuit)
        f->driver.answers[QStringLiteral("w1")] = SessionWindows::Change::missing;
    // A running background job that the pause must stop.
    const pid_t job = f->startJob(project.id, commandItem(QStringLiteral("Server"), true, true), false);

    f->session->pauseSelectedProject();
    QVERIFY(f->idle());

    QCOMPARE(f->driver.adjustedIdentifiers(), adjusted);
    for (const RecordingDriver::Adjustment &adjustment : f->driver.adjusted)
        QCOMPARE(adjustment.change, WindowChange::park);
    QStringList after;
    for (const ManagedWindow &window : f->continuity(project.id).windows)
        after.append(window.identifier + (window.parked ? QStringLiteral("+") : QString()));
    QCOMPARE(after, windowsAfter);

    QCOMPARE(f->feedback(project.id), expected);
    QCOMPARE(f->store->toast(), std::optional(ToastMessage{expected, success}));
    QCOMPARE(f->store->activeID(), std::nullopt);
    // One observation ran, and the spot readers were parked for this project.
    QCOMPARE(f->observations, 1);
    QCOMPARE(f->readers.parked, QList<QUuid>{project.id});
    // The job's process is stopped by the pause.
    QTRY_COMPARE(processState(job), 'T');

    const std::optional<Checkpoint> checkpoint = f->continuity(project.id).checkpoint;
    QVERIFY(checkpoint);
    // The checkpoint holds the link URLs and the folder paths as sets.
    QCOMPARE(checkpoint->tabs, (std::set<QString>{project.links[0].url, project.links[1].url}));
    QCOMPARE(checkpoint->folders, std::set<QString>{project.folders[0].path});
    // The library on disk matches the store once the pause is done.
    QCOMPARE(f->harness.readLibrary(), std::optional(stateOf(*f->store)));
}

enum class PauseFailure { save, secondWindow };

void ResumeTest::pauseFailures_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QStringList>("adjusted");
    QTest::addColumn<QStringList>("parkedAfter");
    QTest::addColumn<QString>("expected");

    // When saving fails, no window is adjusted, so the checkpoint is saved before any window is
    // parked.
    QTest::newRow("the checkpoint cannot be saved")
        << int(PauseFailure::save) << QStringList{} << QStringList{}
        << QStringLiteral("Corvane could not save the checkpoint. Retry saving before switching.");
    // w1 is parked and w2 fails; w3 is never asked, so the pause stops at the first failure.
    QTest::newRow("the second window cannot be minimised")
        << int(PauseFailure::secondWindow) << QStringList{QStringLiteral("w1"), QStringLiteral("w2")}
        << QStringList{QStringLiteral("w1")}
        << QStringLiteral("Pause incomplete. The browser could not complete the window request. refused");
}

void ResumeTest::pauseFailures()
{
    QFETCH(int, failure);
    QFETCH(QStringList, adjusted);
    QFETCH(QStringList, parkedAfter);
    QFETCH(QString, expected);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.links = {linkItem(QStringLiteral("A")), linkItem(QStringLiteral("B")), linkItem(QStringLiteral("C"))};
    project.continuity = activeContinuity();
    project.continuity->windows = {windowFor(project.links[0].id, QStringLiteral("w1"), false),
                                   windowFor(project.links[1].id, QStringLiteral("w2"), false),
                                   windowFor(project.links[2].id, QStringLiteral("w3"), false)};
    f->start(PersistedState{{project}, project.id, {}});
    // A running job that must not be stopped when the pause fails.
    const CommandItem server = commandItem(QStringLiteral("Server"), true, true);
    const pid_t job = f->startJob(project.id, server, false);
    if (PauseFailure(failure) == PauseFailure::save)
        QVERIFY(f->breakSaving());
    else
        f->driver.adjustFailures[QStringLiteral("w2")] =
            QStringLiteral("The browser could not complete the window request. refused");

    f->session->pauseSelectedProject();
    QVERIFY(f->idle());

    QCOMPARE(f->feedback(project.id), expected);
    QCOMPARE(f->store->toast(), std::optional(ToastMessage{expected, warning}));
    QCOMPARE(f->driver.adjustedIdentifiers(), adjusted);
    QStringList parked;
    for (const ManagedWindow &window : f->continuity(project.id).windows) {
        if (window.parked)
            parked.append(window.identifier);
    }
    QCOMPARE(parked, parkedAfter);
    // The project stays active with its job running; the checkpoint is kept in memory.
    QCOMPARE(f->store->activeID(), std::optional(project.id));
    QVERIFY(!f->store->jobs().jobs().at({project.id, server.id}).paused);
    QTest::qWait(50); // time for a stop signal that must not come
    QVERIFY(processState(job) != 'T');
    // The spot readers were not parked either.
    QVERIFY(f->readers.parked.isEmpty());
    // The checkpoint is still there after the failure.
    QVERIFY(f->continuity(project.id).checkpoint);
}

void ResumeTest::pauseIgnoresAVanishedJob()
{
    Project project = makeProject(QStringLiteral("Atlas"));
    project.links = {linkItem(QStringLiteral("Board"))};
    project.continuity = activeContinuity();
    project.continuity->windows = {windowFor(project.links[0].id, QStringLiteral("w1"), false)};
    f->start(PersistedState{{project}, project.id, {}});
    const CommandItem gone = commandItem(QStringLiteral("Gone"), true, true);
    const CommandItem server = commandItem(QStringLiteral("Server"), true, true);
    // Two running jobs: Gone disappears during the pause, while Server must still be stopped.
    const pid_t gonePid = f->startJob(project.id, gone, false);
    const pid_t serverPid = f->startJob(project.id, server, false);

    // The job ends and is reaped by someone else just before the jobs are suspended, so the
    // table still lists it but its process group no longer exists.
    f->driver.duringAdjust = [gonePid](const ManagedWindow &) {
        ::kill(-gonePid, SIGKILL);
        while (::waitpid(-gonePid, nullptr, 0) > 0) {
        }
    };
    // Seen the moment the pause ends, before its exit watch can drop the entry.
    std::optional<bool> gonePausedAtEnd;
    // Reads the Gone entry at the moment the transition ends; the entry may no longer exist by
    // then.
    connect(f->store.get(), &AppStore::isRestoringChanged, this, [&] {
        const auto &jobs = f->store->jobs().jobs();
        if (!f->store->isRestoring() && jobs.contains({project.id, gone.id}))
            gonePausedAtEnd = jobs.at({project.id, gone.id}).paused;
    });

    f->session->pauseSelectedProject();
    QVERIFY(f->idle());

    QCOMPARE(f->feedback(project.id), QStringLiteral("Paused · checkpoint saved."));
    QCOMPARE(f->store->activeID(), std::nullopt);
    // The job that still existed is paused and its process stopped.
    QVERIFY(f->store->jobs().jobs().at({project.id, server.id}).paused);
    QTRY_COMPARE(processState(serverPid), 'T');
    // Left as it was; its exit watch drops it.
    QCOMPARE(gonePausedAtEnd, std::optional(false));
    QTRY_VERIFY(!f->store->jobs().jobs().contains({project.id, gone.id}));
}

// ---------------------------------------------------------------- breaks

enum class BreakRefusal {
    pendingElsewhere,
    notTheActiveProject,
    notTheSelectedProject,
    unknownProject,
    busy,
    unavailable
};

void ResumeTest::breakRefusals_data()
{
    QTest::addColumn<int>("refusal");
    QTest::newRow("another project's marker is pending") << int(BreakRefusal::pendingElsewhere);
    QTest::newRow("another project is active") << int(BreakRefusal::notTheActiveProject);
    QTest::newRow("none active, another selected") << int(BreakRefusal::notTheSelectedProject);
    QTest::newRow("no project with that id") << int(BreakRefusal::unknownProject);
    QTest::newRow("a transition runs") << int(BreakRefusal::busy);
    QTest::newRow("the library is unavailable") << int(BreakRefusal::unavailable);
}

void ResumeTest::breakRefusals()
{
    QFETCH(int, refusal);

    Project first = makeProject(QStringLiteral("First"));
    first.links = {linkItem(QStringLiteral("Board"))};
    // Only in the "none active, another selected" row is the first project inactive.
    first.continuity = activeContinuity(BreakRefusal(refusal) != BreakRefusal::notTheSelectedProject);
    first.continuity->windows = {windowFor(first.links[0].id, QStringLiteral("w1"), false)};
    Project second = makeProject(QStringLiteral("Second"));
    second.continuity = Continuity{};
    if (BreakRefusal(refusal) == BreakRefusal::pendingElsewhere)
        second.continuity->returnMarker = ReturnMarker{QStringLiteral("earlier"), std::nullopt, true};
    f->start(PersistedState{{first, second}, first.id, {}});

    // By default the break comes from the first project, which is active and selected.
    QUuid breakFrom = first.id;
    switch (BreakRefusal(refusal)) {
    case BreakRefusal::pendingElsewhere:
        break;
    case BreakRefusal::notTheActiveProject:
    case BreakRefusal::notTheSelectedProject:
        breakFrom = second.id;
        break;
    case BreakRefusal::unknownProject:
        breakFrom = Uuid::fresh();
        // No project is active, and the selected id matches no project, the same one the break
        // names.
        f->store->editSession(first.id, [](Continuity &continuity) { continuity.active = false; });
        f->store->setSelectedProjectID(breakFrom);
        break;
    case BreakRefusal::busy:
        QVERIFY(f->session->beginTransition());
        break;
    case BreakRefusal::unavailable:
        f->store->setLibraryUnavailable(true);
        break;
    }
    // Snapshot taken after the setup, so only the refused break itself is checked.
    const std::vector<Project> before = f->store->projects();

    QList<bool> completions;
    QCoro::connect(f->session->takeBreak(breakFrom, QStringLiteral("note"), std::nullopt), this,
                   [&](bool ok) { completions.append(ok); });
    // Refused: nothing may start later either.
    QTest::qWait(100);

    // Every refusal completes with false and leaves projects, windows and feedback as they were.
    QCOMPARE(completions, QList<bool>{false});
    QCOMPARE(f->store->projects(), before);
    QVERIFY(f->driver.adjusted.isEmpty());
    QVERIFY(f->store->sessionFeedback().empty());
}

enum class Target { none, document, link, folder, command, stranger };

void ResumeTest::breakLeavesAMarker_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("note");
    // storedNote is the note as kept: trimmed, and empty when only whitespace was given.
    QTest::addColumn<QString>("storedNote");
    QTest::addColumn<int>("target");
    // targetKept is true only for a document, link or folder of this project.
    QTest::addColumn<bool>("targetKept");

    QTest::newRow("trimmed note, a document to come back to")
        << true << QStringLiteral("  back to the outline\n") << QStringLiteral("back to the outline")
        << int(Target::document) << true;
    QTest::newRow("a link") << true << QStringLiteral("tab") << QStringLiteral("tab") << int(Target::link) << true;
    QTest::newRow("a folder") << true << QStringLiteral("dir") << QStringLiteral("dir") << int(Target::folder) << true;
    QTest::newRow("a command is no work item") << true << QString() << QString() << int(Target::command) << false;
    QTest::newRow("an id from elsewhere") << true << QString() << QString() << int(Target::stranger) << false;
    QTest::newRow("no target") << true << QStringLiteral("\t \n") << QString() << int(Target::none) << false;
    // With no active project, the selected one can still take a break.
    QTest::newRow("from the selected project when none is active")
        << false << QStringLiteral("idle") << QStringLiteral("idle") << int(Target::document) << true;
}

void ResumeTest::breakLeavesAMarker()
{
    QFETCH(bool, active);
    QFETCH(QString, note);
    QFETCH(QString, storedNote);
    QFETCH(int, target);
    QFETCH(bool, targetKept);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.folders = {folderItem(QStringLiteral("Src"), f->makeFolder(QStringLiteral("src")))};
    project.links = {linkItem(QStringLiteral("Board"))};
    project.documents = {documentItem(QStringLiteral("Outline.md"), f->makeFile(QStringLiteral("outline.md")))};
    project.commands = {commandItem(QStringLiteral("Build"), false)};
    project.continuity = activeContinuity(active);
    // A marker of an earlier, finished break is replaced.
    project.continuity->returnMarker = ReturnMarker{QStringLiteral("old"), std::nullopt, false};
    f->start(PersistedState{{project}, project.id, {}});

    std::optional<QUuid> chosen;
    switch (Target(target)) {
    case Target::none:
        break;
    case Target::document:
        chosen = project.documents[0].id;
        break;
    case Target::link:
        chosen = project.links[0].id;
        break;
    case Target::folder:
        chosen = project.folders[0].id;
        break;
    case Target::command:
        chosen = project.commands[0].id;
        break;
    case Target::stranger:
        chosen = Uuid::fresh();
        break;
    }

    QList<bool> completions;
    QCoro::connect(f->session->takeBreak(project.id, note, chosen), this, [&](bool ok) { completions.append(ok); });
    // Waits until the break has reported its result.
    QTRY_COMPARE_WITH_TIMEOUT(completions.size(), 1, waitLimit);
    QTest::qWait(50); // the transition ended before the answer: nothing may change after it

    QCOMPARE(completions, QList<bool>{true});
    QVERIFY(!f->store->isRestoring());
    QCOMPARE(f->store->restoreProgress(), 1.0);
    // The new marker is pending and replaces the old one, keeping the target only when it is a
    // work item of the project.
    const ReturnMarker expected{storedNote, targetKept ? chosen : std::nullopt, true};
    QCOMPARE(f->continuity(project.id).returnMarker, std::optional(expected));
    QCOMPARE(f->session->interruptedProject().has_value(), true);
    QCOMPARE(f->session->interruptedProject()->id, project.id);
    QCOMPARE(f->store->activeID(), std::nullopt);
    QVERIFY(f->continuity(project.id).checkpoint);
    // Only an active project is paused and observed; an inactive one is marked without an
    // observation.
    QCOMPARE(f->observations, active ? 1 : 0);
    // The library on disk holds the marker too.
    QCOMPARE(f->harness.readLibrary(), std::optional(stateOf(*f->store)));
}

void ResumeTest::breakWithFailingPause_data()
{
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a window cannot be minimised")
        << false << QStringLiteral("Pause incomplete. The browser could not complete the window request. refused");
    QTest::newRow("the checkpoint cannot be saved")
        << true << QStringLiteral("Corvane could not save the checkpoint. Retry saving before switching.");
}

void ResumeTest::breakWithFailingPause()
{
    QFETCH(bool, saveFails);
    QFETCH(QString, expected);

    Project project = makeProject(QStringLiteral("Atlas"));
    project.links = {linkItem(QStringLiteral("Board"))};
    project.continuity = activeContinuity();
    project.continuity->windows = {windowFor(project.links[0].id, QStringLiteral("w1"), false)};
    f->start(PersistedState{{project}, project.id, {}});
    // Either the checkpoint cannot be saved, or the only window cannot be minimised.
    if (saveFails)
        QVERIFY(f->breakSaving());
    else
        f->driver.adjustFailures[QStringLiteral("w1")] =
            QStringLiteral("The browser could not complete the window request. refused");

    QList<bool> completions;
    QCoro::connect(f->session->takeBreak(project.id, QStringLiteral("later"), project.links[0].id), this,
                   [&](bool ok) { completions.append(ok); });
    QTRY_COMPARE_WITH_TIMEOUT(completions.size(), 1, waitLimit);
    QTest::qWait(50); // the transition ended before the answer: nothing may change after it

    // The break is refused: there is no marker, the project stays active and the pause's failure
    // is the feedback.
    QCOMPARE(completions, QList<bool>{false});
    QVERIFY(!f->store->isRestoring());
    QCOMPARE(f->continuity(project.id).returnMarker, std::nullopt);
    QCOMPARE(f->store->activeID(), std::optional(project.id));
    QCOMPARE(f->feedback(project.id), expected);
}

void ResumeTest::breakThatCannotBeSavedSaysSo()
{
    Project project = makeProject(QStringLiteral("Atlas"));
    project.links = {linkItem(QStringLiteral("Board"))};
    project.continuity = activeContinuity();
    project.continuity->windows = {windowFor(project.links[0].id, QStringLiteral("w1"), false)};
    f->start(PersistedState{{project}, project.id, {}});
    // The checkpoint reaches the disk; the save that would keep the break does not.
    bool broken = false;
    // Saving is broken during the first adjustment only; the || keeps later calls from writing the
    // library again.
    f->driver.duringAdjust = [&](const ManagedWindow &) { broken = broken || f->breakSaving(); };

    QList<bool> completions;
    QCoro::connect(f->session->takeBreak(project.id, QStringLiteral("later"), project.links[0].id), this,
                   [&](bool ok) { completions.append(ok); });
    QTRY_COMPARE_WITH_TIMEOUT(completions.size(), 1, waitLimit);
    QVERIFY(broken);

    QCOMPARE(completions, QList<bool>{false});
    QVERIFY(f->continuity(project.id).checkpoint);
    // The feedback adds the store's library message to a fixed lead-in.
    const QString expected = QStringLiteral("Paused, but the break was not saved. ") + *f->store->libraryMessage();
    QVERIFY2(f->store->libraryMessage()->startsWith(QStringLiteral("Your latest changes are in memory. ")),
             qPrintable(*f->store->libraryMessage()));
    QCOMPARE(f->feedback(project.id), expected);
    // The quick panel reports the same text as the feedback.
    QCOMPARE(QuickPanel::breakRefusal(*f->store, project.id), expected);
    QCOMPARE(f->store->toast()->symbol, warning);
}

void ResumeTest::breakNoteIsBounded()
{
    Project project = makeProject(QStringLiteral("Atlas"));
    project.continuity = activeContinuity();
    f->start(PersistedState{{project}, project.id, {}});

    QList<bool> completions;
    // One character over QuickPanel::maxNoteLength.
    QCoro::connect(f->session->takeBreak(project.id, QString(QuickPanel::maxNoteLength + 1, u'n'), std::nullopt), this,
                   [&](bool ok) { completions.append(ok); });
    // Read at once, with no wait: the refusal has already completed with false.
    QCOMPARE(completions, QList<bool>{false});
    QVERIFY(!f->store->isRestoring());
    QCOMPARE(f->store->activeID(), std::optional(project.id));
    QCOMPARE(f->continuity(project.id).returnMarker, std::nullopt);
    // The refusal text names the limit.
    QCOMPARE(QuickPanel::breakRefusal(*f->store, project.id),
             QStringLiteral("The note is too long (more than 32,767 characters)."));
}

// ---------------------------------------------------------------- reporting

void ResumeTest::toastIsCut_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("toast");

    // 139 characters, so that one more visible character reaches the 140 limit.
    const QString a139(139, QLatin1Char('a'));
    QTest::newRow("short") << QStringLiteral("Project resumed.") << QStringLiteral("Project resumed.");
    QTest::newRow("exactly 140") << QString(140, QLatin1Char('b')) << QString(140, QLatin1Char('b'));
    QTest::newRow("longer") << QString(200, QLatin1Char('c')) << QString(140, QLatin1Char('c'));
    // Characters as the user sees them: an emoji or a letter with an accent is kept whole.
    QTest::newRow("emoji on the boundary") << a139 + QStringLiteral("👍 and more") << a139 + QStringLiteral("👍");
    QTest::newRow("accent on the boundary")
        << a139 + QStringLiteral("e\u0301 and more") << a139 + QStringLiteral("e\u0301");
}

void ResumeTest::toastIsCut()
{
    QFETCH(QString, message);
    QFETCH(QString, toast);

    Project project = makeProject(QStringLiteral("Atlas"));
    f->start(PersistedState{{project}, project.id, {}});

    // report() sets the feedback to the full message and the toast to the cut text; the symbol
    // follows the outcome.
    f->session->report(message, project.id, SessionController::Outcome::failure);
    QCOMPARE(f->feedback(project.id), message);
    QCOMPARE(f->store->toast(), std::optional(ToastMessage{toast, warning}));
    f->session->report(message, project.id, SessionController::Outcome::success);
    QCOMPARE(f->store->toast(), std::optional(ToastMessage{toast, success}));
}

Q_DECLARE_METATYPE(std::optional<WindowOwner>)

void ResumeTest::windowsOpenBeforeARestart_data()
{
    QTest::addColumn<std::optional<WindowOwner>>("ownerAfterRestart"); // none: the window is gone
    // reused says whether the second run keeps the window from the first run.
    QTest::addColumn<bool>("reused");

    using O = std::optional<WindowOwner>;
    // The same owner as at the first open, so the window is kept.
    QTest::newRow("still open") << O(WindowOwner{4242, 91000}) << true;
    // The window id now belongs to a process that got the old pid again.
    QTest::newRow("owner started later") << O(WindowOwner{4242, 97000}) << false;
    // Another owner now has the window id, so it is not reused.
    QTest::newRow("window id taken by another process") << O(WindowOwner{5150, 91000}) << false;
    QTest::newRow("closed") << O() << false;
}

void ResumeTest::windowsOpenBeforeARestart()
{
    // Two runs of the application on one library, each with its own store and window driver
    // over the same terminal: what the first run opened and saved is all the second one knows.
    QFETCH(std::optional<WindowOwner>, ownerAfterRestart);
    QFETCH(bool, reused);

    StoreHarness &harness = f->harness;
    WindowAutomation automation;
    FakeHostAdapter terminal(700000000.5);
    // Only the terminal host has an adapter.
    const std::map<WindowHost, HostAdapter *> adapters{{WindowHost::terminal, &terminal}};
    Project project = makeProject(QStringLiteral("Atlas"));
    // A marked command that is not a background job, so it opens in a terminal window.
    const CommandItem status = commandItem(QStringLiteral("Status"), true, false, QStringLiteral("git status"));
    project.commands = {status};
    QVERIFY(harness.writeLibrary(PersistedState{{project}, project.id, AppSettings{}}));

    // Each run builds its own driver, store and session over the same library and resumes once;
    // the session goes with the store when the lambda returns.
    const auto resumeOnce = [&](const QString &expectedFeedback) {
        LinuxSessionWindows driver(adapters, &harness.workspace, {}, &automation);
        const std::unique_ptr<AppStore> store = harness.open();
        QVERIFY(!store->libraryUnavailable());
        auto *session = new SessionController(store.get(), &driver);
        session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        QVERIFY(QTest::qWaitFor([&] { return !store->isRestoring(); }, waitLimit));
        const auto feedback = store->sessionFeedback().find(project.id);
        QVERIFY(feedback != store->sessionFeedback().end());
        QCOMPARE(feedback->second, expectedFeedback);
    };

    // In the first run the terminal opens window "7" on /dev/pts/3, which is recorded as
    // "7|/dev/pts/3".
    terminal.queueOpen(QStringLiteral("7"), QStringLiteral("/dev/pts/3"));
    terminal.setWindowOwner(QStringLiteral("7"), WindowOwner{4242, 91000});
    resumeOnce(QStringLiteral("Project resumed."));
    // A failed check inside the lambda returns only from the lambda, so the test has to stop here
    // itself.
    if (QTest::currentTestFailed())
        return;
    // The first run asked about the command before opening it.
    QCOMPARE(harness.prompts.confirmedTitles, QStringList{"Status"});

    // Started again: the terminal still runs, but the boot time the new run reads (and with it
    // the host's start time) has moved by a second, as it does after the clock is set.
    terminal.setProcessStart(700000001.5);
    terminal.setWindowOwner(QStringLiteral("7"), ownerAfterRestart);
    if (reused) {
        // A kept window answers the check with untouched.
        terminal.queueAdjust(SessionWindows::Change::untouched);
    } else {
        // A replaced window is opened as "8" on /dev/pts/4 with an owner of its own.
        terminal.queueOpen(QStringLiteral("8"), QStringLiteral("/dev/pts/4"));
        terminal.setWindowOwner(QStringLiteral("8"), WindowOwner{6100, 99000});
    }
    resumeOnce(QStringLiteral("Project resumed."));
    if (QTest::currentTestFailed())
        return;

    const std::optional<PersistedState> saved = harness.readLibrary();
    QVERIFY(saved && saved->projects.size() == 1 && saved->projects[0].continuity);
    QStringList windows;
    for (const ManagedWindow &window : saved->projects[0].continuity->windows)
        windows.append(window.identifier);
    if (reused) {
        // Nothing opened, nothing asked: the window was checked and kept.
        QCOMPARE(terminal.openCalls().size(), 1);
        QCOMPARE(terminal.adjustCalls().size(), 1);
        QCOMPARE(harness.prompts.confirmedTitles, QStringList{"Status"});
        QCOMPARE(windows, QStringList{"7|/dev/pts/3"});
    } else {
        // Forgotten without a word, then opened as any item without a window is.
        QCOMPARE(terminal.openCalls().size(), 2);
        QCOMPARE(terminal.adjustCalls().size(), 0);
        // The command was asked about again in the second run, because it was opened again.
        QCOMPARE(harness.prompts.confirmedTitles, (QStringList{"Status", "Status"}));
        QCOMPARE(windows, QStringList{"8|/dev/pts/4"});
    }
}

// Opening a command whose job already runs starts nothing and says so, instead of reporting that it
// opened.
void ResumeTest::runningJobIsNotOpenedAgain()
{
    Project project = makeProject(QStringLiteral("Atlas"));
    project.continuity = activeContinuity();
    f->start(PersistedState{{project}, project.id, {}});
    const CommandItem server = commandItem(QStringLiteral("Dev server"), false, true);
    // A running background job of the same command.
    const pid_t job = f->startJob(project.id, server, false);

    // openResource reports that nothing was opened.
    QVERIFY(!f->session->openResource(RestoreAction::command(server), SessionController::SpotEditing::asSaved));
    QVERIFY(f->idle());
    QCOMPARE(
        f->feedback(project.id),
        QStringLiteral("Dev server is already running. To run it again from the start, choose Restart on its card."));
    // The job keeps its process id, so it was not restarted.
    QCOMPARE(f->store->jobs().jobs().at(ManagedJobs::Key{project.id, server.id}).pid, job);
    // No open was even started.
    QVERIFY(f->driver.startedOpens.isEmpty());
}

// The tests need no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(ResumeTest)
#include "tst_resume.moc"
