// The store's state around the library file: loading, selection, sidebar order and search,
// debounced saving, failing saves, quitting, and the job-exit path into a project's continuity.
#include "StoreHarness.h"

#include "jobs/ManagedJobs.h"
#include "support/IsolatedHome.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <functional>

namespace {
// This is the first part of every load-failure notice, and tests append the expected reason to it.
// changedOnDisk is the reason given when a save finds that another program changed the file.
// inMemoryPrefix goes in front of that reason while the store keeps running. At exit, a different
// prefix is expected.
const QString loadPrefix = QStringLiteral("Corvane could not load your library. ");
const QString changedOnDisk =
    QStringLiteral("The library changed on disk. Save a copy of your edits before reopening it.");
const QString inMemoryPrefix = QStringLiteral("Your latest changes are in memory. ");

PersistedState threeProjects()
{
    // Alpha was opened most recently (300), then Beta (200) and Gamma (100), and none is a
    // favourite. Sidebar order therefore equals stored order. Alpha is selected, and
    // toggleFavorite acts on it, as failedSaveKeepsNoticeUntilALaterSuccess checks.
    PersistedState state;
    state.projects = {makeProject(QStringLiteral("Alpha"), 300), makeProject(QStringLiteral("Beta"), 200),
                      makeProject(QStringLiteral("Gamma"), 100)};
    state.selectedProjectID = state.projects[0].id;
    return state;
}

// A project with one of everything, so each edit below has something to change.
Project fullProject()
{
    // Snapshots, continuity and document history stay empty here. The edit rows for those parts
    // add or set them instead of changing an existing item.
    Project project = makeProject(QStringLiteral("Full"));
    project.folders = {
        {Uuid::fresh(), QStringLiteral("Sources"), QStringLiteral("/tmp/sources"), QStringLiteral("folder.fill")}};
    project.links = {{Uuid::fresh(), QStringLiteral("Tracker"), QStringLiteral("https://example.org/"), std::nullopt,
                      QStringLiteral("safari.fill"), std::nullopt}};
    project.commands = {
        {Uuid::fresh(), QStringLiteral("Build"), QStringLiteral("make"), std::nullopt, false, std::nullopt}};
    project.clips = {{Uuid::fresh(), QStringLiteral("a clip"), 500}};
    project.documents = {
        {Uuid::fresh(), QStringLiteral("Brief.pdf"), QStringLiteral("/tmp/brief.pdf"), 500, std::nullopt}};
    project.focusNote = QStringLiteral("Where I was");
    return project;
}

// Some other program writing a different, valid library.
bool rewriteBehindTheStore(StoreHarness &harness)
{
    // This library holds one project and no selection, so it differs from anything the store
    // loaded or wrote. A later save over it ends with the changedOnDisk notice.
    PersistedState other;
    other.projects = {makeProject(QStringLiteral("Elsewhere"))};
    return harness.writeLibrary(other);
}
} // namespace

// Each slot with a _data twin is table-driven: QTest runs it once per row added there, and QFETCH
// reads that row's columns.
class TestAppStore : public QObject {
    Q_OBJECT

private slots:
    void firstStartShowsStartersAndWritesNothingUntilAChange();
    void startersSortFavouriteThenMostRecent();
    void sidebarOrder_data();
    void sidebarOrder();
    void search_data();
    void search();
    void loadSelection_data();
    void loadSelection();
    void loadMigratesStarterLinksWithoutWriting();
    void select_data();
    void select();
    void burstOfChangesWritesOnce_data();
    void burstOfChangesWritesOnce();
    void failedSaveKeepsNoticeUntilALaterSuccess();
    void canQuit_data();
    void canQuit();
    void exitSaysWhetherChangesWereSaved_data();
    void exitSaysWhetherChangesWereSaved();
    void outsideVersionSetAsideIsNamed();
    void flushWaitsForTheSaveInFlight_data();
    void flushWaitsForTheSaveInFlight();
    void changesThatEndWhereTheyStartedWriteNothing_data();
    void changesThatEndWhereTheyStartedWriteNothing();
    void recoveryWritesBackAtOnce();
    void loadFailure_data();
    void loadFailure();
    void noticeNamesTheProblem_data();
    void noticeNamesTheProblem();
    void failedReloadKeepsWhatIsShown();
    void secondStoreOnOneLibrary();
    void jobExitBecomesLastAction_data();
    void jobExitBecomesLastAction();
    void showLibraryLocationRevealsItsFolder();
    void buildNumber_data();
    void buildNumber();
    void editNamesWhatItChanged_data();
    void editNamesWhatItChanged();
    void everyChangeIsAnnouncedFinelyFirst_data();
    void everyChangeIsAnnouncedFinelyFirst();
    void lookUpById();
};

void TestAppStore::firstStartShowsStartersAndWritesNothingUntilAChange()
{
    IsolatedHome home;
    FakeUserPrompts prompts;
    // With no path given, the store derives the library from the data home as <data
    // home>/Corvane/shelf.json, and only the prompts port is supplied.
    AppStore store(std::nullopt, AppStore::Services{.prompts = &prompts});
    const QString library = home.dataHome() + QStringLiteral("/Corvane/shelf.json");
    QCOMPARE(store.libraryPath(), library);

    // The starter projects come in this stored order, and the first one is selected.
    QCOMPARE(namesOf(store.projects()),
             (QStringList{QStringLiteral("Corvane"), QStringLiteral("Atlas Rebrand"), QStringLiteral("Weekend Film")}));
    QCOMPARE(store.selectedProjectID(), std::optional(store.projects().front().id));
    QVERIFY(!store.libraryUnavailable());
    QCOMPARE(store.libraryMessage(), std::nullopt);
    QCOMPARE(store.settings(), AppSettings{});

    QTest::qWait(500); // past the save delay: the starter projects alone are not written
    QVERIFY(!QFile::exists(library));
    QVERIFY(!QFile::exists(library + QStringLiteral(".backup")));

    // Toggling the selected starter is the first real change, so only now is a file written, and
    // it must match the store exactly.
    store.toggleFavorite();
    // QTRY_VERIFY keeps the event loop running while it polls, which lets the delayed save fire.
    QTRY_VERIFY(QFile::exists(library));
    QCOMPARE(LibraryFile::decode(*StoreHarness::read(library)), stateOf(store));
}

void TestAppStore::startersSortFavouriteThenMostRecent()
{
    StoreHarness harness;
    auto store = harness.open();
    // filteredProjects() gives sidebar order, unlike projects(). Weekend Film moves ahead of Atlas
    // Rebrand, which is second in stored order.
    QCOMPARE(namesOf(store->filteredProjects()),
             (QStringList{QStringLiteral("Corvane"), QStringLiteral("Weekend Film"), QStringLiteral("Atlas Rebrand")}));
}

void TestAppStore::sidebarOrder_data()
{
    QTest::addColumn<std::vector<Project>>("projects");
    QTest::addColumn<QStringList>("expected");

    // Being a favourite outranks recency: the favourite opened at 10 comes before the plain
    // project opened at 5000.
    QTest::newRow("favourite opened long ago before a non-favourite opened now")
        << std::vector{makeProject(QStringLiteral("Fresh"), 5000),
                       makeProject(QStringLiteral("Old favourite"), 10, true)}
        << QStringList{QStringLiteral("Old favourite"), QStringLiteral("Fresh")};
    QTest::newRow("favourites by recency")
        << std::vector{makeProject(QStringLiteral("Older"), 10, true), makeProject(QStringLiteral("Newer"), 20, true),
                       makeProject(QStringLiteral("Plain"), 30)}
        << QStringList{QStringLiteral("Newer"), QStringLiteral("Older"), QStringLiteral("Plain")};
    // B, C and A all share lastOpened 50, so they keep their stored order after Newest (60). The
    // sort must therefore be stable.
    QTest::newRow("ties keep stored order")
        << std::vector{makeProject(QStringLiteral("B"), 50), makeProject(QStringLiteral("C"), 50),
                       makeProject(QStringLiteral("A"), 50), makeProject(QStringLiteral("Newest"), 60)}
        << QStringList{QStringLiteral("Newest"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")};
}

void TestAppStore::sidebarOrder()
{
    QFETCH(std::vector<Project>, projects);
    QFETCH(QStringList, expected);
    StoreHarness harness;
    // No selection is stored and the settings are the defaults, so only the project list matters.
    QVERIFY(harness.writeLibrary(PersistedState{projects, std::nullopt, {}}));
    auto store = harness.open();
    QCOMPARE(namesOf(store->filteredProjects()), expected);
    // The stored order itself is left alone.
    QCOMPARE(namesOf(store->projects()), namesOf(projects));
}

void TestAppStore::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    const QString atlas = QStringLiteral("Atlas Rebrand");
    const QString film = QStringLiteral("Weekend Film");
    const QString cafe = QStringLiteral("Café Société");
    // All three are non-favourites, so empty text lists them by lastOpened: Weekend Film (200),
    // Atlas Rebrand (100), Café Société (50).
    QTest::newRow("empty shows all in sidebar order") << QString() << QStringList{film, atlas, cafe};
    QTest::newRow("lower case finds capitalised name") << QStringLiteral("atlas") << QStringList{atlas};
    QTest::newRow("upper case finds mixed case") << QStringLiteral("ATLAS REB") << QStringList{atlas};
    // "color grade" appears only in Weekend Film's subtitle, so subtitles are searched as well as
    // names.
    QTest::newRow("subtitle only") << QStringLiteral("color grade") << QStringList{film};
    // "SOCIÉTÉ" matches "Société", so the case-insensitive match also covers accented letters.
    QTest::newRow("accented letters in other case") << QStringLiteral("SOCIÉTÉ") << QStringList{cafe};
    // The leading space is kept, and no name or subtitle contains " atlas", so nothing matches.
    QTest::newRow("not trimmed") << QStringLiteral(" atlas") << QStringList{};
    // "&" appears in both the Identity and the Edit subtitles but not in "Notes". The hits come
    // back film first, in sidebar order.
    QTest::newRow("in several keeps sidebar order") << QStringLiteral("&") << QStringList{film, atlas};
    QTest::newRow("nothing") << QStringLiteral("zebra") << QStringList{};
}

void TestAppStore::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    StoreHarness harness;
    PersistedState state;
    state.projects = {makeProject(QStringLiteral("Atlas Rebrand"), 100, false, QStringLiteral("Identity & launch")),
                      makeProject(QStringLiteral("Weekend Film"), 200, false, QStringLiteral("Edit & color grade")),
                      makeProject(QStringLiteral("Café Société"), 50, false, QStringLiteral("Notes"))};
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();
    store->setSearchText(text);
    QCOMPARE(namesOf(store->filteredProjects()), expected);
}

void TestAppStore::loadSelection_data()
{
    QTest::addColumn<int>("projectCount");
    QTest::addColumn<int>("storedIndex");   // -1: none stored, -2: an id no project has
    QTest::addColumn<int>("expectedIndex"); // -1: none, -2: the unknown stored id

    QTest::newRow("stored selection") << 3 << 2 << 2;
    QTest::newRow("none stored takes the first") << 3 << -1 << 0;
    // A stored id that no project has is kept as the selection instead of being replaced, and
    // selectedProject() is then null.
    QTest::newRow("stored unknown id is kept") << 3 << -2 << -2;
    QTest::newRow("empty library selects nothing") << 0 << -1 << -1;
}

void TestAppStore::loadSelection()
{
    QFETCH(int, projectCount);
    QFETCH(int, storedIndex);
    QFETCH(int, expectedIndex);
    StoreHarness harness;
    PersistedState state;
    for (int i = 0; i < projectCount; ++i)
        state.projects.push_back(makeProject(QStringLiteral("P%1").arg(i)));
    const QUuid unknown = Uuid::fresh();
    // Code -1 leaves selectedProjectID unset, and -2 stores a fresh id that matches no project.
    if (storedIndex >= 0)
        state.selectedProjectID = state.projects[size_t(storedIndex)].id;
    else if (storedIndex == -2)
        state.selectedProjectID = unknown;
    QVERIFY(harness.writeLibrary(state));

    auto store = harness.open();
    std::optional<QUuid> expected;
    if (expectedIndex >= 0)
        expected = state.projects[size_t(expectedIndex)].id;
    else if (expectedIndex == -2)
        expected = unknown;
    QCOMPARE(store->selectedProjectID(), expected);
    // selectedProject() resolves only when the selected id matches a loaded project.
    QCOMPARE(store->selectedProject() != nullptr, expectedIndex >= 0);
}

void TestAppStore::loadMigratesStarterLinksWithoutWriting()
{
    StoreHarness harness;
    Project stored = makeProject(QStringLiteral("My brand"), 100, false, QStringLiteral("Identity & launch"));
    stored.symbol = QStringLiteral("globe.americas.fill");
    stored.links = {LinkItem{Uuid::fresh(), QStringLiteral("Campaign board"), QStringLiteral("https://www.figma.com/"),
                             std::nullopt, QStringLiteral("paintbrush.pointed.fill"), std::nullopt}};
    QVERIFY(harness.writeLibrary(PersistedState{{stored}, std::nullopt, {}}));
    const QByteArray before = *StoreHarness::read(harness.libraryPath());

    auto store = harness.open();
    // Loading sets openOnResume to false on the stored link. This change is held in memory only.
    QCOMPARE(store->projects().front().links.front().openOnResume, std::optional(false));
    QTest::qWait(500); // past the save delay: a migration alone is not written
    // The bytes are identical and there is no backup, so no save ran at all.
    QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(before));
    QVERIFY(!QFile::exists(harness.backup()));
}

void TestAppStore::select_data()
{
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<bool>("sameProject");
    QTest::addColumn<bool>("captureOnSwitch");
    QTest::addColumn<QStringList>("clipboardMarkers");
    QTest::addColumn<bool>("expectSwitch");
    QTest::addColumn<bool>("expectCapture");

    QTest::newRow("another project") << false << false << false << QStringList{} << true << false;
    // Selecting the project that is already selected leaves the section, the clips and lastOpened
    // alone, even with capture on.
    QTest::newRow("same project changes nothing") << false << true << true << QStringList{} << false << false;
    // While a resume is in progress, select() is ignored.
    QTest::newRow("during a resume changes nothing") << true << false << true << QStringList{} << false << false;
    QTest::newRow("clipboard goes into the project being left")
        << false << false << true << QStringList{} << true << true;
    // This marker on the pasteboard entry keeps its text out of the project being left, even with
    // capture on.
    QTest::newRow("private clipboard is not taken on switch")
        << false << false << true << QStringList{QStringLiteral("org.nspasteboard.ConcealedType")} << true << false;
}

void TestAppStore::select()
{
    QFETCH(bool, restoring);
    QFETCH(bool, sameProject);
    QFETCH(bool, captureOnSwitch);
    QFETCH(QStringList, clipboardMarkers);
    QFETCH(bool, expectSwitch);
    QFETCH(bool, expectCapture);

    StoreHarness harness;
    PersistedState state = threeProjects();
    // The capture opt-in comes from the stored settings, so it is in place when the store loads.
    state.settings.clipboardCaptureOptIn = captureOnSwitch;
    QVERIFY(harness.writeLibrary(state));
    harness.pasteboard.put(QStringLiteral("copied while working on Alpha"), clipboardMarkers);
    auto store = harness.open();
    // Setting the section to folders lets a switch be seen resetting it to overview.
    store->setSelectedSection(ProjectSection::folders);
    store->setIsRestoring(restoring);

    const Project alpha = state.projects[0];
    const Project beta = state.projects[1];
    const QUuid target = sameProject ? alpha.id : beta.id;
    store->select(target);

    QCOMPARE(store->toast(), std::nullopt); // switching is always silent
    if (!expectSwitch) {
        QCOMPARE(store->projects(), state.projects);
        QCOMPARE(store->selectedProjectID(), std::optional(alpha.id));
        QCOMPARE(store->selectedSection(), ProjectSection::folders);
        return;
    }
    QCOMPARE(store->selectedProjectID(), std::optional(beta.id));
    QCOMPARE(store->selectedSection(), ProjectSection::overview);
    // Switching stamps the new project as opened later than its stored lastOpened.
    QVERIFY(findProject(*store, beta.id)->lastOpened > beta.lastOpened);
    // The target gets no clips: the clipboard text goes into the project being left.
    QVERIFY(findProject(*store, beta.id)->clips.empty());
    const std::vector<ClipboardClip> alphaClips = findProject(*store, alpha.id)->clips;
    if (expectCapture) {
        QCOMPARE(alphaClips.size(), size_t(1));
        QCOMPARE(alphaClips.front().text, QStringLiteral("copied while working on Alpha"));
    } else {
        QVERIFY(alphaClips.empty());
    }
}

void TestAppStore::burstOfChangesWritesOnce_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("spacingMs");

    // Ten changes 10 ms apart make a burst of about 0.1 s.
    QTest::newRow("ten changes within 0.1 s") << 10 << 10;
    // Longer in total than the save delay: a delay that is not restarted would write mid-burst.
    QTest::newRow("ten changes spread over 0.4 s") << 10 << 40;
}

void TestAppStore::burstOfChangesWritesOnce()
{
    QFETCH(int, changes);
    QFETCH(int, spacingMs);
    StoreHarness harness;
    const PersistedState state = threeProjects();
    QVERIFY(harness.writeLibrary(state));
    const QByteArray original = *StoreHarness::read(harness.libraryPath());
    auto store = harness.open();

    // Time passes without the event loop running between changes, then pending events are handled,
    // as when the user types into a field.
    for (int i = 0; i < changes; ++i) {
        store->updateProject(state.projects[1].id,
                             [i](Project &project) { project.focusNote = QStringLiteral("draft %1").arg(i); });
        QTest::qSleep(spacingMs);
        QCoreApplication::processEvents();
        QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(original));
    }
    // No backup yet means no write has replaced the file.
    QVERIFY(!QFile::exists(harness.backup()));

    // The expected bytes come from the final state, whose focus note is "draft 9".
    const QByteArray expected = LibraryFile::encode(stateOf(*store));
    QTRY_COMPARE(StoreHarness::read(harness.libraryPath()), std::optional(expected));
    QTest::qWait(400); // past the save delay: no second write follows
    QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(expected));
    // Each write moves the file it replaces to the backup: the original there means one write.
    QCOMPARE(StoreHarness::read(harness.backup()), std::optional(original));
}

void TestAppStore::failedSaveKeepsNoticeUntilALaterSuccess()
{
    StoreHarness harness;
    const PersistedState state = threeProjects();
    QVERIFY(harness.writeLibrary(state));
    const QByteArray original = *StoreHarness::read(harness.libraryPath());
    auto store = harness.open();

    // The file is changed before the first save, so the delayed save triggered by the toggle finds
    // it changed.
    QVERIFY(rewriteBehindTheStore(harness));
    const QByteArray foreign = *StoreHarness::read(harness.libraryPath());
    store->toggleFavorite();
    QTRY_COMPARE(store->libraryMessage(), std::optional(inMemoryPrefix + changedOnDisk));
    // The failed save leaves the other program's bytes in place.
    QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(foreign));
    QVERIFY(findProject(*store, state.projects[0].id)->isFavorite); // the change stays in memory
    // A failed save does not make the library unavailable, so editing goes on.
    QVERIFY(!store->libraryUnavailable());

    // The other program puts the file back; the next change saves and clears the notice.
    QVERIFY(StoreHarness::write(harness.libraryPath(), original));
    // Search text is not library data. It triggers no write, so it does not count as a retry, and
    // the notice stays.
    store->setSearchText(QStringLiteral("not saved, not a retry"));
    QTest::qWait(400); // past the save delay: no retry
    QCOMPARE(store->libraryMessage(), std::optional(inMemoryPrefix + changedOnDisk));
    // The two toggles end on the unsaved favourite state, which still differs from the file. A
    // save therefore runs, and it succeeds now that the file is again the one the store loaded.
    // That success clears the notice.
    store->toggleFavorite();
    store->toggleFavorite();
    QTRY_COMPARE(store->libraryMessage(), std::nullopt);
    QCOMPARE(harness.readLibrary(), std::optional(stateOf(*store)));
    QVERIFY(harness.readLibrary()->projects.front().isFavorite);
}

// Each value is a setup that canQuit() runs before asking to quit.
enum class QuitSetup { unavailable, pendingChange, failingSave, failedThenRepaired, changedBackElsewhere };

void TestAppStore::canQuit_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("expectAsked");

    // The quit choices go through the table as ints and are cast back in canQuit.
    const int keep = int(UserPrompts::QuitChoice::keepWorking);
    const int quit = int(UserPrompts::QuitChoice::quitWithoutSaving);
    // With the library unavailable there is nothing to save, so quitting goes ahead without a
    // question.
    QTest::newRow("library unavailable") << int(QuitSetup::unavailable) << keep << true << false;
    QTest::newRow("pending change is saved first") << int(QuitSetup::pendingChange) << keep << true << false;
    // A save that fails at quit asks once, and the answer decides the result.
    QTest::newRow("failing save, keep working") << int(QuitSetup::failingSave) << keep << false << true;
    QTest::newRow("failing save, quit anyway") << int(QuitSetup::failingSave) << quit << true << true;
    // An earlier flush failed, and the file has since been put back. canQuit() tries again,
    // succeeds and asks nothing.
    QTest::newRow("earlier failure, retry succeeds") << int(QuitSetup::failedThenRepaired) << keep << true << false;
    // Nothing differs from what was loaded, so there is nothing to save over the other program's file.
    QTest::newRow("changed back, file changed elsewhere")
        << int(QuitSetup::changedBackElsewhere) << keep << true << false;
}

void TestAppStore::canQuit()
{
    QFETCH(int, setup);
    QFETCH(int, choice);
    QFETCH(bool, expected);
    QFETCH(bool, expectAsked);

    StoreHarness harness;
    harness.prompts.quitChoice = UserPrompts::QuitChoice(choice);
    const PersistedState state = threeProjects();
    if (QuitSetup(setup) == QuitSetup::unavailable)
        QVERIFY(StoreHarness::write(harness.libraryPath(), "{ not a library"));
    else
        QVERIFY(harness.writeLibrary(state));
    const QByteArray original = *StoreHarness::read(harness.libraryPath());
    auto store = harness.open();

    // Every setup starts from one toggle of the selected project.
    store->toggleFavorite();
    switch (QuitSetup(setup)) {
    case QuitSetup::unavailable:
        // A whole new list is set while unavailable, and canQuit() must still write none of it.
        store->setProjects(StarterProjects::samples());
        break;
    case QuitSetup::pendingChange:
        break;
    case QuitSetup::failingSave:
        QVERIFY(rewriteBehindTheStore(harness));
        break;
    case QuitSetup::failedThenRepaired:
        QVERIFY(rewriteBehindTheStore(harness));
        // The failed flush leaves the notice in place. Restoring the original bytes lets the retry
        // inside canQuit() succeed.
        QVERIFY(!store->flush());
        QVERIFY(StoreHarness::write(harness.libraryPath(), original));
        break;
    case QuitSetup::changedBackElsewhere:
        // The second toggle returns to the loaded state before the file is changed elsewhere.
        store->toggleFavorite();
        QVERIFY(rewriteBehindTheStore(harness));
        break;
    }
    // These bytes are taken just before quitting, so the last case can show that canQuit() wrote
    // nothing.
    const QByteArray beforeQuit = *StoreHarness::read(harness.libraryPath());

    QCOMPARE(store->canQuit(), expected);
    if (expectAsked) {
        // Exactly one question is asked, with the title as first and the detail as second.
        QCOMPARE(harness.prompts.quitQuestions.size(), 1);
        QCOMPARE(harness.prompts.quitQuestions.front().first,
                 QStringLiteral("Your latest shelf changes could not be saved."));
        QCOMPARE(harness.prompts.quitQuestions.front().second, inMemoryPrefix + changedOnDisk);
    } else {
        QVERIFY(harness.prompts.quitQuestions.isEmpty());
    }

    switch (QuitSetup(setup)) {
    case QuitSetup::unavailable:
        // The original invalid bytes are still there and no backup exists, so nothing was written.
        QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(original));
        QVERIFY(!QFile::exists(harness.backup()));
        break;
    case QuitSetup::pendingChange:
    case QuitSetup::failedThenRepaired:
        // Saved at once, without waiting for the delayed save.
        QCOMPARE(harness.readLibrary(), std::optional(stateOf(*store)));
        QCOMPARE(store->libraryMessage(), std::nullopt);
        break;
    case QuitSetup::failingSave:
        break;
    case QuitSetup::changedBackElsewhere:
        // Nothing written, nothing refused.
        QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(beforeQuit));
        QVERIFY(!QFile::exists(harness.backup()));
        QCOMPARE(store->libraryMessage(), std::nullopt);
        // With nothing to write, flush() reports success.
        QVERIFY(store->flush());
        QTest::qWait(400); // past the save delay: nothing is written later either
        QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(beforeQuit));
        break;
    }
}

void TestAppStore::exitSaysWhetherChangesWereSaved_data()
{
    QTest::addColumn<bool>("savingFails");
    QTest::newRow("saved") << false;
    QTest::newRow("save fails") << true;
}

// At exit nothing stays in memory: a failed last save says the changes were not saved, and why.
void TestAppStore::exitSaysWhetherChangesWereSaved()
{
    QFETCH(bool, savingFails);
    StoreHarness harness;
    const PersistedState state = threeProjects();
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();
    store->toggleFavorite();
    // The file is changed before flushBeforeExit(), and no delayed save has run by then.
    if (savingFails)
        QVERIFY(rewriteBehindTheStore(harness));
    const QByteArray beforeExit = *StoreHarness::read(harness.libraryPath());

    // flushBeforeExit() returns true only when the changes reached the file. It never asks, unlike
    // canQuit().
    QCOMPARE(store->flushBeforeExit(), !savingFails);
    QVERIFY(harness.prompts.quitQuestions.isEmpty());
    if (savingFails) {
        // At exit, the notice starts with "could not be saved" instead of inMemoryPrefix, because
        // nothing will stay in memory.
        QCOMPARE(store->libraryMessage(),
                 std::optional(QStringLiteral("Your latest shelf changes could not be saved. ") + changedOnDisk));
        QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(beforeExit));
    } else {
        QCOMPARE(store->libraryMessage(), std::nullopt);
        QVERIFY(harness.readLibrary()->projects.front().isFavorite);
    }
}

// Another program renames its version over the library while the store saves: the save goes
// through, and the notice names where that version was kept until a retry clears it.
void TestAppStore::outsideVersionSetAsideIsNamed()
{
    StoreHarness harness;
    const PersistedState state = threeProjects();
    QVERIFY(harness.writeLibrary(state));
    PersistedState other;
    other.projects = {makeProject(QStringLiteral("Elsewhere"))};
    const QByteArray theirs = LibraryFile::encode(other);

    // preload() exposes the LibraryFile before the store exists, so the hook is in place before
    // the store's first save.
    AppStore::Preloaded preloaded = AppStore::preload(harness.libraryPath());
    std::atomic<int> saves = 0;
    const QString staging = harness.folder() + QStringLiteral("/sync-staging");
    // The hook runs at each save step. On the replacing step of the first save only, it writes the
    // other library to a staging file and renames it over the library. saves counts replacing
    // steps across both saves. It is atomic because the save runs in the background.
    preloaded.file->setStepHook([&](LibraryFile::SaveStep step) {
        if (step == LibraryFile::SaveStep::replacing && saves++ == 0 && StoreHarness::write(staging, theirs))
            ::rename(QFile::encodeName(staging).constData(), QFile::encodeName(harness.libraryPath()).constData());
    });
    AppStore store(std::move(preloaded), harness.services());

    store.toggleFavorite(); // saved in the background
    QTRY_VERIFY(store.libraryMessage().has_value());
    // The other program's version is set aside beside the library as
    // shelf-from-another-program-*.json. Exactly one such file is expected, holding their bytes
    // unchanged.
    const QStringList kept =
        QDir(harness.folder()).entryList({QStringLiteral("shelf-from-another-program-*.json")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = harness.folder() + u'/' + kept.front();
    QCOMPARE(StoreHarness::read(keptPath), std::optional(theirs));
    QCOMPARE(store.libraryMessage(),
             std::optional(QStringLiteral("Another program changed your library while Corvane saved; its version "
                                          "was kept as %1.")
                               .arg(keptPath)));
    // The store's own save still went through: the library holds the store's state.
    QCOMPARE(harness.readLibrary(), std::optional(stateOf(store)));

    // A later change is saved without taking the notice down.
    const std::optional<QString> notice = store.libraryMessage();
    store.toggleFavorite();
    // Waiting for the second replacing step makes sure the later save really ran before the notice
    // is checked.
    QTRY_COMPARE(saves.load(), 2);
    QTRY_COMPARE(harness.readLibrary(), std::optional(stateOf(store)));
    QCOMPARE(store.libraryMessage(), notice);
}

void TestAppStore::flushWaitsForTheSaveInFlight_data()
{
    QTest::addColumn<bool>("quitting");
    QTest::newRow("flush") << false;
    QTest::newRow("quit") << true;
}

// A save handed to the background writer and a later change saved at once (as on quitting):
// the file ends with the latest state, and the backup never holds something newer than the file.
void TestAppStore::flushWaitsForTheSaveInFlight()
{
    QFETCH(bool, quitting);
    StoreHarness harness;
    const PersistedState state = threeProjects();
    QVERIFY(harness.writeLibrary(state));
    const QByteArray original = *StoreHarness::read(harness.libraryPath());
    auto store = harness.open();

    store->updateProject(state.projects[2].id, [](Project &project) { project.focusNote = QStringLiteral("first"); });
    // These bytes are the state after the first edit, which is what the background save writes.
    const QByteArray first = LibraryFile::encode(stateOf(*store));
    store->saveInBackground();
    store->updateProject(state.projects[2].id, [](Project &project) { project.focusNote = QStringLiteral("second"); });
    // flush() or canQuit() writes the second edit at once, and it must first wait for the
    // background save.
    QVERIFY(quitting ? store->canQuit() : store->flush());

    QCOMPARE(harness.readLibrary(), std::optional(stateOf(*store)));
    const QByteArray backup = StoreHarness::read(harness.backup()).value_or(QByteArray());
    // Depending on the order of the writes, the backup holds the original or the first edit, but
    // never the second edit, which is in the file. On failure, VERIFY2 prints the first 200 bytes.
    QVERIFY2(backup == original || backup == first, backup.left(200).constData());
    QCOMPARE(store->libraryMessage(), std::nullopt);
    QVERIFY(harness.prompts.quitQuestions.isEmpty());
    // Nothing left over to write later.
    const QByteArray saved = *StoreHarness::read(harness.libraryPath());
    QTest::qWait(400); // past the save delay
    // If a delayed save were still pending, it would rewrite the file after the wait.
    QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(saved));
}

enum class RoundTrip { editChangingNothing, toggledTwice, equalListSet, equalSettingsSet };

void TestAppStore::changesThatEndWhereTheyStartedWriteNothing_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("an edit that changes nothing") << int(RoundTrip::editChangingNothing);
    QTest::newRow("a favourite toggled twice") << int(RoundTrip::toggledTwice);
    QTest::newRow("an equal list of projects set") << int(RoundTrip::equalListSet);
    QTest::newRow("equal settings set") << int(RoundTrip::equalSettingsSet);
}

// Such a change is no reason to write, so it never fails, even over a file another program
// changed meanwhile: the delayed save finds nothing to do.
void TestAppStore::changesThatEndWhereTheyStartedWriteNothing()
{
    QFETCH(int, change);
    StoreHarness harness;
    const PersistedState state = threeProjects();
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();
    // A first save, so the store has shared copies from an edit as well as from the load.
    store->toggleFavorite();
    QVERIFY(store->flush());

    // The file is changed before the round trip. If anything were written, it would meet the
    // changed file and fail.
    QVERIFY(rewriteBehindTheStore(harness));
    const QByteArray foreign = *StoreHarness::read(harness.libraryPath());
    switch (RoundTrip(change)) {
    case RoundTrip::editChangingNothing:
        // The empty lambda runs as an edit but changes nothing.
        store->updateProject(state.projects[1].id, [](Project &) {});
        break;
    case RoundTrip::toggledTwice:
        store->toggleFavorite();
        store->toggleFavorite();
        break;
    case RoundTrip::equalListSet: {
        // A copy of the current list is set back, so it is equal but a separate object.
        const std::vector<Project> same = store->projects();
        store->setProjects(same);
        break;
    }
    case RoundTrip::equalSettingsSet:
        // A fresh copy of the settings is set, again equal by value.
        store->setSettings(AppSettings(store->settings()));
        break;
    }
    QTest::qWait(500); // past the save delay: an unchanged state is not written
    QCOMPARE(store->libraryMessage(), std::nullopt);
    // The other program's bytes are untouched, because no write was even tried.
    QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(foreign));
    // canQuit() succeeds without asking, because nothing needs saving.
    QVERIFY(store->canQuit());
    QVERIFY(harness.prompts.quitQuestions.isEmpty());
}

void TestAppStore::recoveryWritesBackAtOnce()
{
    StoreHarness harness;
    const PersistedState state = threeProjects();
    // The file is valid JSON, but projects is not an array. The notice reports this reason on its
    // second line.
    const QByteArray unreadable = "{ \"projects\": 12 }";
    QVERIFY(StoreHarness::write(harness.libraryPath(), unreadable));
    // The backup holds a readable copy of threeProjects, which the store recovers from.
    QVERIFY(StoreHarness::write(harness.backup(), LibraryFile::encode(state)));

    auto store = harness.open();
    // No event loop has run: the write happened during construction.
    QCOMPARE(store->projects(), state.projects);
    QVERIFY(!store->libraryUnavailable());
    QCOMPARE(store->libraryMessage(),
             std::optional(QStringLiteral("Recovered your shelves from the last readable backup.\n"
                                          "library: key 'projects' is not an array")));
    // The recovered state is already written back to the library.
    QCOMPARE(harness.readLibrary(), std::optional(state));
    // The unreadable library is set aside as shelf-unreadable-*.json with its bytes unchanged, and
    // exactly one such file exists.
    const QStringList setAside =
        QDir(harness.folder()).entryList({QStringLiteral("shelf-unreadable-*.json")}, QDir::Files);
    QCOMPARE(setAside.size(), 1);
    QCOMPARE(StoreHarness::read(harness.folder() + QLatin1Char('/') + setAside.front()), std::optional(unreadable));
}

void TestAppStore::loadFailure_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QByteArray>("backup"); // empty: no backup file
    QTest::addColumn<QString>("reason");    // empty: any non-empty reason

    QTest::newRow("unreadable, no backup")
        << QByteArray("{ not json") << QByteArray()
        << QStringLiteral("The shelf library could not be read and there is no usable backup.\n"
                          "library: not valid JSON (unterminated object at byte 3).");
    QTest::newRow("unreadable library and backup")
        << QByteArray("[]") << QByteArray("{ \"projects\": [] }") << QString();
}

void TestAppStore::loadFailure()
{
    QFETCH(QByteArray, library);
    QFETCH(QByteArray, backup);
    QFETCH(QString, reason);
    StoreHarness harness;
    QVERIFY(StoreHarness::write(harness.libraryPath(), library));
    if (!backup.isEmpty())
        QVERIFY(StoreHarness::write(harness.backup(), backup));

    auto store = harness.open();
    QVERIFY(store->libraryUnavailable());
    const QString message = store->libraryMessage().value_or(QString());
    if (reason.isEmpty()) {
        QVERIFY2(message.startsWith(loadPrefix) && message.size() > loadPrefix.size(), qPrintable(message));
    } else {
        QCOMPARE(message, loadPrefix + reason);
    }
    // An unavailable library shows no projects and no selection.
    QVERIFY(store->projects().empty());
    QCOMPARE(store->selectedProjectID(), std::nullopt);

    // Nothing is created or saved while unavailable.
    store->addProject();
    QVERIFY(store->projects().empty());
    // The refused add gives no toast either.
    QCOMPARE(store->toast(), std::nullopt);
    store->setProjects(StarterProjects::samples());
    AppSettings settings;
    settings.launchAtLogin = true;
    store->setSettings(settings);
    // flush() fails while unavailable, even with a new list and new settings set.
    QVERIFY(!store->flush());
    QTest::qWait(500); // past the save delay: nothing is written later either
    // The library bytes stay as seeded, and a backup exists only if the row seeded one.
    QCOMPARE(StoreHarness::read(harness.libraryPath()), std::optional(library));
    QCOMPARE(QFile::exists(harness.backup()), !backup.isEmpty());
    // Unlike recovery, a load that fails sets nothing aside.
    QCOMPARE(QDir(harness.folder()).entryList({QStringLiteral("shelf-unreadable-*")}, QDir::Files), QStringList());
}

// The notice keeps its usual first line and says on the second what is wrong with the file.
void TestAppStore::noticeNamesTheProblem_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<bool>("withBackup");
    QTest::addColumn<QString>("message");

    QByteArray cut = LibraryFile::encode(threeProjects());
    // The bytes stop just before the top-level closing brace, so the reported byte equals the
    // length of the cut data.
    cut.truncate(cut.lastIndexOf('}')); // the closing brace of the top level is missing
    const QString recovered = QStringLiteral("Recovered your shelves from the last readable backup.\n");
    const QString notLoaded =
        loadPrefix + QStringLiteral("The shelf library could not be read and there is no usable backup.\n");
    const QString cutReason =
        QStringLiteral("library: not valid JSON (unterminated object at byte %1).").arg(cut.size());
    // QByteArray::replace changes every project's flag. The reason names projects[0], the first
    // project met.
    const QByteArray badFlag =
        LibraryFile::encode(threeProjects()).replace("\"isFavorite\": false", "\"isFavorite\": \"no\"");
    const QString flagReason = QStringLiteral("library: projects[0]: project: key 'isFavorite' must be true or false");

    QTest::newRow("cut short, recovered") << cut << true << recovered + cutReason;
    QTest::newRow("cut short, no backup") << cut << false << notLoaded + cutReason;
    QTest::newRow("wrong type, recovered") << badFlag << true << recovered + flagReason;
    QTest::newRow("wrong type, no backup") << badFlag << false << notLoaded + flagReason;
}

void TestAppStore::noticeNamesTheProblem()
{
    QFETCH(QByteArray, library);
    QFETCH(bool, withBackup);
    QFETCH(QString, message);
    StoreHarness harness;
    QVERIFY(StoreHarness::write(harness.libraryPath(), library));
    if (withBackup)
        QVERIFY(StoreHarness::write(harness.backup(), LibraryFile::encode(threeProjects())));

    // The reason reaches the store's log as well as the notice.
    const QString reason = message.section(QLatin1Char('\n'), 1);
    // ignoreMessage swallows the matching warning, and the test fails if the warning never comes.
    // The pattern accepts "library not loaded: " or "library recovered from the backup: " followed
    // by anything that ends with the escaped reason.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^library (not loaded|recovered from the "
                                                                         "backup): .*") +
                                                          QRegularExpression::escape(reason)));
    auto store = harness.open();
    QCOMPARE(store->libraryMessage(), std::optional(message));
    // The library is unavailable only when there was no backup to recover from.
    QCOMPARE(store->libraryUnavailable(), !withBackup);
}

void TestAppStore::failedReloadKeepsWhatIsShown()
{
    StoreHarness harness;
    const PersistedState state = threeProjects();
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();
    QVERIFY(StoreHarness::write(harness.libraryPath(), "garbage"));

    // The reload fails on the garbage bytes and the library turns unavailable.
    store->loadLibrary();
    QVERIFY(store->libraryUnavailable());
    QCOMPARE(
        store->libraryMessage(),
        std::optional(loadPrefix + QStringLiteral("The shelf library could not be read and there is no usable backup.\n"
                                                  "library: not valid JSON (illegal value at byte 1).")));
    // The projects and selection from before the failed reload are still shown.
    QCOMPARE(store->projects(), state.projects);
    QCOMPARE(store->selectedProjectID(), state.selectedProjectID);

    // Once readable again, a reload brings it back and saving resumes.
    QVERIFY(harness.writeLibrary(state));
    // A valid file makes the reload succeed, clearing the notice and allowing saves again.
    store->loadLibrary();
    QVERIFY(!store->libraryUnavailable());
    QCOMPARE(store->libraryMessage(), std::nullopt);
    store->toggleFavorite();
    QTRY_COMPARE(harness.readLibrary(), std::optional(stateOf(*store)));
}

// While one store has the library open, a second one (another copy of the application) fails
// at once with the lock message, saves nothing, and opens it on retry once the first is gone.
void TestAppStore::secondStoreOnOneLibrary()
{
    StoreHarness harness;
    const PersistedState state = threeProjects();
    QVERIFY(harness.writeLibrary(state));
    auto first = harness.open();
    auto second = harness.open();

    // The expected message is a PosixError for EBUSY on the lock file, which is the library path
    // plus ".lock", after the usual load prefix.
    const QString busy = loadPrefix + PosixError(EBUSY, harness.libraryPath() + QStringLiteral(".lock")).description();
    QVERIFY(second->libraryUnavailable());
    QCOMPARE(second->libraryMessage(), std::optional(busy));
    second->loadLibrary(); // retried while the first still has it open
    QVERIFY(second->libraryUnavailable());
    QCOMPARE(second->libraryMessage(), std::optional(busy));

    // The first store keeps saving; the second writes nothing, even at quit.
    first->toggleFavorite();
    QTRY_COMPARE(harness.readLibrary(), std::optional(stateOf(*first)));
    const PersistedState saved = stateOf(*first);
    // The second store takes a new list but must not write it. It still allows quitting.
    second->setProjects(StarterProjects::samples());
    QVERIFY(second->canQuit());
    QCOMPARE(harness.readLibrary(), std::optional(saved));

    // Destroying the first store frees the library, so the second store's retry loads what the
    // first one saved.
    first.reset();
    second->loadLibrary();
    QVERIFY(!second->libraryUnavailable());
    QCOMPARE(second->libraryMessage(), std::nullopt);
    QCOMPARE(stateOf(*second), saved);
}

void TestAppStore::jobExitBecomesLastAction_data()
{
    QTest::addColumn<bool>("hadContinuity");
    QTest::addColumn<bool>("knownProject");

    QTest::newRow("creates the record") << false << true;
    QTest::newRow("keeps the rest of an existing record") << true << true;
    QTest::newRow("unknown project") << false << false;
}

void TestAppStore::jobExitBecomesLastAction()
{
    QFETCH(bool, hadContinuity);
    QFETCH(bool, knownProject);
    StoreHarness harness;
    PersistedState state = threeProjects();
    // Every field of the existing record is set, so the test can see which fields the job exit
    // leaves alone.
    Continuity existing;
    existing.active = true;
    existing.learning = true;
    existing.lastAction = QStringLiteral("Opened Docs");
    existing.dismissed = {QStringLiteral("abc")};
    if (hadContinuity)
        state.projects[1].continuity = existing;
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();

    const QUuid project = knownProject ? state.projects[1].id : Uuid::fresh();
    // The signal is emitted straight from the test, standing for a job that exited in that
    // project.
    emit store->jobs().exited(project, QStringLiteral("Build release exited with status 2"));

    if (!knownProject) {
        // For an unknown project id, nothing changes.
        QCOMPARE(store->projects(), state.projects);
        return;
    }
    // Only lastAction is replaced. The rest of an existing record is kept, and when there was no
    // record a default one is created.
    Continuity expected = hadContinuity ? existing : Continuity{};
    expected.lastAction = QStringLiteral("Build release exited with status 2");
    QCOMPARE(findProject(*store, project)->continuity, std::optional(expected));
    // Alpha's continuity stays empty, so only the named project is touched.
    QCOMPARE(findProject(*store, state.projects[0].id)->continuity, std::nullopt);
    // Saved like any other edit.
    QTRY_COMPARE(harness.readLibrary(), std::optional(stateOf(*store)));
}

void TestAppStore::showLibraryLocationRevealsItsFolder()
{
    StoreHarness harness;
    auto store = harness.open();
    store->showLibraryLocation();
    // The folder that holds the library is revealed, not the file itself.
    QCOMPARE(harness.workspace.revealed, QStringList{harness.folder()});
}

void TestAppStore::buildNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << QStringLiteral("42") << 42;
    // Anything other than a plain decimal that fits in an int falls back to 9. That covers empty
    // text, a decimal point, trailing letters, leading space and a value too large for int.
    QTest::newRow("absent") << QString() << 9;
    QTest::newRow("not a number") << QStringLiteral("1.2") << 9;
    QTest::newRow("trailing letters") << QStringLiteral("12b") << 9;
    QTest::newRow("surrounding space") << QStringLiteral(" 12") << 9;
    QTest::newRow("too large") << QStringLiteral("99999999999") << 9;
}

void TestAppStore::buildNumber()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(AppStore::buildNumber(text), expected);
}

// ---------------------------------------------------------------- change notifications

using Edit = std::function<void(Project &)>;
// Registering Edit lets a std::function travel in a QTest column and through QFETCH.
Q_DECLARE_METATYPE(Edit)

void TestAppStore::editNamesWhatItChanged_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<AppStore::Parts>("expected");
    using Part = AppStore::Part;

    // Name, subtitle, accent, favourite and lastOpened are all reported as the identity part.
    QTest::newRow("rename") << Edit([](Project &p) { p.name += u'!'; }) << AppStore::Parts(Part::identity);
    QTest::newRow("subtitle") << Edit([](Project &p) { p.subtitle.clear(); }) << AppStore::Parts(Part::identity);
    QTest::newRow("accent") << Edit([](Project &p) { p.accent = AccentColor::coral; })
                            << AppStore::Parts(Part::identity);
    QTest::newRow("favourite") << Edit([](Project &p) { p.isFavorite = !p.isFavorite; })
                               << AppStore::Parts(Part::identity);
    QTest::newRow("opened") << Edit([](Project &p) { p.lastOpened += 1; }) << AppStore::Parts(Part::identity);
    QTest::newRow("folder path") << Edit([](Project &p) { p.folders[0].path += u'2'; })
                                 << AppStore::Parts(Part::folders);
    QTest::newRow("link removed") << Edit([](Project &p) { p.links.clear(); }) << AppStore::Parts(Part::links);
    QTest::newRow("command runs on resume")
        << Edit([](Project &p) { p.commands[0].runOnRestore = true; }) << AppStore::Parts(Part::commands);
    QTest::newRow("clip added") << Edit([](Project &p) {
        p.clips.push_back({Uuid::fresh(), QStringLiteral("b"), 600});
    }) << AppStore::Parts(Part::clips);
    QTest::newRow("document pinned") << Edit([](Project &p) {
        p.documents[0].spot = DocumentSpot{DocumentSpot::Position::page(3), QString()};
    }) << AppStore::Parts(Part::documents);
    QTest::newRow("snapshot") << Edit([](Project &p) {
        p.snapshots.push_back({Uuid::fresh(), QStringLiteral("S"), 600, {}, {}, {}});
    }) << AppStore::Parts(Part::snapshots);
    QTest::newRow("focus note") << Edit([](Project &p) { p.focusNote += u'x'; }) << AppStore::Parts(Part::focusNote);
    QTest::newRow("continuity") << Edit([](Project &p) { p.continuity = Continuity{}; })
                                << AppStore::Parts(Part::continuity);
    QTest::newRow("document history") << Edit([](Project &p) { p.documentHistory.emplace(); })
                                      << AppStore::Parts(Part::documentHistory);
    // Two parts changed in one edit are reported together in a single announcement.
    QTest::newRow("focus note and a folder") << Edit([](Project &p) {
        p.focusNote.clear();
        p.folders.clear();
    }) << (Part::focusNote | Part::folders);
    // Values equal to the old ones count as no change, so the reported parts are empty.
    QTest::newRow("same values written back") << Edit([](Project &p) {
        p.name = QString(p.name);
        p.folders = std::vector<FolderItem>(p.folders);
    }) << AppStore::Parts();
}

void TestAppStore::editNamesWhatItChanged()
{
    QFETCH(Edit, edit);
    QFETCH(AppStore::Parts, expected);
    StoreHarness harness;
    PersistedState state = threeProjects();
    // Beta is replaced with the full project, so folders[0], commands[0] and documents[0] exist
    // for the edits to change.
    state.projects[1] = fullProject();
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();
    const QUuid id = state.projects[1].id;
    QSignalSpy changed(store.get(), &AppStore::projectChanged);

    QVERIFY(store->updateProject(id, edit));

    // There is exactly one projectChanged per edit, even when the parts are empty. Its arguments
    // are the id, then the parts.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.front().at(0).value<QUuid>(), id);
    QCOMPARE(changed.front().at(1).value<AppStore::Parts>(), expected);
}

enum class StoreChange { edit, add, remove, duplicate, select, reload, capture };

void TestAppStore::everyChangeIsAnnouncedFinelyFirst_data()
{
    QTest::addColumn<StoreChange>("change");
    QTest::addColumn<QStringList>("expected");
    // one stands for projectChanged, replaced for projectsReplaced and any for projectsChanged.
    const QString one = QStringLiteral("one");
    const QString replaced = QStringLiteral("replaced");
    const QString any = QStringLiteral("any");

    // An edit in place gives the fine-grained announcement, then the general one.
    QTest::newRow("edit in place") << StoreChange::edit << QStringList{one, any};
    // Adding selects the new project, which marks it opened.
    QTest::newRow("add") << StoreChange::add << QStringList{replaced, any, one, any};
    // Deleting replaces the list instead of changing one project.
    QTest::newRow("delete") << StoreChange::remove << QStringList{replaced, any};
    QTest::newRow("duplicate") << StoreChange::duplicate << QStringList{replaced, any, one, any};
    // Selecting stamps the target as opened, which is a change to one project.
    QTest::newRow("select another") << StoreChange::select << QStringList{one, any};
    QTest::newRow("reload") << StoreChange::reload << QStringList{replaced, any};
    QTest::newRow("clipboard capture") << StoreChange::capture << QStringList{one, any};
}

void TestAppStore::everyChangeIsAnnouncedFinelyFirst()
{
    QFETCH(StoreChange, change);
    QFETCH(QStringList, expected);
    StoreHarness harness;
    const PersistedState state = threeProjects();
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();
    QStringList heard;
    // The three handlers record into one list, so both which signals arrive and their order are
    // checked.
    connect(store.get(), &AppStore::projectChanged, this,
            [&](QUuid, AppStore::Parts) { heard << QStringLiteral("one"); });
    connect(store.get(), &AppStore::projectsReplaced, this, [&] { heard << QStringLiteral("replaced"); });
    connect(store.get(), &AppStore::projectsChanged, this, [&] { heard << QStringLiteral("any"); });

    switch (change) {
    case StoreChange::edit:
        store->updateProject(state.projects[2].id, [](Project &p) { p.focusNote = QStringLiteral("note"); });
        break;
    case StoreChange::add:
        store->addProject(QStringLiteral("New"), QStringLiteral("Notes"));
        break;
    case StoreChange::remove:
        QVERIFY(store->deleteProject(state.projects[2].id));
        break;
    case StoreChange::duplicate:
        store->duplicateSelectedProject();
        break;
    case StoreChange::select:
        store->select(state.projects[1].id);
        break;
    case StoreChange::reload:
        store->loadLibrary();
        break;
    case StoreChange::capture:
        harness.pasteboard.text = QStringLiteral("copied");
        store->actions().captureClipboard(std::nullopt, ShelfActions::Announce::yes);
        break;
    }
    // Each finer signal must arrive before its projectsChanged.
    QCOMPARE(heard, expected);
}

void TestAppStore::lookUpById()
{
    StoreHarness harness;
    const PersistedState state = threeProjects();
    QVERIFY(harness.writeLibrary(state));
    auto store = harness.open();

    for (const Project &project : state.projects) {
        const Project *found = store->project(project.id);
        QVERIFY(found);
        QCOMPARE(found->name, project.name);
    }
    QCOMPARE(store->project(Uuid::fresh()), nullptr);
    // The stored selection is Alpha, so selectedProject() is the same pointer that project()
    // returns for Alpha's id.
    QCOMPARE(store->selectedProject(), store->project(state.projects[0].id));
    // An unknown id is accepted as the selection, and selectedProject() then gives null.
    store->setSelectedProjectID(Uuid::fresh());
    QCOMPARE(store->selectedProject(), nullptr);
}

// The main function needs no GUI, but it still runs an event loop, which the delayed saves and
// QTRY checks depend on.
QTEST_GUILESS_MAIN(TestAppStore)
#include "tst_appstore.moc"
